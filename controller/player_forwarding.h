#pragma once
// How a phone message for a player becomes one call of that player controller's Execute.
#include <optional>
#include <string>

#include "net/remote_packet.h"
#include "players/app_controller.h"

namespace VuzErurid::Controller {

struct PlayerCall {
  std::string command;
  std::optional<AppController::ArgumentList> arguments;
  int index = 0;
  std::optional<std::string> extra;
};

// The call for a message; nothing when a required parameter is missing or malformed (the message is
// dropped without a reply).
std::optional<PlayerCall> MapVideoCommand(const RemotePacket& packet);
std::optional<PlayerCall> MapAudioCommand(const RemotePacket& packet);

int ExecuteCall(AppController::IAppController& player, const PlayerCall& call);

}  // namespace VuzErurid::Controller
