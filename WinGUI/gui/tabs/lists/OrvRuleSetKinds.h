// The two kinds of rule-set objects the schedules tab and the holiday and
// exception lists tab keep: what differs between them (their classes, how
// the rule set finds, adds and drops them, their requests and texts), so
// that the tabs and their edit dialogs share one implementation.
//
// Each kind gives:
//   using Object, Console                the rule-set class and the console's subclass
//   kWhat                                "Schedule", "List" (for the log)
//   kAddCaption .. kAnswerUnusable       catalogue ids
//   kBadIdText, kDuplicateIdText         texts of an unusable add answer
//   Find(ruleSet, id), IdByName(ruleSet, name)
//   Add(ruleSet, console, id), Drop(ruleSet, object)
//   DeleteRequest(object)
//   Collect(ruleSet, map)                every object by id
//   Created, Changed, Deleted, Failure   the completions of the requests
#pragma once

#include "CAmsAlarmSuspensionRules.h"
#include "CAmsHolidayExceptionList.h"
#include "CAmsSchedule.h"
#include "COrvTabHost.h"
#include "OrvGuiText.h"
#include "wk_mutex.h"

#include <map>
#include <memory>
#include <string>

struct OrvScheduleKind {
    using Object = CWKSchedule;
    using Console = CAmsSchedule;
    static constexpr const char *kWhat = "Schedule";
    static constexpr int kAddCaption = WK_MSG_ADD_SCHEDULE_CAPTION;
    static constexpr int kEditCaption = WK_MSG_EDIT_SCHEDULE_CAPTION;
    static constexpr int kNameExists = WK_MSG_SCHEDULE_NAME_EXISTS;
    static constexpr int kCreateFailed = WK_MSG_SCHEDULE_CREATE_FAILED;
    static constexpr int kModifyFailed = WK_MSG_SCHEDULE_MODIFY_FAILED;
    static constexpr int kConfirmDiscard = WK_MSG_CONFIRM_DISCARD_SCHEDULE;
    static constexpr int kAnswerUnusable = WK_MSG_SCHEDULE_ANSWER_UNUSABLE;
    static constexpr int kConfirmDelete = WK_MSG_CONFIRM_DELETE_SCHEDULES;
    static constexpr int kDeleteFailed = WK_MSG_SCHEDULE_DELETE_FAILED;
    static constexpr int kStillUsed = WK_MSG_SCHEDULE_DELETED_BUT_USED;
    static constexpr const char *kBadIdText = "COrvSchedulesEditDlg::ScheduleAddChangeSuccess: bad ID";
    static constexpr const char *kDuplicateIdText = "AddSchedule:: Schedule ID already in rule set";

    static CWKSchedule *Find(const CAmsAlarmSuspensionRules &ruleSet, int id) { return ruleSet.GetSchedule(id); }
    static int IdByName(const CAmsAlarmSuspensionRules &ruleSet, const std::string &name)
    {
        return ruleSet.GetScheduleIdByName(name);
    }
    static void Add(CAmsAlarmSuspensionRules &ruleSet, std::unique_ptr<CAmsSchedule> object, int id)
    {
        ruleSet.AddSchedule(std::move(object), id);
    }
    static void Drop(CAmsAlarmSuspensionRules &ruleSet, CWKSchedule *object) { ruleSet.DeleteSchedule(object, false); }
    static OrvRequest DeleteRequest(const CWKSchedule &object) { return Orv::DeleteSchedule{object}; }
    static void Collect(const CAmsAlarmSuspensionRules &ruleSet, std::map<int, CWKSchedule *> &all)
    {
        ruleSet.CollectSchedules(all);
    }
    using Created = Orv::OnScheduleCreated;
    using Changed = Orv::OnScheduleChanged;
    using Deleted = Orv::OnScheduleDeleted;
    using Failure = Orv::OnScheduleFailed;
};

struct OrvDateListKind {
    using Object = CHolidayExceptionList;
    using Console = CAmsHolidayExceptionList;
    static constexpr const char *kWhat = "List";
    static constexpr int kAddCaption = WK_MSG_ADD_LIST_CAPTION;
    static constexpr int kEditCaption = WK_MSG_EDIT_LIST_CAPTION;
    static constexpr int kNameExists = WK_MSG_LIST_NAME_EXISTS;
    static constexpr int kCreateFailed = WK_MSG_LIST_CREATE_FAILED;
    static constexpr int kModifyFailed = WK_MSG_LIST_MODIFY_FAILED;
    static constexpr int kConfirmDiscard = WK_MSG_CONFIRM_DISCARD_LIST;
    static constexpr int kAnswerUnusable = WK_MSG_LIST_ANSWER_UNUSABLE;
    static constexpr int kConfirmDelete = WK_MSG_CONFIRM_DELETE_LISTS;
    static constexpr int kDeleteFailed = WK_MSG_LIST_DELETE_FAILED;
    static constexpr int kStillUsed = WK_MSG_LIST_DELETED_BUT_USED;
    static constexpr const char *kBadIdText = "COrvHolidaysExceptionsEditDlg::HolidayListAddChangeSuccess: bad ID";
    static constexpr const char *kDuplicateIdText = "AddDateList:: List ID already in rule set";

    static CHolidayExceptionList *Find(const CAmsAlarmSuspensionRules &ruleSet, int id)
    {
        return ruleSet.GetDateList(id);
    }
    static int IdByName(const CAmsAlarmSuspensionRules &ruleSet, const std::string &name)
    {
        return ruleSet.GetDateListIdByName(name);
    }
    static void Add(CAmsAlarmSuspensionRules &ruleSet, std::unique_ptr<CAmsHolidayExceptionList> object, int id)
    {
        ruleSet.AddDateList(std::move(object), id);
    }
    static void Drop(CAmsAlarmSuspensionRules &ruleSet, CHolidayExceptionList *object)
    {
        ruleSet.DeleteDateList(object);
    }
    static OrvRequest DeleteRequest(const CHolidayExceptionList &object) { return Orv::DeleteHolidayList{object}; }
    static void Collect(const CAmsAlarmSuspensionRules &ruleSet, std::map<int, CHolidayExceptionList *> &all)
    {
        ruleSet.CollectDateLists(all);
    }
    using Created = Orv::OnHolidayListCreated;
    using Changed = Orv::OnHolidayListChanged;
    using Deleted = Orv::OnHolidayListDeleted;
    using Failure = Orv::OnHolidayListFailed;
};

// A copy of the listed object for an edit dialog (a plain copy, or a clone
// with its clone mark and no name); null when the set no longer has it.
template <class Kind> std::unique_ptr<typename Kind::Console> OrvCopyOf(COrvTabHost &host, int id, bool clone)
{
    CAmsAlarmSuspensionRules &ruleSet = host.RuleSet();
    CWkMutexLock lock(ruleSet.GetLock());
    const typename Kind::Object *listed = Kind::Find(ruleSet, id);
    if (!listed)
        return nullptr;
    return clone ? Kind::Console::Clone(*listed) : std::make_unique<typename Kind::Console>(*listed);
}
