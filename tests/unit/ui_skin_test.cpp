// The skin picture table and the rendered pictures: every picture of the table exists as a PNG file
// of exactly the table's size (read from its header).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>

#include "ui/skin_pictures.h"
#include "ui/ui_metrics.h"

using namespace VuzErurid::View;

namespace {

// Filled in by ReadPngHeader. ok stays false unless every check passes, and the other fields then
// keep their zeros, so callers test ok before trusting width or height.
struct PngHeader {
  bool ok = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 0;
  int colourType = 0;
};

// Reads four bytes most significant first, the order PNG stores its integers in; bytes 00 00 00 0D
// give 13. Each byte is widened to 32 bits before shifting, so p[0] << 24 cannot overflow a signed
// int.
std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The signature, then the first chunk, which must be IHDR (length 13): width, height, depth, colour.
PngHeader ReadPngHeader(const std::string& path) {
  PngHeader header;
  std::ifstream file(path, std::ios::binary);
  // 26 bytes: 8 of signature, then the chunk's length (4) and type (4), then width (4), height
  // (4), depth (1) and colour type (1).
  unsigned char bytes[26] = {};
  // A missing file or one shorter than 26 bytes fails the read and gives a header with ok false.
  if (!file.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return header;
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!std::equal(kSignature, kSignature + 8, bytes)) return header;
  // The first chunk's length must be exactly 13 and its type IHDR, otherwise the width and height
  // offsets would read other data.
  if (BigEndian32(bytes + 8) != 13 || std::string(reinterpret_cast<char*>(bytes + 12), 4) != "IHDR") return header;
  header.ok = true;
  header.width = BigEndian32(bytes + 16);
  header.height = BigEndian32(bytes + 20);
  header.bitDepth = bytes[24];
  header.colourType = bytes[25];
  return header;
}

// Lowercases the table name and adds the extension, so KEY_0 becomes key_0.png. The cast to
// unsigned char keeps std::tolower defined for bytes above 127.
std::string FileName(const SkinPicture& picture) {
  std::string name = picture.name;
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name + ".png";
}

}  // namespace

TEST(SkinPictureTable, IdsAndNamesAreUniqueAndInTheSkinRange) {
  std::set<int> ids;
  std::set<std::string> names;
  for (const auto& picture : SkinPictureTable()) {
    // insert reports false in second when the id was already present, which flags a duplicate.
    EXPECT_TRUE(ids.insert(picture.id).second) << picture.id;
    EXPECT_TRUE(names.insert(picture.name).second) << picture.name;
    EXPECT_GE(picture.id, 157) << picture.name;
    EXPECT_LE(picture.id, 273) << picture.name;
    EXPECT_GT(picture.width, 0) << picture.name;
    EXPECT_GT(picture.height, 0) << picture.name;
    // The lookup must return the table's own entry, not a copy, since the addresses are compared.
    EXPECT_EQ(FindSkinPicture(picture.id), &picture);
  }
  // 83 entries spread over the 117 ids from 157 to 273, so some ids in that range have no picture,
  // as the null lookups below show.
  EXPECT_EQ(ids.size(), 83u) << "the pictures of ids 157 to 273";
  EXPECT_EQ(FindSkinPicture(158), nullptr);
  EXPECT_EQ(FindSkinPicture(249), nullptr) << "tutorial pages come from the language library";
  EXPECT_EQ(FindSkinPicture(274), nullptr) << "so does the promotion picture";
}

TEST(SkinPictureTable, KeyTilesFollowTheDigits) {
  // The key window draws "0".."9" with ids 213 + digit, "*" with 223 and anything else with 224.
  for (int digit = 0; digit <= 9; ++digit) {
    // Key tiles are laid out consecutively, so digit d has id IDP_SKIN_KEY_0 + d.
    const SkinPicture* tile = FindSkinPicture(IDP_SKIN_KEY_0 + digit);
    ASSERT_NE(tile, nullptr) << digit;
    EXPECT_EQ(std::string(tile->name), "KEY_" + std::to_string(digit));
  }
  EXPECT_EQ(IDP_SKIN_KEY_STAR, 223);
  EXPECT_EQ(IDP_SKIN_KEY_OTHER, 224);
}

TEST(SkinPictures, EveryRenderedFileHasTheTableSize) {
  for (const auto& picture : SkinPictureTable()) {
    const std::string path = std::string(DUV_SKIN_PNG_DIR) + "/" + FileName(picture);
    const PngHeader header = ReadPngHeader(path);
    // ASSERT ends the test at the first missing or broken file, so the sizes of the pictures after
    // it go unchecked in that run.
    ASSERT_TRUE(header.ok) << path << " is missing or no PNG";
    EXPECT_EQ(header.width, static_cast<std::uint32_t>(picture.width)) << path;
    EXPECT_EQ(header.height, static_cast<std::uint32_t>(picture.height)) << path;
    EXPECT_EQ(header.bitDepth, 8) << path;
    EXPECT_TRUE(header.colourType == 6 || header.colourType == 2) << path << ": RGB or RGBA";
  }
}

TEST(SkinPictures, EveryScaleIsRenderedAtItsSizeNotStretched) {
  // png/NAME.png at 100 %, png/PERCENT/NAME.png at the others: each exactly PictureSizeAt(table size).
  for (const int percent : PictureScales()) {
    // 100 % files sit in DUV_SKIN_PNG_DIR itself, every other scale in a subfolder named by its
    // percent, for example .../150/key_0.png.
    const std::string folder = std::string(DUV_SKIN_PNG_DIR) + (percent == 100 ? "" : "/" + std::to_string(percent));
    for (const auto& picture : SkinPictureTable()) {
      const std::string path = folder + "/" + FileName(picture);
      const PngHeader header = ReadPngHeader(path);
      ASSERT_TRUE(header.ok) << path << " is missing or no PNG";
      // The file must match the computed size exactly; KEY_0, 90 x 94 at 100 %, must be 135 x 141
      // at 150 %.
      const PixelSize wanted = PictureSizeAt({picture.width, picture.height}, percent);
      EXPECT_EQ(header.width, static_cast<std::uint32_t>(wanted.width)) << path;
      EXPECT_EQ(header.height, static_cast<std::uint32_t>(wanted.height)) << path;
    }
  }
}
