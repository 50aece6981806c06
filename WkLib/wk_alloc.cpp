/*
 * Thin wrappers over the C allocator and string copy that log refused or failed requests with the
 * caller's file and line, then return null.
 */
#include "wk_alloc.h"

#include "wk_log.h"

#include <cstdlib>
#include <cstring>

void *wk_malloc_at(int size, bool zeroFill, const char *file, int line)
{
    // Zero and negative sizes are refused before the allocator is called.
    if (size <= 0) {
        wk_log_error_at(WK_LOG_ERROR, file, line, ": bad malloc size %d", size);
        return nullptr;
    }
    void *p = zeroFill ? calloc(1, static_cast<size_t>(size)) : malloc(static_cast<size_t>(size));
    if (!p)
        wk_log_error_at(WK_LOG_ERROR, file, line, ": out of memory. Size requested = %d", size);
    return p;
}

char *wk_strdup_at(const char *text, const char *file, int line)
{
    if (!text)
        return nullptr;
    size_t len = strlen(text);
    // len + 1 must still fit the int size parameter; longer text is refused and logged with the
    // size -1.
    if (len >= 0x7fffffff) {
        wk_log_error_at(WK_LOG_ERROR, file, line, ": out of memory. Size requested = %d", -1);
        return nullptr;
    }
    char *copy = static_cast<char *>(wk_malloc_at(static_cast<int>(len + 1), false, file, line));
    if (copy)
        memcpy(copy, text, len + 1);
    return copy;
}

void wk_free(void *p)
{
    free(p);
}
