/*
 * Keeps the rules, schedules and date lists of one set in three maps keyed by id that own them,
 * plus an index of the enabled rules, all guarded by one mutex. Each add is split in two: a Check
 * step picks the key and throws before anything changes, then a Store step sets the id, inserts
 * the item and indexes an enabled rule. Deletes accept only the exact object stored under its id,
 * and refuse while the item is still referenced. IsCameraSuspended asks the camera's index entries
 * in the order timed, exception, schedule, and can expire timed rules on the way. Iterators take
 * the lock in the constructor, release it in the destructor, and resume after the last key, so
 * erasures between calls do not invalidate them.
 */
#include "CAlarmSuspensionRules.h"

#include "CWK_StatusMsg.h"
#include "wk_log.h"
#include "wk_scheduling_util.h"
#include "wk_status.h"

#include <algorithm>
#include <climits>

namespace {

// One more than the largest key, 1 for an empty map; when the largest key is
// already INT_MAX, the smallest free id above 0.
template <class Map>
int next_free_id(const Map &map)
{
    // Worked cases: keys {3, 7} give 8; keys {-2, 0} give 1, since no key is above 0.
    if (map.empty())
        return 1;
    const int largest = map.rbegin()->first;
    if (largest < 1)
        return 1;
    if (largest < INT_MAX)
        return largest + 1;
    // The largest key is INT_MAX, so adding 1 would overflow. Instead the walk counts the unbroken
    // run of keys 1, 2, 3… and returns the first gap. Keys {1, 2, 4, INT_MAX} give 3.
    int candidate = 1;
    for (auto it = map.lower_bound(1); it != map.end() && it->first == candidate; ++it)
        ++candidate;
    return candidate;
}

// Walks the whole map in id order and returns the first case-insensitive name match, or null. The
// set keeps ownership of what it returns.
template <class Map>
typename Map::mapped_type::pointer find_by_name(const Map &map, const std::string &name)
{
    for (const auto &[id, item] : map)
        if (wk_sched_equal_nocase(item->GetName(), name))
            return item.get();
    return nullptr;
}

// An absent id gives null rather than throwing.
template <class Map>
typename Map::mapped_type::pointer find_by_id(const Map &map, int id)
{
    auto it = map.find(id);
    return it == map.end() ? nullptr : it->second.get();
}

// The entry of the map that holds exactly this object, or end().
template <class Map, class T>
typename Map::const_iterator find_object(const Map &map, const T *object)
{
    if (!object)
        return map.end();
    // The object must match both by id and by pointer. A different object that carries a stored id
    // yields end(), and so does a stored object whose id was changed after it was added. Callers
    // then throw WK_NOT_FOUND.
    auto it = map.find(object->GetId());
    return it != map.end() && it->second.get() == object ? it : map.end();
}

// Resumes with upper_bound of the last key, not with a saved iterator, so erasing entries between
// calls cannot leave a dangling position. For keys {2, 5, 9} with last 5 it returns 9; if 9 was
// erased, it returns null. last changes only when an item is returned.
template <class Map>
typename Map::mapped_type::pointer next_after(const Map &map, std::optional<int> &last)
{
    auto it = last ? map.upper_bound(*last) : map.begin();
    if (it == map.end())
        return nullptr;
    last = it->first;
    return it->second.get();
}

// Same resume scheme as next_after, for a set of ranges. It keeps a copy of the last range
// returned and seeks past it with the set's ordering.
const CWKTimeOfDayRange *range_after(const std::set<CWKTimeOfDayRange> &ranges,
                                     std::optional<CWKTimeOfDayRange> &last)
{
    auto it = last ? ranges.upper_bound(*last) : ranges.begin();
    if (it == ranges.end())
        return nullptr;
    last = *it;
    return &*it;
}

} // namespace

// ---- Lock -------------------------------------------------------------------

CAlarmSuspensionRules::CLock::CLock(const CAlarmSuspensionRules *rules, const char *where) : m_lock(&rules->m_lock)
{
    // A failed lock throws WK_BAD_PARAMETER with the caller's name in the text. The destructor
    // then never runs, so no release is attempted.
    if (wk_mutex_lock(m_lock) != WK_OK) {
        std::string text = std::string(where) + ": unable to lock the rule set";
        WK_SCHED_THROW(WK_BAD_PARAMETER, text.c_str());
    }
}

CAlarmSuspensionRules::CLock::~CLock()
{
    // Every constructed CLock holds the mutex, so the destructor releases it unconditionally.
    wk_mutex_release(m_lock);
}

// ---- Set --------------------------------------------------------------------

