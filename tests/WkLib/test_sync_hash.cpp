/*
 * Unit tests for wk_hash_table, which maps 32-bit keys to void pointer values through chained
 * buckets. The tests read bucket chains directly with chain_keys and replace hashFunction with a
 * custom one. The Freed helper counts the values passed to the release callback, with userData
 * pointing back at it. The last test has four threads adding and finding keys at the same time, to
 * check that no entry is lost.
 */
#include "wk_hash_table.h"
#include "wk_log_capture.h"
#include "wk_status.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Counts the values the table hands back for freeing.
struct Freed {
    std::vector<int> values;
    // Has the release callback's shape: the table passes a value and its userData, which the tests
    // set to a Freed object; each value must point at an int.
    static void release(void *value, void *userData)
    {
        static_cast<Freed *>(userData)->values.push_back(*static_cast<int *>(value));
    }
};

// Follows the bucket's chain from its head through next pointers, so the keys come back in chain
// order.
std::vector<uint32_t> chain_keys(const wk_hash_table *table, int bucket)
{
    std::vector<uint32_t> keys;
    for (const wk_hash_entry *e = table->buckets[bucket]; e; e = e->next)
        keys.push_back(e->key);
    return keys;
}

} // namespace

TEST(SyncHash, AddFindAndDuplicates)
{
    wk_hash_table *table = nullptr;
    ASSERT_EQ(wk_hash_table_create(&table, 7, nullptr), WK_OK);
    ASSERT_NE(table, nullptr);
    int a = 1, b = 2, c = 3;
    // 3, 10 and 4294967295 share bucket 3 of 7.
    EXPECT_EQ(wk_hash_table_add(table, 3, &a), WK_OK);
    EXPECT_EQ(wk_hash_table_add(table, 10, &b), WK_OK);
    EXPECT_EQ(wk_hash_table_add(table, 4294967295u, &c), WK_OK);
    // The expected order shows entries are linked at the chain's tail in the order added; as a
    // worked number, 4294967295 is 613566756 times 7 plus 3.
    EXPECT_EQ(chain_keys(table, 3), (std::vector<uint32_t>{3, 10, 4294967295u}));
    EXPECT_EQ(wk_hash_table_find(table, 3), &a);
    EXPECT_EQ(wk_hash_table_find(table, 10), &b);
    EXPECT_EQ(wk_hash_table_find(table, 4294967295u), &c);
    EXPECT_EQ(wk_hash_table_find(table, 17), nullptr);

    WkLogCapture log;
    // A duplicate key is refused and logged, and the table is left unchanged: the count is still
    // 3, key 10 still maps to b, and the chain still holds 3 entries.
    EXPECT_EQ(wk_hash_table_add(table, 10, &c), WK_BAD_PARAMETER);
    EXPECT_EQ(log.count("wk_hash_table_add: key value 10 already in table"), 1) << log.dump();
    EXPECT_EQ(table->entryCount, 3);
    EXPECT_EQ(wk_hash_table_find(table, 10), &b);
    EXPECT_EQ(chain_keys(table, 3).size(), 3u);

    EXPECT_EQ(wk_hash_table_free(&table), WK_OK);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(wk_hash_table_free(&table), WK_OK);
}

TEST(SyncHash, HashFunctionPicksTheBucket)
{
    wk_hash_table *table = nullptr;
    ASSERT_EQ(wk_hash_table_create(&table, 5, nullptr), WK_OK);
    // With key / 100 as the hash, 101 and 199 both give 1 and 200 gives 2, so the keys land in
    // buckets 1 and 2 of 5.
    table->hashFunction = [](uint32_t key) { return key / 100; };
    int v = 0;
    wk_hash_table_add(table, 101, &v);
    wk_hash_table_add(table, 199, &v);
    wk_hash_table_add(table, 200, &v);
    EXPECT_EQ(chain_keys(table, 1), (std::vector<uint32_t>{101, 199}));
    EXPECT_EQ(chain_keys(table, 2), (std::vector<uint32_t>{200}));
    EXPECT_EQ(wk_hash_table_find(table, 199), &v);
    wk_hash_table_free(&table);
}

