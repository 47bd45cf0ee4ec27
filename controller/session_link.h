#pragma once
// What the controller's command pieces need of the phone session: sending, the delayed disconnect, and
// knowing whether (and which) session is open.
#include <cstddef>
#include <cstdint>

namespace VuzErurid::Controller {

class RemotePacket;

class ISessionLink {
 public:
  // Queues a message on the session host; false without a session.
  virtual bool SendJson(const RemotePacket& packet) = 0;
  // Queues a message only while the session `session` (a number from SessionNumber) is still the open one.
  virtual bool SendJsonIn(std::uint64_t session, const RemotePacket& packet) = 0;
  // Sends the final "disconnect" message and ends the session shortly after.
  virtual void SendDisconnect() = 0;
  virtual bool IsSessionOpen() = 0;
  // A number that changes whenever a session opens or closes.
  virtual std::uint64_t SessionNumber() = 0;
  // Messages queued on the session host and not yet written.
  virtual std::size_t PendingMessages() = 0;
  // Drops the registration at the relay server (before the PC powers off, restarts or sleeps).
  virtual void CloseRelayConnection() = 0;

 protected:
  ~ISessionLink() = default;
};

}  // namespace VuzErurid::Controller
