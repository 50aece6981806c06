/*
 * Decides how to undo one journal entry against the site as it is now, and returns a
 * JournalUndoPlan that either carries a refusal or names an action with what it needs: a site id,
 * a one-object bundle, or database properties. The plan can also carry a conflict, notes and the
 * alreadyDone flag. JournalPlanUndo reads the current object by exporting the entry's part of the
 * site and picking the item whose name matches. It then compares that JSON with the entry's before
 * and after. The name and id lookups hold the rule set's lock for their whole search. The entry's
 * kind picks the path: the database properties first, then a bundle part split by create or
 * restore, delete, or change.
 */
#include "JournalUndo.h"

#include "CAlarmSuspensionRule.h"
#include "CHolidayExceptionList.h"
#include "CWKSchedule.h"
#include "ExText.h"
#include "JournalObjects.h"
#include "wk_gui.h"
#include "wk_mutex.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;

// Parsing without exceptions turns bad or empty text into a discarded value, which is not an
// object, so such input, or an object without a string name, gives an empty name.
std::string NameOf(const std::string &json)
{
    const Json j = Json::parse(json, nullptr, false);
    return j.is_object() && j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "";
}

// The members whose values differ, in the order of a.
std::string Differences(const std::string &a, const std::string &b)
{
    // Only the members of a are walked, so a member present only in b is not listed. For a =
    // {"name":"A","keepDays":7} and b = {"name":"A","keepDays":14} the result is "keepDays".
    // Unparsable input on either side gives an empty string.
    const Json x = Json::parse(a, nullptr, false);
    const Json y = Json::parse(b, nullptr, false);
    std::string members;
    if (x.is_object() && y.is_object())
        for (const auto &[name, value] : x.items())
            if (!y.contains(name) || y[name] != value)
                members += (members.empty() ? "" : ", ") + name;
    return members;
}

// The name of the site's object of that kind and id; empty when none.
std::string NameOfId(ExSite &site, ExPart part, int id)
{
    // Answers the name of the first record with the id; each case passes its own name function
    // because the record types differ.
    auto inRecords = [id](const auto &records, auto name) -> std::string {
        for (const auto &r : records)
            if (r.id == id)
                return name(r);
        return {};
    };
    // The lock is held for every part, including the server, user and acknowledgement state
    // records, until the function returns.
    CWkMutexLock lock(site.ruleSet.GetLock());
    switch (part) {
    case ExPart::Servers: return inRecords(site.servers, [](const CIzoServerParams &s) { return s.name; });
    case ExPart::Users:
        // Users and acknowledgement states may be absent from the site; then no name is found.
        return site.users ? inRecords(*site.users, [](const COrvUserParams &u) { return u.username; }) : "";
    case ExPart::AckStates:
        return site.ackStates ? inRecords(*site.ackStates, [](const CAlarmStateParams &s) { return s.name; }) : "";
    case ExPart::Lists: {
        const CHolidayExceptionList *list = site.ruleSet.GetDateList(id);
        return list ? list->GetName() : "";
    }
    case ExPart::Schedules: {
        const CWKSchedule *schedule = site.ruleSet.GetSchedule(id);
        return schedule ? schedule->GetName() : "";
    }
    case ExPart::Rules: {
        const CAlarmSuspensionRule *rule = site.ruleSet.GetRule(id);
        return rule ? rule->GetName() : "";
    }
    }
    return {};
}

// The id of the site's object of that kind and name (letter case ignored); 0 when none.
int IdOfName(ExSite &site, ExPart part, const std::string &name)
{
    // Returns the id of the first record whose name matches regardless of letter case; 0 stands
    // for none.
    auto inRecords = [&](const auto &records, auto nameOf) {
        for (const auto &r : records)
            if (ExSameName(nameOf(r), name))
                return r.id;
        return 0;
    };
    CWkMutexLock lock(site.ruleSet.GetLock());
    switch (part) {
    case ExPart::Servers: return inRecords(site.servers, [](const CIzoServerParams &s) { return s.name; });
    case ExPart::Users:
        return site.users ? inRecords(*site.users, [](const COrvUserParams &u) { return u.username; }) : 0;
    case ExPart::AckStates:
        return site.ackStates ? inRecords(*site.ackStates, [](const CAlarmStateParams &s) { return s.name; }) : 0;
    // The set answers -1 for a name it does not hold.
    case ExPart::Lists: return std::max(site.ruleSet.GetDateListIdByName(name), 0);
    case ExPart::Schedules: return std::max(site.ruleSet.GetScheduleIdByName(name), 0);
    case ExPart::Rules: return std::max(site.ruleSet.GetRuleIdByName(name), 0);
    }
    return 0;
}

