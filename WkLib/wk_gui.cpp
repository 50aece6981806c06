// The message catalogue: display language, code keys, the per-language
// tables built on first use, text lookups with English fallback, the
// untranslated table and the status texts.
#include "wk_gui.h"

#include "catalogue/wk_gui_data.h"
#include "wk_alloc.h"
#include "wk_hash_table.h"
#include "wk_log.h"
#include "wk_mutex.h"
#include "wk_status.h"
#include "wk_text.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace {

const char *const kLanguageNames[WK_LANGUAGE_COUNT] = {"en-US", "fr-FR", "de-DE", "nl-NL",
                                                         "es-ES", "it-IT", "ja-JP"};

// Buckets of each language's table; the code's key is its own hash.
constexpr int kTableBuckets = 2647;
// wk_get_gui_message reports a wrong language this many times, then stays quiet.
constexpr int kWrongLanguageReports = 50;

// Message id of each status code 0..43. The reserved statuses 11..17 have no
// message of their own and share the text of 32 ("Bad Status value is passed").
const int kStatusMessage[WK_STATUS_COUNT] = {
    1066, 1067, 1068, 1069, 1070, 1071, 1072, 1073, 1074, 1075, 1076, // 0..10
    1097, 1097, 1097, 1097, 1097, 1097, 1097,                         // 11..17
    1083, 1084, 1085, 1086, 1087, 1088, 1089, 1090, 1091, 1092, 1093, // 18..28
    1094, 1095, 1096, 1097, 1098, 1099,                               // 29..34
    1101, 1102, 1107, 1110, 1108, 1111, 1103, 1104, 1105,             // 35..43
};

std::atomic<int> s_language{WK_LANG_EN_US};

// The catalogue mutex: created by wk_gui_set_lang, or by the first lookup of
// a process that never sets a language, and finished by the clean-up at exit.
wk_mutex s_mutex;
std::once_flag s_mutexOnce;
int s_mutexStatus = WK_OK;

// A table is written under the mutex before its flag is set; readers that see
// the flag read the table without the lock (it never changes afterwards).
std::atomic<bool> s_built[WK_LANGUAGE_COUNT];
std::atomic<wk_hash_table *> s_tables[WK_LANGUAGE_COUNT];
// Under the mutex: a build in progress. A lookup made by the building thread
// itself (a log hook that shows a message while the build logs) finds nothing
// instead of starting a second build of the same table.
bool s_building[WK_LANGUAGE_COUNT];

// Under the mutex: the clean-up registration (once per process) and the
// narrow copies of the untranslated texts (made once, retried after a failure).
bool s_cleanupRegistered = false;
std::atomic<bool> s_plainReady{false};
char *s_plainNarrow[WK_GUI_PLAIN_COUNT];

std::atomic<int> s_wrongLanguageCount{0};

bool is_language(int lang)
{
    return lang >= 0 && lang < WK_LANGUAGE_COUNT;
}

int ensure_mutex()
{
    std::call_once(s_mutexOnce, [] { s_mutexStatus = wk_mutex_create(&s_mutex); });
    return s_mutexStatus;
}

void free_entry(void *value, void *)
{
    auto *data = static_cast<WkGuiHashData *>(value);
    wk_free(const_cast<char *>(data->ansi));
    wk_free(data);
}

void free_plain_texts()
{
    s_plainReady.store(false, std::memory_order_release);
    for (char *&text : s_plainNarrow) {
        wk_free(text);
        text = nullptr;
    }
}

// Registered with atexit by the first table build.
void cleanup_catalogue()
{
    const bool locked = wk_mutex_lock(&s_mutex) == WK_OK;
    for (int lang = 0; lang < WK_LANGUAGE_COUNT; ++lang) {
        s_built[lang].store(false, std::memory_order_release);
        wk_hash_table *table = s_tables[lang].exchange(nullptr);
        wk_hash_table_free(&table);
    }
    if (locked)
        wk_mutex_release(&s_mutex);
    wk_mutex_finish(&s_mutex);
    free_plain_texts();
}

// Called with the mutex held.
void register_cleanup()
{
    if (s_cleanupRegistered)
        return;
    s_cleanupRegistered = true;
    if (std::atexit(cleanup_catalogue) != 0)
        wk_log_message(WK_LOG_ERROR, "wk_get_gui_hash_data: Failed to register the catalogue clean-up");
}

