/*
 * Drives the video player for the phone: it finds the player's window, turns phone commands into
 * XML actions, keystrokes or window messages, and turns the player's XML replies back into
 * packets. Execute and ExecuteBase check arguments and queue the work; DoQuery and DoKey run later
 * from the queue and look up the player window again. ParseReply maps each reply command to a
 * packet, and Dispatch reports it, asking for setting info when the playing file changes and
 * passing playlist and capture files to SendFileReply. stateLock guards reported, lastFilePath and
 * refetchPlaylist, which both reply handling and the resets touch.
 */
#include "players/video_controller.h"

#include "base/xml_document.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "players/monitor_geometry.h"
#include "players/player_install.h"

namespace VuzErurid::AppController {

namespace {

// Used both as the root element name expected in replies and as the targetapp value of every
// packet and file reply sent.
constexpr const char* kTarget = "direziraz";
constexpr const char* kWindowClass = "DuvOdedov2_DirEzirazController";
// A file counts as made for a request when written at most this long before it (file times are coarse).

std::string WithPaths(const char* command, const ArgumentList& paths) {
  // Each argument becomes its own escaped <filepath> line inside the action. Two paths give two
  // such lines between the action's start and end tags.
  std::string inner;
  for (const std::string& p : paths) inner += PathElement(p);
  return PlayerAction(command).Inner(inner).Xml();
}

// A flag is on only when its text is exactly "1". "true" or " 1" counts as off.
bool IsOneText(const std::string& text) { return text == "1"; }

}  // namespace

// The video player reports fullscreen, minimized and mute, and all three must be known before any
// remoconinfo message goes out.
CZunP2Controller::CZunP2Controller(IAppControllerEventHandler* handler, IPlayerPlatform& p,
                                   const std::atomic<int>* phone)
    : CPlayerController(p, phone, PlayerRoot::Video, POLL_TIMER_VIDEO),
      reported({"fullscreen", "minimized", "mute"}, IsOneText) {
  created = false;
  eventHandler = handler;
  phoneConnected = false;
  Create();
}

CZunP2Controller::~CZunP2Controller() { Destroy(); }

void CZunP2Controller::Create() {
  CreateHiddenWindow(kWindowClass);
  aspectIndex = 0;
  created = true;
}

void CZunP2Controller::Destroy() { DestroyHiddenWindow(); }

// A cached handle is reused while it is still a window. Otherwise the Plus edition's class is
// searched first, then the older one, and videoPlayerKind records which was tried last. A result
// of 0 is cached too, so the next call searches again.
WindowHandle CZunP2Controller::FindVideoPlayerWindow() {
  const WindowHandle cached = videoPlayerWindow.load();
  if (cached != 0 && platform.IsWindow(cached)) return cached;
  videoPlayerKind = kVideoPlus;
  WindowHandle found = platform.FindWindowByClass(kVideoPlusClass);
  if (found == 0) {
    videoPlayerKind = kVideoOld;
    found = platform.FindWindowByClass(kVideoOldClass);
  }
  videoPlayerWindow = found;
  return found;
}

int CZunP2Controller::IsRunning() { return FindVideoPlayerWindow() != 0 ? 1 : 0; }

// FindVideoPlayerWindow is called first only to refresh videoPlayerKind, and the window is then
// found again by that kind's class. The result is 1 when the close message was posted, else 0.
int CZunP2Controller::Close() {
  FindVideoPlayerWindow();
  const WindowHandle window = platform.FindWindowByClass(PlayerWindowClass(videoPlayerKind.load()));
  if (window == 0) return 0;
  return platform.PostMessage(window, WM_CLOSE_MESSAGE, 0, 0) ? 1 : 0;
}

// The before-fullscreen notice goes out whenever either edition is installed, even when the player
// is already running and nothing is launched.
int CZunP2Controller::Launch() {
  IAppControllerEventHandler* handler = eventHandler.load();
  if ((IsPlayerInstalled(kVideoPlus) || IsPlayerInstalled(kVideoOld)) && handler != nullptr) {
    handler->OnBeforeFullscreen(this);
  }
  if (IsRunning() == 1) return 1;
  // The Plus edition when it is installed, else the older one. A Plus edition that cannot be started
  // ends the attempt: the older edition does not stand in for it.
  const int plus = LaunchPlayer(platform, kVideoPlus, true, nullptr, false, {}, Phone());
  if (plus != kLaunchNotInstalled) return plus == kLaunchStarted ? 1 : 0;
  return LaunchPlayer(platform, kVideoOld, true, nullptr, false, {}, Phone()) == kLaunchStarted ? 1 : 0;
}

void CZunP2Controller::OnPlayerAppeared() {
  // newFeatures gates CheckScreenFlags and the attribute form of volume replies in ParseReply.
  newFeatures = 0;  // until the version is known
  newFeatures = FeatureLevel(Player::Video, kVideoFeatureVersion);
  if (IAppControllerEventHandler* handler = eventHandler.load()) handler->OnPlayerRunning(this);
}

void CZunP2Controller::OnPlayerDisappeared() {
  {
    const std::lock_guard<std::mutex> guard(stateLock);
    // Forgetting the reported flags under the lock means that, when a player appears again, its
    // first full state reply is reported anew.
    reported.Reset();
  }
  if (IAppControllerEventHandler* handler = eventHandler.load()) handler->OnPlayerClosed(this);
}

// With lastFilePath cleared, the next state reply counts as a new file and triggers settinginfo.
// refetchPlaylist set to 1 makes Dispatch request the playlist after that reply.
void CZunP2Controller::ResetReportedState() {
  const std::lock_guard<std::mutex> guard(stateLock);
  lastFilePath.clear();
  refetchPlaylist = 1;
  reported.Reset();
}

// Returns -1 for a wrong argument count, else 0 once the work is queued; the outcome arrives later
// as a reply. Some commands return 0 without doing anything, such as removeplayitem without paths
// or volume with a value other than up or down.
int CZunP2Controller::Execute(const std::string& command, const ArgumentList* arguments, int, const std::string*) {
  const std::size_t count = ArgumentCount(arguments);
  // Actions that bring the player forward afterwards when they reached it.
  auto sendFront = [this](std::string action) { return QueueActionThenFront(std::move(action)); };
  if (command == "playwithplaylist") {
    if (count == 0) return 0;
    // The list is copied into the task, which runs after Execute has returned. The player window
    // is brought forward only when the launch reports it started.
    Queue([this, paths = *arguments] {
      if (PlayWithVideoPlayer(platform, &paths, Phone(), &playlistFiles) == kLaunchStarted) Front();
    });
    return 0;
  }
  if (command == "playlist") {
    Queue([this] {
      // The request is noted before the action is sent, so that SendFileReply can match the file
      // the reply names with TakeFileRequest.
      NoteFileRequest(playlists);
      SendSimpleAction("playlist");
    });
    return 0;
  }
  if (command == "addtoplaylist") {
    if (count == 0) return -1;
    sendFront(WithPaths("add_playitem", *arguments));
    return 0;
  }
  if (command == "removeplayitem") {
    if (count > 0) sendFront(WithPaths("remove_playitem", *arguments));
    return 0;
  }
  if (command == "changeplayorder") {
    if (count != 2) return -1;
    // The order goes through ToInt before being written, so the element carries a plain decimal
    // number: "3" gives <order>3</order>.
    sendFront(PlayerAction("move_playitem")
                  .Inner(PathElement((*arguments)[0]) + "<order>" + std::to_string(ToInt((*arguments)[1])) + "</order>")
                  .Xml());
    return 0;
  }
  if (command == "settinginfo") {
    Queue([this] { SendSimpleAction("setting_info"); });
    return 0;
  }
  if (command == "ff") return ExecuteBase("fast_forward", arguments);
  if (command == "rew") return ExecuteBase("rewind", arguments);
  if (command == "volume") {
    if (count != 1) return -1;
    if ((*arguments)[0] == "up") return ExecuteBase("volume_up", arguments);
    if ((*arguments)[0] == "down") return ExecuteBase("volume_down", arguments);
    return 0;
  }
  // These four share one count check. Each passes its single value as an escaped attribute of its
  // own action.
  if (command == "captionsync" || command == "captionsize" || command == "playrate" || command == "setcaptionlang") {
    if (count != 1) return -1;
    const std::string& value = (*arguments)[0];
    if (command == "captionsync") sendFront(PlayerAction("caption_sync").Arg("sync", value).Xml());
    if (command == "captionsize") sendFront(PlayerAction("caption_size").Arg("size", value).Xml());
    if (command == "playrate") sendFront(PlayerAction("set_play_rate").Arg("play_rate", value).Xml());
    if (command == "setcaptionlang") sendFront(PlayerAction("set_caption_lang").Arg("lcid", value).Xml());
    return 0;
  }
  if (command == "setplayrate") {
    if (count != 1) return -1;
    char rate[64];
    // The text is parsed as a double and written with %f: "1.5" gives "1.500000". Text strtod
    // cannot read gives 0, hence "0.000000".
    std::snprintf(rate, sizeof rate, "%f", std::strtod((*arguments)[0].c_str(), nullptr));
    sendFront(PlayerAction("set_play_rate").Arg("play_rate", rate).Xml());
    return 0;
  }
  if (command == "changemonitor") return ExecuteBase("monitor", arguments);
  if (command == "aspectratio") return ExecuteBase("aspect_ratio", arguments);
  if (command == "playplayitem" || command == "setcaption") {
    if (count != 1) return -1;
    // Exactly one path goes inside the action, as a <filepath> element.
    sendFront(WithPaths(command == "playplayitem" ? "play_playitem" : "set_caption", *arguments));
    return 0;
  }
  if (command == "caption") {
    std::optional<std::string> text;
    // With no argument, or more than one, ShowCaption gets null and sends the caption action
    // without a caption attribute.
    if (count == 1) text = (*arguments)[0];
    Queue([this, text] {
      ShowCaption(text ? &*text : nullptr);
      Front();
    });
    return 0;
  }
  // The player takes a position of 0 as 1.
  if (command == "abrepeat") return ExecuteABRepeat(arguments, 1);
  if (command == "captioninfo") {
    Queue([this] { SendSimpleAction("caption_info"); });
    return 0;
  }
  // Everything else, including the renamed ff, rew, volume, changemonitor and aspectratio commands
  // above, is resolved by ExecuteBase.
  return ExecuteBase(command, arguments);
}

// Names in the table go to SendKey with their code. The remaining names are queued as tasks or
// turned into query codes for SendQuery. An empty or unknown name gives -1.
int CZunP2Controller::ExecuteBase(const std::string& command, const ArgumentList* arguments) {
  static const struct {
    const char* name;
    int key;
  } keys[] = {{"open", 0},
              {"up", 1},
              {"down", 2},
              {"left", 3},
              {"right", 4},
              {"enter", 5},
              {"mute", 9},
              {"hide", 10},
              {"fullscreen", 11},
              {"caption_sync_forward", 13},
              {"caption_sync_backward", 14},
              {"speed_normal", 15},
              {"speed_up", 16},
              {"speed_down", 17},
              {"prev", 18},
              {"next", 19},
              {"volume_up", 20},
              {"volume_down", 21},
              {"fast_forward", 22},
              {"rewind", 23}};
  if (command.empty()) return -1;
  for (const auto& k : keys) {
    if (command == k.name) return SendKey(k.key);
  }
  if (command == "run") {
    QueueRunToggle();
    return 0;
  }
  if (command == "play") {
    Queue([this] {
      // playing comes from the last getstate reply, so play acts as a toggle: code 2 (pause) when
      // playing, else code 0 (play). With a phone connected, the player is then brought to the
      // foreground and Control is pressed only if it really is in front.
      DoQuery(playing.load() ? 2 : 0, 0, Rect{}, 0);
      if (phoneConnected.load()) {
        const WindowHandle window = FindVideoPlayerWindow();
        if (window != 0) {
          platform.SetForeground(window);
          if (PlayerInFront(window)) PressKey(kKeyControl);
        }
      }
    });
    return 0;
  }
  if (command == "aspect_ratio") {
    Queue([this] { CycleAspectRatio(); });
    return 0;
  }
  if (command == "capture") return SendQuery(4, 0, 0);
  if (command == "setpos") {
    if (ArgumentCount(arguments) < 1) return -1;
    // The first argument goes through ToInt and becomes the position of the setpos action.
    return SendQuery(5, ToInt((*arguments)[0]), 0);
  }
  if (command == "monitor") return SendQuery(14, 0, 0);
  if (command == "sendhello") {
    std::optional<ArgumentList> copy;
    if (arguments != nullptr) copy = *arguments;
    Queue([this, copy] { TypeHello(copy ? &*copy : nullptr); });
    return 0;
  }
  if (command == "stop") {
    Queue([this] { SendSimpleAction("stop"); });
    return 0;
  }
  return -1;
}

// Only codes 0, 2, 3, 4, 5, 14 and 16 are accepted. For code 16, a carries a pointer to a Rect,
// which is copied now so that the queued task does not read through the pointer later. b is
// narrowed to int as the fullscreen flag.
int CZunP2Controller::SendQuery(int code, std::intptr_t a, std::intptr_t b) {
  Rect rect;
  switch (code) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 5:
    case 14: break;
    case 16:
      if (a == 0) return -1;
      rect = *reinterpret_cast<const Rect*>(a);
      break;
    default: return -1;
  }
  Queue([this, code, a, rect, b] { DoQuery(code, a, rect, static_cast<int>(b)); });
  return 0;
}

