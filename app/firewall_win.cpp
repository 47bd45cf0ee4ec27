// The firewall through the system's COM objects: the advanced firewall policy (Windows 6 and later) and
// the legacy firewall manager before it. The decisions are in firewall_logic.cpp.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <netfw.h>

#include <utility>

#include "app/firewall.h"
#include "app/firewall_logic.h"
#include "base/local_platform.h"
#include "store/local_settings.h"
#include "base/text.h"

namespace VuzErurid::App {

namespace {

// The class ids (the interface ids come with netfw.h's declarations).
constexpr GUID kPolicyClass = {0xe2b3c97f, 0x6ae1, 0x41ac, {0x81, 0x7a, 0xf6, 0xf9, 0x21, 0x66, 0xd7, 0xdd}};
// The rule class is instantiated in-process by createRule. The policy class above serves openRules
// both directly and through the elevation moniker.
constexpr GUID kRuleClass = {0x2c5bc43e, 0x3369, 0x4c33, {0xab, 0x0c, 0xbe, 0x94, 0x69, 0x67, 0x7a, 0xf4}};
// The legacy classes are used by openLegacy and addApplication.
constexpr GUID kLegacyManagerClass = {0x304ce942, 0x6e39, 0x40d8, {0x94, 0x3a, 0xb9, 0x13, 0xc4, 0x0c, 0x9c, 0xd4}};
constexpr GUID kLegacyApplicationClass = {0xec9846b3, 0x2762, 0x4a6b, {0xa2, 0x14, 0x6a, 0xcb, 0x60, 0x34, 0x62, 0xd2}};

// Edge traversal: the application decides (netfw.h here lacks the name).
constexpr long kEdgeTraversalDeferToApp = 2;

// Holds one interface reference and releases it.
template <typename T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  // A move takes the pointer and empties the source, so exactly one holder releases it.
  Com(Com&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
  Com& operator=(Com&& other) noexcept {
    // The self-move check stops reset from releasing the very pointer that is about to be taken
    // back.
    if (this != &other) {
      reset();
      pointer = std::exchange(other.pointer, nullptr);
    }
    return *this;
  }
  ~Com() { reset(); }
  void reset() {
    if (pointer) pointer->Release();
    pointer = nullptr;
  }
  T* get() const { return pointer; }
  T* operator->() const { return pointer; }
  explicit operator bool() const { return pointer != nullptr; }
  // The current reference is released before the slot is handed to an out-parameter call, so
  // nothing leaks. Callers still test the holder afterwards, since a success code may leave it
  // null.
  T** put() {
    reset();
    return &pointer;
  }
  // This serves QueryInterface and CoCreateInstance, which take void**.
  void** putVoid() { return reinterpret_cast<void**>(put()); }

 private:
  T* pointer = nullptr;
};

// Owns one BSTR, built from UTF-8 through ToWide and freed with SysFreeString on destruction or
// before put hands the slot out.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::string& text) : value(SysAllocString(ToWide(text).c_str())) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(value); }
  BSTR get() const { return value; }
  BSTR* put() {
    SysFreeString(value);
    value = nullptr;
    return &value;
  }
  // The length comes from SysStringLen, so embedded nulls are kept. A null BSTR gives an empty
  // string.
  std::string text() const { return value ? ToUtf8(std::wstring(value, SysStringLen(value))) : std::string(); }

 private:
  BSTR value = nullptr;
};

// Calls one of INetFwRule's string getters through a member pointer. A failed call gives empty
// text, which the logic treats like a rule with no name or no program.
std::string ReadText(INetFwRule* rule, HRESULT (STDMETHODCALLTYPE INetFwRule::*get)(BSTR*)) {
  Bstr text;
  return SUCCEEDED((rule->*get)(text.put())) ? text.text() : std::string();
}

class ComRuleStore final : public FirewallRuleStore {
 public:
  explicit ComRuleStore(Com<INetFwPolicy2> policy, Com<INetFwRules> rules)
      : policy(std::move(policy)), rules(std::move(rules)) {}

