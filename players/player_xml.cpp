/*
 * Builds the XML action documents sent to the video and audio players and reads the pieces of
 * their replies. PlayerAction assembles one escaped action element, BuildActionDocument or
 * BuildCaptureDocument wraps it in the declaration and root line, and DocumentBytes turns that
 * text into the UTF-16LE bytes for WM_COPYDATA. On the way back, DecodeReply turns copied bytes
 * into UTF-8 text, FindReplyParts parses it and finds the root, its <result> and the command, and
 * the small helpers read children and attributes. ReportedPlayerState keeps the flag and A-B
 * repeat values last told to the phone, so only changes produce messages.
 */
#include "players/player_xml.h"

#include "base/xml_document.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "base/text.h"

namespace VuzErurid::AppController {

namespace {
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UNICODE\"?>\n";
}

// The action text goes in unescaped between the root lines, so it must already be well-formed
// markup, such as PlayerAction::Xml produces.
std::string BuildActionDocument(PlayerRoot root, const std::string& id, const std::string& action) {
  std::string text = kDeclaration;
  text += root == PlayerRoot::Video ? "<zunplayer id=\"" : "<zunaudio id=\"";
  text += id;
  text += "\">\n";
  text += action;
  text += '\n';
  text += root == PlayerRoot::Video ? "</direziraz>\n" : "</dazorodi>\n";
  return text;
}

std::string BuildCaptureDocument(const std::string& action) {
  return std::string(kDeclaration) + "<zunplayer id=\"cap1\">\n" + action + "\n</direziraz>\n";
}

// The UTF-16LE text gets two zero bytes, one UTF-16 NUL: "ab" becomes 4 bytes of text plus 2, 6 in
// all.
std::string DocumentBytes(const std::string& document) {
  std::string bytes = ToUtf16Le(document);
  bytes.append(2, '\0');
  return bytes;
}

std::string XmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Control bytes become hex references, so a tab (0x09) becomes "&#x09;". Bytes 0x80 and
        // above pass unchanged, so UTF-8 sequences stay intact. The 8-byte buffer holds the
        // longest form, "&#x7F;", with its NUL.
        if (c < 0x20 || c == 0x7F) {
          char ref[8];
          std::snprintf(ref, sizeof ref, "&#x%02X;", c);
          out += ref;
        } else {
          out.push_back(ch);
        }
    }
  }
  return out;
}

// Example: PathElement("a&b") gives "<filepath>a&amp;b</filepath>" and a line feed.
std::string PathElement(const std::string& path, const char* element) {
  return std::string("<") + element + ">" + XmlEscape(path) + "</" + element + ">\n";
}

// The element is left open so that each Arg can append an attribute; Xml closes it.
PlayerAction::PlayerAction(std::string_view command)
    : head("<action command=\"" + XmlEscape(std::string(command)) + "\"") {}

// Attributes appear in call order. Only the value is escaped, not the name, and a repeated name is
// not checked.
PlayerAction& PlayerAction::Arg(std::string_view name, std::string_view value) {
  head += ' ';
  head += name;
  head += "=\"";
  head += XmlEscape(std::string(value));
  head += '"';
  hasArgs = true;
  return *this;
}

// Numbers go through std::to_string, so -5 is written as "-5".
PlayerAction& PlayerAction::Arg(std::string_view name, long long value) { return Arg(name, std::to_string(value)); }

PlayerAction& PlayerAction::Inner(std::string_view xml) {
  inner += xml;
  hasInner = true;
  return *this;
}

// When there is inner content, the attributes stay in head and the element gets an explicit end
// tag. Otherwise it self-closes, with a space before "/>" only when there are no attributes.
std::string PlayerAction::Xml() const {
  if (hasInner) return head + ">" + inner + "</action>";
  return head + (hasArgs ? "/>" : " />");
}

// A comma is accepted only right after a digit, so ",1" and "1,,2" fail.
bool IsIndexList(const std::string& text) {
  bool digitBefore = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digitBefore = true;
    } else if (c == ',' && digitBefore) {
      digitBefore = false;
    } else {
      return false;
    }
  }
  // The text must end on a digit: "1,2" is true, while "1," and "" are false.
  return digitBefore;
}

