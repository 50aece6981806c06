// The built-in catalogue tables, generated at build time from the text files
// of this folder (wk_catalogue_gen). Private to the catalogue code.
#pragma once

#include "wk_gui.h"

struct WkGuiCatalogueEntry {
    const char *code; // global code; null ends a table
    const char *text; // UTF-8
};

// The code of every message id (never null).
extern const char *const wk_gui_message_codes[WK_GUI_MESSAGE_COUNT];

// Per language index, the (code, text) pairs of that language.
extern const WkGuiCatalogueEntry *const wk_gui_catalogue[WK_LANGUAGE_COUNT];

// The untranslated short texts (UTF-8); entry 11 is the empty text.
enum { WK_GUI_PLAIN_COUNT = 126 };
extern const char *const wk_gui_plain_texts[WK_GUI_PLAIN_COUNT];