// Runs from the queue. The fullscreenFlag and rect are used only by code 16, and a only by code 5.
void CZunP2Controller::DoQuery(int code, std::intptr_t a, const Rect& rect, int fullscreenFlag) {
  switch (code) {
    case 0: SendSimpleAction("play"); break;
    case 2: SendSimpleAction("pause"); break;
    case 3: SendStateRequest(); break;
    case 4: {
      const WindowHandle window = FindVideoPlayerWindow();
      if (window == 0) break;
      NoteFileRequest(captures);
      // The capture request is noted before the document goes out, so a reply can be matched. The
      // capture document uses its own root line with id "cap1" instead of the usual action
      // document.
      SendDocument(window, BuildCaptureDocument(SimpleAction("capture")));
      break;
    }
    case 5: {
      const std::string pos = std::to_string(static_cast<int>(a));
      // a is narrowed to int before being written. ParseReply later reports the reply root's id
      // attribute as the position.
      SendAction(PlayerAction("setpos").Arg("pos", pos).Xml(), pos);
      break;
    }
    // The reply carries related="changemonitor", which is what makes ParseReply move the window to
    // the next display.
    case 14: SendAction(PlayerAction("getwindowpos").Arg("related", "changemonitor").Xml(), {}); break;
    case 16: {
      // Differences of 32-bit coordinates, computed without overflow.
      const long long width = static_cast<long long>(rect.right) - rect.left;
      const long long height = static_cast<long long>(rect.bottom) - rect.top;
      SendAction(PlayerAction("setwindowpos")
                     .Arg("x", rect.left)
                     .Arg("y", rect.top)
                     .Arg("width", width)
                     .Arg("height", height)
                     .Arg("fullscreen", fullscreenFlag)
                     .Xml(),
                 {});
      break;
    }
    default: break;
  }
}

