// The journal's observer of the client's writes: turns each change that a
// client sends into an entry of the journal before the request goes out,
// and completes the entry with the answer.
//
// The object before a change comes from what the AMS holds: the rule set of
// the client for lists, schedules and rules; for the administration records
// (Izo servers, users, acknowledgement states, database properties), the
// lists the observer has seen read, per AMS (the console's load chain,
// tarnwick-cli's reads) and kept up to date with the changes it saw made.
//
// A journal that cannot be opened or written is reported once, through the
// report function; the program goes on without it.
#pragma once

#include "CJournal.h"
#include "COrvWriteObserver.h"
#include "OrvRecords.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CJournalRecorder : public COrvWriteObserver {
public:
    // Opens the journal at path; report (any thread) is told once, with a
    // text for the user, when it cannot be opened or written.
    CJournalRecorder(const std::string &path, std::function<void(const std::string &)> report);
    ~CJournalRecorder() override;

    uint64_t OnWriteSending(COrvAmsClient &client, const OrvRequest &request) override;
    void OnWriteAnswered(uint64_t ticket, const OrvCompletion &completion, int reportCode) override;
    void OnResult(COrvAmsClient &client, const OrvCompletion &completion) override;
    void OnPageRead(const std::string &host, int port, const std::string &page, const std::string &body) override;

    // The journal, or null when it could not be opened.
    CJournal *Journal() { return m_journal.get(); }
    // "host:port", as entries name their AMS.
    static std::string AmsOf(const std::string &host, int port);

private:
    // What the observer knows of one AMS's administration records.
    struct Known {
        std::map<int, CIzoServerParams> servers;
        std::map<int, COrvUserParams> users;
        std::map<int, CAlarmStateParams> states;
        std::optional<COrvDatabaseProperties> database;
    };
    // A write sent and not answered: what its success changes in Known.
    struct Pending {
        std::string ams;
        std::function<void(Known &, int newId)> apply;
    };

    void ReportOnce(const std::string &what);
    // Takes the records of a read result as what the AMS holds.
    void Learn(const std::string &ams, const OrvCompletion &completion);

    std::function<void(const std::string &)> m_report;
    std::unique_ptr<CJournal> m_journal;
    std::mutex m_lock; // the members below
    bool m_reported = false;
    std::map<std::string, Known> m_known;
    std::map<uint64_t, Pending> m_pending;
};
