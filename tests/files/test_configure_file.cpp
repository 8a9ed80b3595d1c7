// The Configure file: what the saver writes, what the loader reads back, and
// how both behave on bad input and failing disks.
#include <unistd.h>

#include <random>
#include <set>

#include "editor/editor.h"
#include "files/files.h"
#include "help/help.h"
#include "support/child_process.h"
#include "support/file_fixture.h"

namespace qv::files {
namespace {

namespace fs = std::filesystem;
using menus::C;
using menus::R;
using editor::LoadConfigure;
using editor::SaveConfigure;
using platform::TestMachine;
namespace keys = platform::keys;

// Checks SaveConfigure and LoadConfigure against the global Configure C and the file state in R. A
// typical test changes C, saves it, compares the written lines or resets C, then loads the file
// and compares the fields. Failures show a notice that waits for a key, so a test queues one first
// and checks afterwards that it was used. The later tests generate random Configures and compare
// each load with a model of what the text format can keep, then feed damaged bytes to the loader
// and check that every field stays within its capacity.
class ConfigureFileTest : public testing::FileTest {
 protected:
  // The loaded Configure without what the load rebuilds on its own (the Hot
  // Key's shown name), for comparing with what was saved.
  static menus::Configure WithoutShown(menus::Configure c) {
    c.ShownText = {};
    c.HotKeyName.clear();
    return c;
  }
};

// --- what the saver writes ---------------------------------------------------

TEST_F(ConfigureFileTest, DefaultConfigureIsWrittenAsSpecifiedLines) {
  R.ConfigureChanged = true;
  SaveConfigure("demo.qvc");
  const std::vector<std::string> lines = Lines("demo.qvc");
  // The nine-Option layout: version, Option count, 9 Choice counts, the Option keys, 9 lines of
  // Choice keys, 2 Hot Key numbers, the Menu Name and 9 Option names make 33 lines; 81 Choices of
  // 9 lines add 729, which gives 762.
  ASSERT_EQ(lines.size(), 762u);
  EXPECT_EQ(lines[0], "!!qvc-v2.0!!");
  EXPECT_EQ(lines[1], "9");
  for (int i = 2; i <= 10; ++i) EXPECT_EQ(lines[i], "9");
  for (int i = 11; i <= 20; ++i) EXPECT_EQ(lines[i], "123456789");
  // The default Hot Key is F10, whose scan code is 68; the line after it is the shift byte.
  EXPECT_EQ(lines[21], "68");
  EXPECT_EQ(lines[22], "0");
  EXPECT_EQ(lines[23], "Menu Name");
  EXPECT_EQ(lines[24], "Opt-1");
  EXPECT_EQ(lines[32], "Opt-9");
  const std::vector<std::string> firstChoice(lines.begin() + 33, lines.begin() + 43);
  // The order of a Choice's nine lines: name, showInMain, askCode2, code2Type, code2MaxLength,
  // action, code2, code1, code3. Other tests index into the file by it, such as 33 + 7 = 40 for
  // the first code1.
  const std::vector<std::string> want = {"Cho1-1", "0", "0", "0", "11", "0", "", "", "", "Cho1-2"};
  EXPECT_EQ(firstChoice, want);
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(lines[lines.size() - 9], "Cho9-9");

  EXPECT_EQ(R.ConfigureFileName, "demo.qvc");
  EXPECT_EQ(R.HelpFileName, "demo.qvh");
  EXPECT_EQ(R.ConfigureDir, DosDir());
  EXPECT_FALSE(R.ConfigureChanged);
  EXPECT_FALSE(fs::exists(dir / "demo.qvc.tmp"));
}

// One key letter per Option, up to the first Option without a key: the keys
// after it would be read back as the keys of the Options before them.
TEST_F(ConfigureFileTest, KeyLettersEndAtTheFirstOptionWithoutAKey) {
  C.options[3].key = '\0';
  SaveConfigure("demo.qvc");
  // Options 5 to 9 still have keys here. Were they written, the "5" would be fourth on the line
  // and load as the key of Option 4.
  EXPECT_EQ(Lines("demo.qvc")[11], "123");
}

TEST_F(ConfigureFileTest, LineCountFollowsTheCounts) {
  C.OptionCount = 2;
  C.options[0].choiceCount = 1;
  C.options[1].choiceCount = 3;
  SaveConfigure("small.qvc");
  // Lists shrink with their counts: 12 lines come before the Choices (version, count, 2 counts,
  // keys, 2 key lines, 2 Hot Key lines, Menu Name, 2 names), then 1 + 3 Choices take 36 lines.
  EXPECT_EQ(Lines("small.qvc").size(), 48u);
}

TEST_F(ConfigureFileTest, NegativeAndWideNumbersAreWrittenSigned) {
  // These fields are unsigned 16-bit but are written as signed numbers: FFFFh becomes -1 and 8000h
  // becomes -32768. The load has to turn them back into the same bits.
  C.HotKeyScan = 0xFFFF;
  C.HotKeyShift = 0x8000;
  SaveConfigure("n.qvc");
  const std::vector<std::string> lines = Lines("n.qvc");
  EXPECT_EQ(lines[21], "-1");
  EXPECT_EQ(lines[22], "-32768");
  // Resetting C first matters: without it a load that read nothing would still pass.
  C = menus::DefaultConfigure();
  LoadConfigure("n.qvc", true);
  EXPECT_EQ(C.HotKeyScan, 0xFFFF);
  EXPECT_EQ(C.HotKeyShift, 0x8000);
}

TEST_F(ConfigureFileTest, AltXInCodeOneIsWrittenAsItsTokenAndReadBack) {
  // Recorded with ASCII byte 0, scan code 2Dh, the Alt bit (08h) and one more bit (20h) that the
  // token does not carry.
  C.options[0].choices[0].code1.Append(0, 0x2D, 0x08 | 0x20);
  C.options[0].choices[0].code3 = menus::codeFromText("dir{RETURN}");
  SaveConfigure("altx.qvc");
  const std::vector<std::string> lines = Lines("altx.qvc");
  EXPECT_EQ(lines[40], "{ALT-X}");
  EXPECT_EQ(lines[41], "dir{RETURN}");
  C = menus::DefaultConfigure();
  LoadConfigure("altx.qvc", true);
  const menus::CodeString& code1 = C.options[0].choices[0].code1;
  ASSERT_EQ(code1.length(), 1);
  // A special key without an ASCII byte of its own comes back with 1 instead of 0, and its shift
  // byte is 80h plus the modifier bits of the token, here 80h + 08h = 88h.
  EXPECT_EQ(code1.ascii, "\x01");
  EXPECT_EQ(code1.scan[0], 0x2D);
  EXPECT_EQ(code1.shift[0], 0x88);
  // The three letters count as one key each and {RETURN} as a single key.
  EXPECT_EQ(C.options[0].choices[0].code3.length(), 4);
}

// F11 and F12 have scan codes past the plain and the shifted banks, named by
// placeholders: what the saver wrote must read back to the same keys, so a
// second save writes the same file.
TEST_F(ConfigureFileTest, FunctionKeysElevenAndTwelveSurviveASecondSave) {
  struct Recorded {
    uint8_t scan, shift;
    const char* text;
  };
  // The modifier bits choose the prefix: 1 or 2 gives SH-, 4 gives CTRL-, 8 gives ALT-. The 20h in
  // every entry leaves no trace in the text.
  const Recorded keys[] = {{0x85, 0x20, "{-4-}"},    {0x86, 0x20, "{-5-}"},   {0x87, 0x22, "{SH--6-}"},
                           {0x88, 0x23, "{SH--8-}"}, {0x89, 0x24, "{CTRL--9-}"}, {0x8A, 0x24, "{CTRL--a-}"},
                           {0x8B, 0x28, "{ALT--b-}"}};
  menus::CodeString& code1 = C.options[0].choices[0].code1;
  std::string text;
  for (const Recorded& k : keys) {
    code1.Append(0, k.scan, k.shift);
    text += k.text;
  }
  SaveConfigure("fkeys.qvc");
  ASSERT_EQ(Lines("fkeys.qvc")[40], text);
  C = menus::DefaultConfigure();
  LoadConfigure("fkeys.qvc", true);
  const menus::CodeString& back = C.options[0].choices[0].code1;
  ASSERT_EQ(back.length(), int(std::size(keys)));
  // Only the scan codes are compared, because the shift bytes do change: 22h is written as SH- and
  // comes back as 83h.
  for (size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(back.scan[i], keys[i].scan) << keys[i].text;
  SaveConfigure("again.qvc");
  EXPECT_EQ(Lines("again.qvc"), Lines("fkeys.qvc"));
}

TEST_F(ConfigureFileTest, NewHelpFileHoldsTheSkeletonAndItsIndex) {
  SaveConfigure(DosDir() + "NEW.qvc");
  EXPECT_EQ(R.ConfigureFileName, "NEW.qvc");
  EXPECT_EQ(R.HelpFileName, "NEW.qvh");
  const std::vector<std::string> help = Lines("NEW.qvh");
  ASSERT_EQ(help.size(), size_t(help::kHelpSkeletonLines));
  // Without a help file beside it, a saved Configure gets one made from the skeleton, line for
  // line.
  for (int i = 0; i < help::kHelpSkeletonLines; ++i) EXPECT_EQ(help[i], help::HelpSkeleton[i]);
  const std::vector<std::string> index = {"qvhmark", "22", "top", "45", " ", " "};
  EXPECT_EQ(Lines("NEW.qvx"), index);
}

TEST_F(ConfigureFileTest, ExistingHelpFileIsKeptAndReIndexed) {
  const std::string help = "!!qvh!!\r\n||own||\r\ntext\r\n||\r\n";
  Put("demo.qvh", help);
  Put("demo.qvx", "stale\r\n");
  SaveConfigure("demo.qvc");
  EXPECT_EQ(Bytes("demo.qvh"), help);
  // The number is the byte offset of the topic's line: "!!qvh!!" and its line end take 7 + 2 = 9
  // bytes. Two lines holding one blank close the index.
  const std::vector<std::string> index = {"own", "9", " ", " "};
  EXPECT_EQ(Lines("demo.qvx"), index);
}

TEST_F(ConfigureFileTest, FullPathMovesConfigureDir) {
  fs::create_directory(dir / "MENUS");
  const std::string sub = DosDir() + "MENUS\\";
  SaveConfigure(sub + "OFFICE.QVC");
  EXPECT_EQ(R.ConfigureDir, sub);
  EXPECT_EQ(R.ConfigureFileName, "OFFICE.QVC");
  // The help name is the Configure name with its last letter replaced by a small h; the rest keeps
  // its case.
  EXPECT_EQ(R.HelpFileName, "OFFICE.QVh");
  EXPECT_TRUE(fs::exists(dir / "MENUS" / "OFFICE.QVC"));
  EXPECT_TRUE(fs::exists(dir / "MENUS" / "OFFICE.QVh"));
}

// --- a failing disk never loses the file on it -------------------------------

TEST_F(ConfigureFileTest, WriteErrorKeepsTheOldFileAndTheNames) {
  C.MenuName = "Old";
  SaveConfigure("demo.qvc");
  const std::string before = Bytes("demo.qvc");
  C.MenuName = "New";
  // Names that differ from the file being saved, so that a failed save which still took over the
  // new name would show up.
  R.ConfigureFileName = "other.qvc";
  R.HelpFileName = "other.qvh";
  R.ConfigureChanged = true;
  // The disk is full after the first kilobyte of the new file.
  testing::FileSizeLimit full(1024);

  // The save runs twice: here it stops at the notice so the screen can be read, below a key
  // dismisses the notice. It has to fail, since the line ends of 762 lines alone take 1524 bytes,
  // more than the 1024 allowed.
  const std::string shown = ScreenWhenWaiting({}, [] { SaveConfigure("demo.qvc"); });
  EXPECT_NE(shown.find("Error. Not saved."), std::string::npos) << Picture();

  m.Type({keys::Char('c')});
  SaveConfigure("demo.qvc");
  EXPECT_EQ(m.KeysLeft(), 0u);
  EXPECT_EQ(Bytes("demo.qvc"), before);
  EXPECT_EQ(R.ConfigureFileName, "other.qvc");
  EXPECT_EQ(R.HelpFileName, "other.qvh");
  // The changes are still unsaved, so the flag must stay up.
  EXPECT_TRUE(R.ConfigureChanged);
  const std::set<std::string> left = {"demo.qvc", "demo.qvh", "demo.qvx"};
  EXPECT_EQ(Names(), left) << "no temporary file is left";
}

TEST_F(ConfigureFileTest, UncreatableFileIsNotSaved) {
  struct Case {
    const char* what;
    std::string name;
  };
  Put("afile", "x");
  const Case cases[] = {
      {"a file used as a directory", DosDir() + "afile\\demo.qvc"},
      {"a directory of the kernel", "C:\\proc\\demo.qvc"},
      {"a missing directory", DosDir() + "nowhere\\demo.qvc"},
  };
  for (const Case& c : cases) {
    // R is reset for every case, so that a state changed by one failure cannot hide or cause
    // another.
    R = {};
    R.ConfigureDir = DosDir();
    R.ConfigureFileName = "keep.qvc";
    R.ConfigureChanged = true;
    m.Type({keys::Char('c')});
    SaveConfigure(c.name);
    // A used key shows that the notice appeared and waited.
    EXPECT_EQ(m.KeysLeft(), 0u) << c.what << ": no notice";
    EXPECT_EQ(R.ConfigureDir, DosDir()) << c.what;
    EXPECT_EQ(R.ConfigureFileName, "keep.qvc") << c.what;
    EXPECT_TRUE(R.ConfigureChanged) << c.what;
  }
  EXPECT_EQ(Bytes("afile"), "x");
}

// --- what the loader reads ---------------------------------------------------

TEST_F(ConfigureFileTest, DefaultConfigureLoadsBackUnchanged) {
  SaveConfigure("demo.qvc");
  // Fields at different depths are changed after the save, so the load has to restore them from
  // the file for the comparison to hold.
  C.MenuName = "Changed";
  C.OptionCount = 3;
  C.options[4].choices[2].action = 9;
  R.ConfigureChanged = true;
  EXPECT_EQ(LoadConfigure("demo.qvc", true), 0);
  EXPECT_EQ(WithoutShown(C), WithoutShown(menus::DefaultConfigure()));
  EXPECT_EQ(C.HotKeyName, "F10");
  EXPECT_FALSE(R.ConfigureChanged);
  EXPECT_EQ(m.KeysLeft(), 0u);
}

// Sixteen of the longest tokens make a line far past 159 characters; the
// loader must read it whole, or keys are lost on the way back.
TEST_F(ConfigureFileTest, CodesOfTheLongestTokensLoadBackWhole) {
  std::string longest, other;
  for (int i = 0; i < menus::MaxCodeKeys; ++i) {
    // {CTRL-ALT-RETURN} is 17 characters long, so sixteen of them make a line of 272.
    longest += "{CTRL-ALT-RETURN}";
    other += i % 2 ? "{CTRL-ALT-RIGHT}" : "{CTRL-ALT-PGDN}";
  }
  // The last Choice of the last Option, which makes its code3 the last line of the file.
  menus::ChoiceRecord& ch = C.options[8].choices[8];
  ch.code1 = menus::codeFromText(longest);
  ch.code3 = menus::codeFromText(other);
  ASSERT_EQ(ch.code1.length(), menus::MaxCodeKeys);
  ASSERT_EQ(menus::codeToText(ch.code1), longest);
  const menus::Configure saved = C;
  SaveConfigure("long.qvc");
  ASSERT_EQ(Lines("long.qvc").back(), other);

  C = menus::DefaultConfigure();
  EXPECT_EQ(LoadConfigure("long.qvc", true), 0);
  EXPECT_EQ(C.options[8].choices[8].code1, saved.options[8].choices[8].code1);
  EXPECT_EQ(WithoutShown(C), WithoutShown(saved));
}

TEST_F(ConfigureFileTest, HotKeyNameIsRebuiltIntoTheNewFixedRow) {
  C.OptionCount = 2;
  C.options[0].choiceCount = 1;
  C.options[1].choiceCount = 3;
  C.HotKeyScan = 88;
  C.HotKeyShift = 33;
  SaveConfigure("small.qvc");
  C = menus::DefaultConfigure();
  // Fixed row 2 follows the Option count: row 9 + 2 = 11 before the load, row 2 + 2 = 4 after it.
  // The load has to clear the old row as well as fill the new one.
  C.ShownText[C.FixedRow(2)] = "F10";
  LoadConfigure("small.qvc", true);
  EXPECT_EQ(C.OptionCount, 2);
  EXPECT_EQ(C.HotKeyName, "RShift-F12");
  EXPECT_EQ(C.ShownText[4], "RShift-F12");
  EXPECT_EQ(C.ShownText[11], "");  // the old fixed row 2
}

// The name shown is the key that pops the menu up: stored values that name
// no function key leave no name, never the one of the Configure before.
TEST_F(ConfigureFileTest, AHotKeyThatIsNoFunctionKeyLeavesNoName) {
  struct Case {
    uint16_t scan, shift;
    const char* name;
  };
  // Scan codes 59 to 68 are F1 to F10, and 87 and 88 are F11 and F12. The cases sit on the edges
  // of both ranges: 58, 69, 86 and 89 must give no name.
  const Case cases[] = {{30, 36, ""},     {69, 0, ""},   {86, 33, ""},    {89, 0, ""},  {0, 0, ""},
                        {58, 0, ""},      {59, 0, "F1"}, {87, 40, "Alt-F11"}, {88, 34, "LShift-F12"}};
  for (const Case& k : cases) {
    C = menus::DefaultConfigure();
    C.HotKeyScan = k.scan;
    C.HotKeyShift = k.shift;
    SaveConfigure("hot.qvc");
    C = menus::DefaultConfigure();
    // A name is planted in both places, so a load that left the old one standing would be caught.
    C.HotKeyName = "F10";
    C.ShownText[C.FixedRow(2)] = "F10";
    LoadConfigure("hot.qvc", true);
    EXPECT_EQ(C.HotKeyScan, k.scan);
    EXPECT_EQ(C.HotKeyName, k.name) << "scan " << k.scan;
    EXPECT_EQ(C.ShownText[C.FixedRow(2)], k.name) << "scan " << k.scan;
  }
}

TEST_F(ConfigureFileTest, FieldsTheFileDoesNotHoldKeepTheirValues) {
  C.OptionCount = 2;
  C.options[0].choiceCount = 1;
  C.options[1].choiceCount = 3;
  SaveConfigure("small.qvc");
  C = menus::DefaultConfigure();
  // Option 6 and the fifth Choice of Option 1 lie beyond the counts in the file. The load writes
  // into the current Configure and does not clear it first, so these keep what they held.
  C.options[5].name = "Hidden";
  C.options[0].choices[4].name = "Beyond";
  C.ShownText[0] = "shown";
  LoadConfigure("small.qvc", true);
  EXPECT_EQ(C.options[5].name, "Hidden");
  EXPECT_EQ(C.options[0].choices[4].name, "Beyond");
  EXPECT_EQ(C.ShownText[0], "shown");
}

TEST_F(ConfigureFileTest, BareLineFeedsLoadLikeCarriageReturns) {
  SaveConfigure("demo.qvc");
  std::string bytes = Bytes("demo.qvc");
  std::string bare;
  for (char c : bytes)
    if (c != '\r') bare += c;
  Put("bare.qvc", bare);
  // The file has an empty line for this code, and the load must clear the field, not skip it.
  C.options[0].choices[0].code1 = menus::codeFromText("{F1}");
  LoadConfigure("bare.qvc", true);
  EXPECT_EQ(WithoutShown(C), WithoutShown(menus::DefaultConfigure()));
}

TEST_F(ConfigureFileTest, CtrlZEndsTheFile) {
  SaveConfigure("demo.qvc");
  std::vector<std::string> lines = Lines("demo.qvc");
  lines[23] = "Title";
  Put("z.qvc", Join(std::vector<std::string>(lines.begin(), lines.begin() + 24)) + "\x1AOpt-X\r\n");
  LoadConfigure("z.qvc", true);
  EXPECT_EQ(C.MenuName, "Title");
  // The file's counts promise nine Options, so this name belongs to the file although the text has
  // ended: it is read as empty, neither kept as "Opt-1" nor taken from behind the 1Ah.
  EXPECT_EQ(C.options[0].name, "");
}

TEST_F(ConfigureFileTest, FileEndingInsideAChoiceLeavesTheRestEmpty) {
  SaveConfigure("demo.qvc");
  std::vector<std::string> lines = Lines("demo.qvc");
  lines[34] = "3";  // Cho1-1 shows Code 2
  lines[35] = "1";
  lines.resize(36);  // ends after askCode2 of Cho1-1
  Put("short.qvc", Join(lines));
  C.options[0].choices[0].code2 = "old";
  C.options[0].choices[0].code1 = menus::codeFromText("x");
  LoadConfigure("short.qvc", true);
  const menus::ChoiceRecord& ch = C.options[0].choices[0];
  EXPECT_EQ(ch.name, "Cho1-1");
  EXPECT_EQ(ch.showInMain, 3);
  EXPECT_EQ(ch.askCode2, 1);
  EXPECT_EQ(ch.code2Type, 0);
  // Numbers past the end read as 0, even here where the default is 11. ExpectCapacitiesHold
  // therefore accepts 0 for this field.
  EXPECT_EQ(ch.code2MaxLength, 0);
  EXPECT_EQ(ch.code2, "");
  EXPECT_TRUE(ch.code1.empty());
  EXPECT_EQ(C.options[0].choices[1].name, "");
  EXPECT_EQ(C.options[8].choices[8].name, "");
}

TEST_F(ConfigureFileTest, OverlongLinesAndNumbersAreCutToTheirFields) {
  // Out-of-range counts are moved to the nearest limit: 42 becomes 9 Options, and Choice counts 0,
  // 77 and -3 become 1, 9 and 1.
  const std::string longText(200, 'W');
  std::vector<std::string> lines = {"!!qvc-v2.0!!", "42",  // then nine counts
                                    "0", "77", "-3", "8", "9", "9", "9", "9", "9"};
  lines.push_back(longText);                                  // key letters
  for (int i = 0; i < 9; ++i) lines.push_back(longText);      // choiceKeys
  lines.push_back("9999999999999999999");                     // HotKeyScan, beyond 64 bits
  lines.push_back("-99999");                                  // HotKeyShift
  lines.push_back(longText);                                  // MenuName
  for (int i = 0; i < 9; ++i) lines.push_back(longText);      // Option names
  // One value per Choice line, in file order. "  +7x" shows that leading blanks and a sign are
  // accepted and that reading stops at the first non-digit: 7, then cut to the limit of 4.
  const std::vector<std::string> choice = {longText, "  +7x", "-1", "300", "25", "99",
                                           longText, longText, std::string(40, '{') + "}"};
  // More Choices than are read: the corrected counts add up to 1 + 9 + 1 + 8 + 5 * 9 = 64, and the
  // rest is ignored.
  for (int i = 0; i < 81; ++i) lines.insert(lines.end(), choice.begin(), choice.end());
  Put("wide.qvc", Join(lines));
  LoadConfigure("wide.qvc", true);

  EXPECT_EQ(C.OptionCount, 9);
  EXPECT_EQ(C.options[0].choiceCount, 1);
  EXPECT_EQ(C.options[1].choiceCount, 9);
  EXPECT_EQ(C.options[2].choiceCount, 1);
  EXPECT_EQ(C.options[3].choiceCount, 8);
  EXPECT_EQ(C.options[8].key, 'W');
  EXPECT_EQ(C.options[0].choiceKeys.size(), 9u);
  // Numbers are held to the signed 16-bit range before they are stored, so the huge value ends at
  // 32767 and -99999 at -32768.
  EXPECT_EQ(C.HotKeyScan, 32767);
  EXPECT_EQ(C.HotKeyShift, uint16_t(-32768));
  EXPECT_EQ(C.MenuName.size(), menus::kMenuNameCap);
  EXPECT_EQ(C.options[0].name.size(), menus::kOptionNameCap);
  const menus::ChoiceRecord& ch = C.options[1].choices[8];
  EXPECT_EQ(ch.name.size(), menus::kChoiceNameCap);
  EXPECT_EQ(ch.showInMain, 4);
  EXPECT_EQ(ch.askCode2, 0);
  EXPECT_EQ(ch.code2Type, 2);
  EXPECT_EQ(ch.code2MaxLength, 16);
  EXPECT_EQ(ch.action, 17);
  EXPECT_EQ(ch.code2.size(), menus::kCode2Cap);
  EXPECT_EQ(ch.code1.length(), menus::MaxCodeKeys);
  EXPECT_EQ(ch.code3.length(), 1);  // one token that runs to the first "}"
}

TEST_F(ConfigureFileTest, ShortKeyLettersLeaveTheOtherKeysEmpty) {
  SaveConfigure("demo.qvc");
  std::vector<std::string> lines = Lines("demo.qvc");
  lines[11] = "ab";
  Put("keys.qvc", Join(lines));
  LoadConfigure("keys.qvc", true);
  EXPECT_EQ(C.options[0].key, 'a');
  EXPECT_EQ(C.options[1].key, 'b');
  // Keys missing from a short line are emptied, not kept from the Configure before. The next save
  // then stops at the third Option and writes the same two letters.
  EXPECT_EQ(C.options[2].key, '\0');
  SaveConfigure("again.qvc");
  EXPECT_EQ(Lines("again.qvc")[11], "ab");
}

// --- the version line --------------------------------------------------------

TEST_F(ConfigureFileTest, WrongVersionLineShowsTheNoticeAndEnds) {
  SaveConfigure("demo.qvc");
  // The rest of a good file, so the version line is the one thing wrong in each case below.
  const std::string body = Bytes("demo.qvc").substr(std::string("!!qvc-v2.0!!\r\n").size());
  struct Case {
    const char* file;
    std::string first;
  };
  const Case cases[] = {{"upper.qvc", "!!QVC-V2.0!!"},
                        {"blanks.qvc", "!!qvc-v2.0!!  "},
                        {"old.qvc", "!!qvc-v1.0!!"},
                        {"empty.qvc", ""}};
  for (const Case& c : cases) {
    Put(c.file, c.first + "\r\n" + body);
    // Quiet suppresses the progress text but not this notice.
    for (bool quiet : {true, false}) {
      const std::string shown = ScreenWhenWaiting({}, [&] { LoadConfigure(c.file, quiet); });
      EXPECT_NE(shown.find(std::string("[") + c.file + "] Not a Ver 2.0 Configure"),
                std::string::npos)
          << Picture();
      m.Type({keys::Char('c')});
      // Caught by hand because EXPECT_THROW could not look at the exit status.
      try {
        LoadConfigure(c.file, quiet);
        ADD_FAILURE() << c.file << ": the program went on";
      } catch (const TestMachine::Exited& e) {
        EXPECT_EQ(e.status, 1) << c.file;
      }
    }
  }
  m.Type({keys::Char('c')});
  // A missing file ends the same way, after a notice that needs a key.
  EXPECT_THROW(LoadConfigure("missing.qvc", true), TestMachine::Exited);
}

TEST_F(ConfigureFileTest, WrongVersionInsideThePopupKeepsTheConfigure) {
  Put("bad.qvc", "!!QVC-V2.0!!\r\n1\r\n1\r\n");
  // While resident, a refused file returns a nonzero result instead of ending the program. The
  // version is checked before any field is stored, so the counts of 1 in this file must not reach
  // C.
  m.resident = true;
  C.MenuName = "Mine";
  R.ConfigureChanged = true;
  const menus::Configure before = C;
  m.Type({keys::Char('c')});
  EXPECT_NE(LoadConfigure("bad.qvc", false), 0);
  EXPECT_EQ(C, before);
  EXPECT_TRUE(R.ConfigureChanged);
  EXPECT_EQ(m.KeysLeft(), 0u);
}

TEST_F(ConfigureFileTest, ProgressIsShownOnlyWhenNotQuiet) {
  SaveConfigure("demo.qvc");
  m.SetCursorPos(5, 20);
  LoadConfigure("demo.qvc", true);
  // A cell still marked clear has never been written to, which is stricter than finding a blank in
  // it.
  EXPECT_TRUE(m.Screen().Get(5, 20).clear);  // nothing written at the cursor
  EXPECT_TRUE(m.GetCursorShape().hidden());

  LoadConfigure("demo.qvc", false);
  // These cells were written and then wiped with blanks, so they are no longer clear although they
  // look empty.
  for (int col = 5; col < 15; ++col) EXPECT_FALSE(m.Screen().Get(col, 20).clear) << col;
  EXPECT_EQ(m.TextAt(5, 20, 10), std::string(10, ' '));  // the progress text is wiped
  EXPECT_EQ(m.CursorColumn(), 5);
  EXPECT_EQ(m.CursorRow(), 20);
  EXPECT_FALSE(screen::S.StatusBoxShown);
}

// --- round trips of many Configures -------------------------------------------

class RandomConfigure {
 public:
  explicit RandomConfigure(unsigned seed) : rng_(seed) {}

  // Fills the Options and Choices beyond the random counts too. Their values are not written to
  // the file, which lets the round trip show that a load leaves such fields alone.
  menus::Configure Make() {
    menus::Configure c = menus::DefaultConfigure();
    c.OptionCount = Int(1, 9);
    c.MenuName = Text(menus::kMenuNameCap);
    c.HotKeyScan = uint16_t(Int(0, 0xFFFF));
    c.HotKeyShift = uint16_t(Int(0, 0xFFFF));
    for (menus::OptionRecord& o : c.options) {
      o.name = Text(menus::kOptionNameCap);
      // Never NUL: a missing key would end the line of key letters and drop the keys of later
      // Options, which AfterLoad does not model.
      o.key = TextChar();
      o.choiceCount = Int(1, 9);
      o.choiceKeys = Text(menus::MaxChoices);
      for (menus::ChoiceRecord& ch : o.choices) MakeChoice(ch);
    }
    return c;
  }

 private:
  // Both bounds are included.
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // Any byte a text line can hold: not CR, LF, 1Ah, or NUL.
  char TextChar() {
    for (;;) {
      const char c = char(Int(1, 255));
      if (c != '\r' && c != '\n' && c != '\x1A') return c;
    }
  }
  std::string Text(size_t cap) {
    std::string s(size_t(Int(0, int(cap))), ' ');
    for (char& c : s) c = TextChar();
    return s;
  }
  // Plain keys without braces (those do not survive, see the codes tests),
  // special keys with any byte, scan code and shift byte.
  menus::CodeString Code() {
    menus::CodeString code;
    const int n = Int(0, menus::MaxCodeKeys);
    for (int i = 0; i < n; ++i) {
      if (Int(0, 1)) {
        char c;
        do c = char(Int(0x20, 0x7E));
        while (c == '{' || c == '}');
        // The scan code and shift byte are random although the text form drops them, so TextFormOf
        // has to predict zeros here.
        code.Append(uint8_t(c), uint8_t(Int(0, 0x58)), uint8_t(Int(0, 255)));
      } else {
        uint8_t a;
        do a = uint8_t(Int(0, 255));
        while (menus::isPlainKey(a));
        code.Append(a, uint8_t(Int(0, 0x95)), uint8_t(Int(0, 255)));
      }
    }
    return code;
  }
  void MakeChoice(menus::ChoiceRecord& ch) {
    ch.name = Text(menus::kChoiceNameCap);
    ch.showInMain = Int(0, 4);
    ch.askCode2 = Int(0, 1);
    ch.code2Type = Int(0, 2);
    ch.code2MaxLength = Int(1, 16);
    ch.action = Int(0, 17);
    ch.code2 = Text(menus::kCode2Cap);
    ch.code1 = Code();
    ch.code3 = Code();
  }

  // Every draw advances this one generator, so adding, removing or reordering a draw changes all
  // the Configures that follow for the same seed.
  std::mt19937 rng_;
};

// What the text form of a code keeps: plain keys lose their scan code and
// shift byte; a special key keeps its one written prefix (Shift only without
// Ctrl and Alt), comes back in the bank of scan codes that prefix reads, with
// its name's fixed ASCII byte (ESC, RETURN, TAB) or 1, and is marked 80h.
menus::CodeString TextFormOf(const menus::CodeString& code) {
  // The modifier bits a token gives back, and the first and last scan code searched for its name,
  // both included.
  struct Bank {
    uint8_t bits;
    int first, last;
  };
  // The order of the tests matters: Ctrl with Alt must come before either alone, and Shift comes
  // last because it is dropped beside them. Shift byte 05h (Ctrl and a Shift bit) therefore gives
  // 04h, while 01h or 02h alone gives both Shift bits, 03h.
  auto bankOf = [](uint8_t shift) -> Bank {
    const bool ctrl = shift & 4, alt = shift & 8, sh = shift & 3;
    if (ctrl && alt) return {0x0C, 0x00, 0x71};
    if (ctrl) return {0x04, 0x00, 0x67};
    if (alt) return {0x08, 0x00, 0x71};
    if (sh) return {0x03, 0x00, 0x5D};
    return {0x00, 0x00, 0x53};
  };
  menus::CodeString out;
  for (int i = 0; i < code.length(); ++i) {
    const uint8_t a = uint8_t(code.ascii[i]);
    if (menus::isPlainKey(a)) {
      out.Append(a, 0, 0);
      continue;
    }
    const Bank b = bankOf(code.shift[i]);
    // Scan codes past the end of the table share one placeholder name, so the original code cannot
    // come back from the text.
    const std::string_view name =
        code.scan[i] < menus::kKeyNameCount ? menus::KeyNameTable[code.scan[i]] : "-0-";
    int scan = -1;
    // There is no break, so when a name occurs more than once in the range the highest scan code
    // wins.
    for (int s = b.first; s <= b.last; ++s)
      if (menus::KeyNameTable[s] == name) scan = s;
    // A name beyond the bank's range: the last of it in the rest of the table.
    for (int s = 0; scan < b.first && s < menus::kKeyNameCount; ++s)
      if ((s < b.first || s > b.last) && menus::KeyNameTable[s] == name) scan = s;
    // A name found nowhere leaves -1, which becomes scan code 0.
    scan = std::max(scan, 0);
    uint8_t ascii = 1;
    if (name == "ESC") ascii = 0x1B;
    if (name == "RETURN") ascii = 0x0D;
    if (name == "TAB") ascii = 0x09;
    out.Append(ascii, uint8_t(scan), uint8_t(0x80 | b.bits));
  }
  return out;
}

// The Configure a load of `saved`'s file gives over `before`: the fields the
// file holds come from `saved` in their text form, the rest from `before`.
menus::Configure AfterLoad(const menus::Configure& saved, menus::Configure before) {
  before.OptionCount = saved.OptionCount;
  before.MenuName = saved.MenuName;
  before.HotKeyScan = saved.HotKeyScan;
  before.HotKeyShift = saved.HotKeyShift;
  // Keys are taken for all Options, even those beyond OptionCount, because one line holds the
  // letters of all nine. Names and Choices follow the counts.
  for (int i = 0; i < menus::MaxOptions; ++i) before.options[i].key = saved.options[i].key;
  for (int i = 0; i < saved.OptionCount; ++i) {
    const menus::OptionRecord& from = saved.options[i];
    menus::OptionRecord& to = before.options[i];
    to.name = from.name;
    to.choiceCount = from.choiceCount;
    to.choiceKeys = from.choiceKeys;
    for (int k = 0; k < from.choiceCount; ++k) {
      // Copies the whole Choice first, then replaces the two codes, the only fields of a Choice
      // that the text form can alter.
      to.choices[k] = from.choices[k];
      to.choices[k].code1 = TextFormOf(from.choices[k].code1);
      to.choices[k].code3 = TextFormOf(from.choices[k].code3);
    }
  }
  return before;
}

TEST_F(ConfigureFileTest, RandomConfiguresSurviveSaveAndLoad) {
  // A fixed seed repeats the same Configures on every run, so a reported round can be run again.
  RandomConfigure random(20240611);
  for (int round = 0; round < 60; ++round) {
    const menus::Configure saved = random.Make();
    // A second, unrelated Configure is in place before the load, so fields the load should have
    // set and fields it should have left alone both stand out.
    const menus::Configure before = random.Make();
    C = saved;
    SaveConfigure("r.qvc");
    C = before;
    ASSERT_EQ(LoadConfigure("r.qvc", true), 0);
    ASSERT_EQ(WithoutShown(C), WithoutShown(AfterLoad(saved, before))) << "round " << round;
    // Once read, the text form is stable: writing and reading again changes nothing.
    const menus::Configure loaded = C;
    SaveConfigure("r2.qvc");
    // Starts from the same Configure as the first load, so a difference can only come from the
    // second file.
    C = before;
    LoadConfigure("r2.qvc", true);
    ASSERT_EQ(WithoutShown(C), WithoutShown(loaded)) << "round " << round;
  }
}

// --- the loader as a parser of outside input ----------------------------------

void ExpectCapacitiesHold(const menus::Configure& c) {
  // A failed ASSERT leaves only this function, not the test, which is why the caller wraps it in
  // ASSERT_NO_FATAL_FAILURE. The limits also keep the loops over Options and Choices valid for
  // later users of the counts.
  ASSERT_GE(c.OptionCount, 1);
  ASSERT_LE(c.OptionCount, menus::MaxOptions);
  EXPECT_LE(c.MenuName.size(), menus::kMenuNameCap);
  auto codeHolds = [](const menus::CodeString& code) {
    // No key may hold a NUL byte; special keys without an ASCII byte carry 1 instead.
    return code.length() <= menus::MaxCodeKeys &&
           code.ascii.find('\0') == std::string::npos;
  };
  for (const menus::OptionRecord& o : c.options) {
    EXPECT_GE(o.choiceCount, 1);
    EXPECT_LE(o.choiceCount, menus::MaxChoices);
    EXPECT_LE(o.name.size(), menus::kOptionNameCap);
    EXPECT_LE(o.choiceKeys.size(), size_t(menus::MaxChoices));
    for (const menus::ChoiceRecord& ch : o.choices) {
      EXPECT_LE(ch.name.size(), menus::kChoiceNameCap);
      EXPECT_LE(ch.code2.size(), menus::kCode2Cap);
      EXPECT_TRUE(ch.showInMain >= 0 && ch.showInMain <= 4);
      EXPECT_TRUE(ch.askCode2 >= 0 && ch.askCode2 <= 1);
      EXPECT_TRUE(ch.code2Type >= 0 && ch.code2Type <= 2);
      EXPECT_TRUE(ch.code2MaxLength >= 0 && ch.code2MaxLength <= int(menus::kCode2Cap));
      EXPECT_TRUE(ch.action >= 0 && ch.action <= 17);
      EXPECT_TRUE(codeHolds(ch.code1));
      EXPECT_TRUE(codeHolds(ch.code3));
    }
  }
  for (const std::string& s : c.ShownText) EXPECT_LE(s.size(), menus::kShownTextCap);
}

// The first line as a reader sees it: CRs dropped, ended by LF or 1Ah.
std::string FirstLine(const std::string& bytes) {
  // Has to agree with the loader about where the line ends and which bytes count, because the fuzz
  // test uses it to predict a refusal.
  std::string line;
  for (char c : bytes) {
    if (c == '\n' || c == '\x1A') break;
    if (c != '\r') line += c;
  }
  return line;
}

TEST_F(ConfigureFileTest, RandomBytesAndDamagedFilesNeverOverrunAField) {
  SaveConfigure("demo.qvc");
  const std::string good = Bytes("demo.qvc");
  const std::string version = "!!qvc-v2.0!!\r\n";
  std::mt19937 rng(7);
  auto byte = [&] { return char(std::uniform_int_distribution<int>(0, 255)(rng)); };
  // The bound itself can be drawn, so an index into n elements needs upTo(n - 1).
  auto upTo = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n)(rng); };
  m.resident = true;  // a refused file then returns instead of ending the program
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    switch (round % 4) {
      case 0:  // noise after the version line, often with digits and line ends
        bytes = version;
        for (size_t n = upTo(4000); n > 0; --n) {
          const int kind = std::uniform_int_distribution<int>(0, 3)(rng);
          // About a quarter line ends and a quarter digits, so that the noise gets past the counts
          // and reaches the later fields.
          bytes += kind == 0 ? '\n' : kind == 1 ? char('0' + upTo(9)) : byte();
        }
        break;
      case 1:  // a good file cut anywhere
        // A cut within the first 12 bytes damages the version line and the file is refused; a cut
        // right after them leaves an accepted file with no fields.
        bytes = good.substr(0, upTo(good.size()));
        break;
      case 2:  // a good file with bytes changed
        bytes = good;
        // Changes stay behind the version line, so these files are accepted and the damage reaches
        // the fields.
        for (size_t n = upTo(40); n > 0; --n) bytes[version.size() + upTo(bytes.size() - version.size() - 1)] = byte();
        break;
      default:  // pure noise, no version line
        for (size_t n = upTo(500); n > 0; --n) bytes += byte();
        break;
    }
    Put("fuzz.qvc", bytes);
    // A refused file shows a notice and needs a key; an accepted one must not use any. A wrong
    // prediction either leaves the key in the queue or runs out of keys.
    if (FirstLine(bytes) != kConfigureVersion) m.Type({keys::Char('c')});
    // C is not reset between rounds, so each load works on whatever the last one left.
    LoadConfigure("fuzz.qvc", true);
    ASSERT_EQ(m.KeysLeft(), 0u) << "round " << round;
    ASSERT_NO_FATAL_FAILURE(ExpectCapacitiesHold(C)) << "round " << round;
    // Most checks in ExpectCapacitiesHold are EXPECTs, which do not stop the test. This ends it at
    // the first bad round, before later rounds bury the cause.
    ASSERT_FALSE(HasFailure()) << "round " << round;
  }
}

}  // namespace
}  // namespace qv::files
