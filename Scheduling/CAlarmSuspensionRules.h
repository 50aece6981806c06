// The rule set: every rule, schedule and date list of the AMS the console is
// logged on to, the references between them, the indexes of the enabled
// rules, and one recursive lock over all of it. Every operation takes the
// lock for its own duration; callers may hold it across several operations
// (through GetLock() and CWkMutexLock) and the iterators hold it for their
// whole lifetime.
#pragma once

#include "CAlarmSuspensionRule.h"
#include "CHolidayExceptionList.h"
#include "CSuspensionRuleIndex.h"
#include "CWKSchedule.h"
#include "wk_mutex.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

// Called under the set lock for each rule the evaluation finds expired,
// before the rule is marked expired. It may delete the rule from the set.
using WkRuleExpiredCallback = std::function<void(CAlarmSuspensionRule &rule)>;

class CAlarmSuspensionRules {
public:
    CAlarmSuspensionRules();
    CAlarmSuspensionRules(const CAlarmSuspensionRules &) = delete;
    CAlarmSuspensionRules &operator=(const CAlarmSuspensionRules &) = delete;
    // Destroys the rules first (they release their references), then the
    // schedules and date lists.
    virtual ~CAlarmSuspensionRules();

    wk_mutex *GetLock() { return &m_lock; }

    // One more than the largest id held, 1 when there is none.
    int GetNextRuleId() const;
    int GetNextScheduleId() const;
    int GetNextDateListId() const;

    // The set takes the rule under its id (id >= 1 replaces the rule's own id)
    // and activates it when it is enabled. Throws CWK_StatusMsg: 34 when the id
    // is taken (the caller keeps the rule), or the activation's status, in
    // which case the rule stays in the set, disabled. Returns the stored rule.
    template <class T>
    T *AddRule(std::unique_ptr<T> &&rule, int id = 0)
    {
        static_assert(std::is_base_of_v<CAlarmSuspensionRule, T>);
        CLock lock(this, "AddRule");
        const int key = CheckNewRule(rule.get(), id);
        T *stored = rule.get();
        StoreRule(std::unique_ptr<CAlarmSuspensionRule>(rule.release()), key);
        return stored;
    }
    // Deactivates, removes and destroys the rule. Throws CWK_StatusMsg (24)
    // when the rule is not in this set.
    void DeleteRule(CAlarmSuspensionRule *rule);
    // Takes an enabled rule out of its index and disables it.
    void DeactivateRule(CAlarmSuspensionRule *rule);
    void DeleteAllRules();
    CAlarmSuspensionRule *GetRule(int id) const;
    // First rule in id order whose name equals the given one ignoring letter case.
    CAlarmSuspensionRule *FindRuleByName(const std::string &name) const;

    // As AddRule (34: "AddSchedule:: Schedule ID already in rule set").
    template <class T>
    T *AddSchedule(std::unique_ptr<T> &&schedule, int id = 0)
    {
        static_assert(std::is_base_of_v<CWKSchedule, T>);
        CLock lock(this, "AddSchedule");
        const int key = CheckNewSchedule(schedule.get(), id);
        T *stored = schedule.get();
        StoreSchedule(std::unique_ptr<CWKSchedule>(schedule.release()), key);
        return stored;
    }
    // Refused with CWK_StatusMsg (41) while rules refer to the schedule, unless
    // forced; a forced delete first detaches (and disables) the rules of this
    // set that still refer to it. 24 when the schedule is not in this set.
    void DeleteSchedule(CWKSchedule *schedule, bool force);
    // Throws CWK_StatusMsg (1) while any rule exists.
    void DeleteAllSchedules();
    CWKSchedule *GetSchedule(int id) const;
    CWKSchedule *FindScheduleByName(const std::string &name) const;

    // As AddRule (34: "AddDateList:: List ID already in rule set").
    template <class T>
    T *AddDateList(std::unique_ptr<T> &&list, int id = 0)
    {
        static_assert(std::is_base_of_v<CHolidayExceptionList, T>);
        CLock lock(this, "AddDateList");
        const int key = CheckNewDateList(list.get(), id);
        T *stored = list.get();
        StoreDateList(std::unique_ptr<CHolidayExceptionList>(list.release()), key);
        return stored;
    }
    // Refused with CWK_StatusMsg (41) while rules refer to the list; 24 when
    // the list is not in this set.
    void DeleteDateList(CHolidayExceptionList *list);
    // Throws CWK_StatusMsg (1) while any rule exists.
    void DeleteAllDateLists();
    CHolidayExceptionList *GetDateList(int id) const;
    CHolidayExceptionList *FindDateListByName(const std::string &name) const;

    // Some rule names a camera of that Izo server.
    bool IsServerReferenced(int serverId) const;

    // Whether an enabled rule suspends the camera's alarms at the given times.
    // With expire set, every timed rule met before the answer that is expired
    // (CAlarmSuspensionRule::IsExpired) is handed to the callback, marked
    // expired and taken out of its index, in start order. The answer is the
    // one of walking the timed rules in start order, then the exception rules,
    // then the schedule rules; the camera index only saves the walk.
    bool IsCameraSuspended(const WkSuspensionTimes &times, const WkCameraKey &camera, bool expire,
                           const WkRuleExpiredCallback &onExpired = nullptr);

    // Read access to the indexes (hold the lock while reading).
    const CSuspensionRuleIndex &GetIndex() const { return m_index; }

protected:
    // Takes the set lock or throws CWK_StatusMsg (1).
    class CLock {
    public:
        CLock(const CAlarmSuspensionRules *rules, const char *where);
        ~CLock();
        CLock(const CLock &) = delete;
        CLock &operator=(const CLock &) = delete;

