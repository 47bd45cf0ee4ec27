#pragma once
// The skin: every picture the windows draw from the program's own module, with its resource id, the
// name of its source (res/skin/<name>.svg, rendered to <name>.png at build time) and its pixel size.
//
// This table is the one list of skin pictures. The build reads it to render the pictures and to write
// the resource script (res/skin/CMakeLists.txt), the drawing script reads it for the canvas sizes
// (res/skin/draw_skin.py), and the tests check the rendered files and the loaded resources against it.
// Keep one entry per line in the form X(id, NAME, width, height).
#include <cstdint>
#include <span>

// clang-format off
#define DUV_SKIN_PICTURES(X) \
  X(157, CHECK_OFF, 16, 16)              /* check box unchecked */ \
  X(159, CHECK_ON, 16, 16)               /* check box checked */ \
  X(161, CAPTION_CLOSE_NORMAL, 20, 20)   /* caption strip close button */ \
  X(162, CAPTION_CLOSE_OVER, 20, 20) \
  X(163, CAPTION_CLOSE_DOWN, 20, 20) \
  X(164, MESSAGE_CLOSE_NORMAL, 20, 20)   /* message window close button */ \
  X(165, MESSAGE_CLOSE_OVER, 20, 20) \
  X(166, MESSAGE_CLOSE_DOWN, 20, 20) \
  X(173, TILE_FOOTER_NORMAL, 58, 58)     /* help tile footer */ \
  X(174, TILE_FOOTER_OVER, 58, 58) \
  X(175, TILE_FOOTER_DOWN, 58, 58) \
  X(176, TAB_HELP_NORMAL, 34, 30)        /* main window tab icons: normal, hover, down and disabled */ \
  X(177, TAB_HELP_OVER, 34, 30) \
  X(178, TAB_HELP_DOWN, 34, 30) \
  X(179, TAB_ABOUT_NORMAL, 34, 30) \
  X(180, TAB_ABOUT_OVER, 34, 30) \
  X(181, TAB_ABOUT_DOWN, 34, 30) \
  X(182, TAB_PAIRING_NORMAL, 34, 30) \
  X(183, TAB_PAIRING_OVER, 34, 30) \
  X(184, TAB_PAIRING_DOWN, 34, 30) \
  X(185, CAPTION_MINIMISE_NORMAL, 20, 20) /* caption strip minimise button */ \
  X(186, CAPTION_MINIMISE_OVER, 20, 20) \
  X(187, CAPTION_MINIMISE_DOWN, 20, 20) \
  X(188, RADIO_OFF, 16, 16)              /* radio item unselected */ \
  X(190, RADIO_ON, 16, 16)               /* radio item selected */ \
  X(192, TAB_SETTINGS_NORMAL, 34, 30) \
  X(193, TAB_SETTINGS_OVER, 34, 30) \
  X(194, TAB_SETTINGS_DOWN, 34, 30) \
  X(195, TILE_HOME_NORMAL, 70, 60)       /* help tile icons: normal, pressed */ \
  X(196, TILE_HOME_DOWN, 70, 60) \
  X(197, NOTE_BULLET, 11, 11)            /* bullet before settings notes */ \
  X(198, STATUS_OFF, 20, 20)             /* status strip: not connected */ \
  X(199, STATUS_ON, 20, 20)              /* status strip: connected */ \
  X(200, TILE_USAGE_NORMAL, 70, 60) \
  X(201, TILE_USAGE_DOWN, 70, 60) \
  X(202, STATUS_PHONE, 10, 20)           /* status strip mark before the phone name */ \
  X(203, CLOCK, 24, 30)                  /* clock before count-downs */ \
  X(204, TILE_TUTORIAL_NORMAL, 70, 60) \
  X(205, TILE_TUTORIAL_DOWN, 70, 60) \
  X(206, PAIRING_INTRO, 400, 140)        /* pairing pictures: intro and relay pending */ \
  X(207, PAIRING_CONNECTED, 400, 140)    /* pairing pictures: connected */ \
  X(208, ABOUT_LOGO, 400, 160) \
  X(209, CAPTION_LOGO, 90, 20) \
  X(210, FOLDER_NORMAL, 29, 28)          /* folder button */ \
  X(211, FOLDER_OVER, 29, 28) \
  X(212, FOLDER_DOWN, 29, 28)            /* also disabled */ \
  X(213, KEY_0, 90, 94)                  /* key tiles */ \
  X(214, KEY_1, 90, 94) \
  X(215, KEY_2, 90, 94) \
  X(216, KEY_3, 90, 94) \
  X(217, KEY_4, 90, 94) \
  X(218, KEY_5, 90, 94) \
  X(219, KEY_6, 90, 94) \
  X(220, KEY_7, 90, 94) \
  X(221, KEY_8, 90, 94) \
  X(222, KEY_9, 90, 94) \
  X(223, KEY_STAR, 90, 94) \
  X(224, KEY_OTHER, 90, 94) \
  X(240, POPUP_CLOSE_NORMAL, 60, 60)     /* tutorial and promotion close button */ \
  X(241, POPUP_CLOSE_DOWN, 60, 60) \
  X(242, POPUP_CLOSE_OVER, 60, 60) \
  X(243, TUTORIAL_NEXT_NORMAL, 70, 80) \
  X(244, TUTORIAL_NEXT_DOWN, 70, 80) \
  X(245, TUTORIAL_NEXT_OVER, 70, 80) \
  X(246, TUTORIAL_PREV_NORMAL, 70, 80) \
  X(247, TUTORIAL_PREV_DOWN, 70, 80) \
  X(248, TUTORIAL_PREV_OVER, 70, 80) \
  X(258, APP_STORE_NORMAL, 150, 44)      /* store buttons (about page, promotion popup) */ \
  X(259, APP_STORE_DOWN, 150, 44) \
  X(260, APP_STORE_OVER, 150, 44) \
  X(261, GOOGLE_PLAY_NORMAL, 150, 44) \
  X(262, GOOGLE_PLAY_DOWN, 150, 44) \
  X(263, GOOGLE_PLAY_OVER, 150, 44) \
  X(264, COMBO_NORMAL, 163, 28)          /* language combo box */ \
  X(265, COMBO_OVER, 163, 28) \
  X(266, COMBO_DOWN, 163, 28) \
  X(267, STRIP_APP_STORE_DOWN, 104, 32)  /* promotion strip store buttons */ \
  X(268, STRIP_APP_STORE_OVER, 104, 32) \
  X(269, STRIP_APP_STORE_NORMAL, 104, 32) \
  X(270, STRIP_GOOGLE_PLAY_DOWN, 104, 32) \
  X(271, STRIP_GOOGLE_PLAY_OVER, 104, 32) \
  X(272, STRIP_GOOGLE_PLAY_NORMAL, 104, 32) \
  X(273, STRIP_ICON, 20, 20)             /* promotion strip icon */
// clang-format on

namespace VuzErurid::View {

// Resource ids of the skin pictures: IDP_SKIN_CHECK_OFF = 157, ...
enum SkinPictureId : int {
#define DUV_SKIN_ID(id, name, width, height) IDP_SKIN_##name = id,
  DUV_SKIN_PICTURES(DUV_SKIN_ID)
#undef DUV_SKIN_ID
};

struct SkinPicture {
  int id;
  const char* name;  // upper case as in the table; the file is its lower-case form
  int width;
  int height;
};

// Every skin picture, in table order.
std::span<const SkinPicture> SkinPictureTable();
// The table entry of that id; null when the id is not a skin picture.
const SkinPicture* FindSkinPicture(int id);

}  // namespace VuzErurid::View
