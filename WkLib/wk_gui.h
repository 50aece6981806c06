// The localised message catalogue.
//
// A message is named by its id (WK_GuiMessage, 0..2079) and by its global code
// ("IZOGU0091"). Each language has a table of (code, UTF-8 text); a message
// missing from a language is taken from English. Texts hold named
// placeholders ("%serverName%") filled by wk_build_string*, and may include
// other messages by code ("%gCode:IZOGU02a6%").
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "wk_gui_ids.h" // generated: enum WK_GuiMessage with the named ids

enum { WK_GUI_MESSAGE_COUNT = 2080, WK_LANGUAGE_COUNT = 7 };

enum WkLanguage {
    WK_LANG_EN_US = 0,
    WK_LANG_FR_FR = 1,
    WK_LANG_DE_DE = 2,
    WK_LANG_NL_NL = 3,
    WK_LANG_ES_ES = 4,
    WK_LANG_IT_IT = 5,
    WK_LANG_JA_JP = 6
};

// Placeholder argument types.
enum WkGuiArgType {
    WK_ARG_END = -1,
    WK_ARG_INT = 0,
    WK_ARG_CODE = 1,   // the text of the message with that global code
    WK_ARG_DOUBLE = 2, // "%f"
    WK_ARG_STRING = 3, // "%s"
    WK_ARG_BYTES = 4   // the given number of bytes, copied as they are
};

struct WkGuiArg {
    int type;
    const char *name;
    int intValue;
    double doubleValue;
    const char *textValue; // WK_ARG_CODE, WK_ARG_STRING, WK_ARG_BYTES
    int length;            // WK_ARG_BYTES
};

inline WkGuiArg wk_arg_int(const char *name, int value) { return {WK_ARG_INT, name, value, 0.0, nullptr, 0}; }
inline WkGuiArg wk_arg_string(const char *name, const char *value) { return {WK_ARG_STRING, name, 0, 0.0, value, 0}; }
inline WkGuiArg wk_arg_code(const char *name, const char *code) { return {WK_ARG_CODE, name, 0, 0.0, code, 0}; }
inline WkGuiArg wk_arg_double(const char *name, double value) { return {WK_ARG_DOUBLE, name, 0, value, nullptr, 0}; }
inline WkGuiArg wk_arg_bytes(const char *name, const char *bytes, int length) { return {WK_ARG_BYTES, name, 0, 0.0, bytes, length}; }

struct WkGuiHashData {
    const char *utf8;  // the catalogue text
    const char *ansi;  // the same text in the narrow code page (wk_text.h)
};

// Display language (default 0). Also creates the catalogue mutex.
void wk_gui_set_lang(int lang);
int wk_gui_get_lang(void);
const char *wk_langid2name(int lang);
int wk_langname2id(const char *name);

// (fourth char * 256 + fifth char) * 65536 + value of the four hex digits,
// which count in either case. 0 for a null code or one shorter than nine
// characters, which no lookup finds.
uint32_t wk_gcode_key(const char *code);

// The code of a message id; null, after an ERROR line, outside 0..2079.
const char *wk_get_gui_global_code(int id);
// The entry of a code in one language (no fallback), or null. Builds the
// language's table on first use.
const WkGuiHashData *wk_get_gui_hash_data(int lang, const char *code);
// Never null: an unknown message gives "".
const char *wk_get_gui_message(int lang, const char *code, int utf8);
const char *wk_get_gui_string(int id, int utf8);
const char *wk_get_gui_string_lang(int id, int lang, int utf8);
// Entry of the untranslated table (0..125; entry 11 is the empty text), or null.
const char *wk_get_plain_string(int index, int utf8);

// Fills the placeholders of the text of a code. Arguments: triples of type,
// name, value (BYTES adds a length), ended by WK_ARG_END. 0, 1 or 2.
int wk_build_string(char *out, int outSize, int utf8, int lang, const char *code, ...);
int wk_build_string_with_va_list(char *out, int outSize, int utf8, int lang, const char *code,
                                 va_list args);
int wk_build_string_with_args(char *out, int outSize, int utf8, int lang, const char *code,
                              const WkGuiArg *args, int count);
// The placeholder filling itself, over a given text instead of the text of a
// code. code only names the message in log lines (may be null); lang and utf8
// choose the texts that "%gCode:...%" and WK_ARG_CODE insert.
int wk_build_string_from_text(char *out, int outSize, int utf8, int lang, const char *code, const char *text,
                              const WkGuiArg *args, int count);

// Status texts (status outside 0..43 is treated as 32 after an ERROR line).
// The reserved statuses 11..17 have no text of their own and share that of 32.
const char *wk_status_string_ext(int status, int lang, int utf8);
const char *wk_status_string(int status, int utf8);
const char *wk_status_gcode(int status);

// Convenience for the class layers: the text of a message id in the display
// language (or lang when >= 0) with its placeholders filled, built in a buffer
// of bufferSize bytes (messages are formatted into at most 1024 bytes). When
// the text does not fit, the part that fits is returned (the fault is logged).
// An invalid id gives "" after the invalid-id line.
std::string wk_gui_format(int id, const std::vector<WkGuiArg> &args = {}, int utf8 = 1,
                          int lang = -1, int bufferSize = 1024);