std::optional<std::string> DecodeReply(std::uintptr_t tag, const void* data, std::size_t size) {
  if (data == nullptr || size > kMaxReplyBytes) return std::nullopt;
  // Only the top four bits decide. PLAYER_COPYDATA_TAG 0x50001F40 shifted right by 28 gives 5, so
  // its replies are read as UTF-16.
  if ((tag >> 28) == 5) return Utf16LeToUtf8(data, size);
  const auto* bytes = static_cast<const char*>(data);
  // The scan stops at size, so a buffer without a NUL is taken whole.
  std::size_t length = 0;
  while (length < size && bytes[length] != '\0') ++length;
  return std::string(bytes, length);
}

// The on flag and the A/B pair are compared separately. From the initial (-1,-1,-1), any reported
// state counts as a change.
bool ABRepeatState::Update(int newOn, int newA, int newB) {
  bool changed = newOn != on;
  on = newOn;
  if (newA != a || newB != b) {
    a = newA;
    b = newB;
    changed = true;
  }
  return changed;
}

// Each flag starts at -1 (unknown), so the first reply that names all of them is reported.
ReportedPlayerState::ReportedPlayerState(std::initializer_list<const char*> flagNames,
                                         bool (*isOnText)(const std::string& text))
    : isOn(isOnText) {
  for (const char* name : flagNames) flags.push_back(Flag{name});
}

void ReportedPlayerState::Update(const tinyxml2::XMLElement* result, const char* target,
                                 std::vector<RemotePacket>& messages) {
  for (Flag& f : flags) {
    const std::string text = ChildText(result, f.name);
    // An absent or empty element keeps the flag's previous value rather than turning it off.
    if (text.empty()) continue;
    const int value = isOn(text) ? 1 : 0;
    if (value != f.value) {
      f.value = value;
      remoconChanged = true;
    }
  }
  // The pending change is cleared whether or not a message goes out. While any flag is still -1,
  // nothing is sent; the reply that makes the last flag known changes it and sends the full set
  // then.
  if (remoconChanged) {
    remoconChanged = false;
    bool known = true;
    for (const Flag& f : flags) known = known && (f.value == 0 || f.value == 1);
    if (known) {
      RemotePacket& info = messages.emplace_back();
      info.SetCmd("remoconinfo");
      info.SetValue("targetapp", target);
      for (const Flag& f : flags) info.SetParam(f.name, f.value == 1 ? "on" : "off");
    }
  }
  const std::string ab = ChildText(result, "AB_repeat");
  const std::string a = ChildText(result, "A");
  const std::string b = ChildText(result, "B");
  // A-B repeat is looked at only when at least one of the three elements is present. Any text
  // other than "on", case ignored, counts as off.
  if ((!ab.empty() || !a.empty() || !b.empty()) &&
      abRepeat.Update(EqualsNoCase(ab, "on") ? 1 : 0, ToInt(a), ToInt(b))) {
    RemotePacket& message = messages.emplace_back();
    message.SetCmd("abrepeat");
    message.SetValue("targetapp", target);
    message.SetParam("abrepeat", abRepeat.on == 1 ? "on" : "off");
    message.SetParam("a", std::to_string(abRepeat.a));
    message.SetParam("b", std::to_string(abRepeat.b));
  }
}

// After Reset, every flag and the A-B repeat are unknown again, so the next full reply re-reports
// them.
void ReportedPlayerState::Reset() {
  remoconChanged = false;
  for (Flag& f : flags) f.value = -1;
  abRepeat.Reset();
}

std::string CaptionSyncSeconds(const std::string& delay) {
  const std::int64_t d = ToInt64(delay);
  char buffer[64];
  // The sign is flipped and units of 100 ns become seconds: "-5000000" gives 0.5, printed as
  // "0.500000".
  std::snprintf(buffer, sizeof buffer, "%f", -static_cast<double>(d) / 10000000.0);
  std::string text = buffer;
  // A delay of "0" prints "-0.000000". It becomes "0.000000", trailing zeros are trimmed to "0.",
  // and the next step makes it "0.0".
  if (text == "-0.000000") text = "0.000000";
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.push_back('0');
  return text;
}