// The accepted ranges match the key table in ExecuteBase and the cases of DoKey. When no player
// window exists at call time, nothing is queued and -1 is returned.
int CZunP2Controller::SendKey(int code) {
  const bool known = (code >= 0 && code <= 5) || (code >= 9 && code <= 11) || (code >= 13 && code <= 23);
  if (!known) return -1;
  if (FindVideoPlayerWindow() == 0) return -1;
  Queue([this, code] { DoKey(code); });
  return 0;
}

void CZunP2Controller::DoKey(int code) {
  // The window is looked up again because the player may have closed between queuing and running.
  const WindowHandle window = FindVideoPlayerWindow();
  if (window == 0) return;
  platform.BringToFront(window);
  // Keystrokes go to whatever window is in front: only to the player, never into another program.
  const bool keys = PlayerInFront(window);
  // Codes handled by keystrokes act only when the player is in front. Codes sent as XML actions go
  // out either way.
  switch (code) {
    case 0:
      if (keys) PressKeyCombo('I', {kKeyControl});
      break;
    case 1:
      if (keys) PressKey(kKeyUp);
      break;
    case 2:
      if (keys) PressKey(kKeyDown);
      break;
    case 3:
      if (keys) PressKey(kKeyLeft);
      break;
    case 4:
      if (keys) PressKey(kKeyRight);
      break;
    case 5:
      if (keys) PressKey(kKeyEnter);
      break;
    case 9: SendSimpleAction("mute"); break;
    case 10: SendSimpleAction("hide"); break;
    case 11: ToggleFullscreen(); break;
    case 13:
      if (keys) PressKeyCombo(kKeyPageUp, {kKeyAlt});
      break;
    case 14:
      if (keys) PressKeyCombo(kKeyPageDown, {kKeyAlt});
      break;
    case 15:
      if (keys) PressKey('Z');
      break;
    case 16:
      if (keys) PressKey('C');
      break;
    case 17:
      if (keys) PressKey('X');
      break;
    case 18: SendSimpleAction("prev"); break;
    case 19: SendSimpleAction("next"); break;
    case 20: SendSimpleAction("volumeup"); break;
    case 21: SendSimpleAction("volumedown"); break;
    case 22: SendSimpleAction("ff"); break;
    case 23: SendSimpleAction("rew"); break;
    default: break;
  }
}

