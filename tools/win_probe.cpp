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
//   win_probe rows HWND              a list-view control's rows: INDEX SELECTED(0/1) and each column's text
//   win_probe select HWND INDEX      selects and focuses one row of a list-view control
//   win_probe keys HWND KEY...       makes the window's top window the foreground window and types the keys
//                                    as the user would (SendInput): tab, enter, esc, space, left, right, up,
//                                    down, pgup, pgdn, home, end, or a letter or digit, each with any of the
//                                    prefixes ctrl+, shift+, alt+ (say ctrl+shift+tab)
//   win_probe focus HWND             the window that has the keyboard focus in HWND's thread:
//                                    HWND ID CLASS TEXT (nothing when none)
// Texts are printed in UTF-8 with tabs and line ends shown as \t, \r and \n. Exit code 0, or 2 for a
// bad command, a window that does not exist or keys that could not be typed into it. The probe is
// per-monitor dpi aware, as the program is: rectangles are in the screen's own pixels.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cctype>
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

// A piece of memory in the process that owns a window: list-view messages take pointers, which must point
// into the control's own process.
class RemoteMemory {
 public:
  RemoteMemory(HWND window, std::size_t bytes) : size(bytes) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process) memory = ::VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteMemory() {
    if (memory) ::VirtualFreeEx(process, memory, 0, MEM_RELEASE);
    if (process) ::CloseHandle(process);
  }
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;
  bool Ok() const { return memory != nullptr; }
  char* At(std::size_t offset) const { return static_cast<char*>(memory) + offset; }
  bool Write(std::size_t offset, const void* data, std::size_t bytes) const {
    return offset + bytes <= size && ::WriteProcessMemory(process, At(offset), data, bytes, nullptr);
  }
  bool Read(std::size_t offset, void* data, std::size_t bytes) const {
    return offset + bytes <= size && ::ReadProcessMemory(process, At(offset), data, bytes, nullptr);
  }

 private:
  HANDLE process = nullptr;
  void* memory = nullptr;
  std::size_t size;
};

LRESULT SendWithin(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR answer = 0;
  if (!::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &answer)) return -1;
  return static_cast<LRESULT>(answer);
}

int ListRows(HWND list) {
  constexpr int kTextChars = 1024;
  RemoteMemory remote(list, sizeof(LVITEMW) + kTextChars * sizeof(wchar_t));
  if (!remote.Ok()) return 2;
  const auto rows = static_cast<int>(SendWithin(list, LVM_GETITEMCOUNT, 0, 0));
  HWND header = reinterpret_cast<HWND>(SendWithin(list, LVM_GETHEADER, 0, 0));
  const int columns = header ? std::max(1, static_cast<int>(SendWithin(header, HDM_GETITEMCOUNT, 0, 0))) : 1;
  for (int row = 0; row < rows; ++row) {
    const bool selected =
        (SendWithin(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) & LVIS_SELECTED) != 0;
    std::string line = std::to_string(row) + "\t" + (selected ? "1" : "0");
    for (int column = 0; column < columns; ++column) {
      LVITEMW item{};
      item.iSubItem = column;
      item.pszText = reinterpret_cast<LPWSTR>(remote.At(sizeof(LVITEMW)));
      item.cchTextMax = kTextChars;
      wchar_t text[kTextChars] = {};
      remote.Write(sizeof(LVITEMW), text, sizeof text);
      remote.Write(0, &item, sizeof item);
      const auto length =
          SendWithin(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote.At(0)));
      remote.Read(sizeof(LVITEMW), text, sizeof text);
      text[kTextChars - 1] = L'\0';
      line +=
          "\t" + Escaped(std::wstring(text, static_cast<std::size_t>(std::clamp<LRESULT>(length, 0, kTextChars - 1))));
    }
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

int SelectRow(HWND list, int row) {
  RemoteMemory remote(list, sizeof(LVITEMW));
  if (!remote.Ok()) return 2;
  LVITEMW item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  remote.Write(0, &item, sizeof item);
  return SendWithin(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote.At(0))) ? 0 : 2;
}

// Sees windows and rectangles as a dpi-aware program does (no scaled-down coordinates of aware windows).
void UsePerMonitorDpi() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  HMODULE user = ::GetModuleHandleW(L"user32.dll");
  const auto set = user ? reinterpret_cast<SetContext>(
                              reinterpret_cast<void*>(::GetProcAddress(user, "SetProcessDpiAwarenessContext")))
                        : nullptr;
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, then _PER_MONITOR_AWARE
  if (set && (set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4))) ||
              set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3))))) {
    return;
  }
  ::SetProcessDPIAware();
}

