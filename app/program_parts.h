#pragma once
// The controller and every part it owns, put together once: the database, the hosts, discovery, the
// relay client and the web API (all started by the controller itself), the PC's own commands with input,
// power and folders, both player controllers on a window thread of their own, and the start-up usage
// record. DuvOdedov2.exe and the headless host both run this; they differ only in what stands in for the
// user (windows and the tray in the program, printed and input lines in the headless host) and where
// power actions go.
#include <memory>
#include <string>

#include "controller/controller.h"
#include "controller/folders.h"
#include "controller/input.h"
#include "controller/interfaces.h"
#include "controller/power.h"
#include "net/relay_client.h"

namespace VuzErurid::AppController {
class IPlayerPlatform;
class WindowThread;
class CZunP2Controller;
class CZunA2Controller;
}  // namespace VuzErurid::AppController

namespace VuzErurid::Controller {
class CPcCommands;
}

namespace VuzErurid::App {

// What stands in for the user at the PC. None is owned; each must outlive the parts.
struct UserStandIns {
  Controller::IAuthCodeWindow* authCodeWindow = nullptr;  // shows the pairing code
  Controller::IPowerOptionWindow* powerWindow = nullptr;  // shows the power count-down; without it no
                                                          // power action is ever carried out
  Controller::IPowerActions* powerActions = nullptr;      // carries power actions out (see below)
  Controller::IInputDevice* inputFallback = nullptr;      // used where the system has no input device
  Controller::IZunRemoeCtrlerEvent* eventSink = nullptr;  // the main window's side of the controller
};

// How the parts meet the machine. The program uses the defaults; the headless host maps folders to
// drives natively and shortens the relay client's pacing for tests.
struct ProgramOptions {
  Controller::FolderMapping folders;  // ignored on Windows
  Controller::RelayTiming relayTiming;
};

class ProgramParts {
 public:
  // Everything is made here (the player controllers on their window thread), nothing is started. A test
  // run's DUV_TEST_POWER_LOG (base/test_switches.h) turns every power action into a line in that file in
  // place of the stand-in's.
  explicit ProgramParts(const UserStandIns& standIns, const ProgramOptions& options = {});
  ~ProgramParts();  // stops, then lets go of everything in the order the reports run
  ProgramParts(const ProgramParts&) = delete;
  ProgramParts& operator=(const ProgramParts&) = delete;

  Controller::CVuzEruridController& RemoteController() { return controller; }
  // The count-down the power window's buttons answer.
  Controller::PowerControl& Power();

  // Starts the controller on the data folder's database (0, or the controller's start error).
  int Start();
  void Stop();

  // The anonymous start-up record, once per process, with the language in use.
  static void SendUsageRecord(const std::string& languageCode);

 private:
  Controller::CVuzEruridController controller;
  std::unique_ptr<Controller::IFolderSource> folders;
  std::unique_ptr<Controller::IInputDevice> systemInput;
  std::unique_ptr<Controller::IPowerActions> testPowerLog;
  std::unique_ptr<Controller::CPcCommands> commands;
  std::unique_ptr<AppController::IPlayerPlatform> playerPlatform;
  std::unique_ptr<AppController::WindowThread> playerThread;
  std::unique_ptr<AppController::CZunP2Controller> videoPlayer;
  std::unique_ptr<AppController::CZunA2Controller> audioPlayer;
};

}  // namespace VuzErurid::App
