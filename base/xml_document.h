#pragma once
// XML that comes from outside the program (the players' replies, the web service's replies and the update
// document). tinyxml2 refuses a document nested deeper than kXmlMaxDepth elements while it parses, so a
// hostile document cannot take the parser's recursion (nor the tree's destruction) any deeper than that.
// Texts are condensed as the documents' readers expect: white space at both ends dropped, inner runs made
// one blank; attribute values stay as written.
#include <tinyxml2.h>

#include <string_view>

namespace VuzErurid {

// Elements nested deeper than this make the whole document a parse error.
inline constexpr int kXmlMaxDepth = TINYXML2_MAX_ELEMENT_DEPTH;

class XmlDocument : public tinyxml2::XMLDocument {
 public:
  XmlDocument() : tinyxml2::XMLDocument(true, tinyxml2::COLLAPSE_WHITESPACE) {}
  // False for a document that is not well-formed, too deeply nested, or empty. The text ends at its
  // first NUL byte.
  bool Load(std::string_view text);
};

}  // namespace VuzErurid
