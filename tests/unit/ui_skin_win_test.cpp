// The skin pictures as the program loads them (PNG resources of its own module, through GDI+), and the
// interface fonts with their cache. This test program links the skin resources as the program does.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/registry.h"
#include "base/text.h"
#include "ui/language_manager.h"
#include "ui/palette.h"
#include "ui/skin_image.h"
#include "ui/ui_bitmaps.h"
#include "ui/skin_pictures.h"
#include "ui/ui_font.h"
#include "ui/ui_metrics.h"
#include "win_test_support.h"

using namespace VuzErurid;
using namespace VuzErurid::View;

namespace {

// Evaluated during static initialisation, so the UI environment is added before any test of this
// program starts. The pointer itself is never used.
const auto* const kEnvironment = &WinTest::AddUiEnvironment();

struct Rgba {
  int r, g, b, a;
};

// EXPECT here records a failed GetPixel but still returns, so the caller goes on comparing
// whatever colour was left in the variable.
Rgba PixelAt(Gdiplus::Bitmap& bitmap, int x, int y) {
  Gdiplus::Color colour;
  EXPECT_EQ(bitmap.GetPixel(x, y, &colour), Gdiplus::Ok);
  return {colour.GetR(), colour.GetG(), colour.GetB(), colour.GetA()};
}

// Splits the ColorRef with RedOf, GreenOf and BlueOf and also demands full alpha, because the skin
// pictures must be opaque.
void ExpectColour(Gdiplus::Bitmap& bitmap, int x, int y, ColorRef expected, const char* what) {
  const Rgba pixel = PixelAt(bitmap, x, y);
  EXPECT_EQ(pixel.r, RedOf(expected)) << what;
  EXPECT_EQ(pixel.g, GreenOf(expected)) << what;
  EXPECT_EQ(pixel.b, BlueOf(expected)) << what;
  EXPECT_EQ(pixel.a, 255) << what << ": opaque";
}

// The bytes of one of our own PNG resources.
std::string ResourceBytes(int id) {
  // Only resources of type "PNG" are searched, which are the 100 % pictures. A missing id or a
  // failed lock gives an empty string, which callers check.
  HMODULE module = ::GetModuleHandleW(nullptr);
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
  if (!found) return {};
  const auto* bytes = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
  return bytes ? std::string(bytes, ::SizeofResource(module, found)) : std::string();
}

// The pixels of a bitmap, top row first, as 0x00RRGGBB.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  // Row-major with the top row first. The top byte is masked off so that comparisons see only the
  // 0x00RRGGBB colour.
  std::uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF; }
};

// Gives empty Pixels (width and height 0) for a null handle, a failed GetObjectW or a short copy,
// so callers' ASSERTs on size catch every failure.
Pixels ReadPixels(HBITMAP bitmap) {
  Pixels pixels;
  BITMAP described{};
  if (!bitmap || !::GetObjectW(bitmap, sizeof described, &described)) return pixels;
  pixels.width = described.bmWidth;
  pixels.height = described.bmHeight;
  pixels.rgb.resize(static_cast<std::size_t>(pixels.width) * pixels.height);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = pixels.width;
  // A negative height asks GetDIBits for top-down rows, so row 0 is the top row, as At expects.
  info.bmiHeader.biHeight = -pixels.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // GetDIBits needs a device context. A memory DC compatible with the screen is made for the call
  // and deleted right after it.
  HDC dc = ::CreateCompatibleDC(nullptr);
  const int rows =
      ::GetDIBits(dc, bitmap, 0, static_cast<UINT>(pixels.height), pixels.rgb.data(), &info, DIB_RGB_COLORS);
  ::DeleteDC(dc);
  // GetDIBits returns the number of rows it copied. Anything less than the full height discards
  // the partial data.
  if (rows != pixels.height) pixels = {};
  return pixels;
}

// Packs the colour as 0x00RRGGBB to match Pixels::At; pure red becomes 0xFF0000.
constexpr std::uint32_t Rgb24(ColorRef colour) {
  return (static_cast<std::uint32_t>(RedOf(colour)) << 16) | (static_cast<std::uint32_t>(GreenOf(colour)) << 8) |
         static_cast<std::uint32_t>(BlueOf(colour));
}

