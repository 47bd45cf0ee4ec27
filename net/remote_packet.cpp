#include "net/remote_packet.h"

#include <algorithm>
#include <string_view>

#include "net/json_text.h"

namespace VuzErurid::Controller {
namespace {

Json::Value ObjectOf(const StringMap& map) {
  Json::Value o(Json::objectValue);
  for (const auto& [k, v] : map) o[k] = v;
  return o;
}

// Arrays and objects are written only when they hold something.
void PutObjectLists(Json::Value& target, const std::map<std::string, ObjectList>& lists) {
  for (const auto& [key, list] : lists) {
    Json::Value array(Json::arrayValue);
    for (const StringMap& m : list) {
      if (!m.empty()) array.append(ObjectOf(m));
    }
    if (!array.empty()) target[key] = std::move(array);
  }
}

void PutStringLists(Json::Value& target, const std::map<std::string, StringList>& lists) {
  for (const auto& [key, list] : lists) {
    Json::Value array(Json::arrayValue);
    for (const std::string& s : list) {
      if (!s.empty()) array.append(s);
    }
    if (!array.empty()) target[key] = std::move(array);
  }
}

void PutObjects(Json::Value& target, const std::map<std::string, StringMap>& objects) {
  for (const auto& [key, map] : objects) {
    if (!map.empty()) target[key] = ObjectOf(map);
  }
}

// `"name":` in compact form.
void AppendName(std::string& out, std::string_view name) {
  AppendCompactJsonString(out, name);
  out.push_back(':');
}

// A non-empty object list's array ("[{...},{...}]", empty objects left out); nothing when all are empty.
void AppendObjectList(std::string& out, const ObjectList& list) {
  bool first = true;
  for (const StringMap& m : list) {
    if (m.empty()) continue;
    out.push_back(first ? '[' : ',');
    first = false;
    char separator = '{';
    for (const auto& [k, v] : m) {
      out.push_back(separator);
      separator = ',';
      AppendName(out, k);
      AppendCompactJsonString(out, v);
    }
    out.push_back('}');
  }
  if (!first) out.push_back(']');
}

StringMap StringMembers(const Json::Value& object) {
  StringMap out;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it->isString()) out[it.name()] = it->asString();
  }
  return out;
}

}  // namespace

void RemotePacket::SetCmd(const std::string& name) {
  if (!name.empty()) cmd = name;
}

void RemotePacket::SetValue(const std::string& key, const std::string& value) {
  if (key.empty() && value.empty()) return;
  values.emplace(key, value);
}

void RemotePacket::SetResultCode(int code) { values.emplace("resultcode", std::to_string(code)); }

void RemotePacket::SetParam(const std::string& key, const std::string& value, bool replace) {
  if (key.empty() && value.empty()) return;
  if (replace) {
    params[key] = value;
  } else {
    params.emplace(key, value);
  }
}

void RemotePacket::SetParamObjectList(const std::string& key, const ObjectList& list) {
  if (!key.empty()) paramObjectLists[key] = list;
}

void RemotePacket::SetStringList(const StringList& list) { stringLists["ipv4list"] = list; }

void RemotePacket::SetParamStringList(const StringList& list) { paramStringLists["presetlist"] = list; }

void RemotePacket::SetParamObject(const std::string& key, const StringMap& map) {
  if (!key.empty()) paramObjects[key] = map;
}

std::string RemotePacket::GetValue(const std::string& key) const {
  if (key.empty()) return {};
  const auto it = values.find(key);
  return it == values.end() ? std::string() : it->second;
}

std::string RemotePacket::GetParam(const std::string& key) const {
  if (key.empty()) return {};
  const auto it = params.find(key);
  return it == params.end() ? std::string() : it->second;
}

StringList RemotePacket::GetParamStringList(const std::string& key) const {
  if (key.empty()) return {};
  const auto it = paramStringLists.find(key);
  return it == paramStringLists.end() ? StringList() : it->second;
}

// Listings and search results: strings, and object lists in "param" that may hold tens of thousands of
// entries. Written straight from the members, without a JSON tree, in exactly the form WriteCompactJson
// gives the tree that the general path builds (names in ascending byte order, the same escapes).
bool RemotePacket::HasListShape() const {
  if (paramObjectLists.empty() || !objectLists.empty() || !stringLists.empty() || !objects.empty() ||
      !paramObjects.empty() || !paramStringLists.empty() || values.count("cmd") != 0 || values.count("param") != 0) {
    return false;
  }
  for (const auto& entry : paramObjectLists) {
    if (params.count(entry.first) != 0) return false;
  }
  return true;
}

