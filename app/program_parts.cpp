#include "app/program_parts.h"

#include <functional>

#include "store/local_settings.h"
#include "base/test_switches.h"
#include "controller/pc_commands.h"
#include "players/audio_controller.h"
#include "players/player_platform.h"
#include "players/video_controller.h"
#include "players/window_thread.h"
#include "store/identity.h"
#include "store/usage_log.h"
#include "store/web_api.h"

namespace VuzErurid::App {

namespace Players = AppController;

ProgramParts::ProgramParts(const UserStandIns& standIns, const ProgramOptions& options)
    : controller(GetPcIdentifier()) {
  controller.SetEventSink(standIns.eventSink);
  controller.SetAuthCodeWindow(standIns.authCodeWindow);
  controller.SetRelayTiming(options.relayTiming);

  folders = Controller::CreateSystemFolderSource(options.folders);
  controller.SetFolderSource(folders.get());  // also where an empty media folder setting starts
  systemInput = Controller::CreateSystemInputDevice();

  Controller::PcCommandParts parts;
  parts.input = systemInput ? systemInput.get() : standIns.inputFallback;
  parts.folders = folders.get();
  // A power action that the user at the PC can neither see coming nor cancel never happens: without a
  // count-down window there are no actions at all. A test run names a log instead of the system.
  if (standIns.powerWindow != nullptr) {
    const std::string log = TestSwitch("DUV_TEST_POWER_LOG");
    if (!log.empty()) testPowerLog = Controller::CreateRecordingPowerActions(log);
    parts.power = testPowerLog ? testPowerLog.get() : standIns.powerActions;
    parts.powerWindow = standIns.powerWindow;
  }
  commands = std::make_unique<Controller::CPcCommands>(controller, parts);

  // Both players' controllers live on a thread that runs their hidden windows' messages; the controller
  // starts and stops them there.
  playerPlatform = Players::CreatePlayerPlatform();
  playerThread = std::make_unique<Players::WindowThread>();
  playerThread->Invoke([this] {
    videoPlayer = std::make_unique<Players::CZunP2Controller>(&controller, *playerPlatform, &Controller::phonePlatform);
    audioPlayer = std::make_unique<Players::CZunA2Controller>(&controller, *playerPlatform, &Controller::phonePlatform);
    audioPlayer->SetRoundTripSource([this] { return controller.RttMs(); });
  });
  Players::WindowThread* thread = playerThread.get();
  controller.SetPlayerControllers(videoPlayer.get(), audioPlayer.get(),
                                  [thread](const std::function<void()>& work) { thread->Invoke(work); });
}

ProgramParts::~ProgramParts() {
  Stop();
  // The players leave before the commands and the controller they report to, on their own thread.
  controller.SetPlayerControllers(nullptr, nullptr);
  playerThread->Invoke([this] {
    videoPlayer.reset();
    audioPlayer.reset();
  });
  playerThread.reset();
  commands.reset();
  controller.SetFolderSource(nullptr);
  controller.SetAuthCodeWindow(nullptr);
  controller.SetEventSink(nullptr);
}

Controller::PowerControl& ProgramParts::Power() { return commands->Power(); }

int ProgramParts::Start() { return controller.Start(GetDatabasePath()); }

void ProgramParts::Stop() { controller.Stop(); }

void ProgramParts::SendUsageRecord(const std::string& languageCode) {
  Controller::SendUsageLog(Controller::ConfiguredWebServiceAddresses().usageLog,
                           Controller::MakeUsageRecord(languageCode));
}

}  // namespace VuzErurid::App
