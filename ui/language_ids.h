/* Resource ids a language library provides: strings, dialog templates and pictures.
   Plain #define lines only: the language libraries' resource scripts include this file too. */
#ifndef DUV_UI_LANGUAGE_IDS_H
#define DUV_UI_LANGUAGE_IDS_H

/* Dialog templates */
#define IDD_HIDDEN_MAIN 102 /* hidden main dialog; names the window class "DuvOdedov2" */
#define IDD_MAIN_WINDOW 130 /* main window: tab buttons 1001-1004, page host 1006 */
#define IDD_MESSAGE_BOX 225 /* skinned message box */

/* Controls of the main window template */
#define IDC_TAB_PAIRING 1001
#define IDC_TAB_SETTINGS 1002
#define IDC_TAB_HELP 1003
#define IDC_TAB_ABOUT 1004
#define IDC_PAGE_HOST 1006

/* Pictures (resource type "PNG") */
#define IDP_TUTORIAL_FIRST 249 /* eight tutorial pages, 249 to 256 */
#define IDP_TUTORIAL_LAST 256
#define IDP_PROMOTION 274

/* The library's own description */
#define IDS_FONT_FACE 106
#define IDS_FONT_FACE_LEGACY 107
#define IDS_CHARSET 190
#define IDS_LANGUAGE_CODE 213
#define IDS_LANGUAGE_NAME 215
#define IDS_PRIMARY_LANGUAGE_ID 219
#define IDS_REGISTRY_TAG 220
#define IDS_FONT_FACE_FALLBACK 221

/* Start-up, tray and version check */
#define IDS_SOCKETS_FAILED 103
#define IDS_APP_NAME 104
#define IDS_MESSAGE_TITLE 149
#define IDS_START_FAILED 172
#define IDS_TRAY_PC_NAME 191
#define IDS_VERSION_TOO_OLD 196
#define IDS_MAIN_TITLE 199
#define IDS_NEWER_VERSION 203
#define IDS_TRAY_SHOW 216
#define IDS_TRAY_EXIT 217
#define IDS_TRAY_LANGUAGE 218

/* Main window */
#define IDS_TAB_PAIRING 112
#define IDS_TAB_SETTINGS 113
#define IDS_TAB_HELP 114
#define IDS_TAB_ABOUT 115
#define IDS_STATUS_PHONE 139
#define IDS_STATUS_NOT_CONNECTED 140

/* Pairing page and authorisation code */
#define IDS_CANCEL 132
#define IDS_PAIRING_INTRO 134
#define IDS_PAIRING_REQUEST_KEY 135
#define IDS_PAIRING_RETRY 137
#define IDS_PAIRING_CONNECTED 138
#define IDS_AUTH_CODE_ENTER 141
#define IDS_PAIRING_RELAY_PENDING 169
#define IDS_PAIRING_DISCONNECT 181
#define IDS_AUTH_CODE_NOTE 183
#define IDS_PAIRING_KEY_TITLE 184       /* markup */
#define IDS_PAIRING_KEY_HINT 186        /* markup */
#define IDS_PAIRING_KEY_EXPIRED 188     /* markup */
#define IDS_AUTH_CODE_TITLE 189         /* drawn as plain text and as markup: no tags */
#define IDS_PAIRING_PAUSED_CODES 230    /* {time}: when pairing is allowed again */
#define IDS_PAIRING_PAUSED_PAIRINGS 231 /* {time} */
#define IDS_PAIRING_FAILED_COUNT 232    /* {count}: pairings that failed since the last success */
#define IDS_PAIRING_RESUME 233

/* Settings page */
#define IDS_SETTING_CODE_CUE 116
#define IDS_SETTING_START 118
#define IDS_SETTING_PAIRING 119
#define IDS_SETTING_FOLDERS 120
#define IDS_SETTING_NETWORK 121
#define IDS_SETTING_AUTORUN 122
#define IDS_SETTING_REMEMBER_PHONES 123
#define IDS_SETTING_FIXED_CODE 124
#define IDS_SETTING_FIXED_CODE_NOTE 125
#define IDS_SETTING_VIDEO 126
#define IDS_SETTING_AUDIO 127
#define IDS_SETTING_LAST_FOLDER 128
#define IDS_SETTING_THIS_FOLDER 129
#define IDS_SETTING_PORT_NOTE 130
#define IDS_SETTING_BROWSE_VIDEO 144
#define IDS_SETTING_BROWSE_AUDIO 145
#define IDS_SETTING_BAD_CODE 146
#define IDS_SETTING_BAD_FOLDER 147
#define IDS_SETTING_BAD_PORT 148
#define IDS_SETTING_PORT_BUSY 170
#define IDS_SETTING_PORT_MOVE_FAILED 195
#define IDS_SETTING_LANGUAGE 205
#define IDS_SETTING_PAIRED_PHONES 234 /* {count}: the phones on the list */

/* Paired phones (the settings page's list) */
#define IDS_PHONES_TITLE 235
#define IDS_PHONES_NOTE 236
#define IDS_PHONES_COLUMN_NAME 237
#define IDS_PHONES_COLUMN_LINK 238
#define IDS_PHONES_COLUMN_PAIRED 239
#define IDS_PHONES_LAN 240
#define IDS_PHONES_RELAY 241
#define IDS_PHONES_REMOVE 242
#define IDS_PHONES_BACK 243
#define IDS_PHONES_CONFIRM 244 /* {name}: the phone */
#define IDS_PHONES_EMPTY 245

/* Power option and message box */
#define IDS_POWER_OFF_NOW 160
#define IDS_POWER_REBOOT_NOW 161
#define IDS_POWER_SLEEP_NOW 162
#define IDS_POWER_OFF_TITLE 163
#define IDS_POWER_REBOOT_TITLE 164
#define IDS_POWER_SLEEP_TITLE 165
#define IDS_POWER_OFF_COUNT 166 /* first line follows the count; the rest below */
#define IDS_POWER_REBOOT_COUNT 167
#define IDS_POWER_SLEEP_COUNT 168
#define IDS_OK 171
#define IDS_YES 174
#define IDS_NO 175

/* About, help, tutorial and promotion */
#define IDS_HELP_USAGE 150
#define IDS_HELP_USAGE_NOTE 151
#define IDS_HELP_TUTORIAL 152
#define IDS_HELP_TUTORIAL_NOTE 153
#define IDS_HELP_HOME 154
#define IDS_HELP_HOME_NOTE 155
#define IDS_ABOUT_VERSION 156
#define IDS_ABOUT_UPDATE 157
#define IDS_ABOUT_LATEST 158
#define IDS_ABOUT_FOOTER 159
#define IDS_ABOUT_CHECKING 176
#define IDS_ABOUT_CHECK_FAILED 177
#define IDS_UPDATER_FAILED 180
#define IDS_TUTORIAL_START 194
#define IDS_URL_USAGE 197 /* web addresses: may be empty */
#define IDS_URL_HOME 198
#define IDS_URL_ANDROID_STORE 200
#define IDS_URL_IOS_STORE 201
#define IDS_PROMOTION_STRIP 222

#endif