std::string RemotePacket::SerializeList() const {
  // "param": its strings and lists merged in name order (the names differ, see HasListShape).
  std::string param;
  auto text = params.begin();
  auto list = paramObjectLists.begin();
  while (text != params.end() || list != paramObjectLists.end()) {
    const std::size_t before = param.size();
    param.push_back(param.empty() ? '{' : ',');
    if (list == paramObjectLists.end() || (text != params.end() && text->first < list->first)) {
      AppendName(param, text->first);
      AppendCompactJsonString(param, text->second);
      ++text;
      continue;
    }
    AppendName(param, list->first);
    const std::size_t start = param.size();
    AppendObjectList(param, list->second);
    if (param.size() == start) param.resize(before);  // every object of it was empty: no member
    ++list;
  }
  if (!param.empty()) param.push_back('}');

  struct Member {
    std::string_view name;
    const std::string* text;
    bool written;  // already JSON text (the "param" object), not a string to quote
  };
  std::vector<Member> root{{"cmd", &cmd, false}};
  for (const auto& [k, v] : values) root.push_back({k, &v, false});
  if (!param.empty()) root.push_back({"param", &param, true});
  std::sort(root.begin(), root.end(), [](const Member& a, const Member& b) { return a.name < b.name; });
  std::string out;
  out.reserve(param.size() + 256);
  char separator = '{';
  for (const Member& m : root) {
    out.push_back(separator);
    separator = ',';
    AppendName(out, m.name);
    if (m.written) {
      out.append(*m.text);
    } else {
      AppendCompactJsonString(out, *m.text);
    }
  }
  out.append("}\n");
  return out;
}

std::string RemotePacket::Serialize() const {
  if (cmd.empty()) return {};
  if (HasListShape()) return SerializeList();
  Json::Value root(Json::objectValue);
  root["cmd"] = cmd;
  for (const auto& [k, v] : values) root[k] = v;
  PutObjectLists(root, objectLists);
  PutStringLists(root, stringLists);
  PutObjects(root, objects);

  Json::Value param(Json::objectValue);
  for (const auto& [k, v] : params) param[k] = v;
  PutObjectLists(param, paramObjectLists);
  PutObjects(param, paramObjects);
  PutStringLists(param, paramStringLists);
  // A name with both an object list and a string list came from one mixed array: both go out in it, the
  // objects first, so that neither list is lost and reading the text back fills both again.
  for (const auto& [key, objectsOfList] : paramObjectLists) {
    const auto strings = paramStringLists.find(key);
    if (strings == paramStringLists.end()) continue;
    Json::Value array(Json::arrayValue);
    for (const StringMap& m : objectsOfList) {
      if (!m.empty()) array.append(ObjectOf(m));
    }
    for (const std::string& s : strings->second) {
      if (!s.empty()) array.append(s);
    }
    if (!array.empty()) param[key] = std::move(array);
  }
  if (!param.empty()) root["param"] = std::move(param);
  return WriteCompactJson(root);
}

bool RemotePacket::Parse(const std::string& text) {
  Clear();
  try {
    if (Fill(text)) return true;
  } catch (...) {
    // Only an allocation can fail here; the message is dropped like any other that does not parse.
  }
  Clear();
  return false;
}

bool RemotePacket::Fill(const std::string& text) {
  Json::Value root;
  if (!ReadJson(text, root)) return false;
  if (!root.isObject() && !root.isNull()) return false;

  for (auto it = root.begin(); it != root.end(); ++it) {
    const std::string name = it.name();
    const Json::Value& v = *it;
    if (name == "cmd") {
      cmd = v.isString() ? v.asString() : std::string();
    } else if (name == "param") {
      if (!v.isObject() && !v.isNull()) continue;
      for (auto p = v.begin(); p != v.end(); ++p) {
        const Json::Value& member = *p;
        if (member.isString()) {
          params[p.name()] = member.asString();
        } else if (member.isArray() && !member.empty()) {
          StringList strings;
          ObjectList objectsOfList;
          for (const Json::Value& element : member) {
            if (element.isString()) {
              strings.push_back(element.asString());
            } else if (element.isObject() || element.isNull()) {
              StringMap m = StringMembers(element);
              if (!m.empty()) objectsOfList.push_back(std::move(m));
            }
          }
          if (!strings.empty()) paramStringLists[p.name()] = std::move(strings);
          if (!objectsOfList.empty()) paramObjectLists[p.name()] = std::move(objectsOfList);
        }
      }
    } else if (v.isString()) {
      values[name] = v.asString();
    }
  }
  return !cmd.empty();
}

}  // namespace VuzErurid::Controller
