// What undoing a journal entry takes, decided against the site as the AMS
// holds it now:
//
//   a delete      the object is created again from its "before" (an import
//                 of that one object, with its plan); a deleted Izo server,
//                 which the AMS keeps marked deleted, is restored
//   a change      the object is changed back to its "before" (an import of
//                 it; a rename is not undone: the object is not found under
//                 its former name); the database properties are set back
//   a create      the object is deleted; a restore, deleted again
//
// An object that differs from the entry's "after" was changed since: that is
// a conflict, overwritten only when forced. Users and acknowledgement states
// cannot be deleted through the AMS, so their creation cannot be undone.
#pragma once

#include "CJournal.h"
#include "ExBundle.h"
#include "ExSite.h"
#include "OrvRecords.h"

#include <optional>
#include <string>
#include <vector>

struct JournalUndoPlan {
    enum class Action {
        None,          // nothing to send (see refusal, or the object is as before)
        Import,        // apply bundle (its plan made against the site)
        RestoreServer, // siteId
        DeleteServer,  // siteId
        DeleteObject,  // the list, schedule or rule siteId of kind
        SetDatabase    // database
    };
    Action action = Action::None;
    std::string refusal;  // why it cannot be undone; empty when it can
    std::string conflict; // the object was changed since: what differs
    bool alreadyDone = false; // the object is as it was before the entry
    ExBundle bundle;      // Import
    int siteId = 0;
    COrvDatabaseProperties database;
    std::vector<std::string> notes; // what the undo cannot give back (passwords)
};

// The site must hold the part of the entry's kind (and for a rule, the
// lists and schedules); currentDatabase: the AMS's database properties, for
// an entry of that kind.
JournalUndoPlan JournalPlanUndo(const JournalEntry &entry, ExSite &site,
                                const std::optional<COrvDatabaseProperties> &currentDatabase = {});

// The items of one part of a bundle as JSON, by name (as the journal writes them).
std::vector<std::pair<std::string, std::string>> JournalItemsOf(const ExBundle &bundle, ExPart part);
