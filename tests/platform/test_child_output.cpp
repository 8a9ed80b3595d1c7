// The output of the program underneath in bounded batches: a child that keeps
// its terminal full never makes one read, or one libvterm call, grow without
// limit, and nothing it wrote is lost.
#include <gtest/gtest.h>

#include <poll.h>

#include "platform/host/pty.h"
#include "platform/host/vterm_screen.h"
#include "platform/platform.h"

namespace qv::platform {
namespace {

TEST(VtermScreenInput, SeveralMegabytesInOneWriteAreAllShown) {
  VtermScreen s(kCols, kRows);
  // A text run far longer than libvterm can take in one call, with a two-byte
  // character across the first boundary between the pieces it is handed.
  std::string bytes(VtermScreen::kWriteChunk - 1, 'x');
  bytes += "\xc3\xa9";
  bytes += std::string(4 << 20, 'y');
  bytes += "\r\nthe end";
  s.Write(bytes);
  EXPECT_EQ(s.RowText(kRows - 1), "the end");
  EXPECT_EQ(s.RowText(kRows - 2), std::string(kCols, 'y'));
  // The line that held the split character scrolled off long ago; the same
  // split on a fresh screen shows it whole.
  VtermScreen fresh(kCols, kRows);
  fresh.Write(std::string(VtermScreen::kWriteChunk - 1, '\n') + "\xc3\xa9");
  EXPECT_EQ(fresh.RowText(kRows - 1), "\xc3\xa9");
}

TEST(VtermScreenInput, ACharacterCutBetweenTwoWritesShowsOnce) {
  // A batch from the child can end anywhere, in the middle of a character too.
  for (std::string_view ch : {"\xc3\xa9", "\xe4\xb8\xad", "\xf0\x9f\x98\x80"}) {
    for (size_t cut = 1; cut < ch.size(); ++cut) {
      SCOPED_TRACE(::testing::Message() << ch << " cut after " << cut);
      VtermScreen s(kCols, kRows);
      s.Write("x" + std::string(ch.substr(0, cut)));
      s.Write(std::string(ch.substr(cut)) + "y");
      EXPECT_EQ(s.RowText(0), "x" + std::string(ch) + "y");
    }
  }
}

TEST(PtyChildRead, AFastWriterIsReadInBoundedBatchesAndNothingIsLost) {
  constexpr size_t kTotal = 8'000'000;
  std::unique_ptr<PtyChild> child = PtyChild::Spawn(
      ShellCommand("head -c " + std::to_string(kTotal) + " /dev/zero | tr '\\0' x"), kCols, kRows,
      kChildTerm);
  ASSERT_TRUE(child);
  size_t total = 0, largest = 0;
  bool open = true;
  while (open) {
    pollfd p{child->Fd(), POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 10'000), 0) << "the child stopped writing after " << total;
    std::string batch;
    open = child->Read(batch);
    total += batch.size();
    largest = std::max(largest, batch.size());
  }
  EXPECT_EQ(total, kTotal);
  EXPECT_LE(largest, PtyChild::kReadBatch);
  std::optional<int> status;
  for (int i = 0; i < 500 && !(status = child->Ended()); ++i) poll(nullptr, 0, 10);
  EXPECT_EQ(status, std::optional<int>(0));
}

}  // namespace
}  // namespace qv::platform
