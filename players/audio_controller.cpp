/*
 * Drives the audio player for the phone. Execute turns each phone command into a key code, a query
 * code or an XML action, then queues the work on the player's queue, so the caller gets 0 or -1 at
 * once. The player's XML replies go to ParseReply, which fills a RemotePacket; Dispatch then
 * forwards it to the phone, asks again for a changed playlist, or queues the sending of a file the
 * player wrote. stateLock guards the current and previous track, the last lyric reply, and the
 * reported eq and mute state that ConvertState compares against. A file is sent only when
 * TakeFileRequest matches it to a request noted just before the matching action went out.
 */
#include "players/audio_controller.h"

#include "base/xml_document.h"

#include <chrono>
#include <future>
#include <memory>

#include "players/player_install.h"

namespace VuzErurid::AppController {

namespace {

// Put in every packet's targetapp, and passed to FindReplyParts and to the reported-state update.
constexpr const char* kTarget = "dazorodi";
// Class of the hidden window that Create makes. The player's own window is found through
// kAudioClass instead.
constexpr const char* kWindowClass = "DuvOdedov2_DazOrodiController";

// Passes a numeric argument through ToInt and back, so the action carries a number formatted here
// rather than the phone's raw text.
std::string Number(const std::string& text) { return std::to_string(ToInt(text)); }

// name -> text of the children with a non-empty name (the text may be empty).
StringMap ChildMapWithEmpty(const tinyxml2::XMLElement* parent) {
  StringMap map;
  if (parent == nullptr) return map;
  for (const tinyxml2::XMLElement* c = parent->FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
    const std::string name = c->Value();
    // When a child name repeats, the last child's text wins.
    if (!name.empty()) map[name] = ElementText(c);
  }
  return map;
}

// Judges the reported eq and mute values case-insensitively: "ON" counts as on, and anything other
// than "on" is off.
bool IsOnText(const std::string& text) { return EqualsNoCase(text, "on"); }

}  // namespace

CZunA2Controller::CZunA2Controller(IAppControllerEventHandler* handler, IPlayerPlatform& p,
                                   const std::atomic<int>* phone)
    : CPlayerController(p, phone, PlayerRoot::Audio, POLL_TIMER_AUDIO), reported({"eq", "mute"}, IsOnText) {
  created = false;
  eventHandler = handler;
  phoneConnected = false;
  Create();
}

CZunA2Controller::~CZunA2Controller() { Destroy(); }

// Overrides the base Create, so created becomes true only after the hidden window has been made.
void CZunA2Controller::Create() {
  CreateHiddenWindow(kWindowClass);
  created = true;
}

void CZunA2Controller::Destroy() { DestroyHiddenWindow(); }

WindowHandle CZunA2Controller::FindPlayerWindow() { return platform.FindWindowByClass(kAudioClass); }

int CZunA2Controller::IsRunning() { return FindPlayerWindow() != 0 ? 1 : 0; }

// Returns 0 both when the player is not running and when posting fails. A 1 only means the close
// request was posted, not that the player has closed.
int CZunA2Controller::Close() {
  const WindowHandle window = FindPlayerWindow();
  if (window == 0) return 0;
  return platform.PostMessage(window, WM_CLOSE_MESSAGE, 0, 0) ? 1 : 0;
}

int CZunA2Controller::Launch() {
  return LaunchPlayer(platform, kAudio, false, nullptr, false, {}, Phone()) == kLaunchStarted ? 1 : 0;
}

void CZunA2Controller::OnPlayerAppeared() {
  newFeatures = 0;  // until the version is known
  // ConvertState reports eq and mute changes only when this level is 1.
  newFeatures = FeatureLevel(Player::Audio, kAudioFeatureVersion);
  if (IAppControllerEventHandler* handler = eventHandler.load()) handler->OnPlayerRunning(this);
}

void CZunA2Controller::OnPlayerDisappeared() {
  // Clearing the reported state first means the next start reports eq and mute to the phone again.
  ResetReportedState();
  if (IAppControllerEventHandler* handler = eventHandler.load()) handler->OnPlayerClosed(this);
}

void CZunA2Controller::ResetReportedState() {
  const std::lock_guard<std::mutex> guard(stateLock);
  reported.Reset();
}

// Checks arguments on the calling thread and returns at once. It gives -1 for a wrong argument
// count and 0 when the command was accepted or deliberately ignored; the work runs later on the
// player's queue. Unhandled commands fall through to ExecuteBase, which rejects unknown names with
// -1.
int CZunA2Controller::Execute(const std::string& command, const ArgumentList* arguments, int index,
                              const std::string* extra) {
  const std::size_t count = ArgumentCount(arguments);
  // Actions that bring the player forward afterwards when they reached it.
  auto sendFront = [this](std::string action) { return QueueActionThenFront(std::move(action)); };
  // Plain sends are queued without bringing the player forward, and the result of Queue is
  // dropped.
  auto send = [this](std::string action) {
    return Queue([this, action = std::move(action)] { SendAction(action, {}); });
  };
  // index is the playlist tab the command is aimed at, sent as text.
  const std::string tab = std::to_string(index);

  if (command == "playwithplaylist") {
    if (count == 0) return 0;
    // The paths are copied into the task, so it no longer depends on arguments after Execute
    // returns. lyricWanted is set whether or not the launch succeeded.
    Queue([this, paths = *arguments] {
      if (PlayWithAudioPlayer(platform, &paths, Phone(), &playlistFiles) == kLaunchStarted) Front();
      lyricWanted = true;
    });
    return 0;
  }
  if (command == "addtoplaylist") {
    // Missing tab indices or missing files make the command a silent no-op, answered with 0 rather
    // than -1.
    if (extra == nullptr || extra->empty() || count == 0) return 0;
    std::string files = "<file_list>";
    for (const std::string& path : *arguments) files += PathElement(path, "file_path");
    // For two files, the inner XML is <file_list>, then two file_path elements, then </file_list>.
    // extra is passed as tab_indices exactly as the phone sent it.
    Queue([this, action = PlayerAction("add_playitem").Arg("tab_indices", *extra).Inner(files + "</file_list>").Xml()] {
      NoteFileRequest(playlists);  // the player answers with the changed list
      if (SendAction(action, {}) == 1) Front();
    });
    return 0;
  }
  if (command == "removeplayitem") {
    if (count != 1) return -1;
    // One item goes: it is both the first and the last of the range.
    const std::string item = Number((*arguments)[0]);
    Queue([this, action = PlayerAction("remove_playitem")
                              .Arg("tab_index", tab)
                              .Arg("list_index", item)
                              .Arg("list_to_index", item)
                              .Xml()] {
      NoteFileRequest(playlists);
      if (SendAction(action, {}) == 1) Front();
      // Setting lyricWanted lets the next lyricsyncupdate from the player be forwarded again.
      lyricWanted = true;
    });
    return 0;
  }
  if (command == "changeplayorder") {
    if (count != 2) return -1;
    Queue([this, action = PlayerAction("move_playitem")
                              .Arg("tab_index", tab)
                              .Arg("list_index", Number((*arguments)[0]))
                              .Arg("list_to_index", Number((*arguments)[1]))
                              .Xml()] {
      NoteFileRequest(playlists);
      if (SendAction(action, {}) == 1) Front();
    });
    return 0;
  }
  // Item selection uses the query path, with the tab as index and the item number as the argument.
  if (command == "playplayitem") return ExecuteBase("play_a_song_in_list", arguments, index);
  if (command == "removetab") {
    sendFront(PlayerAction("remove_tab").Arg("tab_index", tab).Xml());
    return 0;
  }
  if (command == "renametab") {
    if (count != 1) return -1;
    sendFront(PlayerAction("rename_tab").Arg("tab_index", tab).Arg("name", (*arguments)[0]).Xml());
    return 0;
  }
  if (command == "opentab") {
    if (count != 1) return -1;
    return OpenTab((*arguments)[0]);
  }
  if (command == "eqpresetlist") {
    send(SimpleAction("eq_preset"));
    return 0;
  }
  if (command == "seteqpreset") {
    if (count != 2) return -1;
    sendFront(PlayerAction("set_eq_preset").Arg("index", Number((*arguments)[0])).Arg("name", (*arguments)[1]).Xml());
    return 0;
  }
  if (command == "ff") return ExecuteBase("fast_forward", arguments, index);
  if (command == "rew") return ExecuteBase("rewind", arguments, index);
  if (command == "volume") {
    if (count != 1) return -1;
    // Any value other than up or down is accepted and ignored.
    if ((*arguments)[0] == "up") return ExecuteBase("volume_up", arguments, index);
    if ((*arguments)[0] == "down") return ExecuteBase("volume_down", arguments, index);
    return 0;
  }
  if (command == "lyricsync") return ExecuteBase("lyric_sync", arguments, index);
  if (command == "repeat") return ExecuteBase("set_repeat", arguments, index);
  if (command == "shuffle") return ExecuteBase("set_shuffle", arguments, index);
  if (command == "playrate" || command == "setplayrate") {
    if (count != 1) return -1;
    // An empty value is ignored for setplayrate only; playrate sends it to the player as it is.
    if (command == "setplayrate" && (*arguments)[0].empty()) return 0;
    sendFront(PlayerAction("set_play_rate").Arg("value", (*arguments)[0]).Xml());
    return 0;
  }
  if (command == "settinginfo") {
    send(SimpleAction("setting_info"));
    return 0;
  }
  // Answered from the remembered lyric reply without asking the player. Nothing is sent when no
  // reply is remembered or no handler is set. The copy is taken under stateLock and sent after the
  // lock is released.
  if (command == "lyricsyncupdate") {
    std::string remembered;
    {
      const std::lock_guard<std::mutex> guard(stateLock);
      remembered = lastLyricJson;
    }
    IAppControllerEventHandler* handler = eventHandler.load();
    if (!remembered.empty() && handler != nullptr) handler->SendJson(remembered, this);
    return 0;
  }
  if (command == "lyricsyncrefresh") {
    send(SimpleAction("lyricsync_new"));
    return 0;
  }
  // Unlike the video player's, a position of 0 stays 0.
  if (command == "abrepeat") return ExecuteABRepeat(arguments, 0);
  return ExecuteBase(command, arguments, index);
}

// Blocks the calling thread for up to kOpenTabWaitMs waiting for the queued launch, so the answer
// reflects whether the player started with that tab. A timeout returns -1, even though the launch
// may still run later.
int CZunA2Controller::OpenTab(const std::string& name) {
  // The name goes into the player's command line: a quote or a control character could end it early.
  if (name.empty() || !IsValidTabName(name) || !IsPlayerInstalled(kAudio)) return -1;
  // The phone is told the tab is open only when the player was started: wait for the launch (it runs on
  // the player's queue, in order with the commands before it).
  auto done = std::make_shared<std::promise<int>>();
  std::future<int> result = done->get_future();
  // The promise is shared so that it outlives this call when the wait times out before the task
  // runs.
  if (!Queue([this, name, done] {
        const int launched = LaunchPlayer(platform, kAudio, false, nullptr, true, name, Phone());
        if (launched == kLaunchStarted) Front();
        done->set_value(launched);
      })) {
    return -1;
  }
  if (result.wait_for(std::chrono::milliseconds(kOpenTabWaitMs)) != std::future_status::ready) return -1;
  try {
    return result.get() == kLaunchStarted ? 0 : -1;
  } catch (...) {
    return -1;  // the queue stopped before the launch ran
  }
}

// Resolves a name in three steps: the key table leads to SendKey, then named queries lead to
// SendQuery, then run and stop are handled directly. An empty or unknown name returns -1.
int CZunA2Controller::ExecuteBase(const std::string& command, const ArgumentList* arguments, int index) {
  static const struct {
    const char* name;
    int key;
  } keys[] = {{"open", 0},          {"play", 26},   {"up", 1},          {"down", 2},
              {"left", 3},          {"right", 4},   {"enter", 5},       {"mute", 9},
              {"prev", 18},         {"next", 19},   {"volume_up", 20},  {"volume_down", 21},
              {"fast_forward", 22}, {"rewind", 23}, {"set_repeat", 24}, {"set_shuffle", 25}};
  if (command.empty()) return -1;
  for (const auto& k : keys) {
    if (command == k.name) return SendKey(k.key);
  }
  const std::size_t count = ArgumentCount(arguments);
  if (command == "run") {
    // run is always accepted; the toggle happens later on the queue.
    QueueRunToggle();
    return 0;
  }
  if (command == "shuffle_repeat") return SendQuery(12, 0, 0);
  if (command == "playlist") return SendQuery(7, 0, 0);
  if (command == "play_a_song_in_list") {
    if (count != 1) return -1;
    // playplayitem 3 on tab 1 becomes SendQuery(9, 1, 3), which DoQuery sends as playasonginlist
    // with playlist 1 and songindex 3.
    return SendQuery(9, index, ToInt((*arguments)[0]));
  }
  if (command == "albumart") return SendQuery(18, 0, 0);
  if (command == "lyric_sync") return SendQuery(19, 0, 0);
  if (command == "setpos") {
    if (count != 1) return -1;
    return SendQuery(5, ToInt((*arguments)[0]), 0);
  }
  if (command == "stop") {
    // Directly, without bringing the player forward.
    Queue([this] { SendSimpleAction("stop"); });
    return 0;
  }
  return -1;
}

// Accepts only the codes DoQuery handles. A 0 means the work was queued, not that the player
// answered.
int CZunA2Controller::SendQuery(int code, std::intptr_t a, std::intptr_t b) {
  switch (code) {
    case 3:
    case 5:
    case 7:
    case 9:
    case 12:
    case 18:
    case 19: break;
    default: return -1;
  }
  Queue([this, code, a, b] { DoQuery(code, a, b); });
  return 0;
}

// Runs on the player's queue. For codes 7 and 18 the file request is noted before the action goes
// out, so SendFileReply accepts the file named in the reply.
void CZunA2Controller::DoQuery(int code, std::intptr_t a, std::intptr_t b) {
  switch (code) {
    case 3: SendStateRequest(); break;
    case 5: {
      // a is narrowed back to int, reversing the widening to intptr_t in SendQuery.
      const std::string pos = std::to_string(static_cast<int>(a));
      SendAction(PlayerAction("setpos").Arg("pos", pos).Xml(), pos);
      break;
    }
    case 7:
      NoteFileRequest(playlists);
      SendSimpleAction("playlist");
      break;
    case 9:
      SendAction(PlayerAction("playasonginlist")
                     .Arg("playlist", static_cast<int>(a))
                     .Arg("songindex", static_cast<int>(b))
                     .Xml(),
                 {});
      break;
    case 12: SendSimpleAction("getrepeatstate"); break;
    case 18:
      NoteFileRequest(albumArts);
      SendSimpleAction("albumart");
      break;
    case 19: SendSimpleAction("lyricsync"); break;
    default: break;
  }
}

int CZunA2Controller::SendKey(int code) {
  // Accepts exactly the codes in ExecuteBase's key table: 0 to 5, 9, and 18 to 26.
  const bool known = (code >= 0 && code <= 5) || code == 9 || (code >= 18 && code <= 26);
  if (!known) return -1;
  // Refuses at once when the player window is missing, so the phone learns of it now. DoKey checks
  // again because the window can close before the task runs.
  if (FindPlayerWindow() == 0) return -1;
  Queue([this, code] { DoKey(code); });
  return 0;
}

void CZunA2Controller::DoKey(int code) {
  const WindowHandle window = FindPlayerWindow();
  if (window == 0) return;
  platform.BringToFront(window);
  // Codes 0 to 5 are keystrokes delivered to the foreground window. The other codes go to the
  // player as actions and need no focus check.
  if (code <= 5) {
    // Keystrokes go to whatever window is in front: only to the player, never into another program.
    platform.BringToFront(window);
    if (!PlayerInFront(window)) return;
  }
  switch (code) {
    case 0: PressKeyCombo('I', {kKeyControl}); break;
    case 1: PressKey(kKeyUp); break;
    case 2: PressKey(kKeyDown); break;
    case 3: PressKey(kKeyLeft); break;
    case 4: PressKey(kKeyRight); break;
    case 5: PressKey(kKeyEnter); break;
    case 9: SendSimpleAction("mute"); break;
    case 18: SendSimpleAction("prev"); break;
    case 19: SendSimpleAction("next"); break;
    case 20: SendSimpleAction("volumeup"); break;
    case 21: SendSimpleAction("volumedown"); break;
    case 22: SendSimpleAction("ff"); break;
    case 23: SendSimpleAction("rew"); break;
    case 24: SendSimpleAction("setrepeat"); break;
    case 25: SendSimpleAction("setshuffle"); break;
    case 26: SendSimpleAction("play"); break;
    default: break;
  }
}

// Builds the state packet from a getstate reply, then records the track under stateLock. The eq
// and mute changes it collects are reported only after the lock is released.
void CZunA2Controller::ConvertState(RemotePacket& packet, const tinyxml2::XMLElement* result) {
  auto paramFromChild = [&](const char* param, const char* child) { ParamFromChild(packet, result, param, child); };
  packet.SetCmd("state");
  paramFromChild("title", "title");
  paramFromChild("playstate", "state");
  paramFromChild("duration", "duration");
  paramFromChild("pos", "time");
  const std::string time = ChildText(result, "time");
  if (!time.empty())
    packet.SetParam("syncpos", HasChild(result, "time_m") ? ChildText(result, "time_m") : time + "000");
  // networkdelay is 0 when no roundTrip function is set.
  packet.SetParam("networkdelay", std::to_string(roundTrip ? roundTrip() : 0));
  paramFromChild("tabindex", "playlist");
  paramFromChild("playindex", "songindex");

  std::vector<RemotePacket> messages;
  {
    const std::lock_guard<std::mutex> guard(stateLock);
    // The current track is remembered whether or not the reply names it (empty then).
    currentTrack = Track{ChildText(result, "playlist"), ChildText(result, "songindex"), ChildText(result, "title")};
    // A change of tab, index or title, with tab and index both known, re-arms the lyric request
    // and forgets the old lyric reply. While either is empty, previousTrack stays as it was.
    if (!currentTrack.tab.empty() && !currentTrack.index.empty() && !(currentTrack == previousTrack)) {
      lyricWanted = true;
      lastLyricJson.clear();
      previousTrack = currentTrack;
    }
    if (newFeatures.load() == 1) reported.Update(result, kTarget, messages);
  }
  for (const RemotePacket& message : messages) Report(message);
}

// Returns false when the text is not a reply for kTarget, or when it lacks the data its command
// needs; targetapp is set on the packet even then. The reply's command name decides how its result
// element becomes cmd and params.
bool CZunA2Controller::ParseReply(RemotePacket& packet, const std::string& text) {
  packet.SetValue("targetapp", kTarget);
  XmlDocument document;
  const std::optional<ReplyParts> parts = FindReplyParts(document, text, kTarget);
  if (!parts) return false;
  const tinyxml2::XMLElement* result = parts->result;
  const std::string& command = parts->command;
  const std::string resultText = ElementText(result);
  auto paramFromChild = [&](const char* param, const char* child) { ParamFromChild(packet, result, param, child); };

  if (command == "getstate") {
    ConvertState(packet, result);
    return true;
  }
  if (command == "playlist" || command == "move_playitem" || command == "remove_playitem" ||
      command == "add_playitem" || command == "list_changed" || command == "albumart") {
    // All playlist edits and list_changed are reported as one playlist packet whose ppath is the
    // result text, the file the player wrote.
    packet.SetCmd(command == "albumart" ? "albumart" : "playlist");
    if (resultText.empty()) return false;
    packet.SetValue("ppath", resultText);
    // Not an answer to us: the list is asked for (Dispatch), and its file comes with that answer.
    if (command == "list_changed") packet.SetValue("listchanged", "y");
    return true;
  }
  if (command == "lyricsync") {
    packet.SetCmd("lyricsync");
    for (const char* name : {"hkey", "filekey", "filename", "title", "artist", "album", "subkey"}) {
      paramFromChild(name, name);
    }
    return true;
  }
  if (command == "lyricsync_new") {
    packet.SetCmd("lyricsyncupdate");
    paramFromChild("url", "url");
    paramFromChild("serverflag", "serverflag");
    return true;
  }
  if (command == "setpos") {
    packet.SetCmd("setpos");
    const std::string id = Attribute(parts->root, "id");
    // The position comes from the id on the reply root, not from the result. A refusal or a
    // missing id reports -1.
    packet.SetParam("pos", resultText == "ok" && !id.empty() ? id : "-1");
    return true;
  }
  if (command == "eq_preset") {
    packet.SetCmd("eqpresetlist");
    const tinyxml2::XMLElement* list = result->FirstChildElement("eq_list");
    Controller::StringList names;
    if (list != nullptr) {
      for (const tinyxml2::XMLElement* e = list->FirstChildElement("eq"); e != nullptr;
           e = e->NextSiblingElement("eq")) {
        const std::string name = Attribute(e, "name");
        if (!name.empty()) names.push_back(name);
      }
    }
    // An eq list with no named preset counts as no answer.
    if (names.empty()) return false;
    packet.SetParamStringList(names);
    // The selection details are eq_list attributes: state goes out as eq, sel_index as selected,
    // and sel_name as name. Absent ones are left out.
    for (const auto& [param, attribute] : {std::pair{"eq", "state"}, {"selected", "sel_index"}, {"name", "sel_name"}}) {
      const std::string value = Attribute(list, attribute);
      if (!value.empty()) packet.SetParam(param, value);
    }
    return true;
  }
  if (command == "set_eq_preset") {
    packet.SetCmd("seteqpreset");
    const tinyxml2::XMLElement* eqElement = result->FirstChildElement("eq");
    if (eqElement == nullptr) return false;
    for (const auto& [param, attribute] : {std::pair{"eq", "state"}, {"selected", "sel_index"}, {"name", "sel_name"}}) {
      const std::string value = Attribute(eqElement, attribute);
      if (!value.empty()) packet.SetParam(param, value);
    }
    return true;
  }
  if (command == "setting_info") {
    packet.SetCmd("settinginfo");
    // playrate and volume become nested objects built from their children's texts, the five flags
    // become plain params, and any other child is ignored.
    for (const tinyxml2::XMLElement* s = result->FirstChildElement(); s != nullptr; s = s->NextSiblingElement()) {
      const std::string name = s->Value();
      if (name == "playrate" || name == "volume") {
        const StringMap map = ChildMapWithEmpty(s);
        if (!map.empty()) packet.SetParamObject(name, map);
      } else if (name == "shuffle" || name == "repeat" || name == "mute" || name == "eq" || name == "seekvalue") {
        packet.SetParam(name, ElementText(s));
      }
    }
    return true;
  }
  // Replies that carry one child value. The packet cmd doubles as the param name, so volumeup with
  // <volume>7</volume> gives cmd volume with volume 7.
  const struct {
    const char* reply;
    const char* cmd;
    const char* child;
  } single[] = {{"set_play_rate", "playrate", "playrate"},
                {"volumeup", "volume", "volume"},
                {"volumedown", "volume", "volume"},
                {"setrepeat", "repeat", "repeat"},
                {"setshuffle", "shuffle", "shuffle"}};
  for (const auto& s : single) {
    if (command == s.reply) {
      packet.SetCmd(s.cmd);
      if (!HasChild(result, s.child)) return false;
      packet.SetParam(s.cmd, ChildText(result, s.child));
      return true;
    }
  }
  if (command == "ff" || command == "rew") {
    packet.SetCmd(command);
    // seekvalue is required. duration_m and time_m are added when present, with time_m renamed
    // pos_m.
    if (!HasChild(result, "seekvalue")) return false;
    packet.SetParam("seekvalue", ChildText(result, "seekvalue"));
    const std::string duration = ChildText(result, "duration_m");
    const std::string time = ChildText(result, "time_m");
    if (!duration.empty()) packet.SetParam("duration_m", duration);
    if (!time.empty()) packet.SetParam("pos_m", time);
    return true;
  }
  if (command == "play") {
    packet.SetCmd("play");
    const std::string state = ChildText(result, "state");
    // Any state other than play or pause is reported as err.
    packet.SetParam("state", state == "play" || state == "pause" ? state : "err");
    return true;
  }
  if (command == "stop") {
    packet.SetCmd("stop");
    packet.SetParam("state", ChildText(result, "state") == "stop" ? "stop" : "err");
    return true;
  }
  return false;
}

// Routes each parsed reply. The listed commands go straight to the phone, lyric updates are
// filtered and remembered, a changed playlist triggers a fresh request instead of a file, and
// playlist and album art replies queue the file send.
void CZunA2Controller::Dispatch(const RemotePacket& packet) {
  const std::string& cmd = packet.cmd;
  if (ReportIfOneOf(packet, {"state", "play", "stop", "eqpresetlist", "seteqpreset", "lyricsync", "settinginfo",
                             "shuffle", "repeat", "ff", "rew", "volume", "setpos"})) {
    return;
  }
  if (cmd == "lyricsyncupdate") {
    // Forwarded while a lyric is awaited; a reply from the lyric server ("old" or "new") ends the wait.
    if (!lyricWanted.load()) return;
    const std::string text = packet.Serialize();
    {
      const std::lock_guard<std::mutex> guard(stateLock);
      lastLyricJson = text;
    }
    if (IAppControllerEventHandler* handler = eventHandler.load()) handler->SendJson(text, this);
    // Any other serverflag leaves lyricWanted set, so later updates keep being forwarded and
    // remembered.
    const std::string flag = packet.GetParam("serverflag");
    if (flag == "old" || flag == "new") lyricWanted = false;
    return;
  }
  // The changed list's file is not sent here. SendQuery(7) notes a request and asks for the list,
  // and the file in the answer to that request is the one sent.
  if (cmd == "playlist" && packet.GetValue("listchanged") == "y") {
    SendQuery(7, 0, 0);
    return;
  }
  if (cmd == "playlist" || cmd == "albumart") {
    // Opening the file is file-system work: not on the window thread.
    Queue([this, cmd, path = packet.GetValue("ppath")] { SendFileReply(cmd, path); });
  }
}

// Runs on the player's queue. Gives up quietly when no handler is set, the path has no binid, or
// no matching noted request is found.
void CZunA2Controller::SendFileReply(const std::string& cmd, const std::string& path) {
  IAppControllerEventHandler* handler = eventHandler.load();
  if (handler == nullptr) return;
  const std::string binid = FileBinid(path, 0);
  if (binid.empty()) return;
  // Replies come from any local process: only a file the player has just made for a request of ours.
  if (!TakeFileRequest(cmd == "albumart" ? albumArts : playlists, platform.GetFileFacts(path))) return;
  // The file belongs to the player: it stays.
  SendFileToPhone(*handler, cmd, kTarget, path, binid, false);
}

}  // namespace VuzErurid::AppController
