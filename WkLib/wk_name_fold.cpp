/*
 * Compares and searches names as Unicode text through ICU, with a shortcut for pure ASCII input.
 * wk_name_nfc and wk_name_equal bring non-ASCII names to normal form C and leave the case-blind
 * comparison to wk_utf8_compare_nocase. wk_name_search_key decomposes compatibly, drops
 * non-spacing marks, folds case and recomposes. Each ICU step runs in a helper that measures the
 * output, sizes the buffer, converts, and returns false on failure, so the public functions fall
 * back to the input text or its ASCII-folded form. The normalizer instances are fetched once, on
 * first use, into function-local statics.
 */
#include "wk_name_fold.h"

#include "wk_text.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <vector>

namespace {

bool is_ascii(const std::string &text)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
    // ASCII without it.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string ascii_folded(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// UTF-8 to UTF-16; false when the text is not valid UTF-8.
bool to_utf16(const std::string &utf8, std::u16string &out)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // A first call with no buffer only measures: ICU then reports the needed length with
    // U_BUFFER_OVERFLOW_ERROR, which is the expected outcome here rather than a failure.
    u_strFromUTF8(nullptr, 0, &length, utf8.data(), int32_t(utf8.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return false;
    out.assign(size_t(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar *>(out.data()), length, &length, utf8.data(), int32_t(utf8.size()),
                  &status);
    // The buffer holds exactly length units and no terminator, so ICU ends with
    // U_STRING_NOT_TERMINATED_WARNING, which counts as success; the std::u16string keeps its own
    // terminator.
    return U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING;
}

bool to_utf8(const std::u16string &utf16, std::string &out)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    const auto *source = reinterpret_cast<const UChar *>(utf16.data());
    u_strToUTF8(nullptr, 0, &length, source, int32_t(utf16.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return false;
    out.assign(size_t(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), length, &length, source, int32_t(utf16.size()), &status);
    return U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING;
}

bool normalize(const UNormalizer2 *form, const std::u16string &in, std::u16string &out)
{
    UErrorCode status = U_ZERO_ERROR;
    const auto *source = reinterpret_cast<const UChar *>(in.data());
    const int32_t length = unorm2_normalize(form, source, int32_t(in.size()), nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return false;
    out.assign(size_t(length), u'\0');
    status = U_ZERO_ERROR;
    unorm2_normalize(form, source, int32_t(in.size()), reinterpret_cast<UChar *>(out.data()), length, &status);
    return U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING;
}

bool fold_case(const std::u16string &in, std::u16string &out)
{
    UErrorCode status = U_ZERO_ERROR;
    const auto *source = reinterpret_cast<const UChar *>(in.data());
    const int32_t length = u_strFoldCase(nullptr, 0, source, int32_t(in.size()), U_FOLD_CASE_DEFAULT, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return false;
    out.assign(size_t(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFoldCase(reinterpret_cast<UChar *>(out.data()), length, source, int32_t(in.size()), U_FOLD_CASE_DEFAULT,
                  &status);
    return U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING;
}

// Null when ICU cannot supply the normalizer; callers take that as a reason to fall back, not as
// an error.
const UNormalizer2 *instance(const UNormalizer2 *(*get)(UErrorCode *))
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *form = get(&status);
    return U_SUCCESS(status) ? form : nullptr;
}

} // namespace

std::string wk_name_nfc(const std::string &utf8)
{
    if (is_ascii(utf8))
        return utf8;
    // Fetched only on the first non-ASCII call, so ASCII-only use never loads the ICU data.
    static const UNormalizer2 *nfc = instance(unorm2_getNFCInstance);
    std::u16string text, normal;
    std::string out;
    if (!nfc || !to_utf16(utf8, text) || !normalize(nfc, text, normal) || !to_utf8(normal, out))
        return utf8;
    return out;
}

// ASCII text is already in normal form C, so two ASCII names skip normalization entirely.
bool wk_name_equal(const std::string &a, const std::string &b)
{
    if (is_ascii(a) && is_ascii(b))
        return wk_utf8_compare_nocase(a, b) == 0;
    // For example, "e" followed by U+0301 becomes U+00E9 on one side and matches a stored
    // precomposed "é".
    return wk_utf8_compare_nocase(wk_name_nfc(a), wk_name_nfc(b)) == 0;
}

// NFKD, mark removal and NFC leave ASCII as it is, and full case folding of A to Z is plain
// lowercasing, so ASCII needs only the fold.
std::string wk_name_search_key(const std::string &utf8)
{
    if (is_ascii(utf8))
        return ascii_folded(utf8);
    static const UNormalizer2 *nfkd = instance(unorm2_getNFKDInstance);
    static const UNormalizer2 *nfc = instance(unorm2_getNFCInstance);
    std::u16string text, decomposed, folded, composed;
    if (!nfkd || !nfc || !to_utf16(utf8, text) || !normalize(nfkd, text, decomposed))
        return ascii_folded(utf8);
    // Accents and the other marks that combine with the letter before them go.
    std::u16string bare;
    bare.reserve(decomposed.size());
    for (size_t i = 0; i < decomposed.size();) {
        UChar32 c;
        U16_NEXT(decomposed.data(), i, decomposed.size(), c);
        // For example, "ô" decomposes to "o" plus U+0302, which is of type Mn and is dropped,
        // leaving "o"; spacing and enclosing marks are kept.
        if (u_charType(c) == U_NON_SPACING_MARK)
            continue;
        // Code points above U+FFFF are written back as their lead and trail surrogates.
        if (U_IS_BMP(c)) {
            bare.push_back(char16_t(c));
        } else {
            bare.push_back(char16_t(U16_LEAD(c)));
            bare.push_back(char16_t(U16_TRAIL(c)));
        }
    }
    std::string out;
    // Folding comes after the marks are gone and NFC comes last, so "Entrepôt" gives "entrepot";
    // any failure falls back to the original text with only its ASCII letters folded.
    if (!fold_case(bare, folded) || !normalize(nfc, folded, composed) || !to_utf8(composed, out))
        return ascii_folded(utf8);
    return out;
}

bool wk_name_contains(const std::string &name, const std::string &query)
{
    return wk_name_search_key(name).find(wk_name_search_key(query)) != std::string::npos;
}