TEST(SyncHash, ClearAndFreeReleaseEveryValue)
{
    Freed freed;
    wk_hash_table *table = nullptr;
    ASSERT_EQ(wk_hash_table_create(&table, 3, &Freed::release), WK_OK);
    // userData is set after create, and release casts it back to Freed.
    table->userData = &freed;
    int values[] = {10, 20, 30};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(wk_hash_table_add(table, static_cast<uint32_t>(i), &values[i]), WK_OK);
    ASSERT_EQ(wk_hash_table_add(table, 99, nullptr), WK_OK); // a null value is not handed back
    EXPECT_EQ(wk_hash_table_clear(table), WK_OK);
    EXPECT_EQ(freed.values.size(), 3u);
    EXPECT_EQ(table->entryCount, 0);
    EXPECT_EQ(wk_hash_table_find(table, 1), nullptr);

    // Usable again after a clear; free clears first.
    ASSERT_EQ(wk_hash_table_add(table, 1, &values[1]), WK_OK);
    // Free releases the one remaining value, 20 from values[1], making four releases with the
    // three from the clear.
    EXPECT_EQ(wk_hash_table_free(&table), WK_OK);
    EXPECT_EQ(freed.values.size(), 4u);
    EXPECT_EQ(freed.values.back(), 20);
}

TEST(SyncHash, CreateFailures)
{
    WkLogCapture log;
    // The table pointer starts as a non-null dummy, so the test can see create reset it to null on
    // failure; a bucket count of 0 fails the allocation, and the log names wk_hash_table.cpp as
    // the caller.
    wk_hash_table *table = reinterpret_cast<wk_hash_table *>(0x1);
    EXPECT_EQ(wk_hash_table_create(&table, 0, nullptr), WK_OUT_OF_MEMORY);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(log.count("at wk_hash_table.cpp:"), 1) << log.dump();
    EXPECT_EQ(log.count(": bad malloc size 0"), 1) << log.dump();
    EXPECT_EQ(wk_hash_table_create(&table, -3, nullptr), WK_OUT_OF_MEMORY);
    // Null table arguments are refused: create, add and clear return WK_BAD_PARAMETER, while find
    // only returns null.
    EXPECT_EQ(wk_hash_table_create(nullptr, 3, nullptr), WK_BAD_PARAMETER);
    EXPECT_EQ(wk_hash_table_add(nullptr, 1, nullptr), WK_BAD_PARAMETER);
    EXPECT_EQ(wk_hash_table_find(nullptr, 1), nullptr);
    EXPECT_EQ(wk_hash_table_clear(nullptr), WK_BAD_PARAMETER);
}

TEST(SyncHash, ConcurrentAddsAndFinds)
{
    wk_hash_table *table = nullptr;
    ASSERT_EQ(wk_hash_table_create(&table, 61, nullptr), WK_OK);
    // marker is static so the worker lambdas can use it without capturing it; only its address is
    // stored.
    static int marker = 0;
    std::vector<std::thread> workers;
    for (uint32_t w = 0; w < 4; ++w)
        workers.emplace_back([table, w] {
            for (uint32_t i = 0; i < 500; ++i) {
                // Worker w adds keys w*1000 to w*1000+499, so the four ranges never overlap, no
                // add meets a duplicate, and 4 x 500 = 2000 entries remain.
                const uint32_t key = w * 1000 + i;
                EXPECT_EQ(wk_hash_table_add(table, key, &marker), WK_OK);
                EXPECT_EQ(wk_hash_table_find(table, key), &marker);
                // Looks up a key in the next worker's range, wrapping from 3 to 0, which may not
                // exist yet; the result is ignored, since the call only runs reads alongside the
                // other threads' adds.
                wk_hash_table_find(table, (w + 1) % 4 * 1000 + i);
            }
        });
    for (auto &w : workers)
        w.join();
    EXPECT_EQ(table->entryCount, 2000);
    wk_hash_table_free(&table);
}
