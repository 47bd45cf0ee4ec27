#pragma once
// The decisions behind RegisterInFirewall and UnregisterFromFirewall, apart from the system's firewall
// objects: the firewall_win.cpp side implements FirewallSystem with COM, tests with a fake rule store.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VuzErurid::App {

inline constexpr std::int32_t kFirewallActionBlock = 0;
inline constexpr std::int32_t kFirewallActionAllow = 1;
inline constexpr std::int32_t kFirewallDirectionInbound = 1;
inline constexpr std::int32_t kFirewallDirectionOutbound = 2;

// One rule as the advanced firewall holds it.
struct FirewallRule {
  std::string name;
  std::string grouping;
  std::string description;
  std::string applicationName;  // empty for rules that are not tied to a program
  std::int32_t direction = kFirewallDirectionInbound;
  std::int32_t protocol = 256;
  std::int32_t profiles = 0;
  std::int32_t action = kFirewallActionAllow;
  bool enabled = true;
};

// The rule collection of the firewall policy (Windows 6 and later).
class FirewallRuleStore {
 public:
  virtual ~FirewallRuleStore() = default;
  // Every rule in the collection's order (elements that are not rules are left out); false when the
  // enumeration cannot start.
  virtual bool listRules(std::vector<FirewallRule>& rules) = 0;
  // The bit mask of the profiles in effect; nullopt when it cannot be read.
  virtual std::optional<std::int32_t> currentProfileTypes() = 0;
  // Removes one rule with this name (which one, when several share it, is the system's choice).
  virtual bool removeRule(const std::string& name) = 0;
  // Renames the rule at `index` of the last listRules answer.
  virtual bool renameRule(std::size_t index, const std::string& newName) = 0;
  // Creates the new rule object that addRule fills and adds.
  virtual bool createRule() = 0;
  // Fills the rule made by createRule with `rule` (stopping at the first property that cannot be set)
  // and adds it to the collection.
  virtual bool addRule(const FirewallRule& rule) = 0;
};

// The authorised applications of the current profile (Windows before 6).
class LegacyFirewallStore {
 public:
  virtual ~LegacyFirewallStore() = default;
  virtual bool firewallEnabled() = 0;
  // The Enabled flag of the entry for this program path; nullopt when there is none.
  virtual std::optional<bool> applicationEnabled(const std::string& path) = 0;
  virtual bool addApplication(const std::string& path, const std::string& name) = 0;
  virtual bool removeApplication(const std::string& path) = 0;
};

class FirewallSystem {
 public:
  virtual ~FirewallSystem() = default;
  virtual int windowsMajor() = 0;
  virtual std::string programPath() = 0;
  // Lower case per character, by the system's rules (paths compare without case).
  virtual std::string lowerCase(const std::string& text) = 0;
  // The policy's rules; `elevated` asks for administrator rights (the system may prompt). nullptr when
  // the policy cannot be had.
  virtual std::unique_ptr<FirewallRuleStore> openRules(bool elevated) = 0;
  virtual std::unique_ptr<LegacyFirewallStore> openLegacy() = 0;
};

// What is known of the program's firewall entry during one operation.
struct FirewallApp {
  bool inbound = true;
  bool enabled = true;
  std::string name;  // the program's file name, or the name of the last matching rule found
  std::string applicationPath;
  std::string description;
  std::int32_t protocol = 256;
  std::uint32_t matchCount = 0;
};

FirewallApp NewFirewallApp(FirewallSystem& system);
// Looks for enabled allow rules of this program for any protocol in a current profile; true when a rule
// of this program in a current profile for the app's protocol (or any) was found.
bool SearchFirewallRules(FirewallSystem& system, FirewallApp& app);

bool RegisterInFirewall(FirewallSystem& system, int protocol);
bool UnregisterFromFirewall(FirewallSystem& system);

}  // namespace VuzErurid::App
