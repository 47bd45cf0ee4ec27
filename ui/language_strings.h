#pragma once
// Every string a language library must carry, with what kind of text each is. The program asks for
// these ids; a library that lacks one shows an empty text there.
#include <span>

namespace VuzErurid::View {

enum class LangStringKind {
  Text,     // plain text, never empty
  Markup,   // text with "text"/"ln" tags, shown after a coloured "text" tag the program puts in front
  Number,   // decimal number, never empty
  Address,  // web address, opened only when not empty
};

struct LangStringUse {
  int id;
  LangStringKind kind;
};

std::span<const LangStringUse> LanguageStringTable();

}  // namespace VuzErurid::View
