#pragma once
// The one place where JSON text is read and written, so that every message, datagram and stored
// JSON column has the same form.
#include <string>
#include <string_view>

#include <json/json.h>

namespace VuzErurid::Controller {

// Deepest nesting of arrays and objects the reader follows; a message needs three levels.
constexpr unsigned kMaxJsonDepth = 1000;

// Compact form: no white space, object members in ascending byte order of their names, UTF-8 written
// unchanged, control characters escaped; one line feed appended.
std::string WriteCompactJson(const Json::Value& value);

// Appends `text` as WriteCompactJson writes a string: quoted, `"` `\` and the short escapes (\b \f \n \r
// \t) escaped, other control characters as \u00xx, every other byte unchanged.
void AppendCompactJsonString(std::string& out, std::string_view text);

// Lenient reader: comments allowed, any root, trailing text ignored. False on a syntax error, on nesting
// deeper than kMaxJsonDepth and when memory runs out; never throws. `out` is changed only on success.
bool ReadJson(std::string_view text, Json::Value& out);

}  // namespace VuzErurid::Controller
