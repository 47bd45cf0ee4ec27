/*
 * Tests the firewall switches against FakeFirewall, an in-memory FirewallSystem that hands out a
 * rule Store for newer versions and a Legacy store of authorised applications for older ones
 * (major 5 in these tests). Each test builds a fresh fake, seeds rules or entries, runs operations
 * through Apply and then compares the returned flags, the rule list as printed by describe, the
 * names passed to removeRule and how often elevated rights were requested. The table tests wrap
 * each case in SCOPED_TRACE so that a failure names its case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/firewall.h"
#include "app/firewall_logic.h"

using namespace VuzErurid::App;

namespace {

// kOurs is what programPath reports by default; kOther has the same file name in another folder,
// so rules named after the file collide by name but not by path.
const std::string kOurs = "C:\\Program Files\\DuvOdedov2\\DuvOdedov2.exe";
const std::string kOther = "D:\\Old copy\\DuvOdedov2.exe";
// Profile bits, combined with | and printed by describe as a decimal, e.g. kPrivate | kPublic
// prints as 6 and kPublic | kDomain as 5.
constexpr std::int32_t kDomain = 1, kPrivate = 2, kPublic = 4;

// Lowers only A to Z and leaves every other byte as it is; it serves both the fake's name matching
// and lowerCase, so the logic under test and the fake fold case the same way.
std::string Ascii(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
}

// A firewall in memory. Removal by name takes the first rule with that name (case ignored), the way the
// system may pick any of several.
struct FakeFirewall : FirewallSystem {
  // id comes from nextId when a rule is added and is never reused, so a rule can still be found
  // after erasures have shifted positions in rules.
  struct Stored {
    int id;
    FirewallRule rule;
  };
  // 10 keeps the rule-store path unless a test lowers it; profiles is the current profile mask
  // that currentProfileTypes reports.
  int major = 10;
  std::string path = kOurs;
  std::int32_t profiles = kPrivate;
  std::vector<Stored> rules;
  int nextId = 1;
  bool enumerates = true;  // false: the enumerator and the profile types answer "not implemented"
  // When false, openRules(true) returns nullptr, but the attempt is still counted in
  // elevatedOpens.
  bool elevationGranted = true;
  // When false, addRule refuses every rule even after createRule.
  bool propertiesAccepted = true;
  // Counts each elevated open, granted or not; a count of 0 in a case shows the operation finished
  // without asking for rights.
  int elevatedOpens = 0;
  // Every name passed to removeRule, whether or not a rule matched.
  std::vector<std::string> removals;
  // Windows before 6
  bool legacyAvailable = true;
  bool legacyFirewallOn = true;
  std::map<std::string, std::pair<std::string, bool>> authorised;  // path -> name, enabled

  void add(FirewallRule rule) { rules.push_back({nextId++, std::move(rule)}); }

  struct Store : FirewallRuleStore {
    explicit Store(FakeFirewall& owner) : owner(owner) {}
    // Both lists are cleared before the enumerates check, so a failed listing leaves no stale
    // indices for renameRule.
    bool listRules(std::vector<FirewallRule>& list) override {
      list.clear();
      listed.clear();
      if (!owner.enumerates) return false;
      for (const auto& stored : owner.rules) {
        list.push_back(stored.rule);
        listed.push_back(stored.id);
      }
      return true;
    }
    std::optional<std::int32_t> currentProfileTypes() override {
      if (!owner.enumerates) return std::nullopt;
      return owner.profiles;
    }
    // Logs the name, then erases only the first rule whose name matches without regard to case;
    // with two rules named after the file, the one added first goes even if it belongs to kOther.
    bool removeRule(const std::string& name) override {
      owner.removals.push_back(name);
      for (auto it = owner.rules.begin(); it != owner.rules.end(); ++it) {
        if (Ascii(it->rule.name) == Ascii(name)) {
          owner.rules.erase(it);
          return true;
        }
      }
      return false;
    }
    // index counts into the list from this Store's last listRules call and is mapped to the stored
    // id; false when it is out of range or that rule has been removed since.
    bool renameRule(std::size_t index, const std::string& newName) override {
      if (index >= listed.size()) return false;
      for (auto& stored : owner.rules) {
        if (stored.id == listed[index]) {
          stored.rule.name = newName;
          return true;
        }
      }
      return false;
    }
    // addRule works only after createRule on the same Store, since each Store keeps its own
    // created flag.
    bool createRule() override { return created = true; }
    bool addRule(const FirewallRule& rule) override {
      if (!created || !owner.propertiesAccepted) return false;
      owner.add(rule);
      return true;
    }
    FakeFirewall& owner;
    std::vector<int> listed;
    bool created = false;
  };

  struct Legacy : LegacyFirewallStore {
    explicit Legacy(FakeFirewall& owner) : owner(owner) {}
    bool firewallEnabled() override { return owner.legacyFirewallOn; }
    std::optional<bool> applicationEnabled(const std::string& file) override {
      const auto it = owner.authorised.find(file);
      if (it == owner.authorised.end()) return std::nullopt;
      return it->second.second;
    }
    // Overwrites any existing entry, so a disabled entry comes back enabled under the given name.
    bool addApplication(const std::string& file, const std::string& name) override {
      owner.authorised[file] = {name, true};
      return true;
    }
    // True only when an entry for that exact path was erased.
    bool removeApplication(const std::string& file) override { return owner.authorised.erase(file) == 1; }
    FakeFirewall& owner;
  };

  int windowsMajor() override { return major; }
  std::string programPath() override { return path; }
  std::string lowerCase(const std::string& text) override { return Ascii(text); }
  // Each call makes a new Store with empty listed and created, so state does not carry over
  // between opens.
  std::unique_ptr<FirewallRuleStore> openRules(bool elevated) override {
    if (elevated) {
      ++elevatedOpens;
      if (!elevationGranted) return nullptr;
    }
    return std::make_unique<Store>(*this);
  }
  std::unique_ptr<LegacyFirewallStore> openLegacy() override {
    if (!legacyAvailable) return nullptr;
    return std::make_unique<Legacy>(*this);
  }

  // "name @path protocol on|off allow|block profiles"
  std::vector<std::string> describe() const {
    std::vector<std::string> out;
    // One line per rule in insertion order, e.g. Rule("Remote TCP", kOurs, 6) prints as "Remote
    // TCP @" + kOurs + " 6 on allow 2".
    for (const auto& stored : rules) {
      const FirewallRule& r = stored.rule;
      out.push_back(r.name + " @" + r.applicationName + " " + std::to_string(r.protocol) +
                    (r.enabled ? " on" : " off") + (r.action == kFirewallActionAllow ? " allow " : " block ") +
                    std::to_string(r.profiles));
    }
    return out;
  }
};

// The defaults give an enabled allow rule for any protocol (256) in the private profile, and the
// description repeats the name.
FirewallRule Rule(const std::string& name, const std::string& application, std::int32_t protocol = 256,
                  bool enabled = true, std::int32_t action = kFirewallActionAllow, std::int32_t profiles = kPrivate) {
  FirewallRule rule;
  rule.name = name;
  rule.description = name;
  rule.applicationName = application;
  rule.protocol = protocol;
  rule.enabled = enabled;
  rule.action = action;
  rule.profiles = profiles;
  return rule;
}

enum class Op { Reg, TcpReg, UdpReg, Unreg };

bool Apply(FakeFirewall& firewall, Op op) {
  switch (op) {
    case Op::Reg: return RegisterInFirewall(firewall, kFirewallProtocolAny);
    case Op::TcpReg: return RegisterInFirewall(firewall, kFirewallProtocolTcp);
    case Op::UdpReg: return RegisterInFirewall(firewall, kFirewallProtocolUdp);
    case Op::Unreg: return UnregisterFromFirewall(firewall);
  }
  return false;
}

// The line a rule created by an any-protocol registration prints as: named after the file,
// protocol 256, and profile 2 because that is the fake's default current profile.
const std::string kOursAny = "DuvOdedov2.exe @" + kOurs + " 256 on allow 2";

}  // namespace

TEST(Firewall, SwitchSequencesLeaveTheExpectedRules) {
  const struct Case {
    const char* what;
    std::vector<FirewallRule> before;
    std::vector<Op> ops;
    std::vector<bool> results;
    std::vector<std::string> after;
    // Expected count of elevated opens over all ops of the case.
    int elevatedOpens;
  } cases[] = {
      {"/reg on an empty firewall adds one any-protocol allow rule named after the file",
       {},
       {Op::Reg},
       {true},
       {kOursAny},
       1},
      {"/reg twice: the second run finds the rule and changes nothing",
       {},
       {Op::Reg, Op::Reg},
       {true, true},
       {kOursAny},
       1},
      {"/tcpreg after /reg: the any-protocol rule goes, one TCP rule comes",
       {},
       {Op::Reg, Op::TcpReg},
       {true, true},
       {"DuvOdedov2.exe @" + kOurs + " 6 on allow 2"},
       2},
      {"/udpreg replaces a TCP rule (the search only recognises any-protocol rules)",
       {Rule("DuvOdedov2.exe", kOurs, 6)},
       {Op::UdpReg},
       {true},
       {"DuvOdedov2.exe @" + kOurs + " 17 on allow 2"},
       1},
      {"/reg with only a TCP rule adds an any-protocol rule beside it (the TCP rule is not found by name)",
       {Rule("Remote TCP", kOurs, 6)},
       {Op::Reg},
       {true},
       {"Remote TCP @" + kOurs + " 6 on allow 2", kOursAny},
       1},
      {"a disabled rule is replaced by an enabled allow rule keeping its name",
       {Rule("Remote (mine)", kOurs, 256, false)},
       {Op::Reg},
       {true},
       {"Remote (mine) @" + kOurs + " 256 on allow 2"},
       1},
      {"a blocking rule is replaced by an allow rule keeping its name",
       {Rule("Blocked remote", kOurs, 256, true, kFirewallActionBlock)},
       {Op::Reg},
       {true},
       {"Blocked remote @" + kOurs + " 256 on allow 2"},
       1},
      {"a path that differs only in case is ours: /reg changes nothing",
       {Rule("DuvOdedov2.exe", "c:\\PROGRAM FILES\\duvodedov2\\duvODEDOV2.EXE")},
       {Op::Reg},
       {true},
       {"DuvOdedov2.exe @c:\\PROGRAM FILES\\duvodedov2\\duvODEDOV2.EXE 256 on allow 2"},
       0},
      {"a path that differs only in case is ours: /unreg removes it",
       {Rule("DuvOdedov2.exe", "c:\\PROGRAM FILES\\duvodedov2\\duvODEDOV2.EXE")},
       {Op::Unreg},
       {true},
       {},
       1},
      {"/reg then /unreg leaves nothing", {}, {Op::Reg, Op::Unreg}, {true, true}, {}, 2},
      {"/unreg with no rule changes nothing and asks for no rights",
       {Rule("Other", "C:\\Other\\other.exe")},
       {Op::Unreg},
       {false},
       {"Other @C:\\Other\\other.exe 256 on allow 2"},
       0},
      {"/unreg leaves another program's rule that shares our rule's name",
       {Rule("DuvOdedov2.exe", kOther), Rule("DuvOdedov2.exe", kOurs)},
       {Op::Unreg},
       {true},
       {"DuvOdedov2.exe @" + kOther + " 256 on allow 2"},
       1},
      {"/unreg leaves a rule without a program that shares our rule's name",
       {Rule("DuvOdedov2.exe", ""), Rule("DuvOdedov2.exe", kOurs)},
       {Op::Unreg},
       {true},
       {"DuvOdedov2.exe @ 256 on allow 2"},
       1},
      {"/unreg removes both of our rules under one name and keeps the other program's",
       {Rule("duvodedov2.EXE", kOurs), Rule("DuvOdedov2.exe", kOther), Rule("DuvOdedov2.exe", kOurs)},
       {Op::Unreg},
       {true},
       {"DuvOdedov2.exe @" + kOther + " 256 on allow 2"},
       1},
      {"/tcpreg leaves another program's rule that shares our rule's name",
       {Rule("DuvOdedov2.exe", kOther), Rule("DuvOdedov2.exe", kOurs)},
       {Op::TcpReg},
       {true},
       {"DuvOdedov2.exe @" + kOther + " 256 on allow 2", "DuvOdedov2.exe @" + kOurs + " 6 on allow 2"},
       1},
      {"a rule of ours for other profiles only is no match: /unreg keeps it",
       {Rule("DuvOdedov2.exe", kOurs, 256, true, kFirewallActionAllow, kPublic | kDomain)},
       {Op::Unreg},
       {false},
       {"DuvOdedov2.exe @" + kOurs + " 256 on allow 5"},
       0},
      {"a rule of ours for TCP alone is no match: /unreg keeps it",
       {Rule("DuvOdedov2.exe", kOurs, 6)},
       {Op::Unreg},
       {false},
       {"DuvOdedov2.exe @" + kOurs + " 6 on allow 2"},
       0},
      {"a rule in several profiles, one of them current, counts",
       {Rule("DuvOdedov2.exe", kOurs, 256, true, kFirewallActionAllow, kPrivate | kPublic)},
       {Op::Reg},
       {true},
       {"DuvOdedov2.exe @" + kOurs + " 256 on allow 6"},
       0},
  };
  // A fresh fake per case; the ops of one case share it, so a later op sees the rules an earlier
  // one left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFirewall firewall;
    for (const auto& rule : c.before) firewall.add(rule);
    std::vector<bool> results;
    // Every op runs even after one fails, so results always has one entry per op.
    for (Op op : c.ops) results.push_back(Apply(firewall, op));
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(firewall.describe(), c.after);
    EXPECT_EQ(firewall.elevatedOpens, c.elevatedOpens);
  }
}

TEST(Firewall, NewRuleCarriesEveryProperty) {
  FakeFirewall firewall;
  // Domain | Private makes the expected profiles 3, showing that a new rule takes the current
  // profile types rather than a fixed one.
  firewall.profiles = kDomain | kPrivate;
  ASSERT_TRUE(Apply(firewall, Op::UdpReg));
  ASSERT_EQ(firewall.rules.size(), 1u);
  const FirewallRule& rule = firewall.rules[0].rule;
  EXPECT_EQ(rule.name, "DuvOdedov2.exe");
  EXPECT_EQ(rule.grouping, "");
  EXPECT_EQ(rule.description, "DuvOdedov2.exe");
  EXPECT_EQ(rule.direction, kFirewallDirectionInbound);
  EXPECT_EQ(rule.applicationName, kOurs);
  EXPECT_EQ(rule.protocol, 17);
  EXPECT_TRUE(rule.enabled);
  EXPECT_EQ(rule.profiles, kDomain | kPrivate);
  EXPECT_EQ(rule.action, kFirewallActionAllow);
}

TEST(Firewall, FailuresChangeNothingAndReportFalse) {
  {
    SCOPED_TRACE("elevation refused");
    FakeFirewall firewall;
    firewall.add(Rule("DuvOdedov2.exe", kOurs, 256, false));
    firewall.elevationGranted = false;
    EXPECT_FALSE(Apply(firewall, Op::Reg));
    EXPECT_FALSE(Apply(firewall, Op::TcpReg));
    EXPECT_EQ(firewall.describe(), std::vector<std::string>{"DuvOdedov2.exe @" + kOurs + " 256 off allow 2"});
    firewall.elevationGranted = true;
    // The rule is switched on directly, so Unreg meets a matching rule that it could only remove
    // with rights it is refused.
    firewall.rules[0].rule.enabled = true;
    firewall.elevationGranted = false;
    EXPECT_FALSE(Apply(firewall, Op::Unreg));
    EXPECT_EQ(firewall.rules.size(), 1u);
  }
  {
    SCOPED_TRACE("enumerator and profile types not implemented (as under Wine)");
    FakeFirewall firewall;
    firewall.enumerates = false;
    // With listing unavailable every operation fails before removing anything, which the empty
    // removals confirms.
    for (Op op : {Op::Reg, Op::TcpReg, Op::UdpReg, Op::Unreg}) EXPECT_FALSE(Apply(firewall, op));
    EXPECT_TRUE(firewall.rules.empty());
    EXPECT_TRUE(firewall.removals.empty());
  }
  {
    // The old rule is removed before the new one is added, so a refused property leaves the
    // firewall with no rule at all.
    SCOPED_TRACE("a property of the new rule cannot be set: the old rule is gone, no new one");
    FakeFirewall firewall;
    firewall.add(Rule("DuvOdedov2.exe", kOurs, 256, false));
    firewall.propertiesAccepted = false;
    EXPECT_FALSE(Apply(firewall, Op::Reg));
    EXPECT_TRUE(firewall.rules.empty());
  }
  {
    SCOPED_TRACE("no program path: a rule would allow every program");
    FakeFirewall firewall;
    firewall.path.clear();
    EXPECT_FALSE(Apply(firewall, Op::Reg));
    EXPECT_FALSE(Apply(firewall, Op::Unreg));
    EXPECT_TRUE(firewall.rules.empty());
    // No elevated open: an empty path is refused before any rights are requested.
    EXPECT_EQ(firewall.elevatedOpens, 0);
  }
}

TEST(Firewall, RemovalByNameIsPlainWhenNoOtherRuleSharesIt) {
  FakeFirewall firewall;
  firewall.add(Rule("Mine", kOurs, 256, false));
  firewall.add(Rule("Other", kOther));
  ASSERT_TRUE(Apply(firewall, Op::Reg));
  // removals shows exactly one removal by name for each operation.
  EXPECT_EQ(firewall.removals, std::vector<std::string>{"Mine"});
  firewall.removals.clear();
  ASSERT_TRUE(Apply(firewall, Op::Unreg));
  EXPECT_EQ(firewall.removals, std::vector<std::string>{"Mine"});
  EXPECT_EQ(firewall.describe(), std::vector<std::string>{"Other @" + kOther + " 256 on allow 2"});
}

TEST(Firewall, OlderWindowsUseTheAuthorisedApplications) {
  const struct Case {
    const char* what;
    bool firewallOn;
    std::optional<bool> entry;  // our entry's Enabled flag before
    Op op;
    bool result;
    std::optional<bool> entryAfter;
  } cases[] = {
      {"/reg adds the program", true, std::nullopt, Op::Reg, true, true},
      {"/reg when already authorised changes nothing", true, true, Op::Reg, true, true},
      {"/reg re-adds a disabled entry", true, false, Op::Reg, true, true},
      {"/reg with the firewall off adds the entry", false, true, Op::Reg, true, true},
      {"/tcpreg when authorised does nothing and fails", true, true, Op::TcpReg, false, true},
      {"/udpreg when not authorised adds the program", true, std::nullopt, Op::UdpReg, true, true},
      {"/unreg removes the entry", true, true, Op::Unreg, true, std::nullopt},
      {"/unreg without an entry fails", true, std::nullopt, Op::Unreg, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFirewall firewall;
    firewall.major = 5;
    firewall.legacyFirewallOn = c.firewallOn;
    // An entry for another program with the same name, checked below to stay untouched by every
    // case.
    firewall.authorised[kOther] = {"DuvOdedov2.exe", true};
    if (c.entry) firewall.authorised[kOurs] = {"DuvOdedov2.exe", *c.entry};
    EXPECT_EQ(Apply(firewall, c.op), c.result);
    const auto it = firewall.authorised.find(kOurs);
    // Maps a missing entry to nullopt so that it compares directly with entryAfter.
    EXPECT_EQ(it == firewall.authorised.end() ? std::nullopt : std::optional<bool>(it->second.second), c.entryAfter);
    if (it != firewall.authorised.end()) {
      EXPECT_EQ(it->second.first, "DuvOdedov2.exe");
    }
    EXPECT_EQ(firewall.authorised.count(kOther), 1u);  // another program's entry is never touched
    EXPECT_TRUE(firewall.rules.empty());
  }
  FakeFirewall unavailable;
  // With no version and no legacy store, both operations report false.
  unavailable.major = 0;  // the version could not be asked
  unavailable.legacyAvailable = false;
  EXPECT_FALSE(Apply(unavailable, Op::Reg));
  EXPECT_FALSE(Apply(unavailable, Op::Unreg));
}