// Fullscreen means the window rectangle equals one display rectangle exactly. A window one pixel
// smaller on any side counts as windowed.
bool CZunP2Controller::IsVideoPlayerFullscreen() {
  const WindowHandle window = FindVideoPlayerWindow();
  if (window == 0 || !platform.IsWindow(window)) return false;
  Rect rect;
  if (!platform.GetWindowRect(window, rect)) return false;
  for (const Rect& display : platform.GetDisplayRects()) {
    if (display == rect) return true;
  }
  return false;
}

void CZunP2Controller::ToggleFullscreen() {
  IAppControllerEventHandler* handler = eventHandler.load();
  // The handler is told only when switching from windowed to fullscreen, judged before the action
  // is sent.
  if (handler != nullptr && !IsVideoPlayerFullscreen()) handler->OnBeforeFullscreen(this);
  SendSimpleAction("fullscreen");
  Front();
}

void CZunP2Controller::ShowCaption(const std::string* text) {
  if (text == nullptr) {
    SendSimpleAction("caption");
  } else {
    SendAction(PlayerAction("caption").Arg("caption", *text).Xml(), {});
  }
}

void CZunP2Controller::CycleAspectRatio() {
  const WindowHandle window = FindVideoPlayerWindow();
  if (window == 0) return;
  // The index cycles through 0 to 4: from 4 it wraps to 0, and the first call after Create sends
  // 1. The command id is kAspectCommandBase plus the index.
  int next = aspectIndex.load() + 1;
  if (next > 4) next = 0;
  aspectIndex = next;
  platform.PostMessage(window, WM_COMMAND_MESSAGE, kAspectCommandBase + static_cast<unsigned>(next), 0);
}

