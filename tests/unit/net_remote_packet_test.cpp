/*
 * Checks RemotePacket's JSON text form and its parser. Serialize writes members sorted by the
 * bytes of their names, leaves out empty keys, texts, lists and objects, ends with one line feed,
 * and returns an empty string when cmd is empty. Parse accepts only an object whose cmd is a
 * nonempty string, keeps string members, skips what does not fit and clears earlier content first.
 * Deep nesting must fail without throwing, even on its own thread. The hand-written listing text
 * and the compact string escaping must match the general JSON writer byte for byte.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "net/json_text.h"
#include "net/remote_packet.h"

using namespace VuzErurid::Controller;

// Members come out in byte order of their names at both levels, whatever order the setters ran in:
// binid comes before totalsize inside param, and param falls between cmd and targetapp.
TEST(RemotePacket, SerializesTheBinExampleExactly) {
  RemotePacket p;
  p.SetCmd("bin");
  p.SetValue("targetapp", "direziraz");
  p.SetParam("totalsize", "10");
  p.SetParam("binid", "ab12");
  EXPECT_EQ(p.Serialize(),
            "{\"cmd\":\"bin\",\"param\":{\"binid\":\"ab12\",\"totalsize\":\"10\"},\"targetapp\":\"direziraz\"}\n");
}

TEST(RemotePacket, SerializeOmitsWhatIsEmpty) {
  RemotePacket none;
  none.SetValue("a", "b");
  EXPECT_EQ(none.Serialize(), "");  // no cmd, no text

  RemotePacket p;
  p.SetCmd("x");
  // SetStringList files its items under ipv4list; blank items are dropped, so one address of three
  // remains.
  p.SetStringList({"", "10.0.0.2", ""});
  p.SetParamStringList({"", ""});
  p.SetParamObjectList("items", {{}, {}});
  p.SetParamObject("empty", {});
  // The public maps can be filled directly too; only the nonempty object of rows survives, and the
  // empty object o is left out.
  p.objectLists["rows"] = {{}, {{"k", "v"}}};
  p.objects["o"] = {};
  EXPECT_EQ(p.Serialize(), "{\"cmd\":\"x\",\"ipv4list\":[\"10.0.0.2\"],\"rows\":[{\"k\":\"v\"}]}\n");
}

TEST(RemotePacket, MembersAreInByteOrderAndTextsKeepUtf8) {
  RemotePacket p;
  p.SetValue("udid", "u");
  p.SetValue("Zeta", "z");  // upper case sorts before lower case
  p.SetValue("port", "16000");
  p.SetValue("name", "\xED\x95\x9C\xEA\xB8\x80 \"q\" \\ \x01\n");
  p.SetValue("platform", "ios");
  p.SetCmd("login");
  p.SetParam("\xC3\xA9", "e");
  p.SetParam("e", "plain");
  // Objects inside param are sorted as well: given b then a, they are written a then b, and list
  // falls between e and obj.
  p.SetParamObject("obj", {{"b", "2"}, {"a", "1"}});
  p.SetParamObjectList("list", {{{"k", "v"}}});
  EXPECT_EQ(p.Serialize(),
            "{\"Zeta\":\"z\",\"cmd\":\"login\",\"name\":\"\xED\x95\x9C\xEA\xB8\x80 \\\"q\\\" \\\\ \\u0001\\n\","
            "\"param\":{\"e\":\"plain\",\"list\":[{\"k\":\"v\"}],\"obj\":{\"a\":\"1\",\"b\":\"2\"},\"\xC3\xA9\":\"e\"},"
            "\"platform\":\"ios\",\"port\":\"16000\",\"udid\":\"u\"}\n");
}

TEST(RemotePacket, SettersFollowTheirInsertRules) {
  RemotePacket p;
  p.SetCmd("");
  EXPECT_EQ(p.cmd, "");
  // SetValue keeps the first value for a key, and empty keys are ignored by both setters, as the
  // count checks below show.
  p.SetValue("k", "first");
  p.SetValue("k", "second");
  p.SetValue("", "");
  p.SetParam("a", "1");
  p.SetParam("a", "2");
  p.SetParam("b", "1");
  // A true third argument makes SetParam overwrite, so b ends as 2 while a stays 1.
  p.SetParam("b", "2", true);
  p.SetParam("", "");
  p.SetResultCode(4);
  EXPECT_EQ(p.GetValue("k"), "first");
  EXPECT_EQ(p.values.count(""), 0u);
  EXPECT_EQ(p.GetParam("a"), "1");
  EXPECT_EQ(p.GetParam("b"), "2");
  EXPECT_EQ(p.params.count(""), 0u);
  EXPECT_EQ(p.GetValue("resultcode"), "4");
  EXPECT_EQ(p.GetValue("missing"), "");
  EXPECT_EQ(p.GetParam(""), "");
  p.SetParamStringList({"eq1", "eq2"});
  EXPECT_EQ(p.GetParamStringList("presetlist"), (StringList{"eq1", "eq2"}));
}

TEST(RemotePacket, ParseRules) {
  struct Case {
    const char* text;
    bool ok;
    const char* reserialized;  // what Serialize() gives after a successful parse
  };
  const Case cases[] = {
      {"{\"cmd\":5}", false, ""},
      {"{\"targetapp\":\"x\"}", false, ""},
      {"{\"cmd\":\"\"}", false, ""},
      {"[\"cmd\"]", false, ""},
      {"\"cmd\"", false, ""},
      {"null", false, ""},
      {"{\"cmd\":\"x\"", false, ""},
      {"not json", false, ""},
      {"{\"cmd\":\"x\",\"param\":{\"n\":5,\"s\":\"t\",\"b\":true,\"o\":{\"k\":\"v\"}}}", true,
       "{\"cmd\":\"x\",\"param\":{\"s\":\"t\"}}\n"},
      {"{\"cmd\":\"x\",\"n\":1,\"a\":[\"1\"],\"o\":{\"k\":\"v\"},\"v\":\"w\"}", true, "{\"cmd\":\"x\",\"v\":\"w\"}\n"},
      {"{\"cmd\":\"x\",\"param\":\"flat\"}", true, "{\"cmd\":\"x\"}\n"},
      {"{\"cmd\":\"x\",\"param\":null}", true, "{\"cmd\":\"x\"}\n"},
      {"// comment\n{\"cmd\":\"x\" /* inline */}", true, "{\"cmd\":\"x\"}\n"},
      {"{\"cmd\":\"x\",\"param\":{\"l\":[{},null,{\"n\":1}],\"e\":[]}}", true, "{\"cmd\":\"x\"}\n"},
      {"{\"cmd\":\"\\u00e9\\n\"}", true, "{\"cmd\":\"\xC3\xA9\\n\"}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RemotePacket p;
    EXPECT_EQ(p.Parse(c.text), c.ok);
    EXPECT_EQ(p.Serialize(), c.reserialized);
    // After a failed parse, values and params are empty, so no partial content is left.
    if (!c.ok) {
      EXPECT_TRUE(p.values.empty());
      EXPECT_TRUE(p.params.empty());
    }
  }
}