// Called with the mutex held.
int convert_plain_texts()
{
    if (s_plainReady.load(std::memory_order_relaxed))
        return WK_OK;
    for (int i = 0; i < WK_GUI_PLAIN_COUNT; ++i) {
        int st = wk_utf8_to_ansi(wk_gui_plain_texts[i], &s_plainNarrow[i]);
        if (!s_plainNarrow[i]) {
            free_plain_texts();
            return st ? st : WK_OUT_OF_MEMORY;
        }
    }
    s_plainReady.store(true, std::memory_order_release);
    return WK_OK;
}

// Called with the mutex held, for a language that is not built yet.
int build_table(int lang)
{
    register_cleanup();
    // The untranslated texts are converted with the first table; a failure
    // there does not keep the messages from being shown.
    convert_plain_texts();
    wk_hash_table *table = nullptr;
    int st = wk_hash_table_create(&table, kTableBuckets, free_entry);
    if (st)
        return st;
    for (const WkGuiCatalogueEntry *entry = wk_gui_catalogue[lang]; entry->code; ++entry) {
        if (!*entry->code)
            continue;
        const uint32_t key = wk_gcode_key(entry->code);
        if (wk_hash_table_find(table, key)) {
            wk_log_message(WK_LOG_ERROR, "Duplicate strings with Gcode:%s for lang:%s", entry->code,
                           kLanguageNames[lang]);
            continue;
        }
        // A text the narrow code page cannot hold comes back empty (status 1):
        // the entry keeps its UTF-8 text and shows an empty narrow text.
        char *narrow = nullptr;
        int convert = wk_utf8_to_ansi(entry->text, &narrow);
        auto *data = narrow ? static_cast<WkGuiHashData *>(wk_malloc(static_cast<int>(sizeof(WkGuiHashData))))
                            : nullptr;
        if (!data) {
            wk_free(narrow);
            st = narrow || !convert ? WK_OUT_OF_MEMORY : convert;
            break;
        }
        data->utf8 = entry->text;
        data->ansi = narrow;
        st = wk_hash_table_add(table, key, data);
        if (st) {
            free_entry(data, nullptr);
            break;
        }
    }
    if (st) {
        wk_hash_table_free(&table);
        return st;
    }
    s_tables[lang].store(table, std::memory_order_relaxed);
    s_built[lang].store(true, std::memory_order_release);
    return WK_OK;
}

// Builds the table of a language unless it exists; false when it cannot.
bool ensure_table(int lang)
{
    if (s_built[lang].load(std::memory_order_acquire))
        return true;
    if (ensure_mutex() || wk_mutex_lock(&s_mutex)) {
        wk_log_message(WK_LOG_ERROR, "wk_get_gui_hash_data: Failed to lock mutex");
        return false;
    }
    bool ready = s_built[lang].load(std::memory_order_acquire);
    if (!ready && !s_building[lang]) {
        s_building[lang] = true;
        if (build_table(lang))
            wk_log_message(WK_LOG_ERROR, "wk_get_gui_hash_data: Failed to create msg table");
        else
            ready = true;
        s_building[lang] = false;
    }
    wk_mutex_release(&s_mutex);
    return ready;
}

} // namespace

void wk_gui_set_lang(int lang)
{
    if (!is_language(lang)) {
        wk_log_message(WK_LOG_ERROR, "wk_gui_set_lang: Called with an Invalig Language: %d", lang);
        lang = WK_LANG_EN_US;
    }
    s_language.store(lang, std::memory_order_relaxed);
    if (ensure_mutex())
        wk_log_message(WK_LOG_ERROR, "wk_gui_set_lang: Failed to create mutex");
}

int wk_gui_get_lang(void)
{
    return s_language.load(std::memory_order_relaxed);
}

const char *wk_langid2name(int lang)
{
    if (!is_language(lang)) {
        wk_log_message(WK_LOG_ERROR, "wk_langid2name: Called with an Invalig Language: %d", lang);
        return kLanguageNames[WK_LANG_EN_US];
    }
    return kLanguageNames[lang];
}

int wk_langname2id(const char *name)
{
    if (!name)
        return -1;
    for (int lang = 0; lang < WK_LANGUAGE_COUNT; ++lang)
        if (strcasecmp(name, kLanguageNames[lang]) == 0)
            return lang;
    return -1;
}