    private:
        wk_mutex *m_lock;
    };

    const std::map<int, std::unique_ptr<CAlarmSuspensionRule>> &Rules() const { return m_rules; }
    const std::map<int, std::unique_ptr<CWKSchedule>> &Schedules() const { return m_schedules; }
    const std::map<int, std::unique_ptr<CHolidayExceptionList>> &DateLists() const { return m_dateLists; }

private:
    friend class CAlarmSuspensionRuleIterator;
    friend class CWKScheduleIterator;
    friend class CHolidayExceptionListIterator;
    friend class CWKTimeOfDayRangeIterator;
    friend class CWKExceptionTimeOfDayRangeIterator;

    // The id an item is added under; throws CWK_StatusMsg (1 for a null item,
    // 34 when the id is taken) before anything changes.
    int CheckNewRule(const CAlarmSuspensionRule *rule, int id) const;
    int CheckNewSchedule(const CWKSchedule *schedule, int id) const;
    int CheckNewDateList(const CHolidayExceptionList *list, int id) const;
    void StoreRule(std::unique_ptr<CAlarmSuspensionRule> rule, int id);
    void StoreSchedule(std::unique_ptr<CWKSchedule> schedule, int id);
    void StoreDateList(std::unique_ptr<CHolidayExceptionList> list, int id);

    void Activate(CAlarmSuspensionRule *rule);
    void Deactivate(CAlarmSuspensionRule *rule);
    void ExpireRules(const WkSuspensionTimes &times, const WkCameraKey &camera,
                     const std::optional<CSuspensionRuleIndex::TimeKey> &before, uint64_t latest,
                     const WkRuleExpiredCallback &onExpired);

    mutable wk_mutex m_lock;
    // Declared before the rules so that the rules, which refer to them, go first.
    std::map<int, std::unique_ptr<CWKSchedule>> m_schedules;
    std::map<int, std::unique_ptr<CHolidayExceptionList>> m_dateLists;
    std::map<int, std::unique_ptr<CAlarmSuspensionRule>> m_rules;
    CSuspensionRuleIndex m_index;
};

// Iterators over the set. Each holds the set lock from construction to
// destruction (a lock failure throws CWK_StatusMsg (1)); First() and Next()
// return the next item in order, or null at the end. Items deleted through
// the set while iterating are skipped safely.

// Rules in id order.
class CAlarmSuspensionRuleIterator {
public:
    explicit CAlarmSuspensionRuleIterator(CAlarmSuspensionRules &rules);
    ~CAlarmSuspensionRuleIterator();
    CAlarmSuspensionRuleIterator(const CAlarmSuspensionRuleIterator &) = delete;
    CAlarmSuspensionRuleIterator &operator=(const CAlarmSuspensionRuleIterator &) = delete;
    CAlarmSuspensionRule *First();
    CAlarmSuspensionRule *Next();

private:
    CAlarmSuspensionRules &m_rules;
    std::optional<int> m_lastId;
};

// Schedules in id order.
class CWKScheduleIterator {
public:
    explicit CWKScheduleIterator(CAlarmSuspensionRules &rules);
    ~CWKScheduleIterator();
    CWKScheduleIterator(const CWKScheduleIterator &) = delete;
    CWKScheduleIterator &operator=(const CWKScheduleIterator &) = delete;
    CWKSchedule *First();
    CWKSchedule *Next();

private:
    CAlarmSuspensionRules &m_rules;
    std::optional<int> m_lastId;
};

// Date lists in id order.
class CHolidayExceptionListIterator {
public:
    explicit CHolidayExceptionListIterator(CAlarmSuspensionRules &rules);
    ~CHolidayExceptionListIterator();
    CHolidayExceptionListIterator(const CHolidayExceptionListIterator &) = delete;
    CHolidayExceptionListIterator &operator=(const CHolidayExceptionListIterator &) = delete;
    CHolidayExceptionList *First();
    CHolidayExceptionList *Next();

private:
    CAlarmSuspensionRules &m_rules;
    std::optional<int> m_lastId;
};

// A schedule's ranges in key order.
class CWKTimeOfDayRangeIterator {
public:
    CWKTimeOfDayRangeIterator(CAlarmSuspensionRules &rules, const CWKSchedule &schedule);
    ~CWKTimeOfDayRangeIterator();
    CWKTimeOfDayRangeIterator(const CWKTimeOfDayRangeIterator &) = delete;
    CWKTimeOfDayRangeIterator &operator=(const CWKTimeOfDayRangeIterator &) = delete;
    const CWKTimeOfDayRange *First();
    const CWKTimeOfDayRange *Next();

private:
    CAlarmSuspensionRules &m_rules;
    const CWKSchedule &m_schedule;
    std::optional<CWKTimeOfDayRange> m_last;
};

// A rule's exception time ranges in key order.
class CWKExceptionTimeOfDayRangeIterator {
public:
    CWKExceptionTimeOfDayRangeIterator(CAlarmSuspensionRules &rules, const CAlarmSuspensionRule &rule);
    ~CWKExceptionTimeOfDayRangeIterator();
    CWKExceptionTimeOfDayRangeIterator(const CWKExceptionTimeOfDayRangeIterator &) = delete;
    CWKExceptionTimeOfDayRangeIterator &operator=(const CWKExceptionTimeOfDayRangeIterator &) = delete;
    const CWKTimeOfDayRange *First();
    const CWKTimeOfDayRange *Next();

private:
    CAlarmSuspensionRules &m_rules;
    const CAlarmSuspensionRule &m_rule;
    std::optional<CWKTimeOfDayRange> m_last;
};
