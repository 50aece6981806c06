// Small process facilities shared by the foundation library.
#pragma once
#include <cstdint>

// Identifier of the calling thread (the kernel thread id), as printed in log lines.
uint32_t wk_current_thread_id(void);

// Sleeps for the given number of milliseconds; 0 or less returns at once.
void wk_sleep_ms(int ms);