std::string Text(int message, const std::vector<WkGuiArg> &args = {}) { return wk_gui_format(message, args); }

} // namespace

std::vector<std::pair<std::string, std::string>> JournalItemsOf(const ExBundle &bundle, ExPart part)
{
    std::vector<std::pair<std::string, std::string>> items;
    // The bundle is written out as JSON and read back, so its items come out as the journal writes
    // them; this parse throws on malformed text.
    const Json root = Json::parse(ExBundleToJson(bundle));
    if (root.contains(ExPartWord(part)))
        for (const Json &item : root[ExPartWord(part)])
            items.emplace_back(item.value("name", ""), item.dump(-1, ' ', false, Json::error_handler_t::replace));
    return items;
}

JournalUndoPlan JournalPlanUndo(const JournalEntry &e, ExSite &site,
                                const std::optional<COrvDatabaseProperties> &currentDatabase)
{
    JournalUndoPlan p;
    using Action = JournalUndoPlan::Action;
    // Nothing was applied for a refused or failed entry, so there is nothing to undo.
    if (e.outcome == JournalOutcome::Refused || e.outcome == JournalOutcome::Failed) {
        p.refusal = Text(WK_MSG_JOURNAL_NOT_MADE, {wk_arg_string("outcome", JournalOutcomeWord(e.outcome))});
        return p;
    }
    // Only a change or a delete is undone from the before image; a create or restore is undone by
    // deleting, which needs only the after name.
    const bool needsBefore = e.operation == "change" || e.operation == "delete";
    if (needsBefore && e.before.empty()) {
        p.refusal = Text(WK_MSG_JOURNAL_BEFORE_UNKNOWN);
        return p;
    }
    // The object now, compared with the entry's "before" (nothing left to
    // undo) and "after" (unchanged since, or a conflict).
    auto compare = [&](const std::string &current, const std::string &name) {
        // An object equal to before needs nothing, and one equal to after is unchanged since the
        // entry. Anything else is a conflict listing the members that differ from after. With no
        // after, every member of the current object is listed, because it is compared with an
        // empty object.
        if (current == e.before)
            p.alreadyDone = true;
        else if (current != e.after)
            p.conflict = Text(WK_MSG_JOURNAL_CONFLICT,
                              {wk_arg_string("name", name.c_str()),
                               wk_arg_string("changes", Differences(current, e.after.empty() ? "{}" : e.after).c_str())});
    };

    if (e.kind == kJournalDbKind) {
        const std::optional<COrvDatabaseProperties> before = JournalDbOfJson(e.before);
        // Both the recorded properties and the current ones are needed; without the current ones
        // there is nothing to compare with.
        if (!before || !currentDatabase) {
            p.refusal = Text(WK_MSG_JOURNAL_BEFORE_UNKNOWN);
            return p;
        }
        compare(JournalDbJson(*currentDatabase), Text(WK_MSG_SYSTEM_SETUP));
        // The action is set even when compare found the properties already as before.
        p.action = Action::SetDatabase;
        p.database = *before;
        return p;
    }
    // Any other kind must be a bundle part word; an unknown one is refused as having no usable
    // before.
    const std::optional<ExPart> part = ExPartOfWord(e.kind);
    if (!part) {
        p.refusal = Text(WK_MSG_JOURNAL_BEFORE_UNKNOWN);
        return p;
    }
    std::string current; // the JSON of the object now, by name
    auto lookUp = [&](const std::string &name) {
        // Each call exports the entry's part of the site afresh and keeps the JSON of the first
        // item whose name matches regardless of case.
        for (const auto &[itemName, json] : JournalItemsOf(ExExportSite(site, {*part}).bundle, *part)) {
            if (ExSameName(itemName, name)) {
                current = json;
                return true;
            }
        }
        return false;
    };
    const std::string beforeName = NameOf(e.before);
    const std::string afterName = NameOf(e.after);

    if (e.operation == "create" || e.operation == "restore") {
        // Undoing a create means deleting, which the AMS does not offer for these two kinds.
        if (*part == ExPart::Users || *part == ExPart::AckStates) {
            p.refusal = Text(WK_MSG_JOURNAL_NO_DELETE_REQUEST,
                             {wk_arg_string("kind", Text(ExPartMessage(*part)).c_str())});
            return p;
        }
        p.siteId = IdOfName(site, *part, afterName);
        // No id, or no exported item under the after name, means the created object is gone
        // already.
        if (!p.siteId || !lookUp(afterName)) {
            p.alreadyDone = true; // gone already
            return p;
        }
        compare(current, afterName);
        // A deleted server stays in the site marked deleted, so finding it does not mean it still
        // needs deleting.
        if (*part == ExPart::Servers && NameOf(current) == afterName &&
            Json::parse(current).value("deleted", false))
            p.alreadyDone = true;
        p.action = *part == ExPart::Servers ? Action::DeleteServer : Action::DeleteObject;
        return p;
    }
    if (e.operation == "delete") {
        if (*part == ExPart::Servers) {
            // The AMS keeps a deleted server, marked deleted: it is restored.
            p.siteId = IdOfName(site, *part, beforeName);
            // Restoring needs the kept server record; without it the deleted server cannot be
            // brought back.
            if (!p.siteId || !lookUp(beforeName)) {
                p.refusal = Text(WK_MSG_JOURNAL_GONE, {wk_arg_string("name", beforeName.c_str())});
                return p;
            }
            compare(current, beforeName);
            p.action = Action::RestoreServer;
            return p;
        }
        // An object present again under the before name is a conflict unless it already equals
        // before; the import is planned in both cases.
        if (lookUp(beforeName)) {
            compare(current, beforeName);
            if (!p.alreadyDone)
                p.conflict = Text(WK_MSG_JOURNAL_CONFLICT,
                                  {wk_arg_string("name", beforeName.c_str()),
                                   wk_arg_string("changes", Text(WK_MSG_JOURNAL_EXISTS_AGAIN,
                                                                 {wk_arg_string("name", beforeName.c_str())})
                                                                .c_str())});
        }
        p.action = Action::Import;
        // The before image is imported as a one-object bundle; JournalBundleOf throws
        // CExchangeError when that JSON cannot be read back.
        p.bundle = JournalBundleOf(e.kind, e.before);
        return p;
    }
    // A change: the object now is found by its id, else by its name after the change.
    std::string name = NameOfId(site, *part, e.objectId);
    int id = e.objectId;
    // When the recorded id finds nothing, the object is looked up by its name after the change,
    // and its current id is used instead.
    if (name.empty()) {
        name = afterName;
        id = IdOfName(site, *part, afterName);
    }
    // Either lookup fails when the object was deleted since the entry.
    if (!id || !lookUp(name)) {
        p.refusal = Text(WK_MSG_JOURNAL_GONE, {wk_arg_string("name", afterName.c_str())});
        return p;
    }
    compare(current, name);
    // The import's plan matches objects by name and keeps their names: an
    // object renamed since is not found under its former name.
    if (!ExSameName(name, beforeName)) {
        p.refusal = Text(WK_MSG_JOURNAL_GONE, {wk_arg_string("name", beforeName.c_str())});
        return p;
    }
    // Passwords are never journaled: one changed with the object stays as it is.
    if (*part == ExPart::Users)
        p.notes.push_back(Text(WK_MSG_JOURNAL_USER_PASSWORD, {wk_arg_string("name", beforeName.c_str())}));
    if (*part == ExPart::Servers)
        p.notes.push_back(Text(WK_MSG_JOURNAL_SERVER_PASSWORD, {wk_arg_string("name", beforeName.c_str())}));
    p.action = Action::Import;
    p.bundle = JournalBundleOf(e.kind, e.before);
    return p;
}
