#pragma once
// A POSIX file descriptor that closes itself: a move-only owner, so that no code pairs an open with a
// close by hand.
#include <unistd.h>

#include <utility>

namespace VuzErurid {

class ScopedFd {
 public:
  ScopedFd() = default;
  explicit ScopedFd(int owned) : fd(owned) {}
  ~ScopedFd() { Reset(); }
  ScopedFd(ScopedFd&& other) noexcept : fd(other.Release()) {}
  ScopedFd& operator=(ScopedFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;

  int Get() const { return fd; }
  bool IsValid() const { return fd >= 0; }
  // Gives up ownership without closing.
  int Release() { return std::exchange(fd, -1); }
  // Closes what is held (if anything) and takes `owned`.
  void Reset(int owned = -1) {
    if (fd >= 0) ::close(fd);
    fd = owned;
  }

 private:
  int fd = -1;
};

}  // namespace VuzErurid
