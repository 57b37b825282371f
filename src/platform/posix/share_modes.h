// Win32 share modes between the handles open on one file, in this process and in
// others (see share_modes.cpp for the scheme).
#pragma once

#include "platform/api.h"

namespace msxdump::posix {

enum class ShareResult {
  kGranted,   // the open may coexist with every handle on the file
  kRefused,   // a sharing violation
  kNoLocks,   // the file system keeps no locks: nothing can be enforced there
};

// For a descriptor just opened on a file with this access (GENERIC_READ and
// GENERIC_WRITE bits) and share mode: checks the open against every handle already
// open on the file and, when granted, marks the file with the new handle's rights
// until its descriptor closes. A refused open holds nothing.
// An open that truncates is checked as one that writes, whatever its access, and
// holds that right until end_truncation(): Windows checks it so, and it keeps a
// truncation from ever passing a handle that does not share writing.
ShareResult claim_share_access(int fd, DWORD access, DWORD share_mode, bool truncates);
void end_truncation(int fd, DWORD access);

// Holds the file's guard while it lives: share checks, and the change that a check
// allows, never interleave with another handle's open of the file.
class ShareGuard {
 public:
  explicit ShareGuard(int fd);
  ~ShareGuard();
  ShareGuard(const ShareGuard&) = delete;
  ShareGuard& operator=(const ShareGuard&) = delete;

 private:
  int fd_;
  bool held_ = false;
};

// For deletes and renames, under a ShareGuard on a descriptor of the file: refused
// when a handle open on the file does not share delete.
ShareResult check_delete_access(int fd);

// Under a ShareGuard: whether any handle is open on the file, whatever its access.
bool file_in_use(int fd);

}  // namespace msxdump::posix