// Where pixels of (about) that colour are: the count and their leftmost and rightmost columns.
struct Found {
  int count = 0;
  // Start values chosen so the first match sets both columns. With no match, left stays greater
  // than right.
  int left = 1 << 30;
  int right = -1;
};

// Scans rows top up to but not including bottom, across the full width.
Found FindColour(const Pixels& pixels, std::uint32_t rgb, int top, int bottom) {
  Found found;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      const std::uint32_t p = pixels.At(x, y);
      // Each channel may differ by at most 39, so anti-aliased text still counts: a channel of
      // 0xE0 against 0xFF differs by 31 and matches.
      const auto similar = [](int a, int b) { return a - b < 40 && b - a < 40; };
      if (similar(p >> 16 & 0xFF, rgb >> 16 & 0xFF) && similar(p >> 8 & 0xFF, rgb >> 8 & 0xFF) &&
          similar(p & 0xFF, rgb & 0xFF)) {
        ++found.count;
        found.left = std::min(found.left, x);
        found.right = std::max(found.right, x);
      }
    }
  }
  return found;
}

}  // namespace

TEST(SkinImages, EveryPictureOfTheTableLoadsAtItsSize) {
  for (const auto& picture : SkinPictureTable()) {
    SCOPED_TRACE(std::to_string(picture.id) + " " + picture.name);
    // The one-argument call gives the 100 % picture. The bitmap is not deleted here because the
    // loader keeps it, as the later tests show.
    Gdiplus::Bitmap* bitmap = LoadSkinImage(picture.id);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), static_cast<UINT>(picture.width));
    EXPECT_EQ(bitmap->GetHeight(), static_cast<UINT>(picture.height));
  }
}

// dpi -> scale -> picture, as the program's module holds them: at a scale's own dpi the picture of that
// scale pixel for pixel, at any other dpi the next larger one resized to the 100 % size at that dpi.
TEST(SkinImages, EachDpiGetsItsScalesPictureAtExactlyTheDrawnSize) {
  struct Case {
    int dpi;
    int width;  // of KEY_0, 90 x 94 at 100 %
    int height;
  };
  // Each size is UiScale(dpi).Px of 90 x 94. At 110 dpi, 90 * 110 / 96 = 103.1 gives 103; at 384
  // dpi the factor is exactly 4, so 360 x 376.
  const Case cases[] = {{96, 90, 94},    {120, 113, 118}, {144, 135, 141}, {168, 158, 165}, {192, 180, 188},
                        {240, 225, 235}, {288, 270, 282}, {110, 103, 108}, {216, 203, 212}, {384, 360, 376}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " dpi");
    Gdiplus::Bitmap* tile = LoadSkinImage(IDP_SKIN_KEY_0, UiScale(c.dpi));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->GetWidth(), static_cast<UINT>(c.width));
    EXPECT_EQ(tile->GetHeight(), static_cast<UINT>(c.height));
    // The same pointer comes back on a second request, so the resized picture is kept separately
    // for each dpi.
    EXPECT_EQ(LoadSkinImage(IDP_SKIN_KEY_0, UiScale(c.dpi)), tile) << "kept per dpi";
  }
  // UiScale() means 96 dpi, so it shares the cache entry of the one-argument call.
  EXPECT_EQ(LoadSkinImage(IDP_SKIN_KEY_0, UiScale()), LoadSkinImage(IDP_SKIN_KEY_0)) << "100 % is the plain picture";
  EXPECT_NE(LoadSkinImage(IDP_SKIN_KEY_0, UiScale(144)), LoadSkinImage(IDP_SKIN_KEY_0));
}

TEST(SkinImages, EveryPictureOfTheTableLoadsAtEveryScale) {
  for (const int percent : PictureScales()) {
    // Each scale's own dpi, so the rendered picture needs no resizing and its size equals Px of
    // the table size.
    const UiScale scale(DpiOfPictureScale(percent));
    for (const auto& picture : SkinPictureTable()) {
      SCOPED_TRACE(std::to_string(picture.id) + " " + picture.name + " at " + std::to_string(percent));
      Gdiplus::Bitmap* bitmap = LoadSkinImage(picture.id, scale);
      ASSERT_NE(bitmap, nullptr);
      EXPECT_EQ(bitmap->GetWidth(), static_cast<UINT>(scale.Px(picture.width)));
      EXPECT_EQ(bitmap->GetHeight(), static_cast<UINT>(scale.Px(picture.height)));
    }
  }
}