// Opens Notepad, waits 500 ms, then types the single argument, or "Hello" when there is none.
// Uppercase letters use Shift, lowercase ones the same key without Shift, and only 0, 1 and space
// pass among the rest. "Hi 1!" types Shift+H, I, space and 1, skipping "!".
void CZunP2Controller::TypeHello(const ArgumentList* arguments) {
  platform.OpenWithShell("notepad.exe");
  platform.Sleep(500);
  if (arguments != nullptr && arguments->size() == 1 && !(*arguments)[0].empty()) {
    for (const char c : (*arguments)[0]) {
      if (c >= 'A' && c <= 'Z') {
        PressKeyCombo(static_cast<unsigned>(c), {kKeyShift});
      } else if (c >= 'a' && c <= 'z') {
        PressKey(static_cast<unsigned>(c - 'a' + 'A'));
      } else if (c == '0' || c == '1' || c == ' ') {
        PressKey(static_cast<unsigned>(c));
      } else {
        continue;
      }
      platform.Sleep(100);
    }
    return;
  }
  PressKeyCombo('H', {kKeyShift});
  platform.Sleep(100);
  const unsigned rest[] = {'E', 'L', 'L', 'O'};
  for (int i = 0; i < 4; ++i) {
    PressKey(rest[i]);
    if (i < 3) platform.Sleep(100);
  }
}

