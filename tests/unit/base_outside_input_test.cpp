// What base/ offers for input from outside the program: XML documents with a nesting limit, and the web
// addresses whose answers may steer the program.
#include <gtest/gtest.h>

#include <string>

#include "base/web_address.h"
#include "base/xml_document.h"

using VuzErurid::IsTrustedServiceAddress;
using VuzErurid::kXmlMaxDepth;
using VuzErurid::XmlDocument;

namespace {

// `depth` nested elements around a text; `closed` adds the closing tags.
std::string Nested(int depth, bool closed) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<e>";
  text += "x";
  if (closed) {
    for (int i = 0; i < depth; ++i) text += "</e>";
  }
  return text;
}

}  // namespace

TEST(XmlDocument, DeepNestingIsRefusedWhateverItsShape) {
  // A document nested far beyond the limit would overflow a recursive parser's stack: it is refused as a
  // whole, open or closed, with or without text, and the next document parses as usual.
  for (const int depth : {kXmlMaxDepth + 1, 10 * kXmlMaxDepth, 60000}) {
    for (const bool closed : {false, true}) {
      XmlDocument document;
      EXPECT_FALSE(document.Load(Nested(depth, closed))) << depth << " " << closed;
    }
    XmlDocument selfClosing;
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<e>";
    text += "<e/>";
    EXPECT_FALSE(selfClosing.Load(text)) << depth;
  }
  XmlDocument document;
  EXPECT_TRUE(document.Load(Nested(20, true)));
  const tinyxml2::XMLElement* e = document.FirstChildElement("e");
  for (int i = 1; i < 20 && e != nullptr; ++i) e = e->FirstChildElement("e");
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->GetText(), "x");
}

TEST(XmlDocument, TextsAreCondensedAttributesKeptAndTheTextEndsAtNul) {
  XmlDocument document;
  const std::string text =
      std::string("<r a=\" p  q \"><t>\n  two   words \t</t><u>&amp; &lt;b&gt;</u></r>") + '\0' + "<garbage";
  ASSERT_TRUE(document.Load(text));
  const tinyxml2::XMLElement* root = document.FirstChildElement("r");
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->Attribute("a"), " p  q ");
  EXPECT_STREQ(root->FirstChildElement("t")->GetText(), "two words");
  EXPECT_STREQ(root->FirstChildElement("u")->GetText(), "& <b>");
  for (const std::string& bad : {std::string(), std::string("not xml"), std::string("<r>"), std::string("<r></s>"),
                                 std::string("<r/><"), std::string(1, '\0')}) {
    XmlDocument refused;
    EXPECT_FALSE(refused.Load(bad)) << bad;
  }
}

TEST(TrustedServiceAddress, HttpsEverywhereHttpOnlyOnLoopback) {
  const struct {
    const char* url;
    bool trusted;
  } cases[] = {
      {"https://api.example.org", true},
      {"HTTPS://api.example.org/remote", true},
      {"https://10.0.0.7:8443", true},
      {"http://127.0.0.1:8080", true},
      {"http://127.0.0.1", true},
      {"http://127.1.2.3/path?q", true},
      {"HTTP://127.0.0.1:1/", true},
      {"http://[::1]:8080/x", true},
      {"http://[::1]", true},
      {"http://api.example.org", false},
      {"http://10.0.0.7", false},
      {"http://192.168.1.10:80/", false},
      {"http://localhost:8080", false},  // a name may resolve anywhere
      {"http://127.0.0.1.example.org", false},
      {"http://127.0.0", false},
      {"http://127.0.0.1.", false},
      {"http://127.0.0.256", false},
      {"http://127.0.0.01x", false},
      {"http://user@127.0.0.1", false},
      {"http://127.0.0.1@evil.example.org", false},
      {"http://[::1].evil", false},
      {"http://[::2]", false},
      {"ftp://127.0.0.1", false},
      {"https://", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTrustedServiceAddress(c.url), c.trusted) << c.url;
}
