// Catalogue lookups: code keys, languages, English fallback, invalid ids and
// languages, status texts, the untranslated table and the clean-up at exit.
#include "wk_gui.h"
#include "wk_log_capture.h"
#include "wk_status.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Restores the display language a test changed.
class DisplayLanguage {
public:
    // The destructor restores the saved language even when an ASSERT leaves the test early.
    DisplayLanguage() : m_saved(wk_gui_get_lang()) {}
    ~DisplayLanguage() { wk_gui_set_lang(m_saved); }

private:
    int m_saved;
};

TEST(CatalogueCodes, KeyIgnoresPrefixAndHexCase)
{
    // The key packs characters 3 and 4 with the hex number: 'G' is 71 and 'U' is 85, so
    // (71*256+85)<<16 plus 0x91 gives 0x47550091.
    EXPECT_EQ(wk_gcode_key("IZOGU0091"), ((uint32_t('G') * 256 + 'U') << 16) + 0x91);
    EXPECT_EQ(wk_gcode_key("IZOGU029e"), wk_gcode_key("IZOGU029E"));
    // The first three characters are not part of the key.
    EXPECT_EQ(wk_gcode_key("IZOGU029e"), wk_gcode_key("ABCGU029e"));
    EXPECT_NE(wk_gcode_key("IZOGU0080"), wk_gcode_key("IZOBA0080"));
    EXPECT_NE(wk_gcode_key("IZOGU0080"), wk_gcode_key("IZOGU0081"));
    // A null code and a code with no digits both give key 0.
    EXPECT_EQ(wk_gcode_key(nullptr), 0u);
    EXPECT_EQ(wk_gcode_key("IZOGU"), 0u);

    // Both spellings find the same entry; a truncated code finds nothing.
    const WkGuiHashData *lower = wk_get_gui_hash_data(WK_LANG_EN_US, "IZOGU02a6");
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower, wk_get_gui_hash_data(WK_LANG_EN_US, "IZOGU02A6"));
    EXPECT_STREQ(lower->utf8, "The server display name must be unique");
    // "IZOGU000" is one hex digit short, so no entry is found.
    EXPECT_EQ(wk_get_gui_hash_data(WK_LANG_EN_US, "IZOGU000"), nullptr);
    // A null code gives an empty text, not a null pointer.
    EXPECT_STREQ(wk_get_gui_message(WK_LANG_EN_US, nullptr, 1), "");
}

TEST(CatalogueCodes, IdsMapThroughTheRuns)
{
    const struct {
        int id;
        const char *code;
    } cases[] = {{0, "IZOGU0000"},    {145, "IZOGU0091"},  {389, "IZOGU0185"},  {390, "IZOGU018c"},
                 {631, "IZOGU02a6"},  {713, "IZOGU02fe"},  {714, "IZOGU02ff"},  {957, "IZOGU0453"},
                 {1066, "IZOBA0000"}, {1096, "IZOBA001e"}, {1097, "IZOBA0020"}, {1113, "IZOBA0030"}};
    for (const auto &c : cases)
        EXPECT_STREQ(wk_get_gui_global_code(c.id), c.code) << c.id;
    // Every id below the count must map to some code.
    for (int id = 0; id < WK_GUI_MESSAGE_COUNT; ++id)
        ASSERT_NE(wk_get_gui_global_code(id), nullptr) << id;
}

TEST(CatalogueCodes, InvalidIdsGiveEmptyTexts)
{
    // Both one past the last id and -1 are rejected.
    for (int id : {int(WK_GUI_MESSAGE_COUNT), -1}) {
        WkLogCapture log;
        EXPECT_EQ(wk_get_gui_global_code(id), nullptr);
        EXPECT_STREQ(wk_get_gui_string(id, 1), "");
        EXPECT_STREQ(wk_get_gui_string_lang(id, WK_LANG_FR_FR, 0), "");
        // The test expects three copies of this report, each naming wk_get_gui_global_code: one
        // for each of the three calls.
        EXPECT_EQ(log.count("wk_get_gui_global_code: Called with an Invalig WK_GuiMessage: " + std::to_string(id)), 3)
            << log.dump();
    }
}