void CZunP2Controller::MoveToNextMonitor(int x, int y, int width, int height, int fs) {
  // Each placement returned becomes its own queued setwindowpos, in the order returned.
  for (const WindowPlacement& p : NextMonitorPlacements(platform.GetDisplayRects(), x, y, width, height, fs)) {
    Queue([this, p] { DoQuery(16, 0, p.rect, p.fullscreen); });
  }
}

void CZunP2Controller::CheckScreenFlags(const tinyxml2::XMLElement* result) {
  std::vector<RemotePacket> messages;
  {
    const std::lock_guard<std::mutex> guard(stateLock);
    // Messages are collected under the lock and reported only after it is released.
    reported.Update(result, kTarget, messages);
  }
  for (const RemotePacket& message : messages) Report(message);
}

// Non-empty result text means the player failed, and only resultmsg "err" is set. For
// caption_info, a missing is_caption attribute leaves out all details but still reports success. A
// set_caption reply is taken as having captions.
void CZunP2Controller::ConvertCaptionBlock(RemotePacket& packet, const tinyxml2::XMLElement* result, bool captionInfo) {
  if (!ElementText(result).empty()) {
    packet.SetParam("resultmsg", "err");
    return;
  }
  bool withDetails = true;
  if (captionInfo) {
    const std::string isCaption = Attribute(result, "is_caption");
    if (isCaption.empty()) {
      withDetails = false;
    } else {
      packet.SetParam("iscaption", isCaption == "1" ? "y" : "n");
    }
  } else {
    packet.SetParam("iscaption", "y");
  }
  if (withDetails) {
    const StringMap size = ChildMap(result->FirstChildElement("sub_fontsize"));
    if (!size.empty()) packet.SetParamObject("captionsize", size);
    StringMap sync = ChildMap(result->FirstChildElement("sub_sync"));
    // min and max are dropped from the sync values, as in setting_info replies.
    sync.erase("min");
    sync.erase("max");
    if (!sync.empty()) packet.SetParamObject("captionsync", sync);
    const tinyxml2::XMLElement* sub = result->FirstChildElement("sub");
    packet.SetParam("caption", Attribute(sub, "visible") == "1" ? "show" : "hide");
    if (packet.GetParam("iscaption") == "y") {
      packet.SetParam("changeablelang", Attribute(sub, "ownersub") == "1" ? "n" : "y");
      // The language list always starts with lcid 0, "All". A selected lcid of "0" therefore
      // selects that entry, and an lcid not found in the list adds no selectedlang.
      ObjectList langs{StringMap{{"lcid", "0"}, {"name", "All"}}};
      if (sub != nullptr) {
        for (const tinyxml2::XMLElement* l = sub->FirstChildElement("lang"); l != nullptr;
             l = l->NextSiblingElement("lang")) {
          const std::string lcid = Attribute(l, "lcid");
          const std::string name = ElementText(l);
          if (!lcid.empty() && !name.empty()) langs.push_back(StringMap{{"lcid", lcid}, {"name", name}});
        }
      }
      packet.SetParamObjectList("langlist", langs);
      const std::string selected = Attribute(sub, "lcid");
      if (!selected.empty()) {
        for (const StringMap& entry : langs) {
          if (entry.at("lcid") == selected) {
            packet.SetParamObject("selectedlang", entry);
            break;
          }
        }
      }
    }
  }
  packet.SetParam("resultmsg", "success");
}