CAlarmSuspensionRules::CAlarmSuspensionRules()
{
    // If the mutex cannot be created, the constructor throws the create status. The destructor is
    // then skipped, so wk_mutex_finish is never called on it.
    int status = wk_mutex_create(&m_lock);
    if (status)
        WK_SCHED_THROW(status, "CAlarmSuspensionRules: unable to create the rule set lock");
}

CAlarmSuspensionRules::~CAlarmSuspensionRules()
{
    // The index is cleared first so it never holds pointers to destroyed rules. Rules are
    // destroyed before date lists and schedules, and the mutex is finished last, after every map
    // is empty.
    m_index.Clear();
    m_rules.clear();
    m_dateLists.clear();
    m_schedules.clear();
    wk_mutex_finish(&m_lock);
}

int CAlarmSuspensionRules::GetNextRuleId() const
{
    // The id is free only while the lock is held. A caller that adds under this id should hold
    // GetLock() across both calls, or another thread may take it first.
    CLock lock(this, "GetNextRuleId");
    return next_free_id(m_rules);
}

int CAlarmSuspensionRules::GetNextScheduleId() const
{
    CLock lock(this, "GetNextScheduleId");
    return next_free_id(m_schedules);
}

int CAlarmSuspensionRules::GetNextDateListId() const
{
    CLock lock(this, "GetNextDateListId");
    return next_free_id(m_dateLists);
}

void CAlarmSuspensionRules::Activate(CAlarmSuspensionRule *rule)
{
    // The state is set to enabled before Insert. If Insert throws, StoreRule resets it to
    // disabled.
    rule->SetRuleState(WK_RULE_STATE_ENABLED);
    m_index.Insert(rule);
}

void CAlarmSuspensionRules::Deactivate(CAlarmSuspensionRule *rule)
{
    // The rule is removed from the index before its state is changed to disabled.
    m_index.Remove(rule);
    rule->SetState(WK_RULE_STATE_DISABLED);
}

int CAlarmSuspensionRules::CheckNewRule(const CAlarmSuspensionRule *rule, int id) const
{
    if (!rule)
        WK_SCHED_THROW(WK_BAD_PARAMETER, "AddRule: NULL parameter");
    // An explicit id of 1 or more wins; otherwise the rule's own id is used. id 0 with a rule
    // carrying 12 gives 12, while id 5 gives 5 whatever the rule carries.
    const int key = id >= 1 ? id : rule->GetId();
    if (m_rules.count(key))
        WK_SCHED_THROW(WK_DUPLICATE_ENTRY, "AddRule:: Rule ID already in rule set");
    return key;
}

void CAlarmSuspensionRules::StoreRule(std::unique_ptr<CAlarmSuspensionRule> rule, int id)
{
    // The rule's id is set to the map key so that GetId and the key agree, which find_object
    // relies on.
    rule->SetId(id);
    CAlarmSuspensionRule *stored = rule.get();
    m_rules.emplace(id, std::move(rule));
    // Only rules stored as enabled enter the index.
    if (stored->GetState() == WK_RULE_STATE_ENABLED) {
        try {
            Activate(stored);
        } catch (...) {
            // The rule stays in the set; it must not look enabled without its index entry.
            stored->SetState(WK_RULE_STATE_DISABLED);
            // The caller gets the activation's status, but the set still owns the rule, now
            // disabled.
            throw;
        }
    }
}

void CAlarmSuspensionRules::DeleteRule(CAlarmSuspensionRule *rule)
{
    CLock lock(this, "DeleteRule");
    auto it = find_object(m_rules, rule);
    if (it == m_rules.end())
        WK_SCHED_THROW(WK_NOT_FOUND, "DeleteRule: rule not in rule set");
    // Taking the rule out of the index before erase destroys it keeps the index free of dangling
    // pointers.
    m_index.Remove(rule);
    m_rules.erase(it);
}

void CAlarmSuspensionRules::DeactivateRule(CAlarmSuspensionRule *rule)
{
    CLock lock(this, "DeactivateRule");
    if (!rule)
        WK_SCHED_THROW(WK_BAD_PARAMETER, "DeactivateRule: NULL parameter");
    // The state and the index membership are both checked, so a rule that is in only one of the
    // two is still brought back to disabled and out of the index. Otherwise the call does nothing.
    if (rule->GetState() == WK_RULE_STATE_ENABLED || m_index.Contains(rule))
        Deactivate(rule);
}

void CAlarmSuspensionRules::DeleteAllRules()
{
    CLock lock(this, "DeleteAllRules");
    // The index is emptied before the rules it points to are destroyed.
    m_index.Clear();
    m_rules.clear();
}

