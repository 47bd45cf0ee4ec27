// A stand-in for the maker's launcher, for the end-to-end tests: appends its whole command line (UTF-8,
// one line) to "<own name>.log" beside itself and exits with the number in "ReRiruroda.exitcode" beside
// itself (0 when there is none).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/text.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t own[MAX_PATH * 2] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, own, MAX_PATH * 2);
  std::wstring path(own, length);
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
  std::wstring log = path;
  const std::size_t dot = log.find_last_of(L'.');
  if (dot != std::wstring::npos && dot > slash) log.resize(dot);
  log += L".log";
  if (FILE* f = _wfopen(log.c_str(), L"ab")) {
    const std::string line = VuzErurid::ToUtf8(::GetCommandLineW()) + "\n";
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
  int code = 0;
  if (FILE* f = _wfopen((folder + L"ReRiruroda.exitcode").c_str(), L"rb")) {
    char text[32] = {};
    std::fread(text, 1, sizeof(text) - 1, f);
    std::fclose(f);
    code = std::atoi(text);
  }
  return code;
}
