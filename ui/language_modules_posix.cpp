// Natively there are no windows and no Windows libraries: the folder is listed as on Windows, but no
// library opens, so a scan registers nothing and the headless programs run without a language.
#include <filesystem>
#include <system_error>

#include "ui/language_manager.h"

namespace VuzErurid::View {

namespace {

class PosixLanguageModules final : public ILanguageModules {
 public:
  std::vector<std::string> ListLibraries(const std::string& folder) override {
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (!entry.is_regular_file(error)) continue;
      const std::string name = entry.path().filename().string();
      if (name.size() > 4 && name.ends_with(".dll")) paths.push_back(entry.path().string());
    }
    return paths;
  }
  bool FileExists(const std::string& path) override {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
  }
  LanguageModule Load(const std::string&) override { return nullptr; }
  void Free(LanguageModule) override {}
  std::string ReadString(LanguageModule, int) override { return {}; }
  void SetThreadLanguage(int) override {}
  int SystemDefaultLanguageId() override { return 0; }
  void* MakeMenu(const std::vector<LanguageMenuItem>&) override { return nullptr; }
};

}  // namespace

ILanguageModules& SystemLanguageModules() {
  static PosixLanguageModules modules;
  return modules;
}

}  // namespace VuzErurid::View
