// A relay that keeps what the client reports, in order, with the thread it
// came on, and lets a caller wait for it. The tests, the benchmarks and the
// command-line client use it: a new operation needs nothing new here.
#pragma once

#include "COrvRelay.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class COrvRecordingRelay : public COrvRelay {
public:
    struct Record {
        std::string name; // the completion's name, "SetStatus" or "Touch"
        std::optional<OrvCompletion> completion;
        int pane = 0;     // SetStatus
        std::string text; // SetStatus
        bool direct = false;
        uint32_t thread = 0;
    };

    void Complete(OrvCompletion completion) override;
    void SetStatus(int pane, const std::string &text, bool direct) override;
    void Touch() override;

    std::vector<Record> Records() const;
    int Count(const std::string &name) const;
    // Waits until at least `times` records of that name were made; false on time-out.
    bool Wait(const std::string &name, int times = 1,
              std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // Waits until the predicate holds over the records; false on time-out.
    template <class Pred> bool WaitUntil(Pred &&pred, std::chrono::milliseconds timeout) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return pred(m_records); });
    }
    void Clear();

    // The completions of one type, in order.
    template <class T> std::vector<T> All() const
    {
        std::vector<T> found;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Record &r : m_records)
            if (r.completion)
                if (const T *value = std::get_if<T>(&*r.completion))
                    found.push_back(*value);
        return found;
    }
    template <class T> std::optional<T> Last() const
    {
        std::vector<T> all = All<T>();
        if (all.empty())
            return std::nullopt;
        return std::move(all.back());
    }

protected:
    // Called with the record just made, under the relay's lock.
    virtual void OnRecord(const Record &) {}

private:
    void Add(Record record);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Record> m_records;
};
