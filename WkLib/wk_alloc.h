// Allocation helpers that report failures with the caller's file and line.
// A zero size logs ": bad malloc size %d", a failure ": out of memory. Size
// requested = %d", both at ERROR; null is returned. wk_free accepts null.
#pragma once

void *wk_malloc_at(int size, bool zeroFill, const char *file, int line);
char *wk_strdup_at(const char *text, const char *file, int line);
void wk_free(void *p);

#define wk_malloc(size) wk_malloc_at((size), false, __FILE__, __LINE__)
#define wk_calloc(size) wk_malloc_at((size), true, __FILE__, __LINE__)
#define wk_strdup(text) wk_strdup_at((text), __FILE__, __LINE__)
