// Configure files: their format (the lines of a Configure read and written)
// and the line reader of every text file. On the model and the platform only:
// the dialogs, notices and status boxes of a load or a save are the editor's.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/configure.h"
#include "platform/platform.h"

namespace qv::files {

inline constexpr const char* kConfigureVersion = "!!qvc-v2.0!!";
// The notice of a file that could not be written (the old one is kept).
inline constexpr const char* kNotSaved = "Error. Not saved.";

// Far beyond any line the system writes (a code of 16 of the longest tokens
// is 272 characters), and a bound for a file that has no line ends: the rest
// of a longer line is skipped.
inline constexpr size_t kMaxLineLength = 64 * 1024;

// The next line of a text file, whole, without its line end; empty at the end.
std::string ReadLine(platform::DosFile& file);
// The same line without a copy where it lies whole in the file's read buffer
// (as nearly every line does), else gathered in `spill`. Valid until the file
// is read again: for a reader of many lines that keeps few of them.
std::string_view ReadLineView(platform::DosFile& file, std::string& spill);
// Adds a piece of a line (no line end in it) to `line` as the reader keeps it:
// carriage returns dropped, nothing past kMaxLineLength characters.
void AppendLinePart(std::string& line, std::string_view part);

// What a read of a Configure file found.
enum class ConfigureRead { Read, Missing, NotAConfigure };
// The steps of a read, for the loader's progress text: the file is open and
// starts with the version line; the head is read; the body is read.
enum class ReadStep { Opened, HeadRead, BodyRead };

// Reads the Configure file at `path` (a DOS path) over `c`, every text cut to
// its field and every number to its field's range; the fields the file does
// not hold keep their values, and the Hot Key's name is built again from the
// stored key. A file that is missing, or does not start with the version
// line, leaves `c` as it was. `step` hears of each step once it is done; the
// file is closed when the read returns.
ConfigureRead ReadConfigure(const std::string& path, menus::Configure& c,
                            const std::function<void(ReadStep)>& step = {});

// The lines of the Configure file for `c`, version line first.
std::vector<std::string> ConfigureLines(const menus::Configure& c);

}  // namespace qv::files
