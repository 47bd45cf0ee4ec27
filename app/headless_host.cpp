// The program without its windows: for development, tests and the demo. It runs the program's own parts
// (app/program_parts.h: the controller with its hosts, the PC's commands and both player controllers on
// their window thread) with printed and input lines standing in for the user's windows (on Windows the
// players are found and driven; natively no player is ever found).
// Prints "listening PORT" once phones can connect, "discovery PORT" for the UDP port it announces on, and
// "authcode CODE" whenever a pairing code is shown or renewed. The input line "udpport PORT" moves
// discovery as the settings page would. Stops when standard input closes (natively also on SIGINT or
// SIGTERM).
//
// The relay client registers with the relay server that the web API of the settings file names. The input
// line "pincode" asks the web API for a pincode, as the pairing page does, and prints "pincode NNNN LIFE"
// when it gets one ("pincode none" otherwise); "delpincode NNNN" gives one back ("delpincode ok" or
// "delpincode failed"); "suspend" drops the relay connection as a system suspend does ("relay closed"), and
// "resume" tells the controller that the system resumed ("relay resumed").
//
// Pairing: "pairing" prints "pairing allowed FAILED" or "pairing paused UNTIL REASON FAILED" (UNTIL in Unix
// seconds, REASON "codes" or "pairings", FAILED the pairings that failed since the last success);
// "pairing resume" lifts a pause as the pairing page's button does, then prints the same line. "phones"
// lists the paired phones, one "phone UDID lan|relay PAIRED-AT NAME" line each, then "phones COUNT";
// "unpair UDID" removes one as the settings page does ("unpaired UDID" or "unpair failed").
// "sendfile PATH" streams a file to the connected phone as a player's capture reply does (reply "capture"
// with the file's binid, then the chunks), for tests of file streaming without a player.
// For tests, --relay-keepalive-ms MS sets the idle time before the relay keep-alive, and
// --relay-backoff-ms BASE,CAP the registration back-off.
//
// The PC's own commands: power is never carried out here; "power ACTION" says what would be done. The
// power count-down shows as "powerwnd show ACTION SECONDS", "powerwnd count SECONDS", "powerwnd hide", and
// the input lines "power confirm" and "power cancel" are the user's buttons. On Windows mouse and keyboard
// go to the desktop; elsewhere they print as "input mouse FLAGS DX DY WHEEL", "input key VK down|up" and
// "input clipboard TEXT" (with \r, \n and \\ escaped). Natively the folders are served from mapped
// drives: --drive LETTER=DIR and --folder NAME=PATH (NAME video, music, desktop, documents, downloads,
// publicvideo, publicmusic, publicdesktop, publicdocuments, publicdownloads; PATH on a mapped drive).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/program_parts.h"
#include "base/command_line.h"
#include "base/digest.h"
#include "store/local_settings.h"
#include "base/stop_request.h"
#include "base/test_switches.h"
#include "controller/auth_code.h"
#include "controller/controller.h"
#include "net/remote_packet.h"
#include "net/socket.h"

using namespace VuzErurid::Controller;

