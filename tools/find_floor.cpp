// The Windows-side floor of the folder benchmarks (tools/bench_folders.py): a bare FindFirstFileExW
// enumeration of the same trees, timed inside the process so that starting it under Wine does not count.
//   find_floor list FOLDER RUNS          one folder: every entry's name (as UTF-8) and size
//   find_floor search FOLDER WORD RUNS   the whole tree: names holding WORD (ASCII letters in any case)
// Each mode runs once to warm the caches, then RUNS times; prints "ENTRIES MATCHES MEDIAN_MS".
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Counts {
  long long entries = 0;
  long long matches = 0;
  unsigned long long bytes = 0;  // of the names and sizes, so that nothing is optimised away
};

bool IsDots(const wchar_t* name) { return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)); }

wchar_t Lower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool HoldsWord(const wchar_t* name, const std::wstring& lowerWord) {
  for (const wchar_t* start = name; *start != 0; ++start) {
    std::size_t i = 0;
    while (i < lowerWord.size() && start[i] != 0 && Lower(start[i]) == lowerWord[i]) ++i;
    if (i == lowerWord.size()) return true;
  }
  return false;
}

// Lists one folder (folder ends with a backslash); recurses into subfolders when `word` is given.
void Walk(const std::wstring& folder, const std::wstring* word, Counts& counts) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> subfolders;
  char utf8[MAX_PATH * 4];
  do {
    if (IsDots(data.cFileName)) continue;
    ++counts.entries;
    const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (word == nullptr) {
      const int n = WideCharToMultiByte(CP_UTF8, 0, data.cFileName, -1, utf8, sizeof utf8, nullptr, nullptr);
      counts.bytes += static_cast<unsigned long long>(n) + data.nFileSizeLow +
                      (static_cast<unsigned long long>(data.nFileSizeHigh) << 32);
      continue;
    }
    if (HoldsWord(data.cFileName, *word)) ++counts.matches;
    if (directory) subfolders.push_back(folder + data.cFileName + L"\\");
  } while (FindNextFileW(find, &data));
  FindClose(find);
  for (const std::wstring& sub : subfolders) Walk(sub, word, counts);
}

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

int Usage() {
  std::fprintf(stderr, "usage: find_floor list FOLDER RUNS | find_floor search FOLDER WORD RUNS\n");
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return Usage();
  const std::wstring mode = argv[1];
  std::wstring folder = argv[2];
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  std::wstring word;
  const wchar_t* runsText = argv[3];
  if (mode == L"search") {
    if (argc != 5) return Usage();
    word = argv[3];
    for (wchar_t& c : word) c = Lower(c);
    runsText = argv[4];
  } else if (mode != L"list" || argc != 4) {
    return Usage();
  }
  const int runs = std::max(1, std::min(100, static_cast<int>(std::wcstol(runsText, nullptr, 10))));
  const std::wstring* searched = mode == L"search" ? &word : nullptr;

  Counts counts;
  Walk(folder, searched, counts);  // warm the caches
  std::vector<double> samples;
  for (int i = 0; i < runs; ++i) {
    counts = Counts{};
    LARGE_INTEGER started, ended;
    QueryPerformanceCounter(&started);
    Walk(folder, searched, counts);
    QueryPerformanceCounter(&ended);
    samples.push_back(Milliseconds(started, ended));
  }
  std::sort(samples.begin(), samples.end());
  std::printf("%lld %lld %.3f\n", counts.entries, counts.matches, samples[samples.size() / 2]);
  return counts.entries > 0 ? 0 : 1;
}