TEST(CatalogueLanguages, NamesAndIndices)
{
    const char *names[] = {"en-US", "fr-FR", "de-DE", "nl-NL", "es-ES", "it-IT", "ja-JP"};
    for (int lang = 0; lang < WK_LANGUAGE_COUNT; ++lang) {
        // names is indexed by language id, so its order must follow the ids 0 to 6.
        EXPECT_STREQ(wk_langid2name(lang), names[lang]);
        EXPECT_EQ(wk_langname2id(names[lang]), lang);
    }
    // Name matching ignores case but needs the whole name; a bare "fr" fails.
    EXPECT_EQ(wk_langname2id("FR-fr"), WK_LANG_FR_FR);
    EXPECT_EQ(wk_langname2id("fr"), -1);
    EXPECT_EQ(wk_langname2id(nullptr), -1);
    WkLogCapture log;
    // An invalid id falls back to the en-US name and logs a report.
    EXPECT_STREQ(wk_langid2name(7), "en-US");
    EXPECT_TRUE(log.contains("wk_langid2name: Called with an Invalig Language: 7"));
}

TEST(CatalogueLanguages, DisplayLanguageSelectsTheTexts)
{
    // Declared first, so the language changes below are undone when the test ends.
    DisplayLanguage restore;
    wk_gui_set_lang(WK_LANG_FR_FR);
    EXPECT_EQ(wk_gui_get_lang(), WK_LANG_FR_FR);
    EXPECT_STREQ(wk_get_gui_string(WK_MSG_NOT_CONNECTED, 1), "Non connecté");
    EXPECT_STREQ(wk_status_string(WK_DUPLICATE_ENTRY, 1), "Entrée en double");

    WkLogCapture log;
    // An invalid language switches the display to English rather than keeping French.
    wk_gui_set_lang(7);
    EXPECT_TRUE(log.contains("wk_gui_set_lang: Called with an Invalig Language: 7"));
    EXPECT_EQ(wk_gui_get_lang(), WK_LANG_EN_US);
    EXPECT_STREQ(wk_get_gui_string(WK_MSG_NOT_CONNECTED, 1), "Not connected");
}

TEST(CatalogueLanguages, MissingTextsFallBackToEnglish)
{
    // Every message a language has no text for (one added in English and not
    // translated yet) shows in English, in both forms.
    for (int lang = WK_LANG_FR_FR; lang < WK_LANGUAGE_COUNT; ++lang) {
        for (int id = 0; id < WK_GUI_MESSAGE_COUNT; ++id) {
            const char *code = wk_get_gui_global_code(id);
            const WkGuiHashData *english = wk_get_gui_hash_data(WK_LANG_EN_US, code);
            // Skips codes with no English text and codes this language already has, so only
            // untranslated messages are checked. Flag 1 compares the utf8 form and flag 0 the ansi
            // form.
            if (!english || wk_get_gui_hash_data(lang, code))
                continue;
            EXPECT_STREQ(wk_get_gui_string_lang(id, lang, 1), english->utf8) << code << " " << lang;
            EXPECT_STREQ(wk_get_gui_string_lang(id, lang, 0), english->ansi) << code << " " << lang;
        }
    }
    // A translated message does not.
    EXPECT_STREQ(wk_get_gui_string_lang(WK_MSG_NOT_CONNECTED, WK_LANG_DE_DE, 1), "Nicht verbunden");
    // A message missing in both French and English gives an empty text.
    EXPECT_EQ(wk_get_gui_hash_data(WK_LANG_FR_FR, "IZOGU0005"), nullptr);
    EXPECT_EQ(wk_get_gui_hash_data(WK_LANG_EN_US, "IZOGU0005"), nullptr);
    EXPECT_STREQ(wk_get_gui_string_lang(5, WK_LANG_FR_FR, 1), "");
    EXPECT_STREQ(wk_get_gui_string_lang(5, WK_LANG_FR_FR, 0), "");
}