namespace {

std::mutex outputLock;

void Say(const std::string& line) {
  const std::lock_guard<std::mutex> lock(outputLock);
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Stands in for the pairing popup: the same code and count-down, printed instead of drawn.
class ConsoleAuthCodeWindow final : public IAuthCodeWindow {
 public:
  ConsoleAuthCodeWindow() : ticker([this] { Run(); }) {}
  ~ConsoleAuthCodeWindow() {
    {
      const std::lock_guard<std::mutex> lock(stateLock);
      quit = true;
    }
    wake.notify_all();
    ticker.join();
  }

  void SetHandler(IAuthCodeWndHandler* handler) override { windowHandler = handler; }
  void Show(bool fixedCodeMode, bool) override {
    codeState.Activate(fixedCodeMode);
    {
      const std::lock_guard<std::mutex> lock(stateLock);
      visible = true;
      ++generation;
    }
    wake.notify_all();
    Say("authcode " + codeState.Tiles());
  }
  void Hide() override {
    {
      const std::lock_guard<std::mutex> lock(stateLock);
      visible = false;
      ++generation;
    }
    codeState.Deactivate();
    wake.notify_all();
  }
  bool IsVisible() override {
    const std::lock_guard<std::mutex> lock(stateLock);
    return visible;
  }
  void NewCode() override {
    codeState.NewCode();
    {
      const std::lock_guard<std::mutex> lock(stateLock);
      ++generation;
    }
    wake.notify_all();
    Say("authcode " + codeState.Tiles());
  }
  std::string CurrentCode() override { return codeState.Code(); }

 private:
  // One tick a second while a code counts down; the expiry asks the controller for a new code.
  void Run() {
    // One second of the count-down; a test run may shorten it (a code then lasts 31 of the shorter ticks).
    const auto tick = VuzErurid::TestDuration("DUV_TEST_CODE_TICK_MS", std::chrono::seconds(1));
    std::unique_lock<std::mutex> lock(stateLock);
    for (;;) {
      wake.wait(lock, [&] { return quit || (visible && codeState.Counting()); });
      if (quit) return;
      const std::uint64_t seen = generation;
      if (wake.wait_for(lock, tick, [&] { return quit || generation != seen; })) continue;
      if (!codeState.Tick()) continue;
      lock.unlock();
      if (IAuthCodeWndHandler* h = windowHandler) {
        h->OnAuthCodeExpired(this);
      } else {
        NewCode();
      }
      lock.lock();
    }
  }

  AuthCodeState codeState;
  IAuthCodeWndHandler* windowHandler = nullptr;
  std::mutex stateLock;
  std::condition_variable wake;
  bool visible = false;
  bool quit = false;
  std::uint64_t generation = 0;
  std::thread ticker;
};

// Says what a power action would do; nothing is ever switched off from here.
class ConsolePowerActions final : public IPowerActions {
 public:
  void Carry(int action) override { Say(std::string("power ") + CountdownActionName(action)); }
};

class ConsolePowerWindow final : public IPowerOptionWindow {
 public:
  void ShowCountdown(int action, int secondsLeft) override {
    Say(std::string("powerwnd show ") + CountdownActionName(action) + " " + std::to_string(secondsLeft));
  }
  void UpdateCountdown(int secondsLeft) override { Say("powerwnd count " + std::to_string(secondsLeft)); }
  void HideCountdown() override { Say("powerwnd hide"); }
};

// Where there is no desktop to inject into: the events as lines.
class ConsoleInputDevice final : public IInputDevice {
 public:
  bool ButtonsSwapped() override { return false; }
  void MouseEvent(unsigned flags, int dx, int dy, int wheel) override {
    Say("input mouse " + std::to_string(flags) + " " + std::to_string(dx) + " " + std::to_string(dy) + " " +
        std::to_string(wheel));
  }
  void KeyEvent(std::uint16_t virtualKey, bool up) override {
    Say("input key " + std::to_string(virtualKey) + (up ? " up" : " down"));
  }
  bool SetClipboardText(const std::string& text) override {
    std::string shown;
    for (const char c : text) {
      if (c == '\\') {
        shown += "\\\\";
      } else if (c == '\r') {
        shown += "\\r";
      } else if (c == '\n') {
        shown += "\\n";
      } else {
        shown.push_back(c);
      }
    }
    Say("input clipboard " + shown);
    return true;
  }
};

bool KnownFolderOf(const std::string& name, KnownFolder& out) {
  static const std::pair<const char*, KnownFolder> names[] = {
      {"video", KnownFolder::Video},
      {"music", KnownFolder::Music},
      {"desktop", KnownFolder::Desktop},
      {"documents", KnownFolder::Documents},
      {"downloads", KnownFolder::Downloads},
      {"publicvideo", KnownFolder::PublicVideo},
      {"publicmusic", KnownFolder::PublicMusic},
      {"publicdesktop", KnownFolder::PublicDesktop},
      {"publicdocuments", KnownFolder::PublicDocuments},
      {"publicdownloads", KnownFolder::PublicDownloads},
  };
  for (const auto& [n, folder] : names) {
    if (name == n) {
      out = folder;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data;
  FolderMapping mapping;
  bool usage = false;
  RelayTiming relayTiming;
  const std::vector<std::string> arguments = VuzErurid::ProgramArguments(argc, argv);
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    const std::string value = i + 1 < arguments.size() ? arguments[i + 1] : "";
    const std::size_t eq = value.find('=');
    if (arg == "--data" && i + 1 < arguments.size()) {
      data = value;
      ++i;
    } else if (arg == "--relay-keepalive-ms" && i + 1 < arguments.size()) {
      relayTiming.keepAliveIdle = std::chrono::milliseconds(std::strtol(value.c_str(), nullptr, 10));
      ++i;
    } else if (arg == "--relay-backoff-ms" && value.find(',') != std::string::npos) {
      relayTiming.backOffBase = std::chrono::milliseconds(std::strtol(value.c_str(), nullptr, 10));
      relayTiming.backOffCap = std::chrono::milliseconds(std::strtol(value.c_str() + value.find(',') + 1, nullptr, 10));
      ++i;
    } else if (arg == "--drive" && eq == 1) {
      mapping.drives.emplace_back(value[0], value.substr(2));
      ++i;
    } else if (arg == "--folder" && eq != std::string::npos) {
      KnownFolder folder{};
      if (!KnownFolderOf(value.substr(0, eq), folder)) usage = true;
      mapping.known.emplace_back(folder, value.substr(eq + 1));
      ++i;
    } else {
      usage = true;
    }
  }
  if (data.empty() || usage) {
    std::fprintf(stderr,
                 "usage: headless_host --data DIR [--drive LETTER=DIR]... [--folder NAME=PATH]...\n"
                 "                     [--relay-keepalive-ms MS] [--relay-backoff-ms BASE,CAP]\n");
    return 2;
  }
  VuzErurid::PrepareStopRequest();
  sock::Startup();
  // DIR is the data folder itself: the database, the settings file and the GUID file lie in it.
  VuzErurid::UseDataFolder(data);
  // As the program's start-up does: the language in use is remembered (without language libraries the
  // host speaks the fallback language).
  if (VuzErurid::ReadLocalSetting("LastLangCode").empty()) VuzErurid::WriteLocalSetting("LastLangCode", "en");

  // Everything but the user: the same parts as the program's, with printed lines standing in.
  VuzErurid::App::ProgramParts::SendUsageRecord(VuzErurid::ReadLocalSetting("LastLangCode"));
  ConsoleAuthCodeWindow authWindow;
  ConsolePowerActions powerActions;
  ConsolePowerWindow powerWindow;
  ConsoleInputDevice consoleInput;
  VuzErurid::App::UserStandIns standIns;
  standIns.authCodeWindow = &authWindow;
  standIns.powerWindow = &powerWindow;
  standIns.powerActions = &powerActions;
  standIns.inputFallback = &consoleInput;
  VuzErurid::App::ProgramOptions options;
  options.folders = mapping;
  options.relayTiming = relayTiming;
  VuzErurid::App::ProgramParts parts(standIns, options);
  CVuzEruridController& controller = parts.RemoteController();
  const int result = parts.Start();
  if (result != 0) {
    std::fprintf(stderr, "start failed [%d:%d]\n", controller.StartError(), controller.StartErrorDetail());
    return 1;
  }
  Say("listening " + std::to_string(controller.TcpPort()));
  Say("discovery " + std::to_string(controller.UdpPort()));
  VuzErurid::WaitForStopRequest([&](const std::string& line) {
    if (line.rfind("udpport ", 0) == 0) {
      const long port = std::strtol(line.c_str() + 8, nullptr, 10);
      if (port > 0 && port < 65536) controller.SetUdpPort(static_cast<std::uint16_t>(port));
      Say("discovery " + std::to_string(controller.UdpPort()));
    } else if (line == "pincode") {
      std::string pincode;
      int life = 0;
      Say(controller.GetPincode(pincode, life) ? "pincode " + pincode + " " + std::to_string(life) : "pincode none");
    } else if (line.rfind("delpincode ", 0) == 0) {
      Say(controller.DeletePincode(line.substr(11)) ? "delpincode ok" : "delpincode failed");
    } else if (line.rfind("sendfile ", 0) == 0) {
      const std::string path = line.substr(9);
      const std::string binid = VuzErurid::Sha256Hex("file" + path);
      RemotePacket reply;
      reply.SetCmd("capture");
      reply.SetValue("targetapp", kTargetVideo);
      reply.SetParam("binid", binid);
      controller.SendFile(reply.Serialize(), path, binid, false, kTargetVideo, nullptr);
    } else if (line == "suspend") {
      controller.CloseRelayConnection();
      Say("relay closed");
    } else if (line == "resume") {
      controller.OnSystemResumed();
      Say("relay resumed");
    } else if (line == "pairing" || line == "pairing resume") {
      if (line == "pairing resume") controller.ResumePairing();
      const PairingGuard::Status status = controller.GetPairingGuardStatus();
      const std::string failed = std::to_string(status.failedPairings);
      if (status.paused) {
        const auto until = std::chrono::duration_cast<std::chrono::seconds>(status.pausedUntil.time_since_epoch());
        Say("pairing paused " + std::to_string(until.count()) + " " +
            (status.reason == PairingGuard::Reason::WrongCodes ? "codes" : "pairings") + " " + failed);
      } else {
        Say("pairing allowed " + failed);
      }
    } else if (line == "phones") {
      const std::vector<PairedPhone> phones = controller.GetPairedPhones();
      for (const PairedPhone& phone : phones) {
        Say("phone " + phone.udid + " " + (phone.viaRelay ? "relay" : "lan") + " " + std::to_string(phone.pairedAt) +
            " " + phone.name);
      }
      Say("phones " + std::to_string(phones.size()));
    } else if (line.rfind("unpair ", 0) == 0) {
      const std::string udid = line.substr(7);
      Say(controller.RemovePairedPhone(udid) ? "unpaired " + udid : "unpair failed");
    } else if (line == "power confirm") {
      parts.Power().ConfirmCountdown();
    } else if (line == "power cancel") {
      parts.Power().CancelCountdown();
    }
  });
  parts.Stop();
  Say("stopped");
  return 0;
}
