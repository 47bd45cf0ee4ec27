/*
 * Expands the skin table macro into a constant array of id, name and size entries; FindSkinPicture
 * searches it in order and returns the first entry with a matching id.
 */
#include "ui/skin_pictures.h"

namespace VuzErurid::View {

namespace {
constexpr SkinPicture kPictures[] = {
#define DUV_SKIN_ENTRY(id, name, width, height) {id, #name, width, height},
    DUV_SKIN_PICTURES(DUV_SKIN_ENTRY)
#undef DUV_SKIN_ENTRY
};
}  // namespace

std::span<const SkinPicture> SkinPictureTable() { return kPictures; }

const SkinPicture* FindSkinPicture(int id) {
  for (const auto& picture : kPictures) {
    if (picture.id == id) return &picture;
  }
  return nullptr;
}

}  // namespace VuzErurid::View