TEST(RemotePacket, ParseFillsBothListsFromAMixedArray) {
  RemotePacket p;
  // A param array of mixed kinds is split under key l into a string list and an object list; the
  // bare number and the object's non-string member n are dropped.
  ASSERT_TRUE(p.Parse("{\"cmd\":\"x\",\"param\":{\"l\":[\"a\",{\"k\":\"v\",\"n\":2},3,\"b\"]}}"));
  EXPECT_EQ(p.paramStringLists.at("l"), (StringList{"a", "b"}));
  ASSERT_EQ(p.paramObjectLists.at("l").size(), 1u);
  EXPECT_EQ(p.paramObjectLists.at("l")[0], (StringMap{{"k", "v"}}));
}

// Every Parse starts from an empty packet: the second leaves no v or p behind, and the failing
// parse of {} still resets cmd.
TEST(RemotePacket, ParseClearsAnEarlierContent) {
  RemotePacket p;
  ASSERT_TRUE(p.Parse("{\"cmd\":\"a\",\"v\":\"1\",\"param\":{\"p\":\"2\"}}"));
  ASSERT_TRUE(p.Parse("{\"cmd\":\"b\"}"));
  EXPECT_EQ(p.Serialize(), "{\"cmd\":\"b\"}\n");
  EXPECT_FALSE(p.Parse("{}"));
  EXPECT_EQ(p.cmd, "");
}

