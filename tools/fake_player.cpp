// A stand-in for the video and the audio player in end-to-end tests: a window of the player's class
// ("DazOrodi1.x" makes it the audio player) that takes XML actions by WM_COPYDATA, keeps a small state,
// answers in UTF-16 or UTF-8 and reports on standard output what it received. Its standard input steers it:
//   encoding utf8|utf16      how replies are sent (default utf16)
//   set NAME VALUE           a state field (an empty VALUE clears it). Video: state, filepath, title,
//                            duration, time, fullscreen, minimized, mute, ab, a, b. Audio: state, title,
//                            duration, time, time_m, playlist, songindex, eq, mute, ab, a, b, url,
//                            serverflag
//   hang MS                  the next action received is held MS milliseconds before it is answered
//   raw TAG HEX              WM_COPYDATA with these bytes to the last controller window seen
//   rawnull TAG SIZE         WM_COPYDATA with no buffer but a size
//   deep DEPTH               a state reply (UTF-16) whose <result> holds DEPTH nested elements, to the last
//                            controller window seen; prints "deep sent" or "deep failed"
//   quit                     closes the window
// Without --class, a copy whose file name holds "audio" is the audio player, any other the video player.
// Standard input is read only with --steer (a copy started by the host has none to read). Every start
// appends its command line to "launches.txt" beside the program and, when the command line ends in a
// quoted path of a file (a playlist), a line "playlist HEX" with that file's bytes.
// Like the real players it runs once per class: a second start hands its command line to the running one
// (which prints "handoff COMMANDLINE") and ends.
// Output lines: "ready CLASS", "recv tag=T bytes=N nul=0|1 wparam=W text=XML" (line feeds as \n),
// "sent TEXT", "file PATH" for a file it made, "handoff COMMANDLINE".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "base/text.h"

using VuzErurid::ToUtf16Le;
using VuzErurid::ToUtf8;
using VuzErurid::ToWide;
using VuzErurid::Utf16LeToUtf8;