TEST(SkinImages, AtAScalesOwnDpiThePictureIsTheRenderedOneAsItIs) {
  // 150 %: exactly the bytes of resource type "PNG150" decoded, no resizing in between
  HMODULE module = ::GetModuleHandleW(nullptr);
  // The PNG150 resource is fetched directly, bypassing LoadSkinImage, to serve as the reference.
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(IDP_SKIN_CHECK_ON), L"PNG150");
  ASSERT_NE(found, nullptr);
  // The directly decoded bitmap belongs to this test and is freed by unique_ptr, unlike the
  // loader's cached one.
  std::unique_ptr<Gdiplus::Bitmap> rendered(
      DecodeSkinPng(::LockResource(::LoadResource(module, found)), ::SizeofResource(module, found)));
  ASSERT_NE(rendered, nullptr);
  Gdiplus::Bitmap* loaded = LoadSkinImage(IDP_SKIN_CHECK_ON, UiScale(144));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GetWidth(), rendered->GetWidth());
  ASSERT_EQ(loaded->GetHeight(), rendered->GetHeight());
  for (int y = 0; y < static_cast<int>(loaded->GetHeight()); ++y) {
    for (int x = 0; x < static_cast<int>(loaded->GetWidth()); ++x) {
      const Rgba a = PixelAt(*loaded, x, y);
      const Rgba b = PixelAt(*rendered, x, y);
      // An ASSERT inside the loop stops at the first differing pixel instead of reporting every
      // one.
      ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << x << "," << y;
    }
  }
}

TEST(LanguagePictures, TheLibraryHoldsEachScaleAndCustomScalesAreResized) {
  // Loaded as a data file and image resource, so only its resources are mapped and none of its
  // code runs.
  HMODULE english = ::LoadLibraryExW(ToWide(std::string(DUV_LANG_DIR) + "\\en.dll").c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(english, nullptr);
  struct Case {
    int dpi;
    int width;  // the first tutorial page, 598 x 563 at 100 %
    int height;
  };
  // 144 dpi: 598 * 1.5 = 897 and 563 * 1.5 = 844.5, rounded to 845. 72 dpi: 448.5 becomes 449 and
  // 422.25 becomes 422. 110 dpi: 685.2 becomes 685 and 645.1 becomes 645.
  const Case cases[] = {{96, 598, 563}, {144, 897, 845}, {192, 1196, 1126}, {110, 685, 645}, {72, 449, 422}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " dpi");
    // Unlike LoadSkinImage, LoadScaledPng hands the bitmap to the caller, which deletes it.
    Gdiplus::Bitmap* page = LoadScaledPng(english, 249, UiScale(c.dpi));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetWidth(), static_cast<UINT>(c.width));
    EXPECT_EQ(page->GetHeight(), static_cast<UINT>(c.height));
    delete page;
  }
  EXPECT_EQ(LoadScaledPng(english, 248, UiScale(144)), nullptr) << "no such picture";
  ::FreeLibrary(english);
}

