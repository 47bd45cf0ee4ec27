#pragma once
// Whether the system reports a way to the internet at all (a modem, a LAN, a proxy or a configured
// connection). Asked before each attempt to reach the relay server, so that an offline PC makes no
// requests.
namespace VuzErurid::Controller {

bool HasInternetConnection();

}  // namespace VuzErurid::Controller