// Every message that has an English text also has a French one: the console
// runs in French, and an untranslated message would show up in English.
TEST(CatalogueLanguages, EveryEnglishMessageIsTranslatedToFrench)
{
    int messages = 0;
    for (int id = 0; id < WK_GUI_MESSAGE_COUNT; ++id) {
        const char *code = wk_get_gui_global_code(id);
        const WkGuiHashData *english = wk_get_gui_hash_data(WK_LANG_EN_US, code);
        if (!english)
            continue;
        ++messages;
        const WkGuiHashData *french = wk_get_gui_hash_data(WK_LANG_FR_FR, code);
        ASSERT_NE(french, nullptr) << "no French text for " << code << " \"" << english->utf8 << "\"";
        EXPECT_STRNE(french->utf8, "") << code;
        // Under the UTF-8 test locale the narrow text is the same text.
        EXPECT_STREQ(french->ansi, french->utf8) << code;
    }
    // The lower bound fails the test if the table yields few or no English messages.
    EXPECT_GT(messages, 250);
}

TEST(CatalogueLanguages, WrongLanguagesAreReportedAndReplaced)
{
    WkLogCapture log;
    // An invalid language gives no entry and is logged by name.
    EXPECT_EQ(wk_get_gui_hash_data(7, "IZOGU0080"), nullptr);
    EXPECT_TRUE(log.contains("wk_get_gui_hash_data: Called with an Invalig Language: 7"));
    for (int i = 0; i < 60; ++i)
        ASSERT_STREQ(wk_get_gui_message(9, "IZOGU0080", 1), "Not connected");
    const int reports = log.count("wk_get_gui_message: Language ID = [9] is wrong");
    EXPECT_GE(reports, 1);
    EXPECT_LE(reports, 50);
}

// Texts whose exact form matters to the dialogs (line breaks, trailing space,
// the eight forbidden characters) survive the catalogue files unchanged.
TEST(CatalogueTexts, ExactTexts)
{
    const struct {
        int id;
        int lang;
        const char *text;
    } cases[] = {
        {713, WK_LANG_EN_US, "Invalid character(s) (?<\">',&;) in %fieldName%."},
        {713, WK_LANG_FR_FR, "Caractère invalide (?<\">',&;) dans %fieldName%."},
        {648, WK_LANG_EN_US,
         "The current session will expire due to inactivity in 1 minute.\nClick <Yes> to renew the session, <No> to "
         "disconnect"},
        {918, WK_LANG_EN_US, "\n\nFailure %action% %sectionName% %sectionDesc%: "},
        {809, WK_LANG_EN_US,
         "The following dates added to the list are in the past.  Are you sure you want to add these dates to the "
         "rule?\r\n\r\n%dates%"},
        {145, WK_LANG_EN_US, "Windows sockets initialization failed."},
        {1018, WK_LANG_EN_US, "Invalid HTTP client error value"},
    };
    // The cases cover embedded quotes, LF and CRLF breaks and a trailing space, each compared byte
    // for byte in the utf8 form.
    for (const auto &c : cases)
        EXPECT_STREQ(wk_get_gui_string_lang(c.id, c.lang, 1), c.text) << c.id;
    // Every language names the eight forbidden characters as they are.
    for (int lang = 0; lang < WK_LANGUAGE_COUNT; ++lang)
        EXPECT_NE(std::string(wk_get_gui_string_lang(713, lang, 1)).find("(?<\">',&;)"), std::string::npos)
            << wk_langid2name(lang);
}

