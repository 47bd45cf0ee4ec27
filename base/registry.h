#pragma once
// Registry values as the program uses them: text values read defensively (type and size checked, the
// text cut at its first NUL and never beyond the stored bytes), text and number values written.
// Natively the registry is an in-process table, so portable code and its tests run the same way.
#include <cstdint>
#include <optional>
#include <string>

namespace VuzErurid {

enum class RegistryRoot { CurrentUser, LocalMachine };
// Which view of the registry a 64-bit process opens: its own (default) or the 32-bit one.
enum class RegistryView { Default, Bits64, Bits32 };

enum class RegistryValueKind { Absent, Text, Number, Other };

// The kind of a value; Absent when the key or the value does not exist or cannot be read.
RegistryValueKind QueryRegistryValueKind(RegistryRoot root, const std::string& key, const std::string& name,
                                         RegistryView view = RegistryView::Default);

// A REG_SZ value as UTF-8: the stored UTF-16 text up to its first NUL within the stored size. Absent
// (nullopt) when missing, of another type, of an odd byte count, or larger than maxBytes.
std::optional<std::string> ReadRegistryText(RegistryRoot root, const std::string& key, const std::string& name,
                                            RegistryView view = RegistryView::Default,
                                            std::size_t maxBytes = 64 * 1024);

// A REG_DWORD value; nullopt when missing or of another type or size.
std::optional<std::uint32_t> ReadRegistryNumber(RegistryRoot root, const std::string& key, const std::string& name,
                                                RegistryView view = RegistryView::Default);

// Writes a REG_SZ value, creating the key when needed. The byte count is the characters x 2, plus 2 for
// the terminating NUL when withTerminator is true (some values are read by others who expect either).
bool WriteRegistryText(RegistryRoot root, const std::string& key, const std::string& name, const std::string& value,
                       bool withTerminator = true);
bool WriteRegistryNumber(RegistryRoot root, const std::string& key, const std::string& name, std::uint32_t value);

// Removes a value; true when it is gone afterwards (also when it never existed).
bool DeleteRegistryValue(RegistryRoot root, const std::string& key, const std::string& name);

// The raw bytes and type code of a value (REG_SZ = 1, REG_DWORD = 4), for tests and exact checks.
struct RegistryRaw {
  std::uint32_t type = 0;
  std::string bytes;
};
std::optional<RegistryRaw> ReadRegistryRaw(RegistryRoot root, const std::string& key, const std::string& name,
                                           RegistryView view = RegistryView::Default);
// Writes raw bytes with a type code (tests: values of another type, without terminator, oversized).
bool WriteRegistryRaw(RegistryRoot root, const std::string& key, const std::string& name, const RegistryRaw& raw);

// The rules of ReadRegistryText and WriteRegistryText on raw bytes (UTF-16LE).
std::optional<std::string> DecodeRegistryText(const RegistryRaw& raw, std::size_t maxBytes);
std::string EncodeRegistryText(const std::string& value, bool withTerminator);

}  // namespace VuzErurid
