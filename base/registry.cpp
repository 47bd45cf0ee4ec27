/*
 * Builds the typed registry reads and writes on top of raw byte access. Text values are UTF-16LE
 * bytes with type 1, and numbers are four little-endian bytes with type 4. Every read goes through
 * ReadRegistryRaw and then checks type and size. Every write encodes first and hands the bytes to
 * WriteRegistryRaw, so the same rules apply whichever raw layer lies underneath.
 */
#include "base/registry.h"

#include "base/text.h"

namespace VuzErurid {

namespace {
constexpr std::uint32_t kText = 1;    // REG_SZ
constexpr std::uint32_t kNumber = 4;  // REG_DWORD
}  // namespace

// The rules every text read follows, whatever the platform underneath.
std::optional<std::string> DecodeRegistryText(const RegistryRaw& raw, std::size_t maxBytes) {
  // An odd byte count cannot hold whole UTF-16 units, so it is rejected before decoding.
  if (raw.type != kText || raw.bytes.size() % 2 != 0 || raw.bytes.size() > maxBytes) return std::nullopt;
  return Utf16LeToUtf8(raw.bytes.data(), raw.bytes.size());
}

std::string EncodeRegistryText(const std::string& value, bool withTerminator) {
  std::string bytes = ToUtf16Le(value);
  if (withTerminator) bytes.append(2, '\0');
  return bytes;
}

RegistryValueKind QueryRegistryValueKind(RegistryRoot root, const std::string& key, const std::string& name,
                                         RegistryView view) {
  auto raw = ReadRegistryRaw(root, key, name, view);
  // A value that cannot be read counts as Absent, the same as a missing one.
  if (!raw) return RegistryValueKind::Absent;
  if (raw->type == kText) return RegistryValueKind::Text;
  if (raw->type == kNumber) return RegistryValueKind::Number;
  return RegistryValueKind::Other;
}

std::optional<std::string> ReadRegistryText(RegistryRoot root, const std::string& key, const std::string& name,
                                            RegistryView view, std::size_t maxBytes) {
  auto raw = ReadRegistryRaw(root, key, name, view);
  if (!raw) return std::nullopt;
  return DecodeRegistryText(*raw, maxBytes);
}

std::optional<std::uint32_t> ReadRegistryNumber(RegistryRoot root, const std::string& key, const std::string& name,
                                                RegistryView view) {
  auto raw = ReadRegistryRaw(root, key, name, view);
  if (!raw || raw->type != kNumber || raw->bytes.size() != 4) return std::nullopt;
  std::uint32_t value = 0;
  // Assembles the value from the last byte down, so the bytes 78 56 34 12 give 0x12345678.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(raw->bytes[i]);
  return value;
}

bool WriteRegistryText(RegistryRoot root, const std::string& key, const std::string& name, const std::string& value,
                       bool withTerminator) {
  // Writes take no view, and WriteRegistryRaw receives none.
  return WriteRegistryRaw(root, key, name, RegistryRaw{kText, EncodeRegistryText(value, withTerminator)});
}

bool WriteRegistryNumber(RegistryRoot root, const std::string& key, const std::string& name, std::uint32_t value) {
  std::string bytes;
  // Stores the lowest byte first, the inverse of ReadRegistryNumber.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return WriteRegistryRaw(root, key, name, RegistryRaw{kNumber, bytes});
}

}  // namespace VuzErurid
