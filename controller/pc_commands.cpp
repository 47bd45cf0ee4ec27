/*
 * Routes the phone's PC commands to three parts (input, power and folder navigation) and serves as
 * their link to the controller's session and database. The constructor hands itself to the power
 * part as its link and to the navigator as both link and store, then registers with the
 * controller; the destructor unregisters before stopping the parts. A session number, raised on
 * every open and close under sessionLock, lets work started in one session be dropped once that
 * session is gone.
 */
#include "controller/pc_commands.h"

#include "controller/controller.h"

namespace VuzErurid::Controller {

// Members are built in declaration order: input, then power, then navigator. Power and navigator
// get this object and reach the controller through its methods.
CPcCommands::CPcCommands(CVuzEruridController& owner, const PcCommandParts& parts)
    : controller(owner),
      input(parts.input),
      power(*this, parts.power, parts.powerWindow, parts.clock),
      navigator(*parts.folders, *this, *this) {
  power.StartTicker();
  controller.SetCommandHandlers(this);
}

// Unregistering first keeps new commands from arriving while the ticker and any running search are
// being ended.
CPcCommands::~CPcCommands() {
  controller.SetCommandHandlers(nullptr);
  power.StopTicker();
  navigator.CancelSearch();
}

void CPcCommands::OnNavi(const RemotePacket& packet, CVuzEruridHost* host) { navigator.OnNavi(packet, host); }
void CPcCommands::OnSearch(const RemotePacket& packet) { navigator.OnSearch(packet); }
void CPcCommands::OnSearchCancel(const RemotePacket& packet) { navigator.OnSearchCancel(packet); }
void CPcCommands::OnMouse(const RemotePacket& packet) { input.OnMouse(packet); }
void CPcCommands::OnKeyboard(const RemotePacket& packet) { input.OnKeyboard(packet); }
void CPcCommands::OnPowerCommand(const RemotePacket& packet) { power.OnPowerCommand(packet); }
void CPcCommands::OnExeTimer(const RemotePacket& packet) { power.OnExeTimer(packet); }

void CPcCommands::OnSessionOpened(CVuzEruridHost*) {
  const std::lock_guard<std::mutex> guard(sessionLock);
  ++sessionNumber;
}

void CPcCommands::OnSessionClosed(CVuzEruridHost*) {
  {
    // From here on nothing of the old session's search reaches any phone.
    const std::lock_guard<std::mutex> guard(sessionLock);
    // For example, a search started under number 4 sends with 4; after this close the number is 5,
    // so SendJsonIn drops its messages.
    ++sessionNumber;
  }
  navigator.CancelSearch();
  // Buttons still held from the phone are released, since that session can no longer send the
  // messages that would release them.
  input.ReleaseHeldButtons();
  power.OnSessionClosed();
}

void CPcCommands::OnControllerStarting() {
  navigator.AllowSearches();
  power.StartTicker();
}

void CPcCommands::OnControllerStopping() {
  // The ticker and a search reach the session's host and the database: both end before those go.
  power.StopTicker();
  navigator.StopSearches();
}

bool CPcCommands::SendJson(const RemotePacket& packet) { return controller.SendJson(packet); }

bool CPcCommands::SendJsonIn(std::uint64_t session, const RemotePacket& packet) {
  const std::lock_guard<std::mutex> guard(sessionLock);
  // The lock is held across the send, so a close cannot change the number between the check and
  // the send; a stale session returns false without sending.
  return session == sessionNumber && controller.SendJson(packet);
}

void CPcCommands::SendDisconnect() { controller.SendDisconnect(); }
bool CPcCommands::IsSessionOpen() { return controller.IsSessionOpen(); }

std::uint64_t CPcCommands::SessionNumber() {
  const std::lock_guard<std::mutex> guard(sessionLock);
  return sessionNumber;
}

std::size_t CPcCommands::PendingMessages() { return controller.PendingMessages(); }

void CPcCommands::CloseRelayConnection() { controller.CloseRelayConnection(); }

bool CPcCommands::GetLastPath(const std::string& udid, const std::string& appName, std::string& root,
                              std::string& rpath, bool& noRow) {
  return controller.GetLastPath(udid, appName, root, rpath, noRow);
}

void CPcCommands::SetLastPath(const std::string& root, const std::string& rpath, const std::string& udid,
                              const std::string& appName) {
  controller.SetLastPath(root, rpath, udid, appName);
}

SettingsRecord CPcCommands::Settings() { return controller.GetSettings(); }

}  // namespace VuzErurid::Controller