  // Both vectors are cleared and refilled together, so index i in the caller's list and in listed
  // is the same rule object. renameRule depends on that.
  bool listRules(std::vector<FirewallRule>& list) override {
    list.clear();
    listed.clear();
    Com<IUnknown> unknown;
    Com<IEnumVARIANT> items;
    if (FAILED(rules->get__NewEnum(unknown.put())) || !unknown ||
        FAILED(unknown->QueryInterface(IID_IEnumVARIANT, items.putVoid())) || !items) {
      return false;
    }
    for (;;) {
      VARIANT item;
      VariantInit(&item);
      ULONG fetched = 0;
      // S_FALSE at the end of the collection, or any error, ends the loop. Either way the rules
      // read so far are kept and true is returned.
      if (items->Next(1, &item, &fetched) != S_OK || fetched != 1) {
        VariantClear(&item);
        break;
      }
      Com<INetFwRule> rule;
      // Each item is converted in place to IDispatch. An item that is not an INetFwRule is skipped
      // in both vectors, so their indexes stay paired.
      if (SUCCEEDED(VariantChangeType(&item, &item, 0, VT_DISPATCH)) && item.pdispVal &&
          SUCCEEDED(item.pdispVal->QueryInterface(__uuidof(INetFwRule), rule.putVoid())) && rule) {
        list.push_back(describe(rule.get()));
        listed.push_back(std::move(rule));
      }
      VariantClear(&item);
    }
    return true;
  }

  std::optional<std::int32_t> currentProfileTypes() override {
    long types = 0;
    if (FAILED(policy->get_CurrentProfileTypes(&types))) return std::nullopt;
    return static_cast<std::int32_t>(types);
  }

  // The collection removes by name, so when names repeat the system picks one. RemoveOwnRules
  // renames rules first for that reason.
  bool removeRule(const std::string& name) override {
    Bstr text(name);
    return SUCCEEDED(rules->Remove(text.get()));
  }

  // Renaming goes through the kept rule object, so it reaches exactly the listed rule even when
  // names repeat. An index outside the last listing gives false.
  bool renameRule(std::size_t index, const std::string& newName) override {
    if (index >= listed.size()) return false;
    Bstr text(newName);
    return SUCCEEDED(listed[index]->put_Name(text.get()));
  }

  // The new rule is held in created until addRule. Calling this again releases the previous one
  // through put.
  bool createRule() override {
    return SUCCEEDED(
               CoCreateInstance(kRuleClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwRule), created.putVoid())) &&
           created;
  }

  bool addRule(const FirewallRule& rule) override {
    if (!created) return false;
    INetFwRule* target = created.get();
    Bstr name(rule.name), grouping(rule.grouping), description(rule.description), path(rule.applicationName);
    // The chain stops at the first property that fails, and the rule is then never added to the
    // collection.
    const bool filled = SUCCEEDED(target->put_Name(name.get())) && SUCCEEDED(target->put_Grouping(grouping.get())) &&
                        SUCCEEDED(target->put_Description(description.get())) &&
                        SUCCEEDED(target->put_Direction(static_cast<NET_FW_RULE_DIRECTION>(rule.direction))) &&
                        SUCCEEDED(target->put_ApplicationName(path.get())) &&
                        SUCCEEDED(target->put_Protocol(rule.protocol)) &&
                        SUCCEEDED(target->put_Enabled(rule.enabled ? VARIANT_TRUE : VARIANT_FALSE)) &&
                        SUCCEEDED(target->put_Profiles(rule.profiles)) &&
                        SUCCEEDED(target->put_Action(static_cast<NET_FW_ACTION>(rule.action)));
    if (!filled) return false;
    Com<INetFwRule2> second;
    // INetFwRule2 lets edge traversal defer to the application. Without it, the older on/off flag
    // is set on. Failures of either setter do not change the result.
    if (SUCCEEDED(target->QueryInterface(__uuidof(INetFwRule2), second.putVoid())) && second) {
      second->put_EdgeTraversalOptions(kEdgeTraversalDeferToApp);
    } else {
      target->put_EdgeTraversal(VARIANT_TRUE);
    }
    return SUCCEEDED(rules->Add(target));
  }

