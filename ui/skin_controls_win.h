#pragma once
// The skinned controls the views use instead of the standard ones, one per file: a bitmap push button,
// an image check box, a radio group made of image check boxes, a skinned combo box, a row of page dots,
// an edit with its one line centred vertically, and a text label. Each keeps its visible text as its
// window text and works with Space and Enter; the ones that take the focus do so with Tab
// (WS_TABSTOP). Bitmaps handed to a control belong to it. User-interface thread only.
#include "ui/skin_button_win.h"
#include "ui/skin_check_box_win.h"
#include "ui/skin_combo_box_win.h"
#include "ui/skin_edit_win.h"
#include "ui/skin_page_dots_win.h"
#include "ui/skin_radio_group_win.h"
#include "ui/subclassed_control_win.h"
#include "ui/text_label_win.h"
