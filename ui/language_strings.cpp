/*
 * Holds the one list of string ids a language library is expected to carry, each tagged with the
 * kind of text it must hold, and hands that list out as a read-only span. The list is a constexpr
 * array with static storage, so the span stays valid for the whole run and points straight at the
 * array.
 */
#include "ui/language_strings.h"

#include "ui/language_ids.h"

namespace VuzErurid::View {

namespace {
using enum LangStringKind;
// The grouping comments only order the list; the kind is what matters to a reader of each string.
// Number entries hold decimal text, Markup entries are shown as coloured headline markup after the
// tag the program puts in front, and Address entries are web addresses; everything else is plain
// text. The ids reach ReadString as ints, and on Windows ReadString returns an empty string for
// any id below 0 or above 0xFFFF, so each id here must fall in that range.
constexpr LangStringUse kStrings[] = {
    // the library's own description
    {IDS_FONT_FACE, Text}, {IDS_FONT_FACE_LEGACY, Text}, {IDS_CHARSET, Number}, {IDS_LANGUAGE_CODE, Text},
    {IDS_LANGUAGE_NAME, Text}, {IDS_PRIMARY_LANGUAGE_ID, Number}, {IDS_REGISTRY_TAG, Text},
    {IDS_FONT_FACE_FALLBACK, Text},
    // start-up, tray and version check
    {IDS_SOCKETS_FAILED, Text}, {IDS_APP_NAME, Text}, {IDS_MESSAGE_TITLE, Text}, {IDS_START_FAILED, Text},
    {IDS_TRAY_PC_NAME, Text}, {IDS_VERSION_TOO_OLD, Text}, {IDS_MAIN_TITLE, Text}, {IDS_NEWER_VERSION, Text},
    {IDS_TRAY_SHOW, Text}, {IDS_TRAY_EXIT, Text}, {IDS_TRAY_LANGUAGE, Text},
    // main window
    {IDS_TAB_PAIRING, Text}, {IDS_TAB_SETTINGS, Text}, {IDS_TAB_HELP, Text}, {IDS_TAB_ABOUT, Text},
    {IDS_STATUS_PHONE, Text}, {IDS_STATUS_NOT_CONNECTED, Text},
    // pairing page and authorisation code
    {IDS_CANCEL, Text}, {IDS_PAIRING_INTRO, Text}, {IDS_PAIRING_REQUEST_KEY, Text}, {IDS_PAIRING_RETRY, Text},
    {IDS_PAIRING_CONNECTED, Text}, {IDS_AUTH_CODE_ENTER, Text}, {IDS_PAIRING_RELAY_PENDING, Text},
    {IDS_PAIRING_DISCONNECT, Text}, {IDS_AUTH_CODE_NOTE, Text}, {IDS_PAIRING_KEY_TITLE, Markup},
    {IDS_PAIRING_KEY_HINT, Markup}, {IDS_PAIRING_KEY_EXPIRED, Markup}, {IDS_AUTH_CODE_TITLE, Text},
    {IDS_PAIRING_PAUSED_CODES, Text}, {IDS_PAIRING_PAUSED_PAIRINGS, Text}, {IDS_PAIRING_FAILED_COUNT, Text},
    {IDS_PAIRING_RESUME, Text},
    // settings page
    {IDS_SETTING_CODE_CUE, Text}, {IDS_SETTING_START, Text}, {IDS_SETTING_PAIRING, Text},
    {IDS_SETTING_FOLDERS, Text}, {IDS_SETTING_NETWORK, Text}, {IDS_SETTING_AUTORUN, Text},
    {IDS_SETTING_REMEMBER_PHONES, Text}, {IDS_SETTING_FIXED_CODE, Text}, {IDS_SETTING_FIXED_CODE_NOTE, Text},
    {IDS_SETTING_VIDEO, Text}, {IDS_SETTING_AUDIO, Text}, {IDS_SETTING_LAST_FOLDER, Text},
    {IDS_SETTING_THIS_FOLDER, Text}, {IDS_SETTING_PORT_NOTE, Text}, {IDS_SETTING_BROWSE_VIDEO, Text},
    {IDS_SETTING_BROWSE_AUDIO, Text}, {IDS_SETTING_BAD_CODE, Text}, {IDS_SETTING_BAD_FOLDER, Text},
    {IDS_SETTING_BAD_PORT, Text}, {IDS_SETTING_PORT_BUSY, Text}, {IDS_SETTING_PORT_MOVE_FAILED, Text},
    {IDS_SETTING_LANGUAGE, Text}, {IDS_SETTING_PAIRED_PHONES, Text},
    // paired phones
    {IDS_PHONES_TITLE, Text}, {IDS_PHONES_NOTE, Text}, {IDS_PHONES_COLUMN_NAME, Text},
    {IDS_PHONES_COLUMN_LINK, Text}, {IDS_PHONES_COLUMN_PAIRED, Text}, {IDS_PHONES_LAN, Text},
    {IDS_PHONES_RELAY, Text}, {IDS_PHONES_REMOVE, Text}, {IDS_PHONES_BACK, Text}, {IDS_PHONES_CONFIRM, Text},
    {IDS_PHONES_EMPTY, Text},
    // power option and message box
    {IDS_POWER_OFF_NOW, Text}, {IDS_POWER_REBOOT_NOW, Text}, {IDS_POWER_SLEEP_NOW, Text},
    {IDS_POWER_OFF_TITLE, Text}, {IDS_POWER_REBOOT_TITLE, Text}, {IDS_POWER_SLEEP_TITLE, Text},
    {IDS_POWER_OFF_COUNT, Text}, {IDS_POWER_REBOOT_COUNT, Text}, {IDS_POWER_SLEEP_COUNT, Text}, {IDS_OK, Text},
    {IDS_YES, Text}, {IDS_NO, Text},
    // about, help, tutorial and promotion
    {IDS_HELP_USAGE, Text}, {IDS_HELP_USAGE_NOTE, Text}, {IDS_HELP_TUTORIAL, Text},
    {IDS_HELP_TUTORIAL_NOTE, Text}, {IDS_HELP_HOME, Text}, {IDS_HELP_HOME_NOTE, Text},
    {IDS_ABOUT_VERSION, Text}, {IDS_ABOUT_UPDATE, Text}, {IDS_ABOUT_LATEST, Text}, {IDS_ABOUT_FOOTER, Text},
    {IDS_ABOUT_CHECKING, Text}, {IDS_ABOUT_CHECK_FAILED, Text}, {IDS_UPDATER_FAILED, Text},
    {IDS_TUTORIAL_START, Text}, {IDS_URL_USAGE, Address}, {IDS_URL_HOME, Address},
    {IDS_URL_ANDROID_STORE, Address}, {IDS_URL_IOS_STORE, Address}, {IDS_PROMOTION_STRIP, Text},
};
}  // namespace

// The span takes its length from the array at compile time, so an entry added to kStrings appears
// here with no other change; callers see entries in the array's order.
std::span<const LangStringUse> LanguageStringTable() { return kStrings; }

}  // namespace VuzErurid::View