 private:
  // Fields whose getter fails keep FirewallRule's defaults. An unreadable rule therefore looks
  // like one for protocol 256 in no profile, which the search skips. Grouping and description stay
  // empty; the logic never reads them.
  static FirewallRule describe(INetFwRule* rule) {
    FirewallRule found;
    found.name = ReadText(rule, &INetFwRule::get_Name);
    found.applicationName = ReadText(rule, &INetFwRule::get_ApplicationName);
    long number = 0;
    if (SUCCEEDED(rule->get_Profiles(&number))) found.profiles = static_cast<std::int32_t>(number);
    if (SUCCEEDED(rule->get_Protocol(&number))) found.protocol = static_cast<std::int32_t>(number);
    NET_FW_ACTION action = NET_FW_ACTION_ALLOW;
    if (SUCCEEDED(rule->get_Action(&action))) found.action = static_cast<std::int32_t>(action);
    NET_FW_RULE_DIRECTION direction = NET_FW_RULE_DIR_IN;
    if (SUCCEEDED(rule->get_Direction(&direction))) found.direction = static_cast<std::int32_t>(direction);
    VARIANT_BOOL enabled = VARIANT_TRUE;
    if (SUCCEEDED(rule->get_Enabled(&enabled))) found.enabled = enabled != VARIANT_FALSE;
    return found;
  }

  Com<INetFwPolicy2> policy;
  Com<INetFwRules> rules;
  std::vector<Com<INetFwRule>> listed;
  Com<INetFwRule> created;
};

class ComLegacyStore final : public LegacyFirewallStore {
 public:
  ComLegacyStore(Com<INetFwProfile> profile, Com<INetFwAuthorizedApplications> applications)
      : profile(std::move(profile)), applications(std::move(applications)) {}

  // A failed query counts as the firewall being off.
  bool firewallEnabled() override {
    VARIANT_BOOL enabled = VARIANT_FALSE;
    return SUCCEEDED(profile->get_FirewallEnabled(&enabled)) && enabled != VARIANT_FALSE;
  }

  std::optional<bool> applicationEnabled(const std::string& path) override {
    Bstr text(path);
    Com<INetFwAuthorizedApplication> application;
    // No entry for the path, or an unreadable flag, gives nullopt, which LegacyAuthorised treats
    // like disabled.
    if (FAILED(applications->Item(text.get(), application.put())) || !application) return std::nullopt;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    if (FAILED(application->get_Enabled(&enabled))) return std::nullopt;
    return enabled != VARIANT_FALSE;
  }

  bool addApplication(const std::string& path, const std::string& name) override {
    Com<INetFwAuthorizedApplication> application;
    if (FAILED(CoCreateInstance(kLegacyApplicationClass, nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(INetFwAuthorizedApplication), application.putVoid())) ||
        !application) {
      return false;
    }
    Bstr file(path), label(name);
    // Only the image path and the name are set before Add.
    return SUCCEEDED(application->put_ProcessImageFileName(file.get())) &&
           SUCCEEDED(application->put_Name(label.get())) && SUCCEEDED(applications->Add(application.get()));
  }

  bool removeApplication(const std::string& path) override {
    Bstr file(path);
    return SUCCEEDED(applications->Remove(file.get()));
  }

 private:
  Com<INetFwProfile> profile;
  Com<INetFwAuthorizedApplications> applications;
};

