/*
 * Each report becomes one Record appended under the mutex, and waiters block on the condition
 * variable until the records satisfy their predicate.
 */
#include "COrvRecordingRelay.h"

#include "wk_sys.h"

void COrvRecordingRelay::Add(Record record)
{
    // Stamped with the id of the reporting thread before the lock is taken.
    record.thread = wk_current_thread_id();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.push_back(std::move(record));
    // The hook runs while the lock is held, so it must not call Records, Count or Clear on this
    // relay.
    OnRecord(m_records.back());
    // Wakes every waiter in WaitUntil to test its predicate again.
    m_changed.notify_all();
}

void COrvRecordingRelay::Complete(OrvCompletion completion)
{
    Record record;
    record.name = OrvName(completion);
    record.completion = std::move(completion);
    Add(std::move(record));
}

void COrvRecordingRelay::SetStatus(int pane, const std::string &text, bool direct)
{
    Record record;
    record.name = "SetStatus";
    record.pane = pane;
    record.text = text;
    record.direct = direct;
    Add(std::move(record));
}

void COrvRecordingRelay::Touch()
{
    Record record;
    record.name = "Touch";
    Add(std::move(record));
}

std::vector<COrvRecordingRelay::Record> COrvRecordingRelay::Records() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

int COrvRecordingRelay::Count(const std::string &name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const Record &r : m_records)
        n += r.name == name;
    return n;
}

bool COrvRecordingRelay::Wait(const std::string &name, int times, std::chrono::milliseconds timeout) const
{
    // Records already made count, so if the name already appears often enough this returns true
    // without waiting.
    return WaitUntil(
        [&](const std::vector<Record> &records) {
            int n = 0;
            for (const Record &r : records)
                n += r.name == name;
            return n >= times;
        },
        timeout);
}

void COrvRecordingRelay::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.clear();
}
