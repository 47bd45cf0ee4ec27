/*
 * Shared machinery of the player controllers. A hidden window receives the player's copy-data
 * replies and carries a poll timer. Each tick checks presence and queues one state request.
 * Replies are decoded, parsed by the derived ParseReply and handed to Dispatch. Commands go out as
 * action documents for documentRoot, sent to the window FindPlayerWindow returns. Start sets the
 * timer on the hidden window, so CreateHiddenWindow comes first.
 */
#include "players/player_controller.h"

#include <iterator>

#include "base/digest.h"
#include "base/version_compare.h"

namespace VuzErurid::AppController {

CPlayerController::CPlayerController(IPlayerPlatform& p, const std::atomic<int>* phone, PlayerRoot r,
                                     std::uintptr_t timer)
    : platform(p), phonePlatform(phone), documentRoot(r), pollTimer(timer) {}

void CPlayerController::NoteFileRequest(FileRequests& requests) {
  const std::lock_guard<std::mutex> guard(requests.lock);
  const std::int64_t now = platform.Now();
  // A gap past the lifetime voids every outstanding request before this one counts. The count
  // stops at kMaxOutstandingFiles: ten requests within a minute leave eight to take.
  if (now - requests.since > kFileRequestLifetime) requests.outstanding = 0;
  requests.since = now;
  if (requests.outstanding < kMaxOutstandingFiles) ++requests.outstanding;
}

bool CPlayerController::TakeFileRequest(FileRequests& requests, const FileFacts& facts) {
  const std::lock_guard<std::mutex> guard(requests.lock);
  if (requests.outstanding <= 0 || !facts.exists) return false;
  // Past the lifetime since the last request, all outstanding requests lapse at once, not just
  // one.
  if (platform.Now() - requests.since > kFileRequestLifetime) {
    requests.outstanding = 0;
    return false;
  }
  // A file written more than kFileTimeSlack (2 s in Now() units) before the last request is taken
  // to predate it; the request stays outstanding.
  if (facts.writeTime + kFileTimeSlack < requests.since) return false;  // older than the request
  --requests.outstanding;
  return true;
}

void CPlayerController::SendFileToPhone(IAppControllerEventHandler& handler, const std::string& cmd, const char* target,
                                        const std::string& path, const std::string& binid, bool deleteAfter) {
  RemotePacket reply;
  reply.SetCmd(cmd);
  reply.SetValue("targetapp", target);
  reply.SetParam("binid", binid);
  handler.SendFile(reply.Serialize(), path, binid, deleteAfter, target, this);
}

std::string CPlayerController::SimpleAction(const std::string& name) { return PlayerAction(name).Xml(); }

void CPlayerController::CreateHiddenWindow(const char* className) {
  if (hiddenWindow.load() == 0) hiddenWindow = platform.CreateHiddenWindow(className, this);
}

void CPlayerController::DestroyHiddenWindow() {
  // The queue's running command ends before the window is taken, so no command sends from a window
  // that is already destroyed.
  queue.Stop();
  // The exchange lets only one caller stop the timer and destroy the window.
  const WindowHandle window = hiddenWindow.exchange(0);
  if (window != 0) {
    platform.StopTimer(window, pollTimer);
    platform.DestroyHiddenWindow(window);
  }
}

bool CPlayerController::Start() {
  // Playlist files left by an earlier run, if old enough and recognised as ours, go before polling
  // starts.
  playlistFiles.DeleteLeftovers();
  queue.Start();
  const bool running = FindPlayerWindow() != 0;
  // Setting playerPresent here keeps the first poll from reporting the same appearance again.
  playerPresent = running;
  if (running) OnPlayerAppeared();
  if (IAppControllerEventHandler* handler = eventHandler.load()) handler->OnStarted(running, this);
  platform.StartTimer(hiddenWindow.load(), pollTimer, 1000);
  return true;
}

void CPlayerController::Stop() {
  platform.StopTimer(hiddenWindow.load(), pollTimer);
  // The commands under way end before Stop returns: none reaches the controller after it.
  queue.Stop();
  // Stop drops queued work, including a queued state request. Without this reset, the flag would
  // stay set and no poll after Start would send another.
  stateRequestPending = false;
}

int CPlayerController::UpdatePresence(bool& reported) {
  reported = false;
  // The exchange makes each start and exit reported once, whichever thread finds it first.
  if (FindPlayerWindow() != 0) {
    if (!playerPresent.exchange(true)) {
      OnPlayerAppeared();
      reported = true;
    }
    return 1;
  }
  if (playerPresent.exchange(false)) {
    OnPlayerDisappeared();
    reported = true;
  }
  return 0;
}

void CPlayerController::OnTimer(std::uintptr_t id) {
  if (id != pollTimer) return;
  playlistFiles.DeleteExpired();
  bool reported = false;
  if (UpdatePresence(reported) == 1) {
    // One state request at a time: a player that has not answered the last one gets no second.
    if (!stateRequestPending.exchange(true)) {
      if (!Queue([this] {
            SendStateRequest();
            stateRequestPending = false;
          })) {
        // The queue refused the work (full or stopped). Clearing the flag now lets a later tick
        // try again.
        stateRequestPending = false;
      }
    }
  }
}

void CPlayerController::OnCopyData(std::uintptr_t tag, const void* data, std::size_t size) {
  const std::optional<std::string> text = DecodeReply(tag, data, size);
  if (!text) return;
  RemotePacket packet;
  if (ParseReply(packet, *text) && eventHandler != nullptr) Dispatch(packet);
}

bool CPlayerController::QueueActionThenFront(std::string action) {
  return Queue([this, action = std::move(action)] {
    // Front only when the action reached a running player, that is, when SendAction returned 1.
    if (SendAction(action, {}) == 1) Front();
  });
}

void CPlayerController::QueueRunToggle() {
  Queue([this] {
    // The check runs on the queue thread, after the commands queued before it, so it sees the
    // player as those left it.
    if (IsRunning() == 1) {
      Close();
    } else {
      Launch();
    }
  });
}

int CPlayerController::ExecuteABRepeat(const ArgumentList* arguments, int lowestPos) {
  const std::size_t count = ArgumentCount(arguments);
  if (count < 1 || (*arguments)[0].empty()) return -1;
  const std::string& action = (*arguments)[0];
  const char* type = action == "seta" ? "A" : (action == "setb" ? "B" : (action == "cancel" ? "cancel" : nullptr));
  if (type == nullptr) return -1;
  if (std::string(type) == "cancel") {
    QueueActionThenFront(SimpleAction("cancel_AB_repeat"));
    return 0;
  }
  // Positions are 32-bit numbers as the player takes them.
  int pos = count >= 2 && !(*arguments)[1].empty() ? ToInt((*arguments)[1]) : -1;
  if (pos < 0) return 0;
  if (pos < lowestPos) pos = lowestPos;
  QueueActionThenFront(PlayerAction("AB_repeat").Arg("type", type).Arg("pos", pos).Xml());
  return 0;
}

void CPlayerController::SendDocument(WindowHandle window, const std::string& document, unsigned timeoutMs) {
  platform.SendCopyData(window, hiddenWindow.load(), PLAYER_COPYDATA_TAG, DocumentBytes(document), timeoutMs);
}

int CPlayerController::SendAction(const std::string& action, const std::string& id, unsigned timeoutMs) {
  const WindowHandle window = FindPlayerWindow();
  if (window == 0) return 0;
  // The window is looked up anew for each action. The 1 only means the document was sent, since
  // SendDocument reports nothing back.
  SendDocument(window, BuildActionDocument(documentRoot, id, action), timeoutMs);
  return 1;
}

void CPlayerController::SendStateRequest() {
  // The shorter poll timeout is used, so a player that does not answer holds the queue less than a
  // command would.
  SendAction(PlayerAction("getstate").Arg("mobile", phoneConnected.load() ? "on" : "off").Xml(), {}, kPollTimeoutMs);
}

void CPlayerController::Front() {
  if (!phoneConnected.load()) return;
  const WindowHandle window = FindPlayerWindow();
  // The handle is checked again before it is brought forward.
  if (window != 0 && platform.IsWindow(window)) platform.SetForeground(window);
}

bool CPlayerController::PlayerInFront(WindowHandle window) { return window != 0 && platform.IsInFront(window); }

void CPlayerController::PressKey(unsigned vk) {
  platform.KeyEvent(vk, false);
  platform.KeyEvent(vk, true);
}

void CPlayerController::PressKeyCombo(unsigned vk, std::initializer_list<unsigned> modifiers) {
  for (unsigned m : modifiers) platform.KeyEvent(m, false);
  PressKey(vk);
  // Modifiers are released in reverse order: Ctrl, Shift around X gives Ctrl down, Shift down, X,
  // Shift up, Ctrl up.
  for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) platform.KeyEvent(*it, true);
}

