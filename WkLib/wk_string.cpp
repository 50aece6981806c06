/*
 * Manages wk_string records: either a null text with capacity 0, or a heap buffer of capacity plus
 * one bytes holding a NUL-terminated text. All buffers go through wk_malloc and wk_free, and
 * lengths are always recomputed with strlen, never stored. The init functions overwrite the fields
 * without freeing anything, so they expect a record that owns no buffer; copy, move, append and
 * free release the old buffer themselves.
 */
#include "wk_string.h"

#include "wk_alloc.h"
#include "wk_log.h"
#include "wk_status.h"

#include <cstdint>
#include <cstring>

namespace {

// The longest text a record holds: its capacity and terminator must fit an int.
constexpr int kMaxCapacity = 0x7ffffffe;

// Also used by wk_string_reserve for a negative capacity, which therefore logs "NULL parameter"
// too.
int null_parameter(const char *operation)
{
    WK_LOG_ERROR_AT("%s: NULL parameter", operation);
    return WK_BAD_PARAMETER;
}

} // namespace

int wk_string_init(wk_string *s)
{
    if (!s)
        return null_parameter("wk_string_init");
    s->capacity = 0;
    s->text = nullptr;
    return WK_OK;
}

int wk_string_init_capacity(wk_string *s, int capacity)
{
    if (!s)
        return null_parameter("wk_string_init_capacity");
    // After the init the text is null, so reserve always allocates, even for capacity 0, which
    // yields a one-byte "".
    wk_string_init(s);
    return wk_string_reserve(s, capacity);
}

int wk_string_init_text(wk_string *s, const char *text)
{
    if (!s)
        return null_parameter("wk_string_init_text");
    wk_string_init(s);
    return text ? wk_string_copy_text(s, text) : WK_OK;
}

int wk_string_init_copy(wk_string *s, const wk_string *other)
{
    if (!s || !other)
        return null_parameter("wk_string_init_copy");
    wk_string_init(s);
    return wk_string_copy(s, other);
}

int wk_string_move(wk_string *dst, wk_string *src)
{
    if (!dst || !src)
        return null_parameter("wk_string_move");
    if (dst == src)
        return WK_OK;
    wk_free(dst->text);
    *dst = *src;
    src->capacity = 0;
    src->text = nullptr;
    return WK_OK;
}

int wk_string_reserve(wk_string *s, int capacity)
{
    if (!s)
        return null_parameter("wk_string_reserve");
    if (capacity < 0)
        return null_parameter("wk_string_reserve");
    // An existing buffer never shrinks; a null text always gets a buffer.
    if (s->text && capacity <= s->capacity)
        return WK_OK;
    if (capacity > kMaxCapacity)
        return WK_OUT_OF_MEMORY;
    // The extra byte is for the terminator; kMaxCapacity keeps capacity plus one within an int.
    char *grown = static_cast<char *>(wk_malloc(capacity + 1));
    if (!grown)
        return WK_OUT_OF_MEMORY;
    // Only the text up to its terminator is copied, not the whole old capacity.
    if (s->text)
        memcpy(grown, s->text, strlen(s->text) + 1);
    else
        grown[0] = '\0';
    wk_free(s->text);
    s->text = grown;
    s->capacity = capacity;
    return WK_OK;
}

int wk_string_copy_text(wk_string *dst, const char *text)
{
    if (!dst)
        return null_parameter("wk_string_copy_text");
    if (!text) {
        wk_free(dst->text);
        dst->text = nullptr;
        dst->capacity = 0;
        return WK_OK;
    }
    size_t len = strlen(text);
    if (len > static_cast<size_t>(kMaxCapacity))
        return WK_OUT_OF_MEMORY;
    // Copying a record's own text does nothing; a text that lies further inside the buffer passes
    // on to memmove, because its length cannot exceed the capacity and so no reallocation happens.
    if (dst->text == text)
        return WK_OK;
    // Grows to exactly the new length; a shorter text reuses the buffer and keeps the larger
    // capacity.
    if (!dst->text || static_cast<int>(len) > dst->capacity) {
        char *grown = static_cast<char *>(wk_malloc(static_cast<int>(len) + 1));
        if (!grown)
            return WK_OUT_OF_MEMORY;
        wk_free(dst->text);
        dst->text = grown;
        dst->capacity = static_cast<int>(len);
    }
    memmove(dst->text, text, len + 1);
    return WK_OK;
}

int wk_string_copy(wk_string *dst, const wk_string *src)
{
    if (!dst || !src)
        return null_parameter("wk_string_copy");
    if (dst == src)
        return WK_OK;
    return wk_string_copy_text(dst, src->text);
}

int wk_string_append_text(wk_string *dst, const char *text)
{
    if (!dst || !text)
        return null_parameter("wk_string_append_text");
    size_t have = dst->text ? strlen(dst->text) : 0;
    size_t add = strlen(text);
    if (have + add > static_cast<size_t>(kMaxCapacity))
        return WK_OUT_OF_MEMORY;
    int needed = static_cast<int>(have + add);
    if (!dst->text || needed > dst->capacity) {
        // Grow geometrically so that repeated appends stay linear.
        const int64_t doubled = static_cast<int64_t>(dst->capacity) * 2;
        // For example, with capacity 10 and 8 characters held, appending 5 gives needed 13 and
        // doubled 20, so capacity becomes 20 (a 21-byte buffer); appending 30 gives needed 38,
        // above 20, so capacity becomes 38. The doubling is done in 64 bits and clamped to
        // kMaxCapacity.
        int capacity = doubled > needed ? static_cast<int>(doubled < kMaxCapacity ? doubled : kMaxCapacity)
                                        : needed;
        char *grown = static_cast<char *>(wk_malloc(capacity + 1));
        if (!grown)
            return WK_OUT_OF_MEMORY;
        // The old text is copied without its terminator; the appended text brings its own.
        if (have)
            memcpy(grown, dst->text, have);
        memcpy(grown + have, text, add + 1);
        wk_free(dst->text);
        dst->text = grown;
        dst->capacity = capacity;
        return WK_OK;
    }
    // The text fits in place; memmove copes with a source that overlaps the record's buffer.
    memmove(dst->text + have, text, add + 1);
    return WK_OK;
}

int wk_string_append(wk_string *dst, const wk_string *src)
{
    if (!dst || !src)
        return null_parameter("wk_string_append");
    if (!src->text)
        return WK_OK;
    if (dst == src) {
        wk_string copy;
        int st = wk_string_init_copy(&copy, src);
        if (!st)
            st = wk_string_append_text(dst, copy.text);
        wk_string_free(&copy);
        return st;
    }
    return wk_string_append_text(dst, src->text);
}

const char *wk_string_text(const wk_string *s)
{
    return s ? s->text : nullptr;
}

int wk_string_length(const wk_string *s)
{
    // Bytes up to the terminator, not the capacity; a null text counts as 0.
    return (s && s->text) ? static_cast<int>(strlen(s->text)) : 0;
}

// Leaves the record in the init state, so it can be reused or freed again.
void wk_string_free(wk_string *s)
{
    if (!s)
        return;
    wk_free(s->text);
    s->text = nullptr;
    s->capacity = 0;
}