CAlarmSuspensionRule *CAlarmSuspensionRules::GetRule(int id) const
{
    CLock lock(this, "GetRule");
    return find_by_id(m_rules, id);
}

CAlarmSuspensionRule *CAlarmSuspensionRules::FindRuleByName(const std::string &name) const
{
    CLock lock(this, "FindRuleByName");
    return find_by_name(m_rules, name);
}

int CAlarmSuspensionRules::CheckNewSchedule(const CWKSchedule *schedule, int id) const
{
    if (!schedule)
        WK_SCHED_THROW(WK_BAD_PARAMETER, "AddSchedule: NULL parameter");
    const int key = id >= 1 ? id : schedule->GetId();
    if (m_schedules.count(key))
        WK_SCHED_THROW(WK_DUPLICATE_ENTRY, "AddSchedule:: Schedule ID already in rule set");
    return key;
}

void CAlarmSuspensionRules::StoreSchedule(std::unique_ptr<CWKSchedule> schedule, int id)
{
    // Schedules are not indexed. Only the id is aligned with the key.
    schedule->SetId(id);
    m_schedules.emplace(id, std::move(schedule));
}

void CAlarmSuspensionRules::DeleteSchedule(CWKSchedule *schedule, bool force)
{
    CLock lock(this, "DeleteSchedule");
    auto it = find_object(m_schedules, schedule);
    if (it == m_schedules.end())
        WK_SCHED_THROW(WK_NOT_FOUND, "DeleteSchedule: schedule not in rule set");
    // A positive use count without force logs a warning and throws WK_ITEM_IN_USE, leaving the set
    // unchanged.
    if (schedule->GetUseCount() > 0) {
        if (!force) {
            wk_log_message(WK_LOG_WARNING, "DeleteSchedule: Still referenced by rules");
            throw CWK_StatusMsg(WK_ITEM_IN_USE, "DeleteSchedule: Still referenced by rules");
        }
        // No rule of the set may keep pointing at a destroyed schedule.
        for (auto &[id, rule] : m_rules) {
            if (rule->GetSchedule() != schedule)
                continue;
            wk_log_message(WK_LOG_WARNING, "DeleteSchedule: forced, rule %d loses its schedule", id);
            // The rule is taken out of the index while it still points at the schedule;
            // ReleaseSchedule runs only afterwards.
            if (rule->GetState() == WK_RULE_STATE_ENABLED || m_index.Contains(rule.get()))
                Deactivate(rule.get());
            rule->ReleaseSchedule();
        }
    }
    // Erasing the entry destroys the schedule.
    m_schedules.erase(it);
}

void CAlarmSuspensionRules::DeleteAllSchedules()
{
    CLock lock(this, "DeleteAllSchedules");
    // The refusal covers any rule at all, even one that refers to no schedule, and it throws
    // WK_BAD_PARAMETER.
    if (!m_rules.empty())
        WK_SCHED_THROW(WK_BAD_PARAMETER, "DeleteAllSchedules: Must delete rules first");
    m_schedules.clear();
}

CWKSchedule *CAlarmSuspensionRules::GetSchedule(int id) const
{
    CLock lock(this, "GetSchedule");
    return find_by_id(m_schedules, id);
}

CWKSchedule *CAlarmSuspensionRules::FindScheduleByName(const std::string &name) const
{
    CLock lock(this, "FindScheduleByName");
    return find_by_name(m_schedules, name);
}

int CAlarmSuspensionRules::CheckNewDateList(const CHolidayExceptionList *list, int id) const
{
    if (!list)
        WK_SCHED_THROW(WK_BAD_PARAMETER, "AddDateList: NULL parameter");
    const int key = id >= 1 ? id : list->GetId();
    if (m_dateLists.count(key))
        WK_SCHED_THROW(WK_DUPLICATE_ENTRY, "AddDateList:: List ID already in rule set");
    return key;
}

void CAlarmSuspensionRules::StoreDateList(std::unique_ptr<CHolidayExceptionList> list, int id)
{
    list->SetId(id);
    m_dateLists.emplace(id, std::move(list));
}

void CAlarmSuspensionRules::DeleteDateList(CHolidayExceptionList *list)
{
    CLock lock(this, "DeleteDateList");
    auto it = find_object(m_dateLists, list);
    if (it == m_dateLists.end())
        WK_SCHED_THROW(WK_NOT_FOUND, "DeleteDateList: list not in rule set");
    // Unlike schedules, date lists have no forced delete: a positive use count always refuses.
    if (list->GetUseCount() > 0) {
        wk_log_message(WK_LOG_WARNING, "DeleteDateList: Still referenced by rules");
        throw CWK_StatusMsg(WK_ITEM_IN_USE, "DeleteDateList: Still referenced by rules");
    }
    m_dateLists.erase(it);
}