TEST(RemotePacket, MixedArrayKeepsBothListsThroughTheText) {
  RemotePacket p;
  ASSERT_TRUE(p.Parse("{\"cmd\":\"x\",\"param\":{\"l\":[\"a\",{\"k\":\"v\"},\"\",\"b\"]}}"));
  const std::string text = p.Serialize();
  // Both lists of l share one array in the text, objects first and then strings, the empty string
  // already gone; parsing it back restores the same two lists.
  EXPECT_EQ(text, "{\"cmd\":\"x\",\"param\":{\"l\":[{\"k\":\"v\"},\"a\",\"b\"]}}\n");
  RemotePacket back;
  ASSERT_TRUE(back.Parse(text));
  EXPECT_EQ(back.paramStringLists, (std::map<std::string, StringList>{{"l", {"a", "b"}}}));
  EXPECT_EQ(back.paramObjectLists, p.paramObjectLists);
}

namespace {

std::string Nested(int depth, const char* open, const char* inner, const char* close) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  text += inner;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

}  // namespace

// Nesting past the reader's limit used to escape from the reader as an exception and take the login or
// receive thread with it. It is a parse failure like any other, also on a thread of its own (the hosts read
// messages on their threads, whose stacks are smaller than the main thread's under Windows).
TEST(RemotePacket, DeepNestingIsAPlainParseFailure) {
  // The cases go one past the limit and stay two under it inside a top object, and they end with
  // 100000 opening brackets that are never closed.
  const unsigned limit = kMaxJsonDepth;
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {std::string(2000, '['), false},
      {Nested(2000, "[", "", "]"), false},
      {Nested(2000, "{\"a\":", "1", "}"), false},
      {"{\"cmd\":\"x\",\"param\":" + Nested(3000, "[", "\"s\"", "]") + "}", false},
      {"{\"cmd\":\"x\",\"deep\":" + Nested(static_cast<int>(limit) + 1, "[", "", "]") + "}", false},
      {"{\"cmd\":\"x\",\"deep\":" + Nested(static_cast<int>(limit) - 2, "[", "", "]") + "}", true},
      {Nested(100000, "[", "", ""), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40) + "... (" + std::to_string(c.text.size()) + " bytes)");
    // parsed starts as the opposite of the expected result, so a thread that never assigns it
    // still fails the check.
    bool parsed = !c.ok;
    std::string cmd = "unset";
    bool threw = false;
    // The catch sits inside the thread because an exception leaving a std::thread's function calls
    // std::terminate and ends the whole run.
    std::thread reader([&] {
      try {
        RemotePacket p;
        parsed = p.Parse(c.text);
        cmd = p.cmd;
      } catch (...) {
        threw = true;
      }
    });
    reader.join();
    EXPECT_FALSE(threw);
    EXPECT_EQ(parsed, c.ok);
    EXPECT_EQ(cmd, c.ok ? "x" : "");

    // ReadJson must fail the same way and leave its output as it was, which the preset "untouched"
    // value shows.
    Json::Value out("untouched");
    EXPECT_EQ(ReadJson(c.text, out), c.ok);
    if (!c.ok) {
      EXPECT_EQ(out, Json::Value("untouched"));
    }
  }
}