TEST(LanguagePictures, ALibraryWithOnlyTheBasePicturesServesEveryScaleFromThem) {
  // a library built before the pictures came at every scale: its "PNG" pictures, resized
  HMODULE older = ::LoadLibraryExW(ToWide(std::string(DUV_FIXTURE_DIR) + "\\lang_fixture_base_pictures.dll").c_str(),
                                   nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(older, nullptr);
  for (const int dpi : {96, 144, 110}) {
    Gdiplus::Bitmap* page = LoadScaledPng(older, 249, UiScale(dpi));
    ASSERT_NE(page, nullptr) << dpi;
    // The expected size is Px of the 100 % size, the same as for a library that holds every scale.
    EXPECT_EQ(page->GetWidth(), static_cast<UINT>(UiScale(dpi).Px(598))) << dpi;
    EXPECT_EQ(page->GetHeight(), static_cast<UINT>(UiScale(dpi).Px(563))) << dpi;
    delete page;
  }
  ::FreeLibrary(older);
  // kernel32 is loaded in every process. GetModuleHandleW adds no reference, so there is nothing
  // to free.
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  EXPECT_EQ(LoadScaledPng(kernel, IDP_SKIN_KEY_0, UiScale(144)), nullptr) << "a module without pictures";
}

TEST(SkinImages, ResizePictureKeepsTheEdgesColour) {
  Gdiplus::Bitmap* square = LoadSkinImage(IDP_SKIN_STATUS_OFF);  // 20 x 20 on the strip's background
  ASSERT_NE(square, nullptr);
  // Returns a new bitmap owned by the caller. A zero dimension gives null, as checked at the end.
  Gdiplus::Bitmap* bigger = ResizePicture(*square, {33, 33});
  ASSERT_NE(bigger, nullptr);
  EXPECT_EQ(bigger->GetWidth(), 33u);
  const Rgba corner = PixelAt(*square, 0, 0);
  const Rgba scaled = PixelAt(*bigger, 0, 0);
  // Only the red channel of the corner is compared with the original.
  EXPECT_EQ(scaled.r, corner.r) << "the corner keeps its colour, no fade towards black";
  EXPECT_EQ(scaled.a, 255);
  delete bigger;
  EXPECT_EQ(ResizePicture(*square, {0, 10}), nullptr);
}

TEST(SkinImages, APictureRequestedTwiceIsTheSameObject) {
  Gdiplus::Bitmap* first = LoadSkinImage(IDP_SKIN_KEY_7);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(LoadSkinImage(IDP_SKIN_KEY_7), first);
}

TEST(SkinImages, IdsThatAreNoSkinPictureGiveNone) {
  // Ids outside the table, including one above the 16-bit range of integer resource ids. The
  // second call shows that a failed lookup keeps giving null.
  for (int id : {0, -1, 158, 249, 274, 0x10000}) {
    EXPECT_EQ(LoadSkinImage(id), nullptr) << id;
    EXPECT_EQ(LoadSkinImage(id), nullptr) << id << " (kept as none)";
  }
}

TEST(SkinImages, PixelsCarryThePaletteOpaque) {
  // Buttons' states become bitmaps over white, so every picture is opaque in the colour it sits on.
  const struct {
    int id;
    int x, y;
    ColorRef colour;
    const char* what;
  } corners[] = {
      {IDP_SKIN_CAPTION_CLOSE_NORMAL, 1, 1, UiPalette::caption, "caption close: caption strip colour"},
      {IDP_SKIN_CHECK_ON, 8, 1, UiPalette::accent, "checked box: accent"},
      {IDP_SKIN_STATUS_OFF, 0, 0, UiPalette::statusBackground, "status strip icon: strip colour"},
      {IDP_SKIN_STRIP_APP_STORE_NORMAL, 0, 0, UiPalette::promotionBackground, "promotion strip button corner"},
  };
  for (const auto& c : corners) {
    Gdiplus::Bitmap* bitmap = LoadSkinImage(c.id);
    ASSERT_NE(bitmap, nullptr) << c.what;
    ExpectColour(*bitmap, c.x, c.y, c.colour, c.what);
  }
  for (const auto& picture : SkinPictureTable()) {
    Gdiplus::Bitmap* bitmap = LoadSkinImage(picture.id);
    ASSERT_NE(bitmap, nullptr);
    // Three points per picture: top-left, bottom-right and centre. For the 90 x 94 tile these are
    // (0,0), (89,93) and (45,47).
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{picture.width - 1, picture.height - 1},
                               std::pair{picture.width / 2, picture.height / 2}}) {
      EXPECT_EQ(PixelAt(*bitmap, x, y).a, 255) << picture.name << " at " << x << "," << y;
    }
  }
}

TEST(SkinImages, ClearDeletesThePicturesAndTheyLoadAgain) {
  ASSERT_NE(LoadSkinImage(IDP_SKIN_CLOCK), nullptr);
  // A true second argument empties the cache and returns null. Pointers returned before this call
  // must not be used afterwards.
  EXPECT_EQ(LoadSkinImage(0, true), nullptr);
  Gdiplus::Bitmap* again = LoadSkinImage(IDP_SKIN_CLOCK);
  ASSERT_NE(again, nullptr);
  // The reload must still give the clock's 100 % size.
  EXPECT_EQ(again->GetWidth(), 24u);
  EXPECT_EQ(again->GetHeight(), 30u);
}