std::optional<SeekResult> ComputeSeek(bool forward, const std::string& durationMs, const std::string& timeMs,
                                      const std::string& seekValue, const std::string& type) {
  // type is only required to be non-empty; its value does not affect the result.
  if (durationMs.empty() || timeMs.empty() || seekValue.empty() || type.empty()) return std::nullopt;
  const std::int64_t duration = ToInt64(durationMs);
  const std::int64_t seconds = ToInt(seekValue);
  if (duration <= 0 || seconds <= 0) return std::nullopt;
  const std::int64_t now = ToInt64(timeMs);
  // seconds is a 32-bit number, so the step fits; the sums are compared before they are made.
  const std::int64_t step = seconds * 1000;
  std::int64_t pos = 0;
  if (forward) {
    // Forward, with a duration of 60000, a position of 55000 and 10 seconds: the step is 10000,
    // and 55000 > 50000, so the result is clamped to 60000.
    pos = now > duration - step ? duration : now + step;
  } else {
    // Backward, with a position of 3000 and a step of 10000, the result is clamped to 0 rather
    // than going negative.
    pos = now < step ? 0 : now - step;
  }
  return SeekResult{pos};
}

std::string VersionFields(const std::string& fileVersion, int fields) {
  if (fileVersion.empty()) return {};
  std::string out;
  int taken = 0;
  std::size_t start = 0;
  // fields of 0 or less means no limit. "1,2,3,4" with 2 gives "1.2.", trimmed to "1.2".
  while (start <= fileVersion.size() && (fields <= 0 || taken < fields)) {
    const std::size_t comma = fileVersion.find(',', start);
    const std::string piece = fileVersion.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Empty pieces are skipped and not counted, so "1,,2" gives "1.2".
    if (!piece.empty()) {
      out += piece;
      out += '.';
      ++taken;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

std::string ElementText(const tinyxml2::XMLElement* element) {
  if (element == nullptr) return {};
  const char* text = element->GetText();
  return text != nullptr ? text : std::string();
}

std::string ChildText(const tinyxml2::XMLElement* parent, const char* name) {
  return parent != nullptr ? ElementText(parent->FirstChildElement(name)) : std::string();
}

bool HasChild(const tinyxml2::XMLElement* parent, const char* name) {
  return parent != nullptr && parent->FirstChildElement(name) != nullptr;
}

std::string Attribute(const tinyxml2::XMLElement* element, const char* name) {
  if (element == nullptr) return {};
  const char* value = element->Attribute(name);
  return value != nullptr ? value : std::string();
}

void ParamFromChild(RemotePacket& packet, const tinyxml2::XMLElement* parent, const char* param, const char* child) {
  if (HasChild(parent, child)) packet.SetParam(param, ChildText(parent, child));
}

std::optional<ReplyParts> FindReplyParts(XmlDocument& document, const std::string& text, const char* rootName) {
  if (!document.Load(text)) return std::nullopt;
  ReplyParts parts;
  // The first top-level element with the name is used. The declaration and other non-element nodes
  // give null from ToElement and are passed over.
  for (const tinyxml2::XMLNode* n = document.FirstChild(); n != nullptr; n = n->NextSibling()) {
    const tinyxml2::XMLElement* e = n->ToElement();
    if (e != nullptr && std::string_view(e->Name()) == rootName) {
      parts.root = e;
      break;
    }
  }
  parts.result = parts.root != nullptr ? parts.root->FirstChildElement("result") : nullptr;
  // A reply without a command attribute on <result> is rejected, so a parts value always has its
  // command.
  if (parts.result == nullptr || parts.result->Attribute("command") == nullptr) return std::nullopt;
  parts.command = parts.result->Attribute("command");
  return parts;
}

StringMap ChildMap(const tinyxml2::XMLElement* parent) {
  StringMap map;
  if (parent == nullptr) return map;
  for (const tinyxml2::XMLElement* c = parent->FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
    const std::string name = c->Name() != nullptr ? c->Name() : "";
    const std::string text = ElementText(c);
    // A later child with the same name replaces an earlier one in the map.
    if (!name.empty() && !text.empty()) map[name] = text;
  }
  return map;
}

}  // namespace VuzErurid::AppController
