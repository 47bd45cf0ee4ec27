#include "base/xml_document.h"

namespace VuzErurid {

bool XmlDocument::Load(std::string_view text) {
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  if (text.empty()) return false;
  try {
    return Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS;
  } catch (...) {
    return false;  // out of memory: the document is refused like any other bad one
  }
}

}  // namespace VuzErurid
