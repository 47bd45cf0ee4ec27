#pragma once
// One JSON message in memory, and its exact text form. Every scalar is a string; maps are ordered
// byte-wise, so the text is deterministic.
#include <map>
#include <string>
#include <vector>

namespace VuzErurid::Controller {

using StringMap = std::map<std::string, std::string>;
using StringList = std::vector<std::string>;
using ObjectList = std::vector<StringMap>;

class RemotePacket {
 public:
  std::string cmd;
  StringMap values;  // root string members
  StringMap params;  // string members of "param"
  std::map<std::string, ObjectList> paramObjectLists;
  std::map<std::string, ObjectList> objectLists;
  std::map<std::string, StringList> paramStringLists;
  std::map<std::string, StringList> stringLists;
  std::map<std::string, StringMap> paramObjects;
  std::map<std::string, StringMap> objects;

  void SetCmd(const std::string& name);
  void SetValue(const std::string& key, const std::string& value);
  void SetResultCode(int code);
  void SetParam(const std::string& key, const std::string& value, bool replace = false);
  void SetParamObjectList(const std::string& key, const ObjectList& list);
  void SetStringList(const StringList& list);       // under "ipv4list"
  void SetParamStringList(const StringList& list);  // under "presetlist"
  void SetParamObject(const std::string& key, const StringMap& map);

  // Empty when absent (or for an empty key).
  std::string GetValue(const std::string& key) const;
  std::string GetParam(const std::string& key) const;
  StringList GetParamStringList(const std::string& key) const;
  bool HasValue(const std::string& key) const { return !key.empty() && values.count(key) != 0; }
  bool HasParam(const std::string& key) const { return !key.empty() && params.count(key) != 0; }

  // Compact JSON with a final line feed; empty when cmd is empty.
  std::string Serialize() const;
  // Fills this (empty) packet; true only when the text parses and yields a non-empty cmd. On false the
  // packet is left empty. Never throws, whatever the text holds.
  bool Parse(const std::string& text);

  void Clear() { *this = RemotePacket(); }

 private:
  bool Fill(const std::string& text);
  bool HasListShape() const;
  std::string SerializeList() const;
};

}  // namespace VuzErurid::Controller
