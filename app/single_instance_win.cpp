/*
 * Keeps one instance per machine and carries activation requests to it. Create takes the named
 * mutex, makes the first instance of an overlapped pipe that only the current user may open, and
 * starts Listen on a thread. Listen serves one client at a time, reads one record and, for an
 * activation, posts UM_ACTIVATE_INSTANCE to the window given to Serve, or keeps it pending until
 * Serve is called. Stop sets stopping and the stop event that Finish watches, then joins. Send is
 * the second start's side and retries while the pipe is busy or not made yet.
 */
#include "app/single_instance_win.h"

#include <sddl.h>

#include <string>
#include <vector>

#include "app/pipe_record.h"

namespace VuzErurid::App {
namespace {

// A security descriptor that lets only the current user (and nobody else) open the pipe; freed with
// LocalFree. Null when it cannot be built.
PSECURITY_DESCRIPTOR CurrentUserOnly() {
  ScopedHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return nullptr;
  DWORD size = 0;
  ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size ? size : 1);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (size && ::GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size)) {
    LPWSTR sid = nullptr;
    if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      // A protected DACL with a single entry granting all access to this user's SID; with no other
      // entry, everyone else is denied.
      const std::wstring sddl = L"D:P(A;;GA;;;" + std::wstring(sid) + L")";
      ::LocalFree(sid);
      if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                  nullptr)) {
        descriptor = nullptr;
      }
    }
  }
  return descriptor;
}

}  // namespace

SingleInstancePipe::~SingleInstancePipe() {
  Stop();
  // The mutex goes only after the listener and the pipe are gone.
  mutex.Reset();
}

int SingleInstancePipe::Create() {
  if (handle) return 2;
  if (!mutex) {
    ScopedHandle created(::CreateMutexW(nullptr, FALSE, kInstanceMutexName));
    const DWORD error = ::GetLastError();
    if (!created) return error == ERROR_ACCESS_DENIED ? 1 : 3;  // held by another user's run
    // An existing mutex still yields a handle; it closes when created leaves scope, and the caller
    // learns another instance runs.
    if (error == ERROR_ALREADY_EXISTS) return 1;
    mutex = std::move(created);
  }
  PSECURITY_DESCRIPTOR descriptor = CurrentUserOnly();
  if (descriptor == nullptr) return 3;
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
  handle.Reset(::CreateNamedPipeW(kPipeName, PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                                  PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                  PIPE_UNLIMITED_INSTANCES, static_cast<DWORD>(kPipeRecordSize),
                                  static_cast<DWORD>(kPipeRecordSize), 0, &attributes));
  // Read before LocalFree, which may overwrite the last error.
  const DWORD error = ::GetLastError();
  ::LocalFree(descriptor);
  if (!handle) return error == ERROR_ACCESS_DENIED ? 1 : 3;
  // Manual-reset events: once set, stop stays signalled for every later wait, while ioEvent is
  // reset before each operation.
  stopEvent.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ioEvent.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  stopping = false;
  if (stopEvent && ioEvent) {
    try {
      thread = std::thread([this] { Listen(); });
      return 0;
    } catch (...) {}
  }
  handle.Reset();
  stopEvent.Reset();
  ioEvent.Reset();
  return 3;
}

void SingleInstancePipe::Serve(HWND dialog) {
  const std::lock_guard<std::mutex> guard(targetLock);
  target = dialog;
  // A request that arrived before the dialog existed is delivered here; the pending flag is
  // cleared either way.
  if (activationPending && dialog) ::PostMessageW(dialog, UM_ACTIVATE_INSTANCE, 0, 0);
  activationPending = false;
}

void SingleInstancePipe::Activate() {
  const std::lock_guard<std::mutex> guard(targetLock);
  if (target) {
    ::PostMessageW(target, UM_ACTIVATE_INSTANCE, 0, 0);
  } else {
    activationPending = true;  // served as soon as the dialog exists
  }
}

void SingleInstancePipe::Stop() {
  if (!handle) return;
  // Set before the event so Listen, once woken, sees it at its next check.
  stopping = true;
  ::SetEvent(stopEvent.Get());
  if (thread.joinable()) thread.join();
  handle.Reset();
  stopEvent.Reset();
  ioEvent.Reset();
}

