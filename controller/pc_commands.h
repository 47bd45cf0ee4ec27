#pragma once
// The PC's own commands from the phone, put together: input, power and folders, each on the controller's
// session through one link.
#include <cstdint>
#include <memory>
#include <mutex>

#include "controller/folders.h"
#include "controller/input.h"
#include "controller/interfaces.h"
#include "controller/navigation.h"
#include "controller/power.h"
#include "controller/session_link.h"

namespace VuzErurid::Controller {

class CVuzEruridController;

// What the commands act on; none is owned. A null input device or power action does nothing.
struct PcCommandParts {
  IInputDevice* input = nullptr;
  IPowerActions* power = nullptr;
  IPowerOptionWindow* powerWindow = nullptr;
  IFolderSource* folders = nullptr;  // required
  PowerControl::Clock clock = PowerControl::SystemSeconds;
};

class CPcCommands final : public ICommandHandlers, private ISessionLink, private INaviStore {
 public:
  // Registers itself with the controller; the ticker runs from here on (silent while nothing counts).
  CPcCommands(CVuzEruridController& controller, const PcCommandParts& parts);
  ~CPcCommands();
  CPcCommands(const CPcCommands&) = delete;
  CPcCommands& operator=(const CPcCommands&) = delete;

  void OnNavi(const RemotePacket& packet, CVuzEruridHost* host) override;
  void OnSearch(const RemotePacket& packet) override;
  void OnSearchCancel(const RemotePacket& packet) override;
  void OnMouse(const RemotePacket& packet) override;
  void OnKeyboard(const RemotePacket& packet) override;
  void OnPowerCommand(const RemotePacket& packet) override;
  void OnExeTimer(const RemotePacket& packet) override;
  void OnSessionOpened(CVuzEruridHost* host) override;
  void OnSessionClosed(CVuzEruridHost* host) override;
  void OnControllerStarting() override;
  void OnControllerStopping() override;

  PowerControl& Power() { return power; }
  FolderNavigator& Folders() { return navigator; }

 private:
  // ISessionLink
  bool SendJson(const RemotePacket& packet) override;
  bool SendJsonIn(std::uint64_t session, const RemotePacket& packet) override;
  void SendDisconnect() override;
  bool IsSessionOpen() override;
  std::uint64_t SessionNumber() override;
  std::size_t PendingMessages() override;
  void CloseRelayConnection() override;
  // INaviStore
  bool GetLastPath(const std::string& udid, const std::string& appName, std::string& root, std::string& rpath,
                   bool& noRow) override;
  void SetLastPath(const std::string& root, const std::string& rpath, const std::string& udid,
                   const std::string& appName) override;
  SettingsRecord Settings() override;

  CVuzEruridController& controller;
  std::mutex sessionLock;
  std::uint64_t sessionNumber = 0;
  InputControl input;
  PowerControl power;
  FolderNavigator navigator;
};

}  // namespace VuzErurid::Controller