void CPlayerController::Report(const RemotePacket& packet) {
  if (IAppControllerEventHandler* handler = eventHandler.load()) handler->SendJson(packet.Serialize(), this);
}

bool CPlayerController::ReportIfOneOf(const RemotePacket& packet, std::initializer_list<const char*> commands) {
  for (const char* name : commands) {
    if (packet.cmd == name) {
      Report(packet);
      return true;
    }
  }
  return false;
}

int CPlayerController::FeatureLevel(Player player, const char* featureVersion) {
  const std::string version =
      GetLaunchedVersion(player, 0, [this](const std::string& path) { return platform.FileVersion(path); });
  if (version.empty()) return 0;
  const int order = CompareVersions(version, featureVersion);
  // A result of 0 or 1 counts as featureVersion or newer.
  return order == 0 || order == 1 ? 1 : 0;
}

std::string CPlayerController::FileBinid(const std::string& path, int retries) {
  if (path.empty()) return {};
  OpenResult opened = platform.ProbeOpen(path);
  // Only a Shared result is retried; retries 3 waits at most 300 ms in sleeps. Any other failure
  // ends at once.
  for (int retry = 0; opened == OpenResult::Shared && retry < retries; ++retry) {
    platform.Sleep(100);
    opened = platform.ProbeOpen(path);
  }
  if (opened != OpenResult::Opened) return {};
  // The identifier hashes "file" plus the path in the system code page, so it depends on the path
  // and not on the file's contents.
  return Sha256Hex("file" + platform.ToAnsiPath(path));
}

}  // namespace VuzErurid::AppController