namespace {

// The stdin reader thread posts this to wake the window thread, which then empties inputLines. All
// Input handling therefore runs on the window thread.
constexpr UINT kInputMessage = WM_APP + 7;
// dwData of the command line a second start hands to the running player.
constexpr ULONG_PTR kHandoffTag = 0x48414E44;

// Keeps output lines whole. Each line is flushed at once, so a test reading the pipe sees it
// without waiting for the buffer to fill.
std::mutex outputLock;
void Say(const std::string& line) {
  const std::lock_guard<std::mutex> guard(outputLock);
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Writes LF and CR as the two-character sequences \n and \r, so one report stays on one output
// line. Every other character passes through unchanged.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The reader thread appends here and the window thread swaps the queue out. Both do so under
// inputLock.
std::mutex inputLock;
std::deque<std::string> inputLines;

// Set once in main from the class name, before the window exists. It chooses the request root to
// look for and the answering routine.
bool audio = false;
// The root element of every reply. main replaces it for the audio player.
const char* rootName = "direziraz";
// The video player's fields. A field that is absent or empty is left out of getstate replies. For
// the audio player, main replaces the whole map with audioState.
std::map<std::string, std::string> state = {{"state", "play"},  {"filepath", "C:\\Videos\\first.mp4"},
                                            {"title", "first"}, {"duration", "600000"},
                                            {"time", "1000"},   {"fullscreen", "0"},
                                            {"minimized", "0"}, {"mute", "0"}};
const std::map<std::string, std::string> audioState = {
    {"state", "play"},  {"title", "first song"}, {"duration", "240"}, {"time", "12"},     {"playlist", "0"},
    {"songindex", "1"}, {"eq", "off"},           {"mute", "off"},     {"url", "lyric-1"}, {"serverflag", ""}};
// Chosen by the "encoding" steering line. Replies are sent as UTF-16 until a line selects utf8.
bool utf8Replies = false;
// A one-shot delay. The WM_COPYDATA handler clears it the first time it is used.
unsigned hangMs = 0;
// The window named in wParam of the last action received. The raw, rawnull and deep steering lines
// send to it.
HWND lastController = nullptr;
// Both players share this volume. Each step moves it by 5, with no lower or upper bound.
int volume = 50;
int fileCount = 0;

// Returns the text between the first name=" and the next quote, wherever it occurs in the XML. A
// missing attribute or an unclosed quote gives empty text.
std::string AttributeOf(const std::string& xml, const std::string& name) {
  const std::string key = name + "=\"";
  const std::size_t at = xml.find(key);
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size();
  const std::size_t end = xml.find('"', start);
  return end == std::string::npos ? std::string() : xml.substr(start, end - start);
}

// Looks for the id only from the request root of the current player kind onward. A request without
// that root gives empty text, and the reply then carries no id.
std::string RootId(const std::string& xml) {
  const std::size_t root = xml.find(audio ? "<zunaudio" : "<zunplayer");
  return root == std::string::npos ? std::string() : AttributeOf(xml.substr(root), "id");
}

// A blocking send with a 5-second timeout. Neither the receiver's answer nor a timeout is checked.
void Send(HWND to, ULONG_PTR tag, const void* data, DWORD size) {
  COPYDATASTRUCT cds{};
  cds.dwData = tag;
  cds.cbData = size;
  cds.lpData = const_cast<void*>(data);
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(to, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000, &result);
}

// UTF-8 replies count the string's terminating NUL in cbData, so the size is one more than the
// text. UTF-16 replies append two zero bytes. Each encoding is sent under its own tag. With an id,
// the root reads <name id="...">.
void Reply(HWND to, const std::string& body, const std::string& id = {}) {
  std::string xml = std::string("<?xml version=\"1.0\"?>\n<") + rootName;
  if (!id.empty()) xml += " id=\"" + id + "\"";
  xml += ">" + body + "</" + rootName + ">\n";
  if (utf8Replies) {
    Send(to, 0x10000000, xml.data(), static_cast<DWORD>(xml.size() + 1));
  } else {
    const std::string bytes = ToUtf16Le(xml) + std::string(2, '\0');
    Send(to, 0x50000000, bytes.data(), static_cast<DWORD>(bytes.size()));
  }
  Say("sent " + OneLine(xml));
}

// An absent or empty field produces no element at all rather than an empty one.
std::string Element(const char* name) {
  const auto it = state.find(name);
  if (it == state.end() || it->second.empty()) return {};
  return std::string("<") + name + ">" + it->second + "</" + name + ">";
}

// A file in the temporary folder, as the player makes captures and playlists.
std::string MakeFile(const char* prefix, std::size_t size) {
  // The name joins the prefix, the process id, a running counter and ".bin", so repeated calls
  // within one process never reuse a name. Each byte at index i is (i*7+3) mod 256, so the file
  // starts 3, 10, 17.
  wchar_t folder[MAX_PATH + 1];
  ::GetTempPathW(MAX_PATH + 1, folder);
  const std::wstring path = std::wstring(folder) + ToWide(prefix) + std::to_wstring(::GetCurrentProcessId()) + L"_" +
                            std::to_wstring(++fileCount) + L".bin";
  // CREATE_ALWAYS replaces any leftover file of the same name. The file's path is printed and also
  // returned as the reply body.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  Say("file " + ToUtf8(path));
  return ToUtf8(path);
}

// Escapes only &, < and " for text placed inside elements or attributes. > and ' are left as they
// are.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The command attribute selects the answer, and every result echoes the command back. A request
// with no command gets no reply. Any other non-empty command gets a plain "ok".
void AnswerAudio(HWND controller, const std::string& xml) {
  const std::string command = AttributeOf(xml, "command");
  const std::string r = "<result command=\"" + command + "\"";
  if (command == "getstate") {
    std::string body = r + ">";
    for (const char* name : {"title", "state", "duration", "time", "time_m", "playlist", "songindex", "eq", "mute"}) {
      body += Element(name);
    }
    // ab, a and b are not in either default map. They appear only after a steering "set" adds
    // them, and then under different element names.
    if (state.count("ab")) body += "<AB_repeat>" + state["ab"] + "</AB_repeat>";
    if (state.count("a")) body += "<A>" + state["a"] + "</A>";
    if (state.count("b")) body += "<B>" + state["b"] + "</B>";
    Reply(controller, body + "</result>");
  } else if (command == "play") {
    // play toggles between play and pause, whereas the video player sets the state to the
    // command's own name.
    state["state"] = state["state"] == "play" ? "pause" : "play";
    Reply(controller, r + "><state>" + state["state"] + "</state></result>");
  } else if (command == "stop") {
    state["state"] = "stop";
    Reply(controller, r + "><state>stop</state></result>");
  } else if (command == "volumeup" || command == "volumedown") {
    volume += command == "volumeup" ? 5 : -5;
    Reply(controller, r + "><volume>" + std::to_string(volume) + "</volume></result>");
  } else if (command == "setrepeat") {
    Reply(controller, r + "><repeat>all</repeat></result>");
  } else if (command == "setshuffle") {
    Reply(controller, r + "><shuffle>on</shuffle></result>");
  } else if (command == "ff" || command == "rew") {
    Reply(controller, r + "><seekvalue>10</seekvalue><duration_m>240000</duration_m><time_m>22000</time_m></result>");
  } else if (command == "setpos") {
    // pos arrives in milliseconds but the audio time is kept in seconds, so pos="12000" stores 12.
    // A pos that does not parse stores 0. This reply carries the request's id.
    state["time"] = std::to_string(std::atoi(AttributeOf(xml, "pos").c_str()) / 1000);
    Reply(controller, r + ">ok</result>", RootId(xml));
  } else if (command == "eq_preset") {
    Reply(controller, r + "><eq_list state=\"" + state["eq"] +
                          "\" sel_index=\"1\" sel_name=\"Rock &amp; Roll\"><eq name=\"Flat\"/>"
                          "<eq name=\"Rock &amp; Roll\"/><eq name=\"\xEA\xB0\x80\xEC\x9A\x94\"/></eq_list></result>");
  } else if (command == "set_eq_preset") {
    const std::string index = AttributeOf(xml, "index");
    // An index of -1 switches the equaliser off and any other index switches it on. The reply
    // echoes the index and name exactly as requested.
    state["eq"] = index == "-1" ? "off" : "on";
    Reply(controller, r + "><eq state=\"" + state["eq"] + "\" sel_index=\"" + index + "\" sel_name=\"" +
                          AttributeOf(xml, "name") + "\"/></result>");
  } else if (command == "setting_info") {
    Reply(controller, r + "><playrate><cur>1.0</cur><min>0.5</min></playrate><volume><cur>" + std::to_string(volume) +
                          "</cur></volume><shuffle>off</shuffle><repeat>none</repeat><mute>" + state["mute"] +
                          "</mute><eq>" + state["eq"] + "</eq><seekvalue>10</seekvalue></result>");
  } else if (command == "set_play_rate") {
    Reply(controller, r + "><playrate>" + AttributeOf(xml, "value") + "</playrate></result>");
  } else if (command == "lyricsync") {
    Reply(controller, r + "><hkey>h1</hkey><filekey>f1</filekey><filename>first.mp3</filename><title>" +
                          Escaped(state["title"]) +
                          "</title><artist>Band</artist><album>Album</album>"
                          "<subkey>s1</subkey></result>");
  } else if (command == "lyricsync_new") {
    Reply(controller,
          r + "><url>" + Escaped(state["url"]) + "</url><serverflag>" + state["serverflag"] + "</serverflag></result>");
  } else if (command == "albumart") {
    // The body is the path of a 20000-byte file made just now.
    Reply(controller, r + ">" + MakeFile("art", 20000) + "</result>");
  } else if (command == "playlist" || command == "add_playitem" || command == "remove_playitem" ||
             command == "move_playitem") {
    // All four playlist commands answer with a new 300-byte file, without changing any state.
    Reply(controller, r + ">" + MakeFile("alist", 300) + "</result>");
  } else if (command == "mute") {
    // Mute toggles on and off here, while the video player keeps mute as a field and never changes
    // it itself.
    state["mute"] = state["mute"] == "on" ? "off" : "on";
    Reply(controller, r + ">ok</result>");
  } else if (!command.empty()) {
    Reply(controller, r + ">ok</result>");
  }
}

void Answer(HWND controller, const std::string& xml) {
  if (audio) {
    AnswerAudio(controller, xml);
    return;
  }
  const std::string command = AttributeOf(xml, "command");
  const std::string r = "<result command=\"" + command + "\"";
  // The video getstate fields come in a fixed order. Absent or empty ones are skipped by Element.
  if (command == "getstate") {
    std::string body = r + ">" + Element("title") + Element("state") + Element("duration") + Element("time") +
                       Element("filepath") + Element("fullscreen") + Element("minimized") + Element("mute");
    if (state.count("ab")) body += "<AB_repeat>" + state["ab"] + "</AB_repeat>";
    if (state.count("a")) body += "<A>" + state["a"] + "</A>";
    if (state.count("b")) body += "<B>" + state["b"] + "</B>";
    Reply(controller, body + "</result>");
  } else if (command == "play" || command == "pause" || command == "stop") {
    // The state becomes the command's own name, so a later getstate reports play, pause or stop.
    state["state"] = command;
    Reply(controller, r + ">ok</result>");
  } else if (command == "volumeup" || command == "volumedown") {
    volume += command == "volumeup" ? 5 : -5;
    // The video volume answer is a self-closing result that carries volume and mute as attributes.
    Reply(controller, r + " volume=\"" + std::to_string(volume) + "\" mute=\"" + state["mute"] + "\"/>");
  } else if (command == "setting_info") {
    Reply(controller, r + "><play_rate><cur>1.0</cur></play_rate><volume><cur>" + std::to_string(volume) +
                          "</cur><mute>" + state["mute"] + "</mute></volume></result>");
  } else if (command == "setpos") {
    // Video stores pos as received, without the audio player's division by 1000. This reply
    // carries the request's id.
    state["time"] = AttributeOf(xml, "pos");
    Reply(controller, r + "><pos>" + state["time"] + "</pos></result>", RootId(xml));
  } else if (command == "capture") {
    Reply(controller, r + ">" + MakeFile("cap", 20000) + "</result>");
  } else if (command == "playlist") {
    // The file path is wrapped in literal quotes inside the element.
    Reply(controller, r + "><filepath>\"" + MakeFile("list", 300) + "\"</filepath></result>");
  } else if (command == "ff" || command == "rew") {
    // ff and rew leave the state unchanged. They report the current duration and time as
    // attributes.
    Reply(controller, r + " duration_m=\"" + state["duration"] + "\" time_m=\"" + state["time"] +
                          "\" seekvalue=\"10\" type=\"sec\"/>");
  } else if (command == "caption_sync") {
    Reply(controller, r + "><delay>-5000000</delay></result>");
  } else if (!command.empty()) {
    Reply(controller, r + ">ok</result>");
  }
}

// The first word is the verb and everything after the first blank is its argument. Every line,
// known verb or not, ends with "ok VERB".
void Input(HWND window, const std::string& line) {
  const std::size_t blank = line.find(' ');
  const std::string verb = line.substr(0, blank);
  const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
  if (verb == "encoding") {
    utf8Replies = rest == "utf8";
  } else if (verb == "set") {
    const std::size_t b = rest.find(' ');
    const std::string name = rest.substr(0, b);
    const std::string value = b == std::string::npos ? std::string() : rest.substr(b + 1);
    // "set NAME" with nothing after it gives an empty value and removes the field, so getstate
    // then omits it.
    if (value.empty()) {
      state.erase(name);
    } else {
      state[name] = value;
    }
  } else if (verb == "hang") {
    hangMs = static_cast<unsigned>(std::strtoul(rest.c_str(), nullptr, 10));
  } else if (verb == "raw" || verb == "rawnull") {
    const std::size_t b = rest.find(' ');
    // Base 0 lets the tag be written in decimal or with a 0x prefix.
    const ULONG_PTR tag = std::strtoull(rest.substr(0, b).c_str(), nullptr, 0);
    const std::string arg = b == std::string::npos ? std::string() : rest.substr(b + 1);
    if (lastController == nullptr) {
      Say("raw no controller");
    } else if (verb == "rawnull") {
      Send(lastController, tag, nullptr, static_cast<DWORD>(std::strtoul(arg.c_str(), nullptr, 10)));
    } else {
      std::string bytes;
      // Each pair of hex digits becomes one byte, and a trailing odd digit is dropped, so "41420"
      // sends the two bytes 0x41 and 0x42.
      for (std::size_t i = 0; i + 1 < arg.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::strtoul(arg.substr(i, 2).c_str(), nullptr, 16)));
      }
      Send(lastController, tag, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    // Printed even when no controller was known and nothing was sent.
    Say("raw done");
  } else if (verb == "deep") {
    const int depth = std::atoi(rest.c_str());
    std::string xml = std::string("<") + rootName + "><result command=\"getstate\"><state>play</state>";
    // Each <x> is opened and none is closed, so the receiver meets DEPTH nested open elements
    // before </result>.
    for (int i = 0; i < depth; ++i) xml += "<x>";
    xml += "</result></" + std::string(rootName) + ">";
    const std::string bytes = ToUtf16Le(xml) + std::string(2, '\0');
    COPYDATASTRUCT cds{};
    cds.dwData = 0x50001F40;
    cds.cbData = static_cast<DWORD>(bytes.size());
    cds.lpData = const_cast<char*>(bytes.data());
    DWORD_PTR result = 0;
    // SMTO_ABORTIFHUNG with a 10-second limit. A send that fails, or a missing controller, reports
    // "deep failed".
    const bool sent = lastController != nullptr &&
                      ::SendMessageTimeoutW(lastController, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                                            SMTO_ABORTIFHUNG, 10000, &result) != 0;
    Say(sent ? "deep sent" : "deep failed");
  } else if (verb == "quit") {
    ::DestroyWindow(window);
  }
  Say("ok " + verb);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA: {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      // A handoff is only printed. It gets no reply and leaves lastController unchanged.
      if (cds->dwData == kHandoffTag) {
        Say("handoff " + Utf16LeToUtf8(cds->lpData, cds->cbData));
        return TRUE;
      }
      const auto* bytes = static_cast<const unsigned char*>(cds->lpData);
      // nul is 1 when the last two bytes are zero. The text is decoded as UTF-16LE whatever the
      // tag says.
      const bool nul = cds->cbData >= 2 && bytes[cds->cbData - 1] == 0 && bytes[cds->cbData - 2] == 0;
      const std::string text = Utf16LeToUtf8(cds->lpData, cds->cbData);
      char head[160];
      std::snprintf(head, sizeof head, "recv tag=0x%llX bytes=%lu nul=%d wparam=0x%llX text=",
                    static_cast<unsigned long long>(cds->dwData), static_cast<unsigned long>(cds->cbData), nul ? 1 : 0,
                    static_cast<unsigned long long>(wParam));
      Say(head + OneLine(text));
      // The sender passes its own window in wParam. The reply goes there, and later raw or deep
      // lines reuse it.
      lastController = reinterpret_cast<HWND>(wParam);
      // The delay is used up by this action and held on the window thread, so the sender's
      // SendMessage waits with it.
      if (hangMs > 0) {
        const unsigned ms = hangMs;
        hangMs = 0;
        ::Sleep(ms);
      }
      Answer(lastController, text);
      return TRUE;
    }
    case kInputMessage: {
      // The lock is held only for the swap. The lines are handled after it is released, so the
      // reader thread can keep queuing meanwhile.
      std::deque<std::string> lines;
      {
        const std::lock_guard<std::mutex> guard(inputLock);
        lines.swap(inputLines);
      }
      for (const std::string& line : lines) Input(window, line);
      return 0;
    }
    case WM_DESTROY: ::PostQuitMessage(0); return 0;
    default: return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Started by a host, without arguments, a copy whose file name says "audio" is the audio player.
  std::string className = "DirEzirazPlus64_2.x";
  {
    wchar_t self[MAX_PATH + 1];
    // towlower makes the search for "audio" in the file name ignore case.
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    std::wstring name(self, n);
    name = name.substr(name.find_last_of(L'\\') + 1);
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    if (name.find(L"audio") != std::wstring::npos) className = "DazOrodi1.x";
  }
  bool steer = false;
  // --class overrides the choice made from the file name, and --steer starts the stdin reader.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--class") == 0 && i + 1 < argc) className = argv[++i];
    if (std::strcmp(argv[i], "--steer") == 0) steer = true;
  }
  // The kind is decided by the exact class name, so --class DazOrodi1.x gives the audio player
  // whatever the file is called.
  audio = className == "DazOrodi1.x";
  if (audio) {
    rootName = "dazorodi";
    // The audio defaults replace the video map entirely rather than merging with it.
    state = audioState;
  }
  const std::wstring wideClass = ToWide(className);
  {
    wchar_t self[MAX_PATH + 1];
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    std::wstring log(self, n);
    // launches.txt sits in the program's own folder.
    log = log.substr(0, log.find_last_of(L'\\') + 1) + L"launches.txt";
    const std::wstring commandLine = ::GetCommandLineW();
    std::string lines = ToUtf8(commandLine) + "\n";
    // The playlist it was given: the last argument, in quotes.
    if (commandLine.size() > 2 && commandLine.back() == L'"') {
      const std::size_t open = commandLine.rfind(L'"', commandLine.size() - 2);
      const std::wstring path = commandLine.substr(open + 1, commandLine.size() - open - 2);
      HANDLE list = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
      if (list != INVALID_HANDLE_VALUE) {
        // At most 1 MiB is read, and the hex line covers only the bytes actually read.
        std::string bytes(1 << 20, '\0');
        DWORD got = 0;
        ::ReadFile(list, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
        ::CloseHandle(list);
        lines += "playlist ";
        static const char digits[] = "0123456789abcdef";
        for (DWORD i = 0; i < got; ++i) {
          lines.push_back(digits[static_cast<unsigned char>(bytes[i]) >> 4]);
          lines.push_back(digits[static_cast<unsigned char>(bytes[i]) & 15]);
        }
        lines += "\n";
      }
    }
    // OPEN_ALWAYS with FILE_APPEND_DATA creates the file on the first start and appends on later
    // ones. Shared write access lets copies started together all log.
    HANDLE file = ::CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      ::WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
      ::CloseHandle(file);
    }
    // One player per class: a second start hands its command line over and ends.
    if (HWND running = ::FindWindowW(wideClass.c_str(), nullptr)) {
      // The command line is sent as UTF-16LE with no terminator. The log was written beforehand,
      // so starts that hand over still appear in launches.txt.
      const std::string bytes = ToUtf16Le(ToUtf8(commandLine));
      Send(running, kHandoffTag, bytes.data(), static_cast<DWORD>(bytes.size()));
      Say("handed over");
      return 0;
    }
  }
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = wideClass.c_str();
  ::RegisterClassExW(&wc);
  HWND window = ::CreateWindowExW(0, wideClass.c_str(), audio ? L"Fake audio player" : L"Fake video player",
                                  WS_OVERLAPPEDWINDOW, 10, 10, 640, 360, nullptr, nullptr, wc.hInstance, nullptr);
  if (window == nullptr) {
    Say("failed to create the window");
    return 1;
  }
  // The reader thread queues one line per message. When stdin ends it queues "quit", so closing
  // the input closes the window.
  if (steer)
    std::thread([window] {
      char line[4096];
      while (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        {
          const std::lock_guard<std::mutex> guard(inputLock);
          inputLines.push_back(text);
        }
        ::PostMessageW(window, kInputMessage, 0, 0);
      }
      {
        const std::lock_guard<std::mutex> guard(inputLock);
        inputLines.push_back("quit");
      }
      ::PostMessageW(window, kInputMessage, 0, 0);
    }).detach();
  // "ready" follows the window's creation, so a test may send actions as soon as it reads this
  // line.
  Say("ready " + className);
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  // Printed after WM_DESTROY ends the message loop, whether it came from a quit line or from
  // elsewhere.
  Say("closed");
  return 0;
}
