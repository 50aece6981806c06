// Applying a plan: the chosen creates and changes, in the plan's order
// (Izo servers, acknowledgement states and users, then lists, schedules and
// rules, so that every rule finds its schedule and list), each through the
// console's own request, one after another. The first refusal stops the run;
// the report says what was applied and what was not.
//
// The site's rule set is the working copy: a new list or schedule enters it
// under the id the AMS answered, so that the rules that follow refer to it.
#pragma once

#include "ExPlan.h"

#include "OrvOperations.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// Why a request did not go through: the AMS refused it, the connection was
// lost (or the answer cut short), or no answer came in time.
enum class ExFailure { Refused, ConnectionLost, TimedOut };

// The AMS refused a request, or could not be asked; the text says why.
// sent: the request went out (false: the session was gone before it).
class CExchangeRefusal : public std::runtime_error {
public:
    explicit CExchangeRefusal(const std::string &text, ExFailure failure = ExFailure::Refused, bool sent = true)
        : std::runtime_error(text), m_failure(failure), m_sent(sent)
    {
    }
    ExFailure Failure() const { return m_failure; }
    bool Sent() const { return m_sent; }

private:
    ExFailure m_failure;
    bool m_sent;
};

// The request went out and its answer was lost: the AMS may or may not have
// made the change.
class CExchangeLost : public CExchangeRefusal {
public:
    CExchangeLost(const std::string &text, ExFailure failure) : CExchangeRefusal(text, failure, true) {}
};

// Sends one request of the console and waits for its answer.
class IExSender {
public:
    virtual ~IExSender() = default;
    // The completion that reports success; a refusal, a lost connection or
    // no answer in time throw CExchangeRefusal, and CExchangeLost when the
    // request went out but its answer was lost. A sender that can read the
    // AMS back may settle such a loss itself: it then returns the success
    // when the change is there.
    virtual OrvCompletion Send(const OrvRequest &request) = 0;
};

enum class ExResult {
    Applied,   // sent and accepted
    Unchanged, // nothing to send
    LeftOut,   // a conflict, or not chosen
    Refused,   // sent and refused, or its answer lost and the change not made: the run stopped here
    NotSent,   // chosen, but the run stopped before it (or the session was gone before it was sent)
    Unknown    // sent, its answer lost, and whether the AMS made it is not known: the run stopped here
};
const char *ExResultWord(ExResult result);

struct ExItemResult {
    ExResult result = ExResult::NotSent;
    std::string text; // Refused: the reason; LeftOut: the conflict; Applied: notes of the AMS
    int id = 0;       // Applied: the item's id at the site (a new one for a create)
    ExFailure failure = ExFailure::Refused; // Refused, Unknown and a NotSent that stopped the run: why
};

struct ExReport {
    std::vector<ExItemResult> items; // one per plan item
    size_t chosen = 0;               // creates and changes chosen
    size_t applied = 0;
    bool stopped = false; // a refusal, a loss or an unknown outcome ended the run
    std::string Summary() const;
};

// chosen: one flag per plan item (empty: every item). Conflicts and
// unchanged items are never sent; a chosen item whose plan needs were not
// chosen is left out. progress is told of each item as soon as it is decided.
ExReport ExApplyPlan(const ExPlan &plan, const ExBundle &bundle, ExSite &site, IExSender &sender,
                     const std::vector<bool> &chosen = {},
                     const std::function<void(size_t, const ExItemResult &)> &progress = {});

// The success a dry run stands in for: a create answers with the id the
// console sent; a change answers with nothing more.
OrvCompletion ExDryRunCompletion(const OrvRequest &request);
