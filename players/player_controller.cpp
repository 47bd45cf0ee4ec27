#include "players/player_controller.h"

#include <cctype>
#include <iterator>

#include "base/digest.h"

namespace VuzErurid::AppController {

bool EqualsNoCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return i == a.size() && b[i] == '\0';
}

CPlayerController::CPlayerController(IPlayerPlatform& p, const std::atomic<int>* phone, PlayerRoot r,
                                     std::uintptr_t timer)
    : platform(p), phonePlatform(phone), documentRoot(r), pollTimer(timer) {}

std::string CPlayerController::SimpleAction(const std::string& name) {
  return "<action command=\"" + XmlEscape(name) + "\" />";
}

void CPlayerController::CreateHiddenWindow(const char* className) {
  if (hiddenWindow.load() == 0) hiddenWindow = platform.CreateHiddenWindow(className, this);
}

void CPlayerController::DestroyHiddenWindow() {
  queue.Stop();
  const WindowHandle window = hiddenWindow.exchange(0);
  if (window != 0) {
    platform.StopTimer(window, pollTimer);
    platform.DestroyHiddenWindow(window);
  }
}

bool CPlayerController::Start() {
  const bool running = FindPlayerWindow() != 0;
  playerPresent = running;
  if (running) OnPlayerAppeared();
  if (eventHandler != nullptr) eventHandler->OnStarted(running, this);
  platform.StartTimer(hiddenWindow.load(), pollTimer, 1000);
  return true;
}

void CPlayerController::Stop() { platform.StopTimer(hiddenWindow.load(), pollTimer); }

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
  bool reported = false;
  if (UpdatePresence(reported) == 1) {
    // One state request at a time: a player that has not answered the last one gets no second.
    if (!stateRequestPending.exchange(true)) {
      if (!Queue([this] {
            SendStateRequest();
            stateRequestPending = false;
          })) {
        stateRequestPending = false;
      }
    }
  }
}

void CPlayerController::OnCopyData(std::uintptr_t tag, const void* data, std::size_t size) {
  const std::optional<std::string> text = DecodeReply(tag, data, size);
  if (text) HandleReply(*text);
}

void CPlayerController::SendDocument(WindowHandle window, const std::string& document, unsigned timeoutMs) {
  platform.SendCopyData(window, hiddenWindow.load(), PLAYER_COPYDATA_TAG, DocumentBytes(document), timeoutMs);
}

int CPlayerController::SendAction(const std::string& action, const std::string& id, unsigned timeoutMs) {
  const WindowHandle window = FindPlayerWindow();
  if (window == 0) return 0;
  SendDocument(window, BuildActionDocument(documentRoot, id, action), timeoutMs);
  return 1;
}

void CPlayerController::SendStateRequest() {
  SendAction(std::string("<action command=\"getstate\" mobile=\"") + (phoneConnected.load() ? "on" : "off") + "\"/>",
             {}, kPollTimeoutMs);
}

void CPlayerController::Front() {
  if (!phoneConnected.load()) return;
  const WindowHandle window = FindPlayerWindow();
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
  for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) platform.KeyEvent(*it, true);
}

void CPlayerController::Report(const RemotePacket& packet) {
  if (eventHandler != nullptr) eventHandler->SendJson(packet.Serialize(), this);
}

std::string CPlayerController::FileBinid(const std::string& path, int retries) {
  if (path.empty()) return {};
  OpenResult opened = platform.ProbeOpen(path);
  for (int retry = 0; opened == OpenResult::Shared && retry < retries; ++retry) {
    platform.Sleep(100);
    opened = platform.ProbeOpen(path);
  }
  if (opened != OpenResult::Opened) return {};
  return Sha256Hex("file" + platform.ToAnsiPath(path));
}

}  // namespace VuzErurid::AppController
