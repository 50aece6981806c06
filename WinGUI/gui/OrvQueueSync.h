// Hand-offs from worker threads to the GUI thread through Qt's event queue,
// made visible to ThreadSanitizer. Qt is not built with it: the lock inside
// the queue is invisible, so what a worker posts looks unsynchronised with
// the GUI thread that reads it, and so does whatever the worker did before
// posting. A worker marks a release just before it posts; the GUI thread
// marks an acquire before it reads a posted event or call. Both are nothing
// in other builds.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define ORV_QUEUE_SYNC 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORV_QUEUE_SYNC 1
#endif
#endif

#ifdef ORV_QUEUE_SYNC
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
inline char g_orvQueueSync;
inline void OrvQueueRelease() { __tsan_release(&g_orvQueueSync); }
inline void OrvQueueAcquire() { __tsan_acquire(&g_orvQueueSync); }
#else
inline void OrvQueueRelease() {}
inline void OrvQueueAcquire() {}
#endif
