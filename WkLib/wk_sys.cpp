/*
 * Gives the calling thread's kernel id, cached per thread after one syscall, and a millisecond
 * sleep that skips non-positive durations.
 */
#include "wk_sys.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

uint32_t wk_current_thread_id(void)
{
    static thread_local uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

void wk_sleep_ms(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
