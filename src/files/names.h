// File-name rules shared by the Configure dialogs, the loader, the saver, the
// help system and start-up (which finds the Configure's directory).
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
// The dialogs' test of a file: it opens for reading (and is closed again).
// A file that exists but cannot be read fails it, as a missing one does.
bool OpensForReading(const std::string& dosPath);

}  // namespace qv::files
