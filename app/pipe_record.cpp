/*
 * Encodes a record's type, decodes it from the bytes read, and picks the listener's action.
 */
#include "app/pipe_record.h"

namespace VuzErurid::App {

PipeRecordBytes MakePipeRecord(std::uint32_t type) {
  PipeRecordBytes record{};
  // Byte i holds bits 8i to 8i+7: type 2 gives 02 00 00 00, then zeros.
  for (int i = 0; i < 4; ++i) record[static_cast<std::size_t>(i)] = static_cast<unsigned char>(type >> (8 * i));
  return record;
}

std::optional<std::uint32_t> PipeRecordType(const unsigned char* data, std::size_t size) {
  if (data == nullptr || size != kPipeRecordSize) return std::nullopt;
  std::uint32_t type = 0;
  // Reading from byte 3 down rebuilds the same value; bytes 4 to 135 are not checked.
  for (int i = 3; i >= 0; --i) type = (type << 8) | data[i];
  return type;
}

PipeAction ActionForRecord(std::optional<std::uint32_t> type, bool stopping) {
  if (!type) return PipeAction::Ignore;
  if (*type == PIPE_CMD_ACTIVATE) return PipeAction::Activate;
  if (*type == PIPE_CMD_QUIT && stopping) return PipeAction::Leave;
  return PipeAction::Ignore;
}

}  // namespace VuzErurid::App
