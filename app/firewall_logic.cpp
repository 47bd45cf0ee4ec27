/*
 * Decides how the program's firewall entry is registered and removed, working only through the
 * FirewallSystem, FirewallRuleStore and LegacyFirewallStore interfaces. Both public operations
 * start from NewFirewallApp and branch on a Windows major version below 6 to the legacy store.
 * Otherwise SearchFirewallRules fills the FirewallApp's matchCount, enabled and name before
 * AddRule or RemoveRules opens an elevated store and changes it. RemoveOwnRules lists the rules
 * itself, because renameRule addresses rules by the indexes of that listing.
 */
#include "app/firewall_logic.h"

#include <algorithm>
#include <set>

#include "app/firewall.h"

namespace VuzErurid::App {

namespace {

std::string FileNameOf(const std::string& path) {
  const auto slash = path.find_last_of('\\');
  // Only a backslash separates folders, so "C:\\x\\a.exe" gives "a.exe" and a path without one is
  // its own name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes up to app.matchCount rules named app.name whose program is ours. The system removes by name
// only, and another program's rule may carry the same name: then each of ours is first renamed to a name
// no rule has, and removed by that name. False when the rules cannot be listed (nothing is removed then).
bool RemoveOwnRules(FirewallSystem& system, FirewallRuleStore& store, const FirewallApp& app) {
  // Zero means SearchFirewallRules saw no rule with our program, so the elevated listing is
  // skipped.
  if (app.matchCount == 0) return true;
  std::vector<FirewallRule> rules;
  if (!store.listRules(rules)) return false;
  const std::string ourPath = system.lowerCase(app.applicationPath);
  const std::string ourName = system.lowerCase(app.name);
  std::set<std::string> names;
  std::vector<std::size_t> own;
  bool shared = false;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const std::string name = system.lowerCase(rules[i].name);
    names.insert(name);
    // Names compare without case, so "A.EXE" counts as "a.exe". A rule with our name but an empty
    // or other program marks the name as shared.
    if (name != ourName) continue;
    if (!rules[i].applicationName.empty() && system.lowerCase(rules[i].applicationName) == ourPath) {
      own.push_back(i);
    } else {
      shared = true;
    }
  }
  // No more than matchCount rules are removed, even when this listing shows more of ours.
  const std::size_t count = std::min<std::size_t>(app.matchCount, own.size());
  if (!shared) {
    // With no other program's rule under the name, removing by name can only reach ours.
    for (std::size_t i = 0; i < count; ++i) store.removeRule(app.name);
    return true;
  }
  unsigned suffix = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::string temporary;
    do {
      // The suffix keeps counting across rules and every name used joins the set, so each
      // temporary name is new. With "a.exe (removing 1)" already present, the first rule becomes
      // "a.exe (removing 2)".
      temporary = app.name + " (removing " + std::to_string(++suffix) + ")";
    } while (names.count(system.lowerCase(temporary)) != 0);
    names.insert(system.lowerCase(temporary));
    const FirewallRule& rule = rules[own[i]];
    // A rule whose rename fails is skipped rather than removed by a name that another program's
    // rule also carries.
    if (!store.renameRule(own[i], temporary)) continue;
    // If removal fails, the old name is restored so the rule is not left under its temporary name.
    if (!store.removeRule(temporary)) store.renameRule(own[i], rule.name);
  }
  return true;
}

// The elevated policy with a new rule object and the current profiles; nullptr when any is missing.
std::unique_ptr<FirewallRuleStore> OpenForChange(FirewallSystem& system, std::int32_t& profiles) {
  auto store = system.openRules(true);
  if (!store || !store->createRule()) return nullptr;
  const auto current = store->currentProfileTypes();
  if (!current) return nullptr;
  profiles = *current;
  return store;
}

bool AddRule(FirewallSystem& system, const FirewallApp& app) {
  std::int32_t profiles = 0;
  auto store = OpenForChange(system, profiles);
  if (!store) return false;
  // Our old rules go first, whatever the outcome, so the new rule replaces them instead of sitting
  // beside them.
  RemoveOwnRules(system, *store, app);
  FirewallRule rule;
  rule.name = app.name;
  rule.grouping.clear();
  rule.description = app.description.empty() ? app.name : app.description;
  rule.direction = app.inbound ? kFirewallDirectionInbound : kFirewallDirectionOutbound;
  rule.applicationName = app.applicationPath;
  rule.protocol = app.protocol;
  rule.enabled = app.enabled;
  // The rule covers exactly the profiles in effect when the store was opened.
  rule.profiles = profiles;
  rule.action = kFirewallActionAllow;
  return store->addRule(rule);
}

bool RemoveRules(FirewallSystem& system, const FirewallApp& app) {
  std::int32_t profiles = 0;
  auto store = OpenForChange(system, profiles);
  return store && RemoveOwnRules(system, *store, app);
}

bool LegacyAuthorised(LegacyFirewallStore* store, const FirewallApp& app) {
  // A legacy firewall that is off, or that cannot be queried, counts as not authorised.
  if (!store || !store->firewallEnabled()) return false;
  const auto enabled = store->applicationEnabled(app.applicationPath);
  return enabled && *enabled;
}

bool LegacyAdd(LegacyFirewallStore* store, const FirewallApp& app) {
  // An entry that is already enabled makes this false without any change.
  if (!store || LegacyAuthorised(store, app)) return false;
  return store->addApplication(app.applicationPath, app.name);
}

}  // namespace

