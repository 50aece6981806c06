// The plan of an import: what each item of a bundle would do to a site,
// decided by name (ignoring letter case, as the tabs compare names) before
// anything is sent.
//
//   Create     the site has no item of that name
//   Change     it has one that differs (the members that differ are listed)
//   Unchanged  it has one equal to the bundle's
//   Conflict   the item cannot be applied: a check of the console's tabs or
//              rule wizard fails, a rule names a camera or a server the
//              site lacks, or a schedule or list neither there nor imported
//
// An import never deletes: items of the site that the bundle does not name
// stay as they are. The plan also lists every missing Izo server and camera
// with the rules that name it.
#pragma once

#include "ExBundle.h"
#include "ExSite.h"

#include "CWkClock.h"

#include <optional>
#include <string>
#include <vector>

enum class ExAction { Create, Change, Unchanged, Conflict };
// "create", "change", "unchanged", "conflict".
const char *ExActionWord(ExAction action);
int ExActionMessage(ExAction action);

struct ExPlanItem {
    ExPart part = ExPart::Lists;
    size_t index = 0; // the item's place in its part of the bundle
    std::string name;
    ExAction action = ExAction::Create;
    int siteId = 0;                   // Change, Unchanged: the item's id at the site
    std::vector<std::string> changes; // Change: the bundle members that differ
    std::string conflict;             // Conflict: why
    std::vector<std::string> notes;   // what to know (dates in the past, a camera taken by its channel...)
    std::vector<size_t> needs;        // plan items that must be applied first (a rule's new schedule or list)

    bool Applies() const { return action == ExAction::Create || action == ExAction::Change; }
    // The details as one text: the changes, or the conflict, then the notes.
    std::string DetailText() const;
};

// An Izo server, or a camera of a known server, that rules of the bundle
// name and the site lacks.
struct ExMissing {
    std::string server;
    std::optional<ExCameraRef> camera; // none: the server itself is missing
    std::vector<std::string> rules;
    std::string Text() const;
};

struct ExPlan {
    std::vector<ExPlanItem> items; // in the order they are applied
    std::vector<ExMissing> missing;

    size_t Count(ExAction action) const;
    // No item to create or change.
    bool NothingToDo() const { return Count(ExAction::Create) + Count(ExAction::Change) == 0; }
    // The plan item of a part's bundle item.
    const ExPlanItem *Find(ExPart part, size_t index) const;
};

// The plan of the bundle against the site. The clock gives "now" for the
// rule wizard's expiry test and "today" for dates in the past.
ExPlan ExMakePlan(const ExBundle &bundle, const ExSite &site, const CWkClock &clock = CWkClock::System());

// The cameras of a bundle rule at a site: by server name, then by camera
// name on a server the directory lists and reaches, else by channel; on an
// unreachable server or one the directory no longer lists (deleted), by
// channel alone, as the rule wizard keeps such cameras.
struct ExCameraMatch {
    WkCameraKeySet keys;
    std::vector<ExMissing> missing; // one per camera not found, in the rule's order
    std::vector<std::string> notes;
};
ExCameraMatch ExMatchCameras(const ExSite &site, const ExRule &rule);