// Returns true when the packet should be dispatched. It returns false for text that is not a reply
// from this player, for unknown commands, for replies missing data, and for getwindowpos, whose
// only effect is the move. The parts point into the local document, so they are used only within
// this call.
bool CZunP2Controller::ParseReply(RemotePacket& packet, const std::string& text) {
  packet.SetValue("targetapp", kTarget);
  XmlDocument document;
  const std::optional<ReplyParts> parts = FindReplyParts(document, text, kTarget);
  if (!parts) return false;
  const tinyxml2::XMLElement* result = parts->result;
  const std::string& command = parts->command;
  const std::string resultText = ElementText(result);
  auto paramFromChild = [&](const char* param, const char* child) { ParamFromChild(packet, result, param, child); };

  if (command == "getstate") {
    packet.SetCmd("state");
    paramFromChild("title", "title");
    paramFromChild("playstate", "state");
    paramFromChild("duration", "duration");
    paramFromChild("pos", "time");
    paramFromChild("ppath", "filepath");
    // Kept for the play toggle in ExecuteBase, which chooses between play and pause from it.
    playing = ChildText(result, "state") == "play";
    if (newFeatures.load() == 1) CheckScreenFlags(result);
    return true;
  }
  if (command == "play" || command == "pause" || command == "stop") {
    packet.SetCmd(command == "stop" ? "stop" : "play");
    // An "ok" echoes the command itself, so a pause answers under cmd "play" with state "pause".
    // Any other text gives "err".
    packet.SetParam("state", resultText == "ok" ? command : "err");
    return true;
  }
  if (command == "capture") {
    packet.SetCmd("capture");
    if (resultText.empty()) return false;
    packet.SetValue("ppath", resultText);
    return true;
  }
  if (command == "setpos") {
    packet.SetCmd("setpos");
    if (HasChild(result, "pos")) {
      const std::string id = Attribute(parts->root, "id");
      // The position reported is the id attribute of the reply's root, or "-1" when it has none.
      packet.SetParam("pos", id.empty() ? "-1" : id);
    }
    return true;
  }
  if (command == "playlist") {
    packet.SetCmd("playlist");
    if (!HasChild(result, "filepath")) return false;
    std::string path = ChildText(result, "filepath");
    while (!path.empty() && path.front() == '"') path.erase(path.begin());
    while (!path.empty() && path.back() == '"') path.pop_back();
    packet.SetValue("ppath", path);
    return true;
  }
  if (command == "setting_info") {
    packet.SetCmd("settinginfo");
    for (const tinyxml2::XMLElement* s = result->FirstChildElement(); s != nullptr; s = s->NextSiblingElement()) {
      const std::string name = s->Value();
      StringMap map = ChildMap(s);
      if (name.empty() || map.empty()) continue;
      if (name == "play_rate") {
        packet.SetParamObject("playrate", map);
      } else if (name == "sub_sync") {
        map.erase("min");
        map.erase("max");
        packet.SetParamObject("captionsync", map);
      } else if (name == "sub_fontsize") {
        packet.SetParamObject("captionsize", map);
      } else if (name == "volume") {
        const auto mute = map.find("mute");
        if (mute != map.end()) {
          packet.SetParam("mute", mute->second == "1" ? "on" : "off");
          map.erase(mute);
        }
        packet.SetParamObject("volume", map);
      } else if (name == "sub_info") {
        const auto active = map.find("active_1");
        if (active != map.end()) packet.SetParam("caption", active->second == "1" ? "show" : "hide");
      } else if (name == "seekvalue") {
        // Only non-empty type and value are copied.
        if (!map["type"].empty()) packet.SetParam("seektype", map["type"]);
        if (!map["value"].empty()) packet.SetParam("seekvalue", map["value"]);
      }
    }
    return true;
  }
  if (command == "caption_sync") {
    packet.SetCmd("captionsync");
    if (HasChild(result, "delay")) packet.SetParam("sync", CaptionSyncSeconds(ChildText(result, "delay")));
    return true;
  }
  if (command == "caption_size") {
    packet.SetCmd("captionsize");
    if (!HasChild(result, "size")) return false;
    packet.SetParam("size", ChildText(result, "size"));
    packet.SetParam("type", ChildText(result, "type"));
    return true;
  }
  if (command == "set_play_rate") {
    packet.SetCmd("playrate");
    if (!HasChild(result, "play_rate")) return false;
    packet.SetParam("playrate", ChildText(result, "play_rate"));
    return true;
  }
  if (command == "volumeup" || command == "volumedown") {
    packet.SetCmd("volume");
    // Newer players report volume and mute as attributes of <result>; older ones report a <volume>
    // child.
    if (newFeatures.load() == 1) {
      const std::string volume = Attribute(result, "volume");
      if (volume.empty()) return false;
      packet.SetParam("volume", volume);
      const std::string mute = Attribute(result, "mute");
      if (!mute.empty()) packet.SetParam("mute", mute == "1" ? "on" : "off");
      return true;
    }
    if (!HasChild(result, "volume")) return false;
    packet.SetParam("volume", ChildText(result, "volume"));
    return true;
  }
  if (command == "getwindowpos") {
    if (Attribute(result, "related") == "changemonitor") {
      MoveToNextMonitor(ToInt(ChildText(result, "x")), ToInt(ChildText(result, "y")), ToInt(ChildText(result, "width")),
                        ToInt(ChildText(result, "height")), ToInt(ChildText(result, "fullscreen")));
    }
    // Nothing is reported to the phone; the reply only triggers the move.
    return false;
  }
  if (command == "ff" || command == "rew") {
    packet.SetCmd(command);
    const std::string duration = Attribute(result, "duration_m");
    const std::string seek = Attribute(result, "seekvalue");
    const std::string type = Attribute(result, "type");
    // With duration_m 60000, time_m 55000 and seekvalue 10, ff reports pos_m 60000 and rew reports
    // 45000.
    const auto moved = ComputeSeek(command == "ff", duration, Attribute(result, "time_m"), seek, type);
    if (!moved) return false;
    packet.SetParam("duration_m", duration);
    packet.SetParam("seekvalue", seek);
    packet.SetParam("type", type);
    packet.SetParam("pos_m", std::to_string(moved->posMs));
    return true;
  }
  if (command == "caption_info" || command == "set_caption") {
    packet.SetCmd(command == "caption_info" ? "captioninfo" : "setcaption");
    ConvertCaptionBlock(packet, result, command == "caption_info");
    return true;
  }
  if (command == "set_caption_lang") {
    packet.SetCmd("setcaptionlang");
    packet.SetParam("resultmsg", resultText == "ok" ? "success" : "err");
    const std::string lcid = Attribute(result, "lcid");
    if (!lcid.empty()) packet.SetParam("lcid", lcid);
    return true;
  }
  return false;
}

