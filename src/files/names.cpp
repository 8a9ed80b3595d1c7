/*
 * Splits, completes and tests DOS file names without keeping state; the directory and file-name
 * parts are cut at the same offset, so the two joined give the path back.
 */
#include "files/names.h"

#include "model/configure.h"
#include "platform/platform.h"

namespace qv::files {

bool HasDriveRoot(const std::string& name) {
  return name.find(":\\") != std::string::npos || name.find(":/") != std::string::npos;
}

std::string ConfigurePath(const std::string& name) {
  // Nothing is put between the two, so ConfigureDir has to bring its own trailing separator.
  return HasDriveRoot(name) ? name : menus::R.ConfigureDir + name;
}

std::string DirectoryPart(const std::string& path) { return path.substr(0, platform::FileNameStart(path)); }

std::string FileNamePart(const std::string& path) { return path.substr(platform::FileNameStart(path)); }

std::string DirectoryName(const std::string& dir) {
  std::string full = platform::DosPath(platform::PosixPath(dir));
  if (full.back() != '\\') full += '\\';
  return full;
}

// Only the file-name part counts, so a dot in a directory name (project.d)
// does not stop the extension.
std::string WithConfigureExtension(const std::string& answer) {
  if (FileNamePart(answer).find('.') != std::string::npos) return answer;
  return answer + ".qvc";
}

std::string HelpNameFor(const std::string& configureFileName) {
  // For an empty name size() - 1 would wrap round, and the result would be a bare "h".
  if (configureFileName.empty()) return configureFileName;
  // The last character is replaced whatever it is: DEMO would give DEMh.
  return configureFileName.substr(0, configureFileName.size() - 1) + "h";
}

bool OpensForReading(const std::string& dosPath) {
  return platform::DosFile::Open(dosPath, platform::DosFile::Mode::Read).has_value();
}

}  // namespace qv::files
