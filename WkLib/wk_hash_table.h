// wk_hash_table: a table of values under unsigned 32-bit keys, with its own
// lock, a fixed number of buckets and chains of entries.
//
// hashFunction (null: the key itself) picks the bucket as hash % bucketCount.
// freeFunction (may be null) is called with every non-null value and userData
// when entries are removed. Both, and userData, may be set after create and
// before the first add.
#pragma once

#include "wk_mutex.h"

#include <cstdint>

typedef void (*wk_hash_free_function)(void *value, void *userData);
typedef uint32_t (*wk_hash_function)(uint32_t key);

struct wk_hash_entry {
    uint32_t key;
    void *value;
    wk_hash_entry *next;
};

struct wk_hash_table {
    wk_mutex mutex;
    int bucketCount = 0;
    int entryCount = 0;
    wk_hash_entry **buckets = nullptr;
    wk_hash_free_function freeFunction = nullptr;
    void *userData = nullptr;
    wk_hash_function hashFunction = nullptr;
};

// Allocates the table with bucketCount empty buckets and creates its mutex.
// 1 for a null output; 2 when memory runs out or the bucket count is not
// positive (logged with file and line).
int wk_hash_table_create(wk_hash_table **table, int bucketCount, wk_hash_free_function freeFunction);

// Appends the entry at the end of its chain. An existing key:
// "wk_hash_table_add: key value %u already in table", 1, nothing added.
// 2 when the entry cannot be allocated.
int wk_hash_table_add(wk_hash_table *table, uint32_t key, void *value);

// The value under the key, or null.
void *wk_hash_table_find(wk_hash_table *table, uint32_t key);

// Calls the free function for every non-null value and removes all entries.
int wk_hash_table_clear(wk_hash_table *table);

// Clears the table, finishes its mutex, frees it and nulls the pointer.
// A null table pointer is accepted.
int wk_hash_table_free(wk_hash_table **table);
