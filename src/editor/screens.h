// What the editor's screens share: command rows, the key prompt and the help
// answer after a box. Internal to editor/.
#pragma once

#include <string>
#include <vector>

#include "model/configure.h"

namespace qv::editor::detail {

// A row that runs a command of the system: "<k> (☻) label"; with `usable`
// false the marker is the hollow smiley of a row that does nothing now.
std::string CommandRow(char key, const std::string& label, bool usable = true);

// The key prompt of an Option or a Choice (maximum 2, any character). The key
// becomes the answer's first character; an empty answer keeps the old key, so
// a key is always exactly one character.
char AskKey(const std::string& title, char current);

// The key of Choice c; a Configure file may give fewer keys than Choices, and
// a missing one reads as a blank.
char ChoiceKey(const menus::OptionRecord& o, int c);
// Asks for the key of Choice c (see AskKey), keeping the keys a full row.
void AskChoiceKey(const std::string& title, menus::OptionRecord& o, int c);

// After a box: a help request made in it (and not ended by Esc) is answered
// with the help lookup on the highlighted row. True when one was answered.
bool AnswerHelpRequest(int result);

// A box of the editor: centred, framed, the screen restored on return; the key
// letters are lowered first.
int ShowBox(const std::string& title, const std::vector<std::string>& rows,
            const std::vector<std::string>& values, const std::string& keyLetters);

}  // namespace qv::editor::detail
