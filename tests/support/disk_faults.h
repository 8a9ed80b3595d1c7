// Disks that refuse writes, for the tests of what a failed write leaves:
// a full disk (FileSizeLimit, in child_process.h) and a directory the user
// cannot write.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "support/child_process.h"

namespace qv::testing {

// While it lives, nothing can be created, removed or renamed in `dir`. A
// normal user gets a directory without write bits; root, whom those do not
// stop, gets the directory mounted read-only over itself. `ok` is false when
// neither could be done (the test then says so and skips).
class ReadOnlyDirectory {
 public:
  explicit ReadOnlyDirectory(std::string dir) : dir_(std::move(dir)) {
    if (geteuid() != 0) {
      ok = chmod(dir_.c_str(), 0555) == 0;
      return;
    }
    mounted_ = mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    ok = mounted_ && mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }
  ~ReadOnlyDirectory() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
    else chmod(dir_.c_str(), 0755);
  }
  ReadOnlyDirectory(const ReadOnlyDirectory&) = delete;
  ReadOnlyDirectory& operator=(const ReadOnlyDirectory&) = delete;
  bool ok = false;

 private:
  std::string dir_;
  bool mounted_ = false;
};

// A table's disk for one case: as it is, full, or with `dir` read-only.
enum class Disk { AsItIs, Full, ReadOnlyDirectory };
class RefusingDisk {
 public:
  RefusingDisk(Disk disk, const std::string& dir) {
    if (disk == Disk::Full) full_.emplace(16);
    if (disk == Disk::ReadOnlyDirectory) ok = readOnly_.emplace(dir).ok;
  }
  bool ok = true;  // false: the disk could not be made so here

 private:
  std::optional<FileSizeLimit> full_;
  std::optional<ReadOnlyDirectory> readOnly_;
};

}  // namespace qv::testing