void CAlarmSuspensionRules::DeleteAllDateLists()
{
    CLock lock(this, "DeleteAllDateLists");
    if (!m_rules.empty())
        WK_SCHED_THROW(WK_BAD_PARAMETER, "DeleteAllDateLists: Must delete rules first");
    m_dateLists.clear();
}

CHolidayExceptionList *CAlarmSuspensionRules::GetDateList(int id) const
{
    CLock lock(this, "GetDateList");
    return find_by_id(m_dateLists, id);
}

CHolidayExceptionList *CAlarmSuspensionRules::FindDateListByName(const std::string &name) const
{
    CLock lock(this, "FindDateListByName");
    return find_by_name(m_dateLists, name);
}

bool CAlarmSuspensionRules::IsServerReferenced(int serverId) const
{
    CLock lock(this, "IsServerReferenced");
    // Disabled and expired rules are asked too. The first match ends the walk.
    return std::any_of(m_rules.begin(), m_rules.end(),
                       [serverId](const auto &entry) { return entry.second->ReferencesServer(serverId); });
}

// ---- Evaluation -------------------------------------------------------------

bool CAlarmSuspensionRules::IsCameraSuspended(const WkSuspensionTimes &times, const WkCameraKey &camera,
                                              bool expire, const WkRuleExpiredCallback &onExpired)
{
    CLock lock(this, "IsCameraSuspended");
    // Timed rules starting after every known time are skipped. The camera time counts only when
    // nonzero. With gmt 1000, ams 1200 and camera 0, latest is 1200, so a rule starting at 1300 is
    // not asked.
    uint64_t latest = std::max(times.gmt.ticks, times.ams.ticks);
    if (times.camera.ticks != 0)
        latest = std::max(latest, times.camera.ticks);

    // The first timed rule, in start order, that suspends the camera. The
    // walk in start order would stop there; rules that are expired are
    // expired by the walk instead of being asked.
    std::optional<CSuspensionRuleIndex::TimeKey> first;
    if (const CSuspensionRuleIndex::CameraRules *rules = m_index.FindCamera(camera)) {
        for (const auto &[key, rule] : rules->timed) {
            // Only a key earlier than the best found so far can change the answer, so later keys
            // are skipped without evaluating them.
            if (key.start > latest || (first && !(key < *first)))
                continue;
            // With expire set, an expired rule is left for ExpireRules and is never evaluated
            // here.
            if (expire && rule->IsExpired(times, camera))
                continue;
            if (rule->Evaluate(times, camera) == WkRuleCoverage::Suspended)
                first = key;
        }
    }
    // Passing first as the bound limits expiry to rules that start before the answer.
    if (expire)
        ExpireRules(times, camera, first, latest, onExpired);
    if (first)
        return true;

    // The callbacks may have changed the set: look the camera up again.
    const CSuspensionRuleIndex::CameraRules *rules = m_index.FindCamera(camera);
    if (!rules)
        return false;
    // Exception rules are asked before schedule rules, and the first one that suspends ends the
    // search.
    for (const CAlarmSuspensionRule *rule : rules->exception)
        if (rule->Evaluate(times, camera) == WkRuleCoverage::Suspended)
            return true;
    for (const CAlarmSuspensionRule *rule : rules->schedule)
        if (rule->Evaluate(times, camera) == WkRuleCoverage::Suspended)
            return true;
    return false;
}

void CAlarmSuspensionRules::ExpireRules(const WkSuspensionTimes &times, const WkCameraKey &camera,
                                        const std::optional<CSuspensionRuleIndex::TimeKey> &before, uint64_t latest,
                                        const WkRuleExpiredCallback &onExpired)
{
    // The loop walks the list CollectExpired returned, not the live index, so callbacks that
    // change the index do not disturb the loop.
    for (const auto &[key, rule] : m_index.CollectExpired(times, camera, before, latest)) {
        // A callback may have deleted or deactivated a rule still to come.
        if (!m_index.Contains(rule, key))
            continue;
        if (onExpired)
            onExpired(*rule);
        // The check is repeated after the callback, because the callback may have deleted or
        // deactivated this very rule. If so, the pointer is not touched.
        if (!m_index.Contains(rule, key))
            continue;
        // The rule is marked expired before it leaves the index.
        rule->SetState(WK_RULE_STATE_EXPIRED);
        m_index.Remove(rule);
    }
}