// One key of a `keys` argument: its virtual key and modifiers; vk 0 when the name is unknown.
struct KeyChord {
  WORD vk = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

KeyChord ParseKey(std::string text) {
  KeyChord chord;
  for (;;) {
    if (text.rfind("ctrl+", 0) == 0) {
      chord.ctrl = true;
      text.erase(0, 5);
    } else if (text.rfind("shift+", 0) == 0) {
      chord.shift = true;
      text.erase(0, 6);
    } else if (text.rfind("alt+", 0) == 0) {
      chord.alt = true;
      text.erase(0, 4);
    } else {
      break;
    }
  }
  static const struct {
    const char* name;
    WORD vk;
  } kNames[] = {{"tab", VK_TAB},    {"enter", VK_RETURN}, {"esc", VK_ESCAPE}, {"space", VK_SPACE},
                {"left", VK_LEFT},  {"right", VK_RIGHT},  {"up", VK_UP},      {"down", VK_DOWN},
                {"pgup", VK_PRIOR}, {"pgdn", VK_NEXT},    {"home", VK_HOME},  {"end", VK_END}};
  for (const auto& name : kNames) {
    if (text == name.name) chord.vk = name.vk;
  }
  if (text.size() == 1 && std::isalnum(static_cast<unsigned char>(text[0]))) {
    chord.vk = static_cast<WORD>(std::toupper(static_cast<unsigned char>(text[0])));
  }
  return chord;
}

INPUT KeyInput(WORD vk, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END: input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY; break;
    default: break;
  }
  return input;
}

// The window's top window in the foreground, within two seconds.
bool BringToForeground(HWND window) {
  HWND top = ::GetAncestor(window, GA_ROOT);
  for (int i = 0; i < 40; ++i) {
    if (::GetForegroundWindow() == top) return true;
    ::SetForegroundWindow(top);
    ::Sleep(50);
  }
  return ::GetForegroundWindow() == top;
}

bool TypeKeys(HWND window, const std::vector<std::string>& names) {
  std::vector<KeyChord> chords;
  for (const std::string& name : names) {
    const KeyChord chord = ParseKey(name);
    if (chord.vk == 0) {
      std::fprintf(stderr, "unknown key %s\n", name.c_str());
      return false;
    }
    chords.push_back(chord);
  }
  if (!BringToForeground(window)) {
    std::fprintf(stderr, "the window did not come to the foreground\n");
    return false;
  }
  for (const KeyChord& chord : chords) {
    std::vector<INPUT> inputs;
    if (chord.ctrl) inputs.push_back(KeyInput(VK_CONTROL, false));
    if (chord.shift) inputs.push_back(KeyInput(VK_SHIFT, false));
    if (chord.alt) inputs.push_back(KeyInput(VK_MENU, false));
    inputs.push_back(KeyInput(chord.vk, false));
    inputs.push_back(KeyInput(chord.vk, true));
    if (chord.alt) inputs.push_back(KeyInput(VK_MENU, true));
    if (chord.shift) inputs.push_back(KeyInput(VK_SHIFT, true));
    if (chord.ctrl) inputs.push_back(KeyInput(VK_CONTROL, true));
    const UINT sent = ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    if (sent != inputs.size()) {
      std::fprintf(stderr, "SendInput sent %u of %u events\n", sent, static_cast<unsigned>(inputs.size()));
      return false;
    }
    ::Sleep(100);  // one chord at a time, as a user types
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  UsePerMonitorDpi();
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
    std::fprintf(stderr,
                 "usage: win_probe list | children HWND | text HWND | click HWND ID | "
                 "post HWND MSG WP LP | close HWND | enabled HWND | rect HWND | move HWND X Y |\n"
                 "settext HWND TEXT | send HWND MSG WP LP | deepxml HWND ROOT DEPTH | stack |\n"
                 "rows HWND | select HWND INDEX | keys HWND KEY... | focus HWND\n");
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
  } else if (command == "rows") {
    return ListRows(window);
  } else if (command == "select" && args.size() == 4) {
    return SelectRow(window, std::atoi(args[3].c_str()));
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
  } else if (command == "keys" && args.size() >= 4) {
    if (!TypeKeys(window, std::vector<std::string>(args.begin() + 3, args.end()))) return 2;
  } else if (command == "focus") {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
    if (!::GetGUIThreadInfo(thread, &info)) {
      std::fprintf(stderr, "GetGUIThreadInfo: error %lu\n", static_cast<unsigned long>(::GetLastError()));
    } else if (!info.hwndFocus) {
      std::fprintf(stderr, "no focus (active window %llu)\n",
                   static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(info.hwndActive)));
    }
    if (info.hwndFocus) {
      std::printf("%llu\t%ld\t%s\t%s\n",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(info.hwndFocus)),
                  static_cast<long>(::GetDlgCtrlID(info.hwndFocus)), Escaped(ClassOf(info.hwndFocus)).c_str(),
                  Escaped(TextOf(info.hwndFocus)).c_str());
    }
  } else {
    std::fprintf(stderr, "unknown command %s\n", command.c_str());
    return 2;
  }
  std::fflush(stdout);
  return 0;
}