TEST(CatalogueStatus, TextsAndCodes)
{
    const struct {
        int status;
        const char *code;
        const char *text;
    } cases[] = {
        {WK_OK, "IZOBA0000", "Ok"},
        {WK_BAD_EVENT_TYPE, "IZOBA000a", "Bad event type"},
        {WK_LOST_VIDEO, "IZOBA0011", "Lost Video"},
        {WK_OLD_CONFIG_VERSION, "IZOBA001e", "Old configuration version. Update to latest version."},
        {WK_BAD_STATUS_VALUE, "IZOBA0020", "Bad Status value is passed"},
        {WK_DUPLICATE_ENTRY, "IZOBA0022", "Duplicate entry"},
        {WK_TOO_MANY_ENTRIES, "IZOBA0024", "Too many entries"},
        {WK_CAMERA_ADAPTER_38, "IZOBA002d", nullptr},
        {WK_ITEM_IN_USE, "IZOBA0026", "Item still in use"},
        {WK_OVERLAPS, "IZOBA0028", "Overlaps or duplicates another entry"},
    };
    // For WK_CAMERA_ADAPTER_38 only the code is checked, since its text is null in the table.
    for (const auto &c : cases) {
        EXPECT_STREQ(wk_status_gcode(c.status), c.code) << c.status;
        if (c.text) {
            EXPECT_STREQ(wk_status_string_ext(c.status, WK_LANG_EN_US, 1), c.text) << c.status;
        }
    }
    for (int status = 0; status < WK_STATUS_COUNT; ++status) {
        // Every status has a non-empty text in English utf8 and in French ansi.
        EXPECT_STRNE(wk_status_string_ext(status, WK_LANG_EN_US, 1), "") << status;
        EXPECT_STRNE(wk_status_string_ext(status, WK_LANG_FR_FR, 0), "") << status;
    }
}

TEST(CatalogueStatus, InvalidStatusesReadAsStatus32)
{
    for (int status : {int(WK_STATUS_COUNT), -1}) {
        WkLogCapture log;
        // An out-of-range status reads as the IZOBA0020 entry, and each of the two functions logs
        // the value it got.
        EXPECT_STREQ(wk_status_string_ext(status, WK_LANG_EN_US, 1), "Bad Status value is passed");
        EXPECT_STREQ(wk_status_gcode(status), "IZOBA0020");
        EXPECT_TRUE(log.contains("wk_status_string_ext: Invalid status value = " + std::to_string(status)));
        EXPECT_TRUE(log.contains("wk_status_gcode: Invalid status value = " + std::to_string(status)));
    }
}

TEST(CataloguePlain, UntranslatedTable)
{
    // Entry 11 is empty in both forms, and 125 has a text. 126 and -1 give null, unlike the gui
    // lookups, which give "".
    EXPECT_STREQ(wk_get_plain_string(11, 1), "");
    EXPECT_STREQ(wk_get_plain_string(11, 0), "");
    EXPECT_STRNE(wk_get_plain_string(125, 0), "");
    EXPECT_EQ(wk_get_plain_string(126, 0), nullptr);
    EXPECT_EQ(wk_get_plain_string(-1, 1), nullptr);
}

// The clean-up at exit frees the tables; a lookup that comes later (another
// exit handler, a late worker) gets an empty text instead of freed memory.
void report_after_cleanup()
{
    // Runs after the catalogue's exit clean-up and prints both lookups in brackets, so the death
    // test sees whether they came back empty.
    std::fprintf(stderr, "after:[%s][%s]\n", wk_get_gui_string_lang(WK_MSG_NOT_CONNECTED, WK_LANG_FR_FR, 1),
                 wk_get_plain_string(0, 0));
    std::fflush(stderr);
}

TEST(CatalogueExit, LookupsAfterTheCleanUpGiveEmptyTexts)
{
    // The threadsafe style re-executes the test binary for the child instead of a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Registered before the catalogue's own handler, so it runs after it.
            std::atexit(report_after_cleanup);
            std::fprintf(stderr, "before:[%s]\n", wk_get_gui_string_lang(WK_MSG_NOT_CONNECTED, WK_LANG_FR_FR, 1));
            std::fflush(stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "before:\\[Non connect.*after:\\[\\]\\[\\]");
}

} // namespace