TEST(SkinImages, DecodedPictureOwnsItsPixels) {
  std::vector<char> bytes;
  {
    // The resource is copied into a separate vector so that the buffer passed to DecodeSkinPng can
    // be destroyed later.
    const std::string resource = ResourceBytes(IDP_SKIN_CHECK_ON);
    ASSERT_FALSE(resource.empty());
    bytes.assign(resource.begin(), resource.end());
  }
  Gdiplus::Bitmap* bitmap = DecodeSkinPng(bytes.data(), bytes.size());
  ASSERT_NE(bitmap, nullptr);
  // The bytes are zeroed before being freed, so a bitmap still reading them would show the wrong
  // colour even if the memory stayed untouched.
  std::fill(bytes.begin(), bytes.end(), '\0');
  bytes.clear();
  bytes.shrink_to_fit();
  ExpectColour(*bitmap, 8, 1, UiPalette::accent, "after the bytes are gone");
  delete bitmap;
}

TEST(SkinImages, BytesThatAreNoPictureDecodeToNone) {
  const std::string text = "not a picture at all";
  EXPECT_EQ(DecodeSkinPng(text.data(), text.size()), nullptr);
  EXPECT_EQ(DecodeSkinPng(nullptr, 10), nullptr);
  const std::string png = ResourceBytes(IDP_SKIN_ABOUT_LOGO);
  ASSERT_GT(png.size(), 100u);
  // Only 60 bytes: a valid start of a PNG with the data cut off, which must fail and not give a
  // partial picture.
  Gdiplus::Bitmap* cut = DecodeSkinPng(png.data(), 60);  // the header and a piece of the first chunk
  EXPECT_EQ(cut, nullptr);
  // Deleting a null pointer does nothing, so this line is harmless when the expectation holds.
  delete cut;
}

TEST(PointToPixel, TheRuleIsTheSystemsMulDiv) {
  // Negative, zero and large operands, including a zero divisor, are compared with the system's
  // MulDiv, so the portable version matches it in every case listed.
  for (int a : {-100, -7, -1, 0, 1, 2, 3, 13, 16, 21, 24, 100000}) {
    for (int b : {96, 3, -5}) {
      for (int c : {72, 2, -2, 7, 0}) {
        EXPECT_EQ(PortableMulDiv(a, b, c), ::MulDiv(a, b, c)) << a << " " << b << " " << c;
      }
    }
  }
  EXPECT_EQ(PortableMulDiv(0x7fffffff, 2, 1), ::MulDiv(0x7fffffff, 2, 1));
  // 16 * 96 / 72 = 21.33, rounded down to 21, when the system is not treated as legacy.
  EXPECT_EQ(PointToPixel(16), 21) << "this system is no legacy system";
}

TEST(UiFonts, InstalledFacesAreFound) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  LOGFONTW all{};
  all.lfCharSet = DEFAULT_CHARSET;
  std::wstring first;
  ::EnumFontFamiliesExW(
      dc, &all,
      [](const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
        *reinterpret_cast<std::wstring*>(found) = font->lfFaceName;
        return font->lfFaceName[0] == L'@' ? 1 : 0;  // skip vertical faces
      },
      reinterpret_cast<LPARAM>(&first), 0);
  ::DeleteDC(dc);
  ASSERT_FALSE(first.empty()) << "the system lists no font";
  EXPECT_TRUE(IsFontInstalled(ToUtf8(first)));
  EXPECT_FALSE(IsFontInstalled("No Such Face Qzx"));
  EXPECT_FALSE(IsFontInstalled(""));
  // 40 characters exceed LF_FACESIZE (32 including the terminator), so no installed face can have
  // this name.
  EXPECT_FALSE(IsFontInstalled(std::string(40, 'A'))) << "longer than a face name can be";
}

TEST(UiFonts, OneFontPerHeightAndWeightUntilCleared) {
  // GetUiFont keeps one handle per pair of height and weight, so asking again returns the same
  // HFONT.
  const UiFont normal = GetUiFont(21, false);
  ASSERT_NE(normal, nullptr);
  EXPECT_EQ(GetUiFont(21, false), normal);
  const UiFont bold = GetUiFont(21, true);
  ASSERT_NE(bold, nullptr);
  EXPECT_NE(bold, normal);
  LOGFONTW described{};
  ASSERT_EQ(::GetObjectW(bold, sizeof described, &described), static_cast<int>(sizeof described));
  EXPECT_EQ(described.lfHeight, 21);
  EXPECT_EQ(described.lfWeight, FW_BOLD);

  // A true third argument deletes every kept font and returns null. GetObjectType then reports 0
  // for the deleted handles.
  EXPECT_EQ(GetUiFont(0, false, true), nullptr);
  EXPECT_EQ(::GetObjectType(normal), 0u) << "the kept fonts are deleted";
  EXPECT_EQ(::GetObjectType(bold), 0u);
  const UiFont fresh = GetUiFont(21, false);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(::GetObjectType(fresh), static_cast<DWORD>(OBJ_FONT));
  // Emptying the cache again leaves no fonts behind for the tests that follow.
  GetUiFont(0, false, true);
}

