// Configure files: the loader and the saver.
#pragma once

#include <string>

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

// Loads the Configure from `name` (a bare name, taken relative to ConfigureDir,
// or a path with drive and root). A file without the version line: the notice,
// then the program ends with status 1 — except inside the resident pop-up,
// where the notice is shown and the Configure stays as it was.
int LoadConfigure(const std::string& name, bool quiet);
int LoadConfigureDialog();

void SaveConfigureDialog();
void SaveConfigure(const std::string& name);

}  // namespace qv::files
