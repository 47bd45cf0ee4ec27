#include "net/json_text.h"

#include <memory>

namespace VuzErurid::Controller {

std::string WriteCompactJson(const Json::Value& value) {
  // Built once; StreamWriterBuilder::newStreamWriter is const and the writer is created per call,
  // so concurrent callers share nothing mutable.
  static const Json::StreamWriterBuilder builder = [] {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    b["emitUTF8"] = true;
    b["commentStyle"] = "None";
    return b;
  }();
  std::string text = Json::writeString(builder, value);
  text.push_back('\n');
  return text;
}

void AppendCompactJsonString(std::string& out, std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t plain = 0;  // the start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default: {
        const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        out.append(escaped, sizeof escaped);
      }
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out.push_back('"');
}

bool ReadJson(std::string_view text, Json::Value& out) {
  static const Json::CharReaderBuilder builder = [] {
    Json::CharReaderBuilder b;
    b["collectComments"] = false;
    b["allowComments"] = true;
    b["strictRoot"] = false;
    b["allowDroppedNullPlaceholders"] = false;
    b["allowNumericKeys"] = false;
    b["allowSingleQuotes"] = false;
    b["failIfExtra"] = false;
    b["rejectDupKeys"] = false;
    b["allowSpecialFloats"] = false;
    b["stackLimit"] = kMaxJsonDepth;
    return b;
  }();
  // The reader reports some failures by throwing (nesting deeper than the stack limit, for one) and any
  // allocation may fail on hostile input: every way out of here is a plain result.
  try {
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) return false;
    out = std::move(parsed);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace VuzErurid::Controller
