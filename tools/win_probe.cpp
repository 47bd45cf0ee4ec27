// Looks at and pokes the windows of a running Windows program, for the end-to-end tests (run with wine in
// the same prefix). One command per run; window handles are decimal numbers.
//   win_probe list                   every top-level window: HWND PID VISIBLE CLASS TITLE (tab-separated)
//   win_probe children HWND          its child windows: HWND ID VISIBLE CLASS TEXT
//   win_probe text HWND              the window's text
//   win_probe click HWND ID          posts WM_COMMAND (button ID clicked) to the window
//   win_probe post HWND MSG WP LP    posts a message (numbers decimal or 0x hex)
//   win_probe close HWND             posts WM_CLOSE
//   win_probe enabled HWND           1 when the window takes input, else 0
//   win_probe rect HWND              the window's screen rectangle: LEFT TOP RIGHT BOTTOM
//   win_probe move HWND X Y          moves the window's top-left corner there (size and z-order kept)
//   win_probe settext HWND TEXT      sets the window's text (WM_SETTEXT)
//   win_probe send HWND MSG WP LP    sends a message and prints its answer
//   win_probe deepxml HWND ROOT DEPTH  sends WM_COPYDATA as a player would (UTF-16, tag 0x50001F40): a state
//                                    reply under ROOT whose result holds DEPTH nested elements; prints
//                                    "sent", or "failed" when the window did not take it within 10 s
//   win_probe stack                  the shown top-level windows, topmost first, as Wine puts them on the X
//                                    screen: HWND X-WINDOW ALPHA(0-255) LEFT TOP RIGHT BOTTOM
// Texts are printed in UTF-8 with tabs and line ends shown as \t, \r and \n. Exit code 0, or 2 for a
// bad command or a window that does not exist.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/text.h"

namespace {

std::string Escaped(const std::wstring& text) {
  std::string out;
  for (const char c : VuzErurid::ToUtf8(text)) {
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::wstring TextOf(HWND window) {
  wchar_t buffer[4096] = {};
  // WM_GETTEXT with a time-out: a hung program must not hang the probe.
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000,
                             &length)) {
    return {};
  }
  return std::wstring(buffer, length < 4096 ? length : 4095);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  ::GetClassNameW(window, name, 256);
  return name;
}

HWND Parse(const std::string& text) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(text.c_str(), nullptr, 0)));
}

BOOL CALLBACK ListTop(HWND window, LPARAM) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  std::printf("%llu\t%lu\t%d\t%s\t%s\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)),
              static_cast<unsigned long>(process), ::IsWindowVisible(window) ? 1 : 0, Escaped(ClassOf(window)).c_str(),
              Escaped(TextOf(window)).c_str());
  return TRUE;
}

BOOL CALLBACK ListStack(HWND window, LPARAM) {
  if (!::IsWindowVisible(window)) return TRUE;
  // Wine's X11 driver keeps the window's X window id in this property.
  const auto xid = reinterpret_cast<std::uintptr_t>(::GetPropW(window, L"__wine_x11_whole_window"));
  BYTE alpha = 255;
  DWORD flags = 0;
  if ((::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYERED) &&
      ::GetLayeredWindowAttributes(window, nullptr, &alpha, &flags) && !(flags & LWA_ALPHA)) {
    alpha = 255;
  }
  RECT r{};
  ::GetWindowRect(window, &r);
  std::printf("%llu\t%llu\t%u\t%ld\t%ld\t%ld\t%ld\n",
              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)),
              static_cast<unsigned long long>(xid), static_cast<unsigned>(alpha), static_cast<long>(r.left),
              static_cast<long>(r.top), static_cast<long>(r.right), static_cast<long>(r.bottom));
  return TRUE;
}