FirewallApp NewFirewallApp(FirewallSystem& system) {
  FirewallApp app;
  app.applicationPath = system.programPath();
  app.name = FileNameOf(app.applicationPath);
  return app;
}

bool SearchFirewallRules(FirewallSystem& system, FirewallApp& app) {
  bool found = false;
  auto store = system.openRules(false);
  std::vector<FirewallRule> rules;
  std::optional<std::int32_t> profiles;
  if (store && store->listRules(rules) && (profiles = store->currentProfileTypes())) {
    app.enabled = true;
    const std::string ourPath = system.lowerCase(app.applicationPath);
    for (const FirewallRule& rule : rules) {
      if (rule.applicationName.empty() || system.lowerCase(rule.applicationName) != ourPath) continue;
      ++app.matchCount;
      // Every rule with our program adds to matchCount, whatever its profile or protocol. Only
      // rules in a current profile and for app.protocol or any protocol set found, enabled and
      // name.
      if ((rule.profiles & *profiles) == 0) continue;
      if (rule.protocol != app.protocol && rule.protocol != kFirewallProtocolAny) continue;
      // One blocking or disabled match leaves enabled false for the rest of the scan, even if a
      // later match is an enabled allow rule.
      if (rule.action == kFirewallActionBlock || !rule.enabled) app.enabled = false;
      app.name = rule.name;
      found = true;
    }
  }
  if (!found) app.enabled = false;
  return found;
}

bool RegisterInFirewall(FirewallSystem& system, int protocol) {
  FirewallApp app = NewFirewallApp(system);
  // Without our own path a rule would name no program, which allows every program.
  if (app.applicationPath.empty()) return false;
  const bool legacy = system.windowsMajor() < 6;
  std::unique_ptr<LegacyFirewallStore> legacyStore;
  if (legacy) {
    legacyStore = system.openLegacy();
    app.enabled = LegacyAuthorised(legacyStore.get(), app);
    if (app.enabled && protocol == kFirewallProtocolAny) return true;
  } else if (SearchFirewallRules(system, app) && app.enabled && protocol == kFirewallProtocolAny) {
    return true;
  }
  app.enabled = true;
  app.protocol = protocol;
  return legacy ? LegacyAdd(legacyStore.get(), app) : AddRule(system, app);
}

bool UnregisterFromFirewall(FirewallSystem& system) {
  FirewallApp app = NewFirewallApp(system);
  if (app.applicationPath.empty()) return false;
  if (system.windowsMajor() < 6) {
    auto store = system.openLegacy();
    return store && store->removeApplication(app.applicationPath);
  }
  // Removal needs a found rule first, meaning one of ours for any protocol in a current profile.
  // Without one, nothing is removed and the result is false.
  return SearchFirewallRules(system, app) && RemoveRules(system, app);
}

}  // namespace VuzErurid::App