uint32_t wk_gcode_key(const char *code)
{
    if (!code || strnlen(code, 9) < 9)
        return 0;
    uint32_t number = 0;
    for (int i = 5; i < 9; ++i) {
        const char c = code[i];
        uint32_t digit;
        if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            digit = static_cast<uint32_t>(c) - static_cast<uint32_t>('0'); // wraps for characters below '0'
        number = number * 16 + digit;
    }
    const uint32_t category = static_cast<uint32_t>(static_cast<unsigned char>(code[3])) * 256u +
                              static_cast<unsigned char>(code[4]);
    return category * 65536u + number;
}

const char *wk_get_gui_global_code(int id)
{
    if (id < 0 || id >= WK_GUI_MESSAGE_COUNT) {
        wk_log_message(WK_LOG_ERROR, "wk_get_gui_global_code: Called with an Invalig WK_GuiMessage: %d", id);
        return nullptr;
    }
    return wk_gui_message_codes[id];
}

const WkGuiHashData *wk_get_gui_hash_data(int lang, const char *code)
{
    if (!is_language(lang)) {
        wk_log_message(WK_LOG_ERROR, "wk_get_gui_hash_data: Called with an Invalig Language: %d", lang);
        return nullptr;
    }
    const uint32_t key = wk_gcode_key(code);
    if (key == 0 || !ensure_table(lang))
        return nullptr;
    wk_hash_table *table = s_tables[lang].load(std::memory_order_relaxed);
    return table ? static_cast<const WkGuiHashData *>(wk_hash_table_find(table, key)) : nullptr;
}

const char *wk_get_gui_message(int lang, const char *code, int utf8)
{
    if (!is_language(lang)) {
        int reported = s_wrongLanguageCount.load(std::memory_order_relaxed);
        while (reported < kWrongLanguageReports &&
               !s_wrongLanguageCount.compare_exchange_weak(reported, reported + 1, std::memory_order_relaxed)) {
        }
        if (reported < kWrongLanguageReports)
            wk_log_message(WK_LOG_ERROR, "wk_get_gui_message: Language ID = [%d] is wrong", lang);
        lang = WK_LANG_EN_US;
    }
    if (!code)
        return "";
    const WkGuiHashData *data = wk_get_gui_hash_data(lang, code);
    if (!data && lang != WK_LANG_EN_US)
        data = wk_get_gui_hash_data(WK_LANG_EN_US, code);
    if (!data)
        return "";
    return utf8 ? data->utf8 : data->ansi;
}

const char *wk_get_gui_string_lang(int id, int lang, int utf8)
{
    const char *code = wk_get_gui_global_code(id);
    return code ? wk_get_gui_message(lang, code, utf8) : "";
}

const char *wk_get_gui_string(int id, int utf8)
{
    return wk_get_gui_string_lang(id, wk_gui_get_lang(), utf8);
}

const char *wk_get_plain_string(int index, int utf8)
{
    if (index < 0 || index >= WK_GUI_PLAIN_COUNT)
        return nullptr;
    if (utf8)
        return wk_gui_plain_texts[index];
    if (!s_plainReady.load(std::memory_order_acquire)) {
        if (ensure_mutex() || wk_mutex_lock(&s_mutex)) {
            wk_log_message(WK_LOG_ERROR, "wk_get_plain_string: Failed to lock mutex");
            return "";
        }
        register_cleanup();
        int st = convert_plain_texts();
        wk_mutex_release(&s_mutex);
        if (st)
            return "";
    }
    return s_plainNarrow[index];
}

const char *wk_status_string_ext(int status, int lang, int utf8)
{
    if (status < 0 || status >= WK_STATUS_COUNT) {
        wk_log_message(WK_LOG_ERROR, "wk_status_string_ext: Invalid status value = %d", status);
        status = WK_BAD_STATUS_VALUE;
    }
    return wk_get_gui_string_lang(kStatusMessage[status], lang, utf8);
}

const char *wk_status_string(int status, int utf8)
{
    return wk_status_string_ext(status, wk_gui_get_lang(), utf8);
}

const char *wk_status_gcode(int status)
{
    if (status < 0 || status >= WK_STATUS_COUNT) {
        wk_log_message(WK_LOG_ERROR, "wk_status_gcode: Invalid status value = %d", status);
        status = WK_BAD_STATUS_VALUE;
    }
    return wk_get_gui_global_code(kStatusMessage[status]);
}
