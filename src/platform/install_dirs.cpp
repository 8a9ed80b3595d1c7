// The directories the program finds beside itself and the one the user keeps
// their own Configures in.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"

// Set by the build: the installed share directory as seen from the program's
// directory (lib/qovantrile/ to share/qovantrile/).
#ifndef QVR_SHARE_FROM_PROGRAM
#define QVR_SHARE_FROM_PROGRAM "../../share/qovantrile"
#endif

namespace qv::platform {
namespace {

// The real path of an existing directory, or nothing.
std::string RealDirectory(const std::string& path) {
  char buf[PATH_MAX];
  struct stat st;
  if (!realpath(path.c_str(), buf) || stat(buf, &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  return buf;
}

}  // namespace

std::string UserConfigureDirectory() {
  // A relative XDG_CONFIG_HOME is to be ignored, as an unset one.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/qovantrile";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/qovantrile";
  return "";
}

std::string InstalledShareDirectory() {
  char exe[PATH_MAX];
  if (!realpath("/proc/self/exe", exe)) return "";
  std::string dir(exe);
  dir.erase(dir.rfind('/') + 1);
  return RealDirectory(dir + QVR_SHARE_FROM_PROGRAM);
}

}  // namespace qv::platform
