#pragma once
// Win32 objects that close themselves: move-only owners of a kernel handle or a registry key, so that no
// code pairs an open with a close by hand.
#include <windows.h>

#include <utility>

namespace VuzErurid {

template <class Traits>
class ScopedWin {
 public:
  using Handle = typename Traits::Handle;

  ScopedWin() = default;
  explicit ScopedWin(Handle owned) : handle(owned) {}
  ~ScopedWin() { Reset(); }
  ScopedWin(ScopedWin&& other) noexcept : handle(other.Release()) {}
  ScopedWin& operator=(ScopedWin&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ScopedWin(const ScopedWin&) = delete;
  ScopedWin& operator=(const ScopedWin&) = delete;

  Handle Get() const { return handle; }
  bool IsValid() const { return Traits::IsValid(handle); }
  explicit operator bool() const { return IsValid(); }
  // For a call that hands out a new object through a pointer: the old one is closed first.
  Handle* Receive() {
    Reset();
    return &handle;
  }
  // Gives up ownership without closing.
  Handle Release() { return std::exchange(handle, Traits::Invalid()); }
  // Closes what is held (if anything) and takes `owned`.
  void Reset(Handle owned = Traits::Invalid()) {
    if (Traits::IsValid(handle)) Traits::Close(handle);
    handle = owned;
  }

 private:
  Handle handle = Traits::Invalid();
};

// Kernel objects (files, events, processes, threads, tokens, pipes, mutexes): both null and
// INVALID_HANDLE_VALUE mean "none", as the opening functions use either.
struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { ::CloseHandle(h); }
};

struct RegKeyTraits {
  using Handle = HKEY;
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { ::RegCloseKey(h); }
};

// A search of FindFirstFile*.
struct FindHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Handle h) { return h != INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { ::FindClose(h); }
};

using ScopedHandle = ScopedWin<KernelHandleTraits>;
using ScopedFindHandle = ScopedWin<FindHandleTraits>;
using ScopedRegKey = ScopedWin<RegKeyTraits>;

}  // namespace VuzErurid
