#pragma once
// The application object: the process's start-up, its one run of the hidden main dialog, and the
// ordered shut-down.
#include <windows.h>

#include <string>

#include "app/command_switches.h"
#include "ui/language_manager.h"

namespace VuzErurid::App {

class CVuzEruridWApp {
 public:
  CVuzEruridWApp();
  ~CVuzEruridWApp();

  // The whole run. Always false: there is no message loop of the application's own.
  bool InitInstance(const std::string& commandTail);
  // Releases what InitInstance set up; the process's exit code.
  int ExitInstance();

  bool trayStart = false;

 private:
  // The switches whose process ends after their action.
  void RunOneShot(CommandSwitch value);
  bool ChooseLanguage();

  class LocalLanguageState final : public View::ILanguageLocalState {
   public:
    bool WriteLocalSetting(const std::string& key, const std::string& value) override;
    bool IsLegacyWindows() override;
  };

  LocalLanguageState languageState;
  View::CLanguageManager languages;
  ULONG_PTR gdiplusToken = 0;
  bool comStarted = false;
  bool messageFilterAdded = false;
};

// "/buildinfo": the build information in a new temporary file "NV....tmp" (exactly 32 bytes), opened in
// the system text editor. The path of the file, empty when it could not be written.
std::string WriteBuildInfo();

}  // namespace VuzErurid::App
