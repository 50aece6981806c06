/*
 * A fixed-size chained hash table from 32-bit keys to opaque values. Create allocates a zeroed
 * bucket array and the table with its own mutex. Add appends a new key to the end of its bucket's
 * chain and rejects duplicates, while find walks that chain. Clear and free release the entries,
 * passing each non-null value to the table's free function. Add, find and clear hold the table's
 * mutex; free clears and then finishes that mutex, so it must not run while other threads still
 * use the table.
 */
#include "wk_hash_table.h"

#include "wk_alloc.h"
#include "wk_log.h"
#include "wk_status.h"

#include <cstdint>
#include <new>

namespace {

// The bucket is the hash, or the key itself when no hash function is set, modulo the bucket count;
// for example key 5000 in 2647 buckets lands in bucket 2353.
wk_hash_entry **bucket_of(wk_hash_table *table, uint32_t key)
{
    const uint32_t hash = table->hashFunction ? table->hashFunction(key) : key;
    return &table->buckets[hash % static_cast<uint32_t>(table->bucketCount)];
}

} // namespace

// On every failure *table stays null, and whatever was allocated before the failing step is
// released again.
int wk_hash_table_create(wk_hash_table **table, int bucketCount, wk_hash_free_function freeFunction)
{
    if (!table) {
        WK_LOG_ERROR_AT("wk_hash_table_create: bad parameter");
        return WK_BAD_PARAMETER;
    }
    *table = nullptr;
    // The bucket array's size in bytes must fit the allocator's int.
    const int64_t bytes = static_cast<int64_t>(bucketCount) * static_cast<int64_t>(sizeof(wk_hash_entry *));
    auto **buckets = static_cast<wk_hash_entry **>(
        wk_calloc(bytes > INT32_MAX ? -1 : static_cast<int>(bytes)));
    if (!buckets)
        return WK_OUT_OF_MEMORY;
    void *memory = wk_calloc(static_cast<int>(sizeof(wk_hash_table)));
    if (!memory) {
        wk_free(buckets);
        return WK_OUT_OF_MEMORY;
    }
    // Constructed in place in the zeroed memory; every teardown pairs the explicit destructor with
    // wk_free.
    auto *created = new (memory) wk_hash_table;
    int st = wk_mutex_create(&created->mutex);
    if (st) {
        created->~wk_hash_table();
        wk_free(memory);
        wk_free(buckets);
        WK_TRACE();
        return st;
    }
    created->bucketCount = bucketCount;
    created->buckets = buckets;
    created->freeFunction = freeFunction;
    *table = created;
    return WK_OK;
}

// The table owns value only after WK_OK; on a duplicate key or a failed allocation the caller
// still holds it and must free it, as build_table does.
int wk_hash_table_add(wk_hash_table *table, uint32_t key, void *value)
{
    if (!table || !table->buckets) {
        WK_LOG_ERROR_AT("wk_hash_table_add: bad parameter");
        return WK_BAD_PARAMETER;
    }
    CWkMutexLock lock(&table->mutex);
    if (lock.status()) {
        WK_TRACE();
        return lock.status();
    }
    wk_hash_entry **link = bucket_of(table, key);
    // Walking link to the chain's end both checks for a duplicate and leaves link on the slot the
    // new entry is appended to.
    for (; *link; link = &(*link)->next) {
        if ((*link)->key == key) {
            WK_LOG_ERROR_AT("wk_hash_table_add: key value %u already in table", key);
            return WK_BAD_PARAMETER;
        }
    }
    auto *entry = static_cast<wk_hash_entry *>(wk_malloc(static_cast<int>(sizeof(wk_hash_entry))));
    if (!entry)
        return WK_OUT_OF_MEMORY;
    entry->key = key;
    entry->value = value;
    entry->next = nullptr;
    *link = entry;
    ++table->entryCount;
    return WK_OK;
}

void *wk_hash_table_find(wk_hash_table *table, uint32_t key)
{
    if (!table || !table->buckets)
        return nullptr;
    // Lookups are cheap next to the harm of reading a chain while another
    // thread appends to it, so they take the lock too.
    CWkMutexLock lock(&table->mutex);
    // A lock that cannot be taken reads the same as a key that is not present.
    if (lock.status())
        return nullptr;
    for (wk_hash_entry *entry = *bucket_of(table, key); entry; entry = entry->next)
        if (entry->key == key)
            return entry->value;
    return nullptr;
}

int wk_hash_table_clear(wk_hash_table *table)
{
    if (!table || !table->buckets) {
        WK_LOG_ERROR_AT("wk_hash_table_clear: bad parameter");
        return WK_BAD_PARAMETER;
    }
    CWkMutexLock lock(&table->mutex);
    if (lock.status()) {
        WK_TRACE();
        return lock.status();
    }
    for (int i = 0; i < table->bucketCount; ++i) {
        wk_hash_entry *entry = table->buckets[i];
        // Each bucket head is emptied before its chain is freed. The free function runs with the
        // lock held, so it must not call back into this table.
        table->buckets[i] = nullptr;
        while (entry) {
            wk_hash_entry *next = entry->next;
            if (table->freeFunction && entry->value)
                table->freeFunction(entry->value, table->userData);
            wk_free(entry);
            entry = next;
        }
    }
    table->entryCount = 0;
    return WK_OK;
}

int wk_hash_table_free(wk_hash_table **table)
{
    if (!table) {
        WK_LOG_ERROR_AT("wk_hash_table_free: bad parameter");
        return WK_BAD_PARAMETER;
    }
    // The caller's pointer is nulled first, so a second free of the same pointer returns WK_OK
    // without doing anything.
    wk_hash_table *victim = *table;
    if (!victim)
        return WK_OK;
    *table = nullptr;
    wk_hash_table_clear(victim);
    wk_mutex_finish(&victim->mutex);
    wk_free(victim->buckets);
    victim->~wk_hash_table();
    wk_free(victim);
    return WK_OK;
}