namespace {

// The JSON tree the general writer builds for a packet of strings and "param" object lists.
Json::Value TreeOf(const RemotePacket& p) {
  Json::Value root(Json::objectValue);
  root["cmd"] = p.cmd;
  for (const auto& [k, v] : p.values) root[k] = v;
  Json::Value param(Json::objectValue);
  for (const auto& [k, v] : p.params) param[k] = v;
  for (const auto& [key, list] : p.paramObjectLists) {
    Json::Value array(Json::arrayValue);
    for (const StringMap& m : list) {
      // Empty maps, empty arrays and an empty param are left out, the same omissions Serialize
      // makes, so the two texts can be compared.
      if (m.empty()) continue;
      Json::Value o(Json::objectValue);
      for (const auto& [k, v] : m) o[k] = v;
      array.append(o);
    }
    if (!array.empty()) param[key] = array;
  }
  if (!param.empty()) root["param"] = param;
  return root;
}

}  // namespace

// Listings are written without a JSON tree; the text must be the tree's, byte for byte.
TEST(RemotePacket, ListingsAreWrittenExactlyAsTheirTree) {
  // Escaping edge cases: quotes, both slashes and a closing tag, control bytes and 0x7F, an
  // embedded NUL kept by the explicit lengths, multibyte UTF-8, and bytes that are not valid
  // UTF-8.
  const std::string awkward[] = {"",
                                 "plain.mp4",
                                 "quote\" back\\slash /slash </tag>",
                                 std::string("\b\f\n\r\t\x01\x1f\x7f", 8),
                                 std::string("nul\0inside", 10),
                                 "\xed\x95\x9c\xea\xb8\x80 \xc3\xa9",
                                 "\xff\xc3 broken utf-8"};
  ObjectList entries;
  for (const std::string& a : awkward) {
    // Each string also serves as a key, or x when it is empty, so names are escaped and sorted
    // like values.
    entries.push_back({{"filename", a}, {"ppath", "C:\\" + a}, {a.empty() ? "x" : a, "name is " + a}});
  }
  entries.push_back({});  // left out
  // The second case puts names such as cmc, cmd0, paraa and parama just around cmd and param in
  // byte order, plus 0x7F and an empty param name.
  const struct {
    const char* name;
    StringMap values;
    StringMap params;
    std::map<std::string, ObjectList> lists;
  } cases[] = {
      {"navi reply",
       {{"targetapp", "direziraz"}},
       {{"totalcount", "7"}, {"naviroot", "$(drive)"}},
       {{"files", entries}}},
      {"names around cmd and param",
       {{"a", "1"}, {"cmc", "2"}, {"cmd0", "3"}, {"paraa", "4"}, {"parama", "5"}, {"z", "6"}, {"\x7f", "7"}},
       {{"files0", "s"}, {"file", "t"}, {"", "empty name"}},
       {{"files", entries}, {"a", {{{"k", "v"}}}}, {"zz", {{{"\"", "\\"}}}}}},
      {"only empty objects", {}, {}, {{"files", {StringMap{}, StringMap{}}}}},
      {"empty and awkward params",
       {{"targetapp", "x"}},
       {{"\n", "\t"}, {"\xc3\xa9", "\xff"}},
       {{"f", {{}}}, {"g", entries}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RemotePacket p;
    p.cmd = "na\"vi";
    p.values = c.values;
    p.params = c.params;
    p.paramObjectLists = c.lists;
    const std::string text = p.Serialize();
    // TreeOf rebuilds the packet as a Json::Value, and WriteCompactJson of that tree gives the
    // expected bytes.
    EXPECT_EQ(text, WriteCompactJson(TreeOf(p)));
    RemotePacket back;
    ASSERT_TRUE(back.Parse(text));
    EXPECT_EQ(back.Serialize(), text);
  }
}

TEST(RemotePacket, CompactStringsEscapeAsTheWriterDoes) {
  // Every byte value is placed between a and b and must be escaped by AppendCompactJsonString as
  // the general writer does; the writer adds a line feed, which the appender does not.
  for (int c = 0; c < 256; ++c) {
    const std::string one(1, static_cast<char>(c));
    std::string mine;
    AppendCompactJsonString(mine, "a" + one + "b");
    EXPECT_EQ(mine + "\n", WriteCompactJson(Json::Value("a" + one + "b"))) << "byte " << c;
  }
}
