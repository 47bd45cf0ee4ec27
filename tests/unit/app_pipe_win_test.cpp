// The single-instance pipe on the system: who runs, activation records, and clients that misbehave.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>

#include "app/pipe_record.h"
#include "app/single_instance_win.h"

using namespace VuzErurid::App;

namespace {

// A message-only window of the test thread, and whether an activation reached it in time.
class Target {
 public:
  Target() { hwnd = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr); }
  ~Target() { ::DestroyWindow(hwnd); }
  int Activations(DWORD waitMs) {
    int count = 0;
    const ULONGLONG deadline = ::GetTickCount64() + waitMs;
    MSG msg;
    do {
      while (::PeekMessageW(&msg, hwnd, UM_ACTIVATE_INSTANCE, UM_ACTIVATE_INSTANCE, PM_REMOVE)) {
        EXPECT_EQ(msg.wParam, 0u);
        EXPECT_EQ(msg.lParam, 0);
        ++count;
      }
      if (count > 0) return count;
      ::Sleep(10);
    } while (::GetTickCount64() < deadline);
    return count;
  }
  HWND hwnd;
};

HANDLE OpenClient() {
  return ::CreateFileW(kPipeName, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

bool WriteBytes(HANDLE pipe, const void* data, DWORD size) {
  DWORD written = 0;
  return ::WriteFile(pipe, data, size, &written, nullptr) && written == size;
}

}  // namespace

TEST(SingleInstancePipe, TheFirstRunsAndASecondIsTurnedAway) {
  {
    SingleInstancePipe first;
    ASSERT_EQ(first.Create(), 0);
    EXPECT_EQ(first.Create(), 2);
    SingleInstancePipe second;
    EXPECT_EQ(second.Create(), 1);
    first.Stop();
    SingleInstancePipe stillHeld;  // the run is decided for the whole life of the first
    EXPECT_EQ(stillHeld.Create(), 1);
  }
  SingleInstancePipe third;  // once the first has gone, another may run
  EXPECT_EQ(third.Create(), 0);
}

TEST(SingleInstancePipe, ARecordSentBeforeServingIsServedThenOthersToo) {
  Target target;
  SingleInstancePipe pipe;
  ASSERT_EQ(pipe.Create(), 0);
  std::thread early([] { EXPECT_TRUE(SingleInstancePipe::Send(PIPE_CMD_ACTIVATE)); });
  ::Sleep(200);
  EXPECT_EQ(target.Activations(100), 0);  // nothing is posted before the dialog exists
  pipe.Serve(target.hwnd);
  early.join();
  EXPECT_EQ(target.Activations(5000), 1);
  EXPECT_TRUE(SingleInstancePipe::Send(PIPE_CMD_ACTIVATE));
  EXPECT_EQ(target.Activations(5000), 1);
  pipe.Stop();
}

TEST(SingleInstancePipe, OnlyWholeActivationRecordsCount) {
  Target target;
  SingleInstancePipe pipe;
  ASSERT_EQ(pipe.Create(), 0);
  pipe.Serve(target.hwnd);
  // A short record, a foreign "quit" and an unknown type: nothing happens and the listener goes on.
  {
    HANDLE client = OpenClient();
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    const PipeRecordBytes record = MakePipeRecord(PIPE_CMD_ACTIVATE);
    EXPECT_TRUE(WriteBytes(client, record.data(), 100));
    ::CloseHandle(client);
  }
  EXPECT_TRUE(SingleInstancePipe::Send(PIPE_CMD_QUIT));
  EXPECT_TRUE(SingleInstancePipe::Send(7));
  EXPECT_EQ(target.Activations(1500), 0);
  EXPECT_TRUE(SingleInstancePipe::Send(PIPE_CMD_ACTIVATE));
  EXPECT_EQ(target.Activations(5000), 1);
  pipe.Stop();
}

TEST(SingleInstancePipe, ASilentClientBlocksNeitherOthersNorTheStop) {
  Target target;
  SingleInstancePipe pipe;
  ASSERT_EQ(pipe.Create(), 0);
  pipe.Serve(target.hwnd);
  HANDLE silent = OpenClient();
  ASSERT_NE(silent, INVALID_HANDLE_VALUE);
  // The silent client is dropped after the read time-out; the next one is served.
  EXPECT_TRUE(SingleInstancePipe::Send(PIPE_CMD_ACTIVATE));
  EXPECT_EQ(target.Activations(5000), 1);
  ::CloseHandle(silent);

  HANDLE another = OpenClient();
  ASSERT_NE(another, INVALID_HANDLE_VALUE);
  const auto before = std::chrono::steady_clock::now();
  pipe.Stop();  // joins the listener while a client sits connected and silent
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
  ::CloseHandle(another);
}

TEST(SingleInstancePipe, TheRecordOnTheWire) {
  const PipeRecordBytes record = MakePipeRecord(PIPE_CMD_ACTIVATE);
  EXPECT_EQ(sizeof(record), 136u);
  EXPECT_FALSE(SingleInstancePipe::Send(PIPE_CMD_ACTIVATE, 300));  // nobody listens: false, in time
}

TEST(SingleInstancePipe, TheServerMayOnlyIdentifyTheClient) {
  // Whoever owns the pipe name (another instance, or anyone who made it first) learns who sends, but can
  // never act as the sender.
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr) {
    GTEST_SKIP() << "Wine ignores the impersonation level a pipe client asks for (docs/wine.md)";
  }
  HANDLE server =
      ::CreateNamedPipeW(kPipeName, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 136, 136, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  SECURITY_IMPERSONATION_LEVEL level = SecurityDelegation;
  bool impersonated = false;
  std::thread serve([&] {
    if (!::ConnectNamedPipe(server, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) return;
    char record[136];
    DWORD read = 0;
    ::ReadFile(server, record, sizeof record, &read, nullptr);
    if (::ImpersonateNamedPipeClient(server)) {
      impersonated = true;
      HANDLE token = nullptr;
      if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
        DWORD size = 0;
        ::GetTokenInformation(token, TokenImpersonationLevel, &level, sizeof level, &size);
        ::CloseHandle(token);
      }
      ::RevertToSelf();
    }
  });
  EXPECT_TRUE(SingleInstancePipe::Send(PIPE_CMD_ACTIVATE, 5000));
  serve.join();
  ::CloseHandle(server);
  ASSERT_TRUE(impersonated);
  EXPECT_EQ(level, SecurityIdentification);
}
