// The firewall switches against the system's own objects. Wine's firewall policy does not implement the
// rule enumerator or the current profile types, so there both operations must end with false, quickly
// and without a crash. On Windows itself this would change the firewall (and ask for rights): skipped.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include "app/firewall.h"

using namespace VuzErurid::App;

namespace {

bool RunsUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

TEST(FirewallUnderWine, SwitchesEndQuietlyWithFalse) {
  if (!RunsUnderWine()) GTEST_SKIP() << "changes the real firewall outside Wine";
  EXPECT_FALSE(RegisterInFirewall(kFirewallProtocolAny));
  EXPECT_FALSE(RegisterInFirewall(kFirewallProtocolTcp));
  EXPECT_FALSE(RegisterInFirewall(kFirewallProtocolUdp));
  EXPECT_FALSE(UnregisterFromFirewall());
  // COM is left as it was found: this thread can initialise it again in another model.
  const HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  EXPECT_TRUE(SUCCEEDED(again)) << std::hex << again;
  if (SUCCEEDED(again)) CoUninitialize();
}