// For a state packet, the lock is held only while comparing and updating. Setting info is
// requested before the state is reported, and the playlist after it.
void CZunP2Controller::Dispatch(const RemotePacket& packet) {
  const std::string& cmd = packet.cmd;
  if (cmd == "state") {
    const std::string path = packet.GetParam("ppath");
    bool changed = false;
    bool refetch = false;
    {
      const std::lock_guard<std::mutex> guard(stateLock);
      if (path != lastFilePath) {
        lastFilePath = path;
        changed = true;
      }
      if (refetchPlaylist == 1) {
        refetchPlaylist = 0;
        refetch = true;
      }
    }
    if (changed) Execute("settinginfo", nullptr, 0, nullptr);
    Report(packet);
    if (refetch) Execute("playlist", nullptr, 0, nullptr);
    return;
  }
  if (ReportIfOneOf(packet, {"play", "stop", "captionsync", "captionsize", "playrate", "volume", "settinginfo", "ff",
                             "rew", "setpos", "captioninfo", "setcaption", "setcaptionlang"})) {
    return;
  }
  if (cmd == "playlist" || cmd == "capture") {
    // Opening the file may wait for the player to finish writing it: not on the window thread.
    Queue([this, cmd, path = packet.GetValue("ppath")] { SendFileReply(cmd, path); });
  }
}

void CZunP2Controller::SendFileReply(const std::string& cmd, const std::string& path) {
  IAppControllerEventHandler* handler = eventHandler.load();
  if (path.empty() || handler == nullptr) return;
  // Captures get 3 as the second FileBinid argument, playlists 0. An empty binid, an empty path or
  // a missing handler ends the reply silently.
  const bool capture = cmd == "capture";
  // The player may still be writing a capture: the open is retried first.
  const std::string binid = FileBinid(path, capture ? 3 : 0);
  if (binid.empty()) return;
  // Replies come from any local process: only a file the player has just made for a request of ours is
  // sent, and deleted afterwards when it lies in the temporary folder.
  const FileFacts facts = platform.GetFileFacts(path);
  if (!TakeFileRequest(capture ? captures : playlists, facts)) return;
  SendFileToPhone(*handler, cmd, kTarget, path, binid, facts.inTempFolder);
}

}  // namespace VuzErurid::AppController
