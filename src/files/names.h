// File-name rules shared by the Configure dialogs, the loader, the saver and
// start-up (which finds the Configure's directory).
#pragma once

#include <string>

namespace qv::files {

// A name with a drive and a root (":\") stands for itself; any other name is
// taken from ConfigureDir.
bool HasDriveRoot(const std::string& name);
std::string ConfigurePath(const std::string& name);
// The directory part of a path, up to and including its last separator.
std::string DirectoryPart(const std::string& path);
// The file-name part of a path: after its last separator, or all of it.
std::string FileNamePart(const std::string& path);
// The full DOS name of a directory as it is spelled on disk (C:\TMP\X\ gives
// C:\tmp\x\), with its trailing backslash (C:\ for the root): the name the
// user knows it by.
std::string DirectoryName(const std::string& dir);
// The answer with ".qvc" appended when its file-name part holds no ".".
std::string WithConfigureExtension(const std::string& answer);
// DEMO.QVC gives DEMO.QVh: the Help File that goes with a Configure file.
std::string HelpNameFor(const std::string& configureFileName);
// Whether a Configure of this file name (no directory) may be saved: its Help
// File and index names, made from the file-name part, stay in its directory
// and name neither the Configure nor each other (x.qvh would be its own Help
// File, x.qvx its own index).
bool DerivedNamesAreSafe(const std::string& configureFileName);
// The dialogs' test of a file: it opens for reading (and is closed again).
// A file that exists but cannot be read fails it, as a missing one does.
bool OpensForReading(const std::string& dosPath);
// A message naming a path in square brackets, `before` + "[" + path + "]" +
// `after`, with the path shortened to its end when the whole would be too
// wide for a box.
std::string PathMessage(const std::string& before, const std::string& path, const std::string& after);
// The dialogs' first answer for `name` in ConfigureDir: the full name when it
// fits the prompt's field, else the name alone (taken from ConfigureDir all
// the same), else nothing.
std::string FirstAnswer(const std::string& name);
// The dialogs' name prompt: the directory pick list runs while the answer
// holds "*" or "?". A picked name that with its directory cannot fit the
// field is refused with a notice, and the prompt comes back with the pattern.
std::string AskFileName(const std::string& title, std::string answer);

}  // namespace qv::files
