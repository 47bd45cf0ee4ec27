/*
 * Turns a phone message meant for the video or audio player into one PlayerCall and hands it to
 * that player's controller through Execute. MapVideoCommand and MapAudioCommand check each
 * command's parameters and drop a message that lacks one. Any command they do not know is passed
 * on with no arguments. The controller methods here then forward the calls and report player
 * starts and exits to the phone. ReportPlayers polls each player, and OnPlayerRunning and
 * OnPlayerClosed build the "run" and "state" messages that SendJson queues on the session host.
 */
#include "controller/player_forwarding.h"

#include "controller/controller.h"
#include "net/frame.h"
#include "players/player_install.h"
#include "players/player_xml.h"

namespace VuzErurid::Controller {

using AppController::ArgumentList;

namespace {

// True only when the parameter's first character is a decimal digit. The rest is not looked at, so
// "3x" passes, while an empty or missing value fails.
bool DigitLed(const RemotePacket& packet, const char* name) {
  const std::string value = packet.GetParam(name);
  return !value.empty() && value[0] >= '0' && value[0] <= '9';
}

// Always yields a value, so a mapping can return it directly as its result. By default there are
// no arguments, the index is 0 and there is no extra text.
std::optional<PlayerCall> Call(const std::string& command, std::optional<ArgumentList> arguments = std::nullopt,
                               int index = 0, std::optional<std::string> extra = std::nullopt) {
  return PlayerCall{command, std::move(arguments), index, std::move(extra)};
}

// [param X] when X is present and non-empty.
std::optional<ArgumentList> Required(const RemotePacket& packet, const char* name) {
  const std::string value = packet.GetParam(name);
  if (value.empty()) return std::nullopt;
  return ArgumentList{value};
}

// An absent list gives nothing, so Execute later gets a null pointer. A list that is present but
// empty gives an empty ArgumentList. For example, a video "playwithplaylist" without "ppathlist"
// is still forwarded, just with no arguments.
std::optional<ArgumentList> List(const RemotePacket& packet, const char* name) {
  if (packet.paramStringLists.count(name) == 0) return std::nullopt;
  return packet.GetParamStringList(name);
}

// "abrepeat": [action] followed by pos when pos is non-empty.
std::optional<PlayerCall> ABRepeat(const RemotePacket& packet) {
  // Example: action "a" and pos "15" give the arguments ["a", "15"]. Action "a" with no pos gives
  // ["a"]. A missing action drops the message.
  auto arguments = Required(packet, "action");
  if (!arguments) return std::nullopt;
  const std::string pos = packet.GetParam("pos");
  if (!pos.empty()) arguments->push_back(pos);
  return Call(packet.cmd, arguments);
}

}  // namespace

// The commands with their own rules are tried first, then the table of one-parameter commands. A
// command matched by neither is forwarded with no arguments.
std::optional<PlayerCall> MapVideoCommand(const RemotePacket& packet) {
  const std::string& cmd = packet.cmd;
  if (cmd == "playwithplaylist") return Call(cmd, List(packet, "ppathlist"));
  if (cmd == "addtoplaylist") return Call(cmd, List(packet, "ppathlist"));
  if (cmd == "captionsync") {
    const std::string action = packet.GetParam("action");
    // Only "ff", "rew" and "default" are accepted. They become "forward", "backward" and
    // "default", and any other action drops the message.
    const char* text =
        action == "ff" ? "forward" : (action == "rew" ? "backward" : (action == "default" ? "default" : nullptr));
    if (text == nullptr) return std::nullopt;
    return Call(cmd, ArgumentList{text});
  }
  if (cmd == "changeplayorder") {
    const std::string path = packet.GetParam("ppath");
    const std::string order = packet.GetParam("order");
    if (path.empty() || order.empty()) return std::nullopt;
    return Call(cmd, ArgumentList{path, order});
  }
  if (cmd == "abrepeat") return ABRepeat(packet);
  // Each listed command needs one non-empty parameter, which becomes its only argument. Without it
  // the message is dropped.
  static const struct {
    const char* cmd;
    const char* param;
  } single[] = {{"removeplayitem", "ppath"}, {"captionsize", "action"},   {"playrate", "action"},
                {"volume", "action"},        {"setplayrate", "playrate"}, {"setpos", "pos"},
                {"playplayitem", "ppath"},   {"caption", "action"},       {"setcaption", "ppath"},
                {"setcaptionlang", "lcid"}};
  for (const auto& s : single) {
    if (cmd == s.cmd) {
      auto arguments = Required(packet, s.param);
      if (!arguments) return std::nullopt;
      return Call(cmd, arguments);
    }
  }
  return Call(cmd);
}

std::optional<PlayerCall> MapAudioCommand(const RemotePacket& packet) {
  const std::string& cmd = packet.cmd;
  // Read for every command, but passed on as the index only where DigitLed has first checked
  // "tabindex".
  const int tab = ToInt(packet.GetParam("tabindex"));
  if (cmd == "playwithplaylist") return Call(cmd, List(packet, "ppathlist"));
  if (cmd == "addtoplaylist") {
    const auto paths = List(packet, "ppathlist");
    const auto tabs = List(packet, "tabindices");
    if (!paths || paths->empty() || !tabs || tabs->empty()) return std::nullopt;
    std::string joined;
    // Joins the tab indices with commas: ["0", "2"] becomes "0,2". The result travels as the
    // call's extra text, not as arguments, with index 0.
    for (const std::string& t : *tabs) joined += (joined.empty() ? "" : ",") + t;
    // The indices go into the player's XML: digits and commas only.
    if (!AppController::IsIndexList(joined)) return std::nullopt;
    return Call(cmd, paths, 0, joined);
  }
  if (cmd == "removeplayitem" || cmd == "playplayitem") {
    // The play index goes on as the text argument and the tab as the call's index. Both must start
    // with a digit.
    if (!DigitLed(packet, "tabindex") || !DigitLed(packet, "playindex")) return std::nullopt;
    return Call(cmd, ArgumentList{packet.GetParam("playindex")}, tab);
  }
  if (cmd == "changeplayorder") {
    if (!DigitLed(packet, "tabindex") || !DigitLed(packet, "playindex") || packet.GetParam("order").empty()) {
      return std::nullopt;
    }
    return Call(cmd, ArgumentList{packet.GetParam("playindex"), packet.GetParam("order")}, tab);
  }
  if (cmd == "removetab") {
    if (!DigitLed(packet, "tabindex")) return std::nullopt;
    return Call(cmd, std::nullopt, tab);
  }
  if (cmd == "renametab") {
    if (!DigitLed(packet, "tabindex") || packet.GetParam("name").empty()) return std::nullopt;
    return Call(cmd, ArgumentList{packet.GetParam("name")}, tab);
  }
  if (cmd == "opentab") {
    auto arguments = Required(packet, "name");
    if (!arguments) return std::nullopt;
    return Call(cmd, arguments);
  }
  if (cmd == "seteqpreset") {
    const std::string preset = packet.GetParam("presetindex");
    if (preset.empty()) return std::nullopt;
    // Preset "-1" needs no name and is sent as ["-1", "off"]. Any other preset needs a non-empty
    // name.
    if (preset == "-1") return Call(cmd, ArgumentList{"-1", "off"});
    const std::string name = packet.GetParam("name");
    if (name.empty()) return std::nullopt;
    return Call(cmd, ArgumentList{preset, name});
  }
  if (cmd == "abrepeat") return ABRepeat(packet);
  static const struct {
    const char* cmd;
    const char* param;
  } single[] = {{"playrate", "action"}, {"volume", "action"}, {"setplayrate", "playrate"}, {"setpos", "pos"}};
  for (const auto& s : single) {
    if (cmd == s.cmd) {
      auto arguments = Required(packet, s.param);
      if (!arguments) return std::nullopt;
      return Call(cmd, arguments);
    }
  }
  return Call(cmd);
}

// Each absent optional becomes a null pointer, so Execute can tell "no arguments" from an empty
// list. Execute's result is returned unchanged.
int ExecuteCall(AppController::IAppController& player, const PlayerCall& call) {
  return player.Execute(call.command, call.arguments ? &*call.arguments : nullptr, call.index,
                        call.extra ? &*call.extra : nullptr);
}

// A message arriving while no video controller is set is dropped. The result of Execute is not
// used here.
void CVuzEruridController::ForwardToVideoPlayer(const RemotePacket& packet) {
  AppController::IAppController* player = videoPlayer;
  if (player == nullptr) return;
  if (const auto call = MapVideoCommand(packet)) ExecuteCall(*player, *call);
}

void CVuzEruridController::ForwardToAudioPlayer(const RemotePacket& packet) {
  AppController::IAppController* player = audioPlayer;
  if (player == nullptr) return;
  const auto call = MapAudioCommand(packet);
  if (!call) return;
  // This result matters only for "opentab". No other command gets a reply from here.
  const int result = ExecuteCall(*player, *call);
  // The tab was opened: the phone gets its own message back as the confirmation.
  if (packet.cmd == "opentab" && result == 0) SendJson(packet);
}

// Reports to the phone.

void CVuzEruridController::OnStarted(bool, AppController::IAppController*) {}

// Text that is empty, or that arrives while no reports host is set, is dropped without notice.
void CVuzEruridController::SendJson(const std::string& text, AppController::IAppController*) {
  // A poll reply that comes while a session opens waits for the next poll: the phone first hears "run"
  // (the reset of the reported state makes that next reply complete).
  CVuzEruridHost* host = playerReportsHost.load();
  if (host != nullptr && !text.empty()) host->QueueMessage(MSG_TYPE_JSON, text);
}

// Unlike SendJson, it does not check the text for emptiness, only whether a host is set.
void CVuzEruridController::SendFile(const std::string& text, const std::string& path, const std::string& binid,
                                    bool deleteAfter, const std::string& targetApp, AppController::IAppController*) {
  CVuzEruridHost* host = playerReportsHost.load();
  if (host != nullptr) host->QueueFile(MSG_TYPE_JSON, text, path, binid, deleteAfter, targetApp);
}

namespace {

// Every "run" message carries the player's required version and its launched version.
void AddVersions(RemotePacket& packet, AppController::Player player) {
  packet.SetValue("requiredver", AppController::GetRequiredVersion(player));
  packet.SetValue("launchedver", AppController::GetLaunchedVersion(player, 3));
}

}  // namespace

// Either of the two video players counts as installed.
bool CVuzEruridController::IsVideoInstalled() {
  return AppController::IsPlayerInstalled(AppController::kVideoPlus) ||
         AppController::IsPlayerInstalled(AppController::kVideoOld);
}

bool CVuzEruridController::IsAudioInstalled() { return AppController::IsPlayerInstalled(AppController::kAudio); }

void CVuzEruridController::OnPlayerRunning(AppController::IAppController* app) {
  // Nothing is sent without a session host, or for a controller other than the two held here.
  if (sessionHost.load() == nullptr || app == nullptr || (app != videoPlayer && app != audioPlayer)) return;
  const bool video = app == videoPlayer;
  RemotePacket run;
  run.SetCmd("run");
  run.SetValue("targetapp", video ? kTargetVideo : kTargetAudio);
  AddVersions(run, video ? AppController::Player::Video : AppController::Player::Audio);
  run.SetParam("state", "on");
  SendJson(run);
  // For the audio player only: three commands are run with no arguments right after "run" has been
  // queued.
  if (!video) {
    for (const char* command : {"settinginfo", "playlist", "lyricsyncrefresh"})
      app->Execute(command, nullptr, 0, nullptr);
  }
  // Comes after the "run" message, so the player's next report is sent complete.
  app->ResetReportedState();
}

// Sends two messages in order: "state" with playstate "close", then "run" telling whether the
// player could still be started.
void CVuzEruridController::OnPlayerClosed(AppController::IAppController* app) {
  if (sessionHost.load() == nullptr || app == nullptr || (app != videoPlayer && app != audioPlayer)) return;
  const bool video = app == videoPlayer;
  const char* target = video ? kTargetVideo : kTargetAudio;
  RemotePacket state;
  state.SetCmd("state");
  state.SetValue("targetapp", target);
  state.SetParam("playstate", "close");
  SendJson(state);
  RemotePacket run;
  run.SetCmd("run");
  run.SetValue("targetapp", target);
  // "off" when the player is installed but not running, and "notinstalled" otherwise.
  run.SetParam("state", (video ? IsVideoInstalled() : IsAudioInstalled()) ? "off" : "notinstalled");
  AddVersions(run, video ? AppController::Player::Video : AppController::Player::Audio);
  SendJson(run);
}

void CVuzEruridController::OnBeforeFullscreen(AppController::IAppController*) {
  if (eventSink != nullptr) eventSink->OnAppNotice();
}

// UpdatePresence returning 1 means the player is running. Unless that call has just reported a
// change itself, the current state is sent again. So every round re-sends "run" or the two close
// messages, and a running audio player re-runs its three commands.
void CVuzEruridController::ReportPlayers() {
  for (AppController::IAppController* player : {videoPlayer, audioPlayer}) {
    if (player == nullptr) continue;
    bool reported = false;
    const bool running = player->UpdatePresence(reported) == 1;
    if (reported) continue;  // a start or exit found just now has been reported as such
    if (running) {
      OnPlayerRunning(player);
    } else {
      OnPlayerClosed(player);
    }
  }
}

}  // namespace VuzErurid::Controller
