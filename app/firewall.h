#pragma once
// The program's inbound firewall entry, for the installer's switches ("/reg", "/anyreg", "/tcpreg",
// "/udpreg", "/unreg"). Run on the main thread before anything else starts; each call initialises COM
// for itself. Every failure (no firewall, COM refused, elevation refused) gives false and shows nothing.
namespace VuzErurid::App {

inline constexpr int kFirewallProtocolAny = 256;
inline constexpr int kFirewallProtocolTcp = 6;
inline constexpr int kFirewallProtocolUdp = 17;

// Allows the program through the firewall for `protocol` (256 any, 6 TCP, 17 UDP). An enabled allow rule
// for any protocol in a current profile already counts as registered (true, nothing changed); a request
// for TCP or UDP replaces the program's rule by one for that protocol.
bool RegisterInFirewall(int protocol);

// Removes the program's rules (only rules whose program path is this program's own path).
bool UnregisterFromFirewall();

}  // namespace VuzErurid::App