// A stub local state: setting writes always succeed, and the system is never reported as legacy.
class LocalStateForFonts final : public ILanguageLocalState {
 public:
  bool WriteLocalSetting(const std::string&, const std::string&) override { return true; }
  bool IsLegacyWindows() override { return false; }
};

TEST(UiFonts, FaceAndCharacterSetComeFromTheLanguageLibrary) {
  LocalStateForFonts local;
  CLanguageManager manager(SystemLanguageModules(), local);
  // ScanFolder must find at least two libraries, because both ko and en are selected below.
  ASSERT_GE(manager.ScanFolder(DUV_LANG_DIR), 2);
  ASSERT_EQ(manager.SelectByCode("ko"), std::optional<std::string>("ko"));
  // Fonts are cached, so they are cleared first for the next one to be made with the newly
  // selected face.
  GetUiFont(0, false, true);
  EXPECT_EQ(GetUiFontFace(true), "Malgun Gothic");
  LOGFONTW described{};
  ASSERT_EQ(::GetObjectW(GetUiFont(17, false), sizeof described, &described), static_cast<int>(sizeof described));
  EXPECT_EQ(ToUtf8(described.lfFaceName), "Malgun Gothic");
  EXPECT_EQ(described.lfCharSet, 129);

  // A language change: face forgotten, fonts deleted, the new library's face and character set.
  ASSERT_EQ(manager.SelectByCode("en"), std::optional<std::string>("en"));
  // Without true, GetUiFontFace returns the face it read earlier. true rereads it from the current
  // library.
  EXPECT_EQ(GetUiFontFace(), "Malgun Gothic") << "kept until reset";
  EXPECT_EQ(GetUiFontFace(true), "Segoe UI");
  GetUiFont(0, false, true);
  ASSERT_EQ(::GetObjectW(GetUiFont(17, false), sizeof described, &described), static_cast<int>(sizeof described));
  EXPECT_EQ(ToUtf8(described.lfFaceName), "Segoe UI");
  EXPECT_EQ(described.lfCharSet, 1);

  // Clean-up for later tests: delete the fonts, release the libraries, reset the face and remove
  // the language registry value.
  GetUiFont(0, false, true);
  manager.ReleaseAll();
  GetUiFontFace(true);
  DeleteRegistryValue(RegistryRoot::CurrentUser, kLanguageRegistryKey, kLanguageRegistryValue);
}

TEST(SkinBitmaps, SkinPictureAsABitmapOverWhite) {
  // The 100 % picture flattened over white. The HBITMAP belongs to the caller and is deleted with
  // DeleteObject.
  HBITMAP bitmap = SkinImageBitmap(IDP_SKIN_CHECK_ON, UiScale());
  const Pixels pixels = ReadPixels(bitmap);
  ASSERT_EQ(pixels.width, 16);
  ASSERT_EQ(pixels.height, 16);
  EXPECT_EQ(pixels.At(8, 1), Rgb24(UiPalette::accent));
  // More than 8 near-white pixels anywhere in the 16 x 16 box.
  EXPECT_GT(FindColour(pixels, 0xFFFFFF, 0, pixels.height).count, 8) << "the white tick";
  ::DeleteObject(bitmap);
  // 158 is not in the table, so no bitmap is made.
  EXPECT_EQ(SkinImageBitmap(158, UiScale()), nullptr);
}

