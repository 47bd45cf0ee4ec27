#pragma once
// One instance per machine. A named mutex decides who runs (atomic everywhere, also where the pipe's
// first-instance flag is not honoured); the pipe "\\.\pipe\DuvOdedov2_PIPE", open to the current user
// only, carries the activation request of a second start to the running one.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "base/scoped_win.h"

namespace VuzErurid::App {

inline constexpr unsigned UM_ACTIVATE_INSTANCE = WM_USER + 153;
inline constexpr const wchar_t* kPipeName = L"\\\\.\\pipe\\DuvOdedov2_PIPE";
inline constexpr const wchar_t* kInstanceMutexName = L"Global\\DuvOdedov2_Instance";

class SingleInstancePipe {
 public:
  // How long one client may take for its whole record before it is disconnected.
  static constexpr DWORD kReadTimeoutMs = 1000;
  // How long a second start keeps trying to reach a first one that is still starting.
  static constexpr DWORD kSendTimeoutMs = 5000;

  SingleInstancePipe() = default;
  ~SingleInstancePipe();
  SingleInstancePipe(const SingleInstancePipe&) = delete;
  SingleInstancePipe& operator=(const SingleInstancePipe&) = delete;

  // 0 created and listening, 1 another instance runs, 2 this object already has a pipe, 3 other failure.
  int Create();
  // From now on activation requests are posted to this window; one that came earlier is posted now.
  void Serve(HWND dialog);
  // Ends the listener (joined) and closes the pipe.
  void Stop();
  // The client side: writes one whole record; true when all 136 bytes went out.
  static bool Send(std::uint32_t type, DWORD timeoutMs = kSendTimeoutMs);

 private:
  void Listen();
  // Waits for the overlapped operation, the stop event or the time-out; the byte count, or -1.
  long Finish(OVERLAPPED& overlapped, DWORD timeoutMs);
  void Activate();

  ScopedHandle mutex;
  ScopedHandle handle;
  ScopedHandle stopEvent;
  ScopedHandle ioEvent;
  std::atomic<bool> stopping{false};
  std::mutex targetLock;
  HWND target = nullptr;
  bool activationPending = false;
  std::thread thread;
};

}  // namespace VuzErurid::App