BOOL CALLBACK ListChild(HWND window, LPARAM) {
  std::printf("%llu\t%ld\t%d\t%s\t%s\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)),
              static_cast<long>(::GetDlgCtrlID(window)), ::IsWindowVisible(window) ? 1 : 0,
              Escaped(ClassOf(window)).c_str(), Escaped(TextOf(window)).c_str());
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = VuzErurid::ProgramArguments(argc, argv);
  if (args.size() >= 2 && args[1] == "list") {
    ::EnumWindows(ListTop, 0);
    return 0;
  }
  if (args.size() >= 2 && args[1] == "stack") {
    ::EnumWindows(ListStack, 0);
    return 0;
  }
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: win_probe list | children HWND | text HWND | click HWND ID | "
                         "post HWND MSG WP LP | close HWND | enabled HWND | rect HWND | move HWND X Y |\n"
                         "settext HWND TEXT | send HWND MSG WP LP | deepxml HWND ROOT DEPTH | stack\n");
    return 2;
  }
  HWND window = Parse(args[2]);
  if (!::IsWindow(window)) {
    std::fprintf(stderr, "no window %s\n", args[2].c_str());
    return 2;
  }
  const std::string& command = args[1];
  if (command == "children") {
    ::EnumChildWindows(window, ListChild, 0);
  } else if (command == "text") {
    std::printf("%s\n", Escaped(TextOf(window)).c_str());
  } else if (command == "click" && args.size() == 4) {
    const int id = std::atoi(args[3].c_str());
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(window, id)));
  } else if (command == "post" && args.size() == 6) {
    ::PostMessageW(window, static_cast<UINT>(std::strtoul(args[3].c_str(), nullptr, 0)),
                   static_cast<WPARAM>(std::strtoull(args[4].c_str(), nullptr, 0)),
                   static_cast<LPARAM>(std::strtoll(args[5].c_str(), nullptr, 0)));
  } else if (command == "enabled") {
    std::printf("%d\n", ::IsWindowEnabled(window) ? 1 : 0);
  } else if (command == "rect") {
    RECT r{};
    ::GetWindowRect(window, &r);
    std::printf("%ld %ld %ld %ld\n", static_cast<long>(r.left), static_cast<long>(r.top), static_cast<long>(r.right),
                static_cast<long>(r.bottom));
  } else if (command == "move" && args.size() == 5) {
    ::SetWindowPos(window, nullptr, std::atoi(args[3].c_str()), std::atoi(args[4].c_str()), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (command == "close") {
    ::PostMessageW(window, WM_CLOSE, 0, 0);
  } else if (command == "settext" && args.size() == 4) {
    const std::wstring text = VuzErurid::ToWide(args[3]);
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, 5000,
                          &answer);
  } else if (command == "deepxml" && args.size() == 5) {
    std::string xml = "<" + args[3] + "><result command=\"getstate\"><state>play</state>";
    for (int i = std::atoi(args[4].c_str()); i > 0; --i) xml += "<x>";
    xml += "</result></" + args[3] + ">";
    const std::wstring text = VuzErurid::ToWide(xml);
    COPYDATASTRUCT data{};
    data.dwData = 0x50001F40;
    data.cbData = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(text.c_str());
    DWORD_PTR answer = 0;
    const bool sent = ::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                            10000, &answer) != 0;
    std::printf("%s\n", sent ? "sent" : "failed");
  } else if (command == "send" && args.size() == 6) {
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(window, static_cast<UINT>(std::strtoul(args[3].c_str(), nullptr, 0)),
                          static_cast<WPARAM>(std::strtoull(args[4].c_str(), nullptr, 0)),
                          static_cast<LPARAM>(std::strtoll(args[5].c_str(), nullptr, 0)), SMTO_ABORTIFHUNG, 5000,
                          &answer);
    std::printf("%lld\n", static_cast<long long>(answer));
  } else {
    std::fprintf(stderr, "unknown command %s\n", command.c_str());
    return 2;
  }
  std::fflush(stdout);
  return 0;
}
