// Language libraries on Windows: opened as data images, so that a file dropped into the folder never
// runs code in our process (no DllMain, no imports resolved); only its resources are read.
#include <windows.h>

#include <cwctype>

#include "base/file_io.h"
#include "base/text.h"
#include "ui/language_manager.h"

namespace VuzErurid::View {

namespace {

bool HasDllExtension(const std::wstring& name) {
  // "*.dll" also matches longer extensions through their short names ("x.dllold" is "X~1.DLL").
  if (name.size() < 4) return false;
  std::wstring tail = name.substr(name.size() - 4);
  for (auto& c : tail) c = static_cast<wchar_t>(std::towlower(c));
  return tail == L".dll";
}

class WinLanguageModules final : public ILanguageModules {
 public:
  std::vector<std::string> ListLibraries(const std::string& folder) override {
    std::wstring base = ToWide(folder);
    if (base.empty() || (base.back() != L'\\' && base.back() != L'/')) base.push_back(L'\\');
    std::vector<std::string> paths;
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((base + L"*.dll").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return paths;
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const std::wstring name = found.cFileName;
      if (HasDllExtension(name)) paths.push_back(ToUtf8(base + name));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return paths;
  }

  bool FileExists(const std::string& path) override { return IsFile(path); }

  LanguageModule Load(const std::string& path) override {
    return ::LoadLibraryExW(ToWide(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  }

  void Free(LanguageModule module) override {
    if (module) ::FreeLibrary(static_cast<HMODULE>(module));
  }

  std::string ReadString(LanguageModule module, int id) override {
    if (!module || id < 0 || id > 0xFFFF) return {};
    // With a zero buffer size LoadStringW gives the text in place (not terminated) and its length.
    const wchar_t* text = nullptr;
    const int length =
        ::LoadStringW(static_cast<HINSTANCE>(module), static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text) return {};
    return ToUtf8(std::wstring(text, static_cast<std::size_t>(length)));
  }

  void SetThreadLanguage(int languageId) override {
    const auto language = static_cast<LANGID>(languageId);
    ::SetThreadUILanguage(language);
    ::SetThreadLocale(MAKELCID(language, SORT_DEFAULT));
  }

  int SystemDefaultLanguageId() override { return ::GetSystemDefaultLangID(); }

  void* MakeMenu(const std::vector<LanguageMenuItem>& items) override {
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return nullptr;
    for (const auto& item : items) {
      ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(item.commandId), ToWide(item.text).c_str());
      if (item.checked) ::CheckMenuItem(menu, static_cast<UINT>(item.commandId), MF_BYCOMMAND | MF_CHECKED);
    }
    return menu;
  }
};

}  // namespace

ILanguageModules& SystemLanguageModules() {
  static WinLanguageModules modules;
  return modules;
}

}  // namespace VuzErurid::View
