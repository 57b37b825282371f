// A file-creation mask for the length of a scope, where the system has one.
#pragma once

namespace msxdump::test {

// Sets the process's umask and puts the earlier one back at the end of the scope.
// Windows has no umask: there it does nothing, and files are created as always.
class ScopedUmask {
 public:
  explicit ScopedUmask(unsigned mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  unsigned saved_ = 0;
};

}  // namespace msxdump::test
