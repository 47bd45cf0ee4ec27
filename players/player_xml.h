#pragma once
// The XML both players speak: action documents we send, and the pieces of their replies we read.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/numbers.h"
#include "base/text.h"
#include "net/remote_packet.h"

namespace tinyxml2 {
class XMLElement;
}
namespace VuzErurid {
class XmlDocument;
}

namespace VuzErurid::AppController {

using Controller::ObjectList;
using Controller::RemotePacket;
using Controller::StringMap;

// dwData of every document sent to a player; its top four bits, 5, mark UTF-16 text.
constexpr std::uintptr_t PLAYER_COPYDATA_TAG = 0x50001F40;
// Replies larger than this are not read (a state reply is well below a kilobyte).
constexpr std::size_t kMaxReplyBytes = 1024 * 1024;

enum class PlayerRoot { Video, Audio };

// The document text (UTF-8) of one action: the XML declaration, the root line with `id`, the action,
// the closing line.
std::string BuildActionDocument(PlayerRoot root, const std::string& id, const std::string& action);
// The capture request's document: its root line carries the id "cap1".
std::string BuildCaptureDocument(const std::string& action);
// The bytes of WM_COPYDATA for a document: UTF-16LE with the terminating NUL.
std::string DocumentBytes(const std::string& document);

// Text made safe for an attribute value or element text: & < > " ' escaped, control characters as
// character references (tab, line feed and carriage return kept as references too).
std::string XmlEscape(const std::string& text);
// One path as the element <filepath>...</filepath> (or another element name) and a line feed, its text
// escaped.
std::string PathElement(const std::string& path, const char* element = "filepath");
// One action element for a player, its attribute values escaped:
//   PlayerAction("setpos").Arg("pos", 1200).Xml()       <action command="setpos" pos="1200"/>
//   PlayerAction("stop").Xml()                          <action command="stop" />
//   PlayerAction("move_playitem").Inner(xml).Xml()      <action command="move_playitem">xml</action>
// (an action without attributes or content is written with a space before "/>", as the players know it).
class PlayerAction {
 public:
  explicit PlayerAction(std::string_view command);
  PlayerAction& Arg(std::string_view name, std::string_view value);
  PlayerAction& Arg(std::string_view name, long long value);
  // Markup put inside the element as it is (elements built with PathElement, for example).
  PlayerAction& Inner(std::string_view xml);
  std::string Xml() const;

 private:
  std::string head;
  std::string inner;
  bool hasArgs = false;
  bool hasInner = false;
};

// True when the text is one or more decimal numbers separated by single commas.
bool IsIndexList(const std::string& text);

// A reply's WM_COPYDATA as UTF-8 text: UTF-16 when the tag's top four bits are 5, else UTF-8 bytes as
// they are; stops at the first NUL and at the end of the buffer. Nothing for a missing buffer, or one
// larger than kMaxReplyBytes.
std::optional<std::string> DecodeReply(std::uintptr_t tag, const void* data, std::size_t size);

// A-B repeat state as last reported: -1 for not yet known.
struct ABRepeatState {
  int on = -1;
  int a = -1;
  int b = -1;
  // Stores the new state; true when anything changed.
  bool Update(int newOn, int newA, int newB);
  void Reset() { on = a = b = -1; }
};

// What the phone was last told of a player's on/off flags (children of the state reply, each reported
// under its own name) and of its A-B repeat.
class ReportedPlayerState {
 public:
  // A flag is on when `isOn` says so of its element's text.
  ReportedPlayerState(std::initializer_list<const char*> flagNames, bool (*isOn)(const std::string& text));
  // Takes the flags and the A-B repeat one state reply names. Appends, for `target`, the "remoconinfo"
  // message when a flag changed and all flags are known, then the "abrepeat" message when the A-B repeat
  // changed.
  void Update(const tinyxml2::XMLElement* result, const char* target, std::vector<RemotePacket>& messages);
  void Reset();

 private:
  struct Flag {
    const char* name;
    int value = -1;
  };
  std::vector<Flag> flags;
  bool (*isOn)(const std::string& text);
  bool remoconChanged = false;
  ABRepeatState abRepeat;
};

// The caption delay (100 ns units, opposite sign) as the phone's seconds: "-5000000" gives "0.5".
std::string CaptionSyncSeconds(const std::string& delay);

// Position after a seek: forward adds seekvalue seconds (at most the duration), backward subtracts them
// (at least 0). Nothing when the texts are not a valid seek answer.
struct SeekResult {
  std::int64_t posMs = 0;
};
std::optional<SeekResult> ComputeSeek(bool forward, const std::string& durationMs, const std::string& timeMs,
                                      const std::string& seekValue, const std::string& type);

// A version text cut to its first `fields` comma-separated pieces (0: all), each followed by "." and
// trailing dots removed; a text without commas stays as it is.
std::string VersionFields(const std::string& fileVersion, int fields);

// The parts every reply is read from: the root element named after the player, its <result> child and
// that child's command attribute.
struct ReplyParts {
  const tinyxml2::XMLElement* root = nullptr;
  const tinyxml2::XMLElement* result = nullptr;
  std::string command;
};
// Parses `text` into `document` (which the parts point into); nothing when it is not XML or has no root
// element named `rootName`, no <result> in it, or no command on that.
std::optional<ReplyParts> FindReplyParts(XmlDocument& document, const std::string& text, const char* rootName);

// Reply navigation on the parsed elements (null-safe).
std::string ChildText(const tinyxml2::XMLElement* parent, const char* name);  // empty when absent or empty
bool HasChild(const tinyxml2::XMLElement* parent, const char* name);
std::string Attribute(const tinyxml2::XMLElement* element, const char* name);
std::string ElementText(const tinyxml2::XMLElement* element);
// The child's text (maybe empty) as the packet's parameter `param`, when the parent has that child.
void ParamFromChild(RemotePacket& packet, const tinyxml2::XMLElement* parent, const char* param, const char* child);
// name -> text of the children with a non-empty name and text.
StringMap ChildMap(const tinyxml2::XMLElement* parent);

}  // namespace VuzErurid::AppController