// ---- Iterators --------------------------------------------------------------

namespace {

// The iterators' copy of the CLock constructor check. The lock must outlive a single call, so it
// cannot be a scoped CLock.
void lock_for_iterator(wk_mutex *lock, const char *what)
{
    if (wk_mutex_lock(lock) != WK_OK) {
        std::string text = std::string(what) + ": unable to lock the rule set";
        WK_SCHED_THROW(WK_BAD_PARAMETER, text.c_str());
    }
}

} // namespace

CAlarmSuspensionRuleIterator::CAlarmSuspensionRuleIterator(CAlarmSuspensionRules &rules) : m_rules(rules)
{
    // If the lock throws here, the destructor never runs, so no unbalanced release can follow.
    lock_for_iterator(&m_rules.m_lock, "CAlarmSuspensionRuleIterator");
}

CAlarmSuspensionRuleIterator::~CAlarmSuspensionRuleIterator()
{
    wk_mutex_release(&m_rules.m_lock);
}

CAlarmSuspensionRule *CAlarmSuspensionRuleIterator::First()
{
    // Clearing the resume point lets First restart the walk at any time during the iterator's
    // life.
    m_lastId.reset();
    return Next();
}

CAlarmSuspensionRule *CAlarmSuspensionRuleIterator::Next()
{
    return next_after(m_rules.m_rules, m_lastId);
}

CWKScheduleIterator::CWKScheduleIterator(CAlarmSuspensionRules &rules) : m_rules(rules)
{
    lock_for_iterator(&m_rules.m_lock, "CWKScheduleIterator");
}

CWKScheduleIterator::~CWKScheduleIterator()
{
    wk_mutex_release(&m_rules.m_lock);
}

CWKSchedule *CWKScheduleIterator::First()
{
    m_lastId.reset();
    return Next();
}

CWKSchedule *CWKScheduleIterator::Next()
{
    return next_after(m_rules.m_schedules, m_lastId);
}

CHolidayExceptionListIterator::CHolidayExceptionListIterator(CAlarmSuspensionRules &rules) : m_rules(rules)
{
    lock_for_iterator(&m_rules.m_lock, "CHolidayExceptionListIterator");
}

CHolidayExceptionListIterator::~CHolidayExceptionListIterator()
{
    wk_mutex_release(&m_rules.m_lock);
}

CHolidayExceptionList *CHolidayExceptionListIterator::First()
{
    m_lastId.reset();
    return Next();
}

CHolidayExceptionList *CHolidayExceptionListIterator::Next()
{
    return next_after(m_rules.m_dateLists, m_lastId);
}

CWKTimeOfDayRangeIterator::CWKTimeOfDayRangeIterator(CAlarmSuspensionRules &rules, const CWKSchedule &schedule)
    : m_rules(rules), m_schedule(schedule)
{
    // This iterator holds the set lock, but it walks the schedule's own range set, so the schedule
    // must outlive the iterator.
    lock_for_iterator(&m_rules.m_lock, "CWKTimeOfDayRangeIterator");
}

CWKTimeOfDayRangeIterator::~CWKTimeOfDayRangeIterator()
{
    wk_mutex_release(&m_rules.m_lock);
}

const CWKTimeOfDayRange *CWKTimeOfDayRangeIterator::First()
{
    m_last.reset();
    return Next();
}

const CWKTimeOfDayRange *CWKTimeOfDayRangeIterator::Next()
{
    // The ranges are fetched afresh on every call, so changes between calls are seen through the
    // upper_bound seek in range_after.
    return range_after(m_schedule.GetTimeRanges(), m_last);
}

CWKExceptionTimeOfDayRangeIterator::CWKExceptionTimeOfDayRangeIterator(CAlarmSuspensionRules &rules,
                                                                       const CAlarmSuspensionRule &rule)
    : m_rules(rules), m_rule(rule)
{
    lock_for_iterator(&m_rules.m_lock, "CWKExceptionTimeOfDayRangeIterator");
}

CWKExceptionTimeOfDayRangeIterator::~CWKExceptionTimeOfDayRangeIterator()
{
    wk_mutex_release(&m_rules.m_lock);
}

const CWKTimeOfDayRange *CWKExceptionTimeOfDayRangeIterator::First()
{
    m_last.reset();
    return Next();
}

const CWKTimeOfDayRange *CWKExceptionTimeOfDayRangeIterator::Next()
{
    // Each call fetches the rule's current exception ranges and resumes after the copy of the last
    // range returned.
    return range_after(m_rule.GetExceptionTimeRanges(), m_last);
}
