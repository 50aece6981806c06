// Text conversion between UTF-8, UTF-16 and the narrow code page, and the
// XML-unsafe character test.
//
// The narrow code page is the locale's codeset (nl_langinfo(CODESET)); when
// that is plain ASCII (the "C" locale) UTF-8 is used instead, since ASCII
// cannot hold the catalogue's texts. Converted texts are allocated with
// wk_malloc and freed with wk_free by the caller; a conversion error gives an
// allocated empty text.
//
// Code pages are given by number: WK_CP_ANSI (0) is the narrow code page,
// WK_CP_UTF8 (65001) is UTF-8, and any other number N is iconv's "CPN"
// (1252 Western, 932 Japanese...). Input that is not valid in its code page is
// an error; a character that the output code page lacks becomes '?'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum { WK_CP_ANSI = 0, WK_CP_UTF8 = 65001 };

int wk_utf_convert(const char *input, int inputCodePage, char **output, int outputCodePage);
int wk_utf8_to_ansi(const char *input, char **output);
int wk_ansi_to_utf8(const char *input, char **output);
int wk_utf8_to_utf16(const char *input, char16_t **output);

// The system's text for an error number, converted to UTF-8 and cut to 199 bytes.
// output must hold 200 bytes.
void wk_format_system_error(int errorNumber, char *output);

// The name of the narrow code page's encoding, as iconv knows it.
const char *wk_narrow_codeset(void);

// The eight characters that would break a request built as text: ? < > " ' , & ;
bool wk_is_xml_unsafe_char(char c);
// True when the text holds none of them.
bool wk_is_xml_safe_text(const char *text);

// Compares two UTF-8 texts without regard to letter case, the same way in
// every process locale (names typed by the user against names from the AMS).
// Each character is folded to lower case after upper case (so "É" and "é",
// "ẞ" and "ß", "Σ", "σ" and "ς" fold alike) and the folded characters are
// compared by code point. From the first byte that does not start a valid
// UTF-8 sequence on, the rest of a text is compared byte for byte, those
// bytes ranking after every character. The result is negative, 0 or positive
// like strcmp's, and orders texts consistently (fit for sorting).
int wk_utf8_compare_nocase(const char *a, size_t aLength, const char *b, size_t bLength);
int wk_utf8_compare_nocase(const std::string &a, const std::string &b);