class ComFirewallSystem final : public FirewallSystem {
 public:
  int windowsMajor() override { return WindowsMajorVersion(); }
  std::string programPath() override { return LocalPlatform::ProgramFilePath(); }

  std::string lowerCase(const std::string& text) override {
    std::wstring wide = ToWide(text);
    // Lowering works on UTF-16 by the system's case rules, so non-ASCII path characters compare
    // correctly. An empty string is returned as it is.
    if (!wide.empty()) CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return ToUtf8(wide);
  }

  std::unique_ptr<FirewallRuleStore> openRules(bool elevated) override {
    Com<INetFwPolicy2> policy;
    if (elevated) {
      // The administrator's policy through the elevation moniker (the system may ask the user).
      wchar_t classText[64] = {};
      // Zero means the buffer was too small. A braced GUID needs 39 characters with its
      // terminator, so 64 fits.
      if (StringFromGUID2(kPolicyClass, classText, 64) == 0) return nullptr;
      const std::wstring moniker = std::wstring(L"Elevation:Administrator!new:") + classText;
      BIND_OPTS3 options = {};
      options.cbStruct = sizeof(options);
      // An elevation moniker needs a local-server class context. The policy object is then created
      // out of process with administrator rights.
      options.dwClassContext = CLSCTX_LOCAL_SERVER;
      // A refused prompt or any other failure gives no store, and the logic reports false.
      if (FAILED(CoGetObject(moniker.c_str(), &options, __uuidof(INetFwPolicy2), policy.putVoid()))) return nullptr;
    } else if (FAILED(CoCreateInstance(kPolicyClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwPolicy2),
                                       policy.putVoid()))) {
      // Without elevation, the in-process object serves SearchFirewallRules' read-only listing.
      return nullptr;
    }
    Com<INetFwRules> rules;
    if (!policy || FAILED(policy->get_Rules(rules.put())) || !rules) return nullptr;
    return std::make_unique<ComRuleStore>(std::move(policy), std::move(rules));
  }

  std::unique_ptr<LegacyFirewallStore> openLegacy() override {
    Com<INetFwMgr> manager;
    Com<INetFwPolicy> policy;
    Com<INetFwProfile> profile;
    Com<INetFwAuthorizedApplications> applications;
    // The manager, local policy, current profile and its authorised-application list are fetched
    // in a chain, and any missing link gives nullptr. Only the profile and the list are kept; the
    // manager and policy are released on return.
    if (FAILED(CoCreateInstance(kLegacyManagerClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwMgr),
                                manager.putVoid())) ||
        !manager || FAILED(manager->get_LocalPolicy(policy.put())) || !policy ||
        FAILED(policy->get_CurrentProfile(profile.put())) || !profile ||
        FAILED(profile->get_AuthorizedApplications(applications.put())) || !applications) {
      return nullptr;
    }
    return std::make_unique<ComLegacyStore>(std::move(profile), std::move(applications));
  }
};

// COM for the calling thread during one operation; every interface is released before it ends.
template <typename Operation>
bool WithCom(Operation operation) {
  // An apartment-mode conflict with an earlier initialisation is a failure, so nothing is
  // attempted. S_FALSE for an already-initialised thread succeeds and is balanced by the
  // CoUninitialize below.
  const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(started)) return false;
  bool result = false;
  {
    // The inner scope ends the system object before CoUninitialize. The stores the operation
    // opened are already released when the logic functions return.
    ComFirewallSystem system;
    result = operation(system);
  }
  CoUninitialize();
  return result;
}

}  // namespace

bool RegisterInFirewall(int protocol) {
  // Each call starts and ends COM on its own, so it works from RunOneShot, which runs before
  // InitInstance initialises COM.
  return WithCom([protocol](FirewallSystem& system) { return RegisterInFirewall(system, protocol); });
}

bool UnregisterFromFirewall() {
  return WithCom([](FirewallSystem& system) { return UnregisterFromFirewall(system); });
}

}  // namespace VuzErurid::App