long SingleInstancePipe::Finish(OVERLAPPED& overlapped, DWORD timeoutMs) {
  const HANDLE waits[2] = {stopEvent.Get(), ioEvent.Get()};
  // Index 0 is the stop event, index 1 the operation's event.
  const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, timeoutMs);
  DWORD bytes = 0;
  if (woke == WAIT_OBJECT_0 + 1) {
    return ::GetOverlappedResult(handle.Get(), &overlapped, &bytes, FALSE) ? static_cast<long>(bytes) : -1;
  }
  // Stopped or timed out: the operation is cancelled and its end awaited before the buffer goes away.
  ::CancelIoEx(handle.Get(), &overlapped);
  ::GetOverlappedResult(handle.Get(), &overlapped, &bytes, TRUE);
  return -1;
}

void SingleInstancePipe::Listen() {
  try {
    while (!stopping) {
      OVERLAPPED overlapped{};
      overlapped.hEvent = ioEvent.Get();
      ::ResetEvent(ioEvent.Get());
      // With overlapped I/O this usually returns FALSE with ERROR_IO_PENDING; ERROR_PIPE_CONNECTED
      // means a client was already there.
      bool connected = ::ConnectNamedPipe(handle.Get(), &overlapped) != FALSE;
      const DWORD error = ::GetLastError();
      // A client that connected, wrote and left before we looked: its record may still be read.
      if (!connected && (error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA)) connected = true;
      if (!connected && error == ERROR_IO_PENDING) connected = Finish(overlapped, INFINITE) >= 0;
      if (stopping) break;
      if (!connected) {
        ::DisconnectNamedPipe(handle.Get());
        // Disconnecting readies the instance for the next client; the 10 ms wait keeps repeated
        // failures from spinning and still ends at once on stop.
        if (::WaitForSingleObject(stopEvent.Get(), 10) == WAIT_OBJECT_0) break;
        continue;
      }
      // One whole record within the read time-out; anything less is dropped with its client.
      PipeRecordBytes record{};
      std::size_t got = 0;
      // One deadline covers all partial reads: if 100 bytes arrive after 300 ms, the other 36 get
      // the remaining 700 ms.
      const ULONGLONG deadline = ::GetTickCount64() + kReadTimeoutMs;
      while (got < record.size() && !stopping) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) break;
        OVERLAPPED read{};
        read.hEvent = ioEvent.Get();
        ::ResetEvent(ioEvent.Get());
        DWORD bytes = 0;
        long n = -1;
        if (::ReadFile(handle.Get(), record.data() + got, static_cast<DWORD>(record.size() - got), &bytes, &read)) {
          n = static_cast<long>(bytes);
        } else if (::GetLastError() == ERROR_IO_PENDING) {
          n = Finish(read, static_cast<DWORD>(deadline - now));
        }
        // Zero means the client closed its end; -1 means failure, time-out or stop. Fewer than 136
        // bytes then decode to nullopt and are ignored.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      // Passing stopping lets a quit record end the listener only while this instance's own stop
      // is under way.
      const PipeAction action = ActionForRecord(PipeRecordType(record.data(), got), stopping);
      ::DisconnectNamedPipe(handle.Get());
      if (action == PipeAction::Leave) break;
      if (action == PipeAction::Activate) Activate();
    }
  } catch (...) {}
}

bool SingleInstancePipe::Send(std::uint32_t type, DWORD timeoutMs) {
  const PipeRecordBytes record = MakePipeRecord(type);
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  for (;;) {
    // Whoever owns the pipe learns who we are, but cannot act as us (identification only).
    const ScopedHandle pipe(::CreateFileW(kPipeName, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                          SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (pipe) {
      DWORD written = 0;
      const BOOL ok = ::WriteFile(pipe.Get(), record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
      // A single blocking write; success needs all 136 bytes.
      return ok && written == record.size();
    }
    const DWORD error = ::GetLastError();
    // Checked after each failed open: with the 5000 ms default and 50 ms sleeps, a missing pipe is
    // tried roughly a hundred times.
    if (::GetTickCount64() >= deadline) return false;
    if (error == ERROR_PIPE_BUSY) {
      ::WaitNamedPipeW(kPipeName, 100);
    } else if (error == ERROR_FILE_NOT_FOUND) {
      ::Sleep(50);  // the running instance has not made its pipe yet
    } else {
      // Any other error, such as access denied, is not retried.
      return false;
    }
  }
}

}  // namespace VuzErurid::App