TEST(SkinBitmaps, MarkupRendersCentredLinesInTheirColours) {
  // Fonts are cleared first so that the 24-pixel bold font is created fresh for this test.
  GetUiFont(0, false, true);
  const UiFont font = GetUiFont(24, true);
  ASSERT_NE(font, nullptr);
  // A coloured run, a line break and a run without colour: two lines, the second in the first's colour.
  HBITMAP bitmap = RenderColorForm("<text color='0xff0000'>WWWWWWWW<ln><text>ii", font);
  const Pixels pixels = ReadPixels(bitmap);
  ASSERT_GT(pixels.width, 40);
  ASSERT_GT(pixels.height, 20);
  // Two lines of the same height make an even total, so the first half holds line one and the
  // second half line two.
  EXPECT_EQ(pixels.height % 2, 0) << "two lines of the same height";
  EXPECT_EQ(pixels.At(0, 0), 0xFFFFFFu) << "white background";
  const int half = pixels.height / 2;
  const Found first = FindColour(pixels, 0xFF0000, 0, half);
  const Found second = FindColour(pixels, 0xFF0000, half, pixels.height);
  EXPECT_GT(first.count, 20);
  EXPECT_GT(second.count, 5) << "the colour carries over to the second line";
  // The short line's red pixels lie in the middle third of a bitmap as wide as the long line.
  EXPECT_GT(second.left, pixels.width / 3) << "the short line is centred";
  EXPECT_LT(second.right, pixels.width * 2 / 3);
  ::DeleteObject(bitmap);

  // Runs side by side in their own colours.
  bitmap = RenderColorForm("<text color='0x0000ff'>MMMM<text color='0x00c000'>MMMM", font);
  const Pixels pair = ReadPixels(bitmap);
  const Found blue = FindColour(pair, 0x0000FF, 0, pair.height);
  const Found green = FindColour(pair, 0x00C000, 0, pair.height);
  ASSERT_GT(blue.count, 0);
  ASSERT_GT(green.count, 0);
  EXPECT_LT(blue.right, green.left) << "the second run follows the first";
  ::DeleteObject(bitmap);

  // Markup with no text, only line breaks, or an empty string gives no bitmap.
  EXPECT_EQ(RenderColorForm("<ln><ln>", font), nullptr) << "nothing to draw";
  EXPECT_EQ(RenderColorForm("", font), nullptr);
  GetUiFont(0, false, true);
}

TEST(SkinBitmaps, ButtonBitmapGrowsToItsTextWhenAsked) {
  GetUiFont(0, false, true);
  const UiFont font = GetUiFont(21, true);
  PixelSize size{10, 40};
  // The arguments are fill, text colour, font, label, size (in and out), auto width and margin.
  // With auto width on, size.width is enlarged to fit the label.
  HBITMAP bitmap =
      MakeButtonBitmap(kPrimaryButton.normal, kPrimaryButton.text, font, "Request Pairing Key", size, true, 5);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_GT(size.width, 60) << "grown to the text";
  EXPECT_EQ(size.height, 40);
  const Pixels pixels = ReadPixels(bitmap);
  EXPECT_EQ(pixels.width, size.width);
  EXPECT_EQ(pixels.At(0, 0), Rgb24(kPrimaryButton.normal));
  const Found text = FindColour(pixels, 0xFFFFFF, 0, pixels.height);
  EXPECT_GT(text.count, 20);
  // White text must keep clear of the left columns and end at least five pixels before the right
  // edge.
  EXPECT_GE(text.left, 4) << "the margin stays free";
  EXPECT_LE(text.right, size.width - 5);
  ::DeleteObject(bitmap);

  PixelSize wide{300, 30};
  bitmap = MakeButtonBitmap(kSecondaryButton.normal, kSecondaryButton.text, font, "Cancel", wide, true, 5);
  EXPECT_EQ(wide.width, 300) << "a width larger than the text stays";
  const Pixels centred = ReadPixels(bitmap);
  const Found label = FindColour(centred, Rgb24(kSecondaryButton.text), 0, centred.height);
  // A 300-pixel button with a short label: the label sits roughly centred, inside columns 100 to
  // 200.
  EXPECT_GT(label.left, 100);
  EXPECT_LT(label.right, 200);
  ::DeleteObject(bitmap);

  PixelSize fixed{10, 40};
  bitmap = MakeButtonBitmap(kPrimaryButton.normal, kPrimaryButton.text, font, "Request Pairing Key", fixed, false, 5);
  EXPECT_EQ(fixed.width, 10) << "without auto width the size stays";
  ::DeleteObject(bitmap);
  PixelSize empty{0, 0};
  // An empty label on a zero size gives no bitmap.
  EXPECT_EQ(MakeButtonBitmap(0, 0, font, "", empty, false, 0), nullptr);
  GetUiFont(0, false, true);
}
