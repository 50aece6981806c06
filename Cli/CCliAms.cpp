/*
 * Carries one command-line run's traffic with the AMS. Reads go through ReadEach as parallel
 * requests; changes go through Change on a logged-on session. The constructor starts a logon only
 * for changing runs outside dry run. Reads use that session if there is one, otherwise a
 * CCliReadClient created on first use. Answers are awaited against the context's remaining time
 * and turned into CCliError exit codes. In dry run, Change only records a preview built by
 * Preview, and CliPrintChangeResults prints these previews.
 */
#include "CCliAms.h"

#include "CAmsRequest.h"
#include "COrvAmsClient.h"
#include "CWK_StatusMsg.h"
#include "CWkXmlDoc.h"
#include "CliSettle.h"
#include "ExSession.h"
#include "OrvAlarmStateRequests.h"
#include "OrvDbPropRequests.h"
#include "OrvIzoRequests.h"
#include "OrvUserRequests.h"
#include "wk_http_log_mask.h"
#include "wk_httpd_client.h"
#include "wk_log.h"
#include "wk_status.h"
#include "wk_xml.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A client for reads only: no session, no load chain. Request errors are
// taken by each read itself.
class CCliReadClient : public CAmsClientBase {
public:
    CCliReadClient(const CliConnectionSettings &c)
        : CAmsClientBase(c.host, 1, c.host, c.port, c.user, c.password, wk_gui_get_lang())
    {
    }
    // Left empty: failures reach each fetch through its own OnError or OnEnd.
    void OnRequestError(const std::string &, bool) override {}
};

// The answers of the reads of one Read call.
struct CliFetchState {
    struct Answer {
        bool done = false;
        bool ok = false;
        std::string body;
        int code = 0; // WK_HttpdClient_Error; -1 when the request ended without a report
        int httpStatus = 0;
        std::string text;
    };
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Answer> answers;
    size_t done = 0;

    // The first report for an index wins. A later one, such as OnEnd after OnResponse, is ignored,
    // so done counts each index once.
    void Finish(size_t index, Answer answer)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (answers[index].done)
            return;
        answer.done = true;
        answers[index] = std::move(answer);
        ++done;
        changed.notify_all();
    }
};

// One read: a GET of the page, or a POST of the body, as the console sends it.
class CCliFetch : public CAmsRequest {
public:
    // An empty body is passed as null, which makes the request a GET; otherwise the body is
    // posted.
    CCliFetch(CAmsClientBase *client, const CliPage &page, std::shared_ptr<CliFetchState> state, size_t index)
        : CAmsRequest(client, page.page, false, true, page.body.empty() ? nullptr : page.body.c_str(),
                      static_cast<int>(page.body.size())),
          m_state(std::move(state)), m_index(index)
    {
    }

protected:
    void OnResponse(const char *data, int length, const char *) override
    {
        CliFetchState::Answer answer;
        answer.ok = true;
        answer.body.assign(data, static_cast<size_t>(length));
        m_state->Finish(m_index, std::move(answer));
    }
    void OnError(const WkHttpdResponse *report) override
    {
        CliFetchState::Answer answer;
        answer.code = report ? report->code : -1;
        answer.httpStatus = report ? report->httpStatus : 0;
        answer.text = ReportText(report);
        m_state->Finish(m_index, std::move(answer));
    }
    // Marks the answer as failed with code -1 only if no response or error was recorded before it.
    void OnEnd() override
    {
        CliFetchState::Answer answer;
        answer.code = -1;
        m_state->Finish(m_index, std::move(answer));
    }

private:
    std::shared_ptr<CliFetchState> m_state;
    size_t m_index;
};

bool IsTimeoutText(const std::string &text)
{
    return ExIsHttpClientText(text, {WK_HTTPD_NO_RESPONSE, WK_HTTPD_STREAM_TIMEOUT});
}

// A request body of the rule-set writes: root, sessionID, then what fill adds.
template <class Fill> std::string SessionDocument(const char *rootName, const std::string &sessionId, Fill &&fill)
{
    CWkXmlDoc document;
    document.NewDoc(rootName);
    // sessionID is always the first child of the root; fill adds the rest after it.
    if (!xmlNewChildChar(document.GetRoot(), nullptr, "sessionID", sessionId.c_str()))
        throw CWK_StatusMsg(WK_SYSTEM, "Failed to create sessionID node");
    fill(document.GetRoot());
    return std::string(document.GetText(), static_cast<size_t>(document.GetTextLength()));
}

std::string IdDocument(const char *rootName, const std::string &sessionId, int id)
{
    return SessionDocument(rootName, sessionId, [&](xmlNodePtr root) {
        if (!xmlNewChildInt(root, nullptr, "id", id))
            throw CWK_StatusMsg(WK_SYSTEM, "Failed to add id node");
    });
}

// The completion's failure text, when it reports a failure.
std::optional<std::string> FailureText(const OrvCompletion &completion, bool *connectionLost)
{
    // connectionLost is set only for fatal failures whose text is the lost-connection or
    // shutting-down message. Other failures still return their text.
    const auto *failed = std::get_if<Orv::OnRequestFailed>(&completion);
    *connectionLost = failed && failed->fatal &&
                      (failed->text == CliMsg(WK_MSG_AMS_CONNECTION_LOST) || failed->text == CliMsg(WK_MSG_AMS_SHUTTING_DOWN));
    return ExFailureText(completion);
}

} // namespace

// m_started is used later to tell a logon time-out from a connection closed early.
CCliAms::CCliAms(CliContext &context, bool change) : m_context(context), m_started(std::chrono::steady_clock::now())
{
    // Read-only runs and dry runs open no session.
    if (!change || context.dryRun)
        return;
    const CliConnectionSettings &c = context.connection;
    try {
        m_session = std::make_unique<COrvAmsClient>(c.host, c.port, c.user, c.password, &m_relay, m_ruleSet,
                                                    COrvAmsClient::Mode::LogonOnly);
    } catch (const std::exception &e) {
        throw CCliError(CLI_EXIT_CONNECT, CliMsg(WK_MSG_CLI_CANNOT_CONNECT,
                                                 {wk_arg_string("host", c.host.c_str()), wk_arg_int("port", c.port),
                                                  wk_arg_string("reason", e.what())}));
    }
}

CCliAms::~CCliAms()
{
    // The wait is bounded by the context's remaining time. The session is reset before the read
    // client.
    if (m_session && !m_loggedOn) {
        // A session that the AMS may have opened meanwhile is logged off, not
        // left to expire: wait for the logon's answer first.
        m_relay.WaitUntil(
            [](const std::vector<COrvRecordingRelay::Record> &records) {
                for (const auto &r : records)
                    if (r.name == "OnLoggedOn" || r.name == "OnRequestFailed")
                        return true;
                return false;
            },
            m_context.Remaining());
    }
    m_session.reset();
    m_reader.reset();
}

CAmsClientBase &CCliAms::ReadClient()
{
    // Reads reuse the session client when there is one.
    if (m_session)
        return *m_session;
    if (!m_reader) {
        try {
            m_reader = std::make_unique<CCliReadClient>(m_context.connection);
        } catch (const std::exception &e) {
            const CliConnectionSettings &c = m_context.connection;
            throw CCliError(CLI_EXIT_CONNECT, CliMsg(WK_MSG_CLI_CANNOT_CONNECT,
                                                     {wk_arg_string("host", c.host.c_str()), wk_arg_int("port", c.port),
                                                      wk_arg_string("reason", e.what())}));
        }
    }
    return *m_reader;
}

COrvAmsClient &CCliAms::Client()
{
    WaitLoggedOn();
    return *m_session;
}

void CCliAms::ThrowTimeout() const
{
    throw CCliError(CLI_EXIT_TIMEOUT, CliMsg(WK_MSG_CLI_TIMED_OUT, {wk_arg_int("seconds", m_context.timeoutSeconds)}));
}

CCliError CCliAms::ReadFailure(const CliContext &context, int code, int httpStatus, const std::string &text,
                               bool cutShort)
{
    const CliConnectionSettings &c = context.connection;
    auto cannotConnect = [&] {
        return CCliError(CLI_EXIT_CONNECT, CliMsg(WK_MSG_CLI_CANNOT_CONNECT,
                                                  {wk_arg_string("host", c.host.c_str()), wk_arg_int("port", c.port),
                                                   wk_arg_string("reason", text.c_str())}));
    };
    switch (code) {
    case WK_HTTPD_NON_OK:
        // The AMS answered: a refused logon is a logon failure, anything else
        // is the AMS refusing the request, with its own reason.
        if (httpStatus == 401)
            return cannotConnect();
        return CCliError(CLI_EXIT_REFUSED, text);
    case WK_HTTPD_NO_RESPONSE:
    case WK_HTTPD_STREAM_TIMEOUT:
        // A connection the AMS closed is one that could not be used, not a time-out.
        return cutShort ? cannotConnect() : CCliError(CLI_EXIT_TIMEOUT, text);
    default: return cannotConnect();
    }
}

std::vector<std::string> CCliAms::Read(const std::vector<CliPage> &pages)
{
    std::vector<std::string> bodies(pages.size());
    ReadEach(pages, [&](size_t index, std::string &&body) { bodies[index] = std::move(body); });
    return bodies;
}

void CCliAms::ReadEach(const std::vector<CliPage> &pages, const std::function<void(size_t, std::string &&)> &handle)
{
    auto state = std::make_shared<CliFetchState>();
    state->answers.resize(pages.size());
    const auto started = std::chrono::steady_clock::now();
    std::vector<CAsyncXmlRequestPtr<CCliFetch>> requests;
    CAmsClientBase &client = ReadClient();
    for (size_t i = 0; i < pages.size(); ++i) {
        requests.emplace_back(new CCliFetch(&client, pages[i], state, i));
        requests.back()->Arm();
    }
    // Each answer is handled as soon as it and those before it are in,
    // while the AMS is still writing the later ones. Whatever is still
    // outstanding when this ends (a failure) is cancelled with the requests.
    for (size_t i = 0; i < pages.size(); ++i) {
        CliFetchState::Answer answer;
        {
            std::unique_lock<std::mutex> lock(state->lock);
            // Waits only for answer i; later answers may already be in. A time-out throws, which
            // destroys the requests.
            if (!state->changed.wait_for(lock, m_context.Remaining(), [&] { return state->answers[i].done; }))
                ThrowTimeout();
            answer = std::move(state->answers[i]);
        }
        if (!answer.ok)
            throw ReadFailure(m_context, answer.code, answer.httpStatus, answer.text, ExEndedBeforeReadTimeout(started));
        // The journal learns what the AMS holds before a change.
        if (COrvWriteObserver *observer = COrvAmsClient::GetWriteObserver(); observer && pages[i].body.empty())
            observer->OnPageRead(m_context.connection.host, m_context.connection.port, pages[i].page, answer.body);
        // handle receives the bodies in page order, whatever order they arrived in.
        handle(i, std::move(answer.body));
    }
}

void CCliAms::WaitLoggedOn()
{
    if (m_loggedOn)
        return;
    std::optional<std::string> failure;
    const bool answered = m_relay.WaitUntil(
        [&](const std::vector<COrvRecordingRelay::Record> &records) {
            // The first OnLoggedOn or OnRequestFailed in record order decides the outcome.
            for (const auto &r : records) {
                if (r.name == "OnLoggedOn")
                    return true;
                if (r.name == "OnRequestFailed") {
                    failure = std::get<Orv::OnRequestFailed>(*r.completion).text;
                    return true;
                }
            }
            return false;
        },
        m_context.Remaining());
    if (!answered)
        ThrowTimeout();
    if (failure) {
        const CliConnectionSettings &c = m_context.connection;
        throw CCliError(
            IsTimeoutText(*failure) && !ExEndedBeforeReadTimeout(m_started) ? CLI_EXIT_TIMEOUT : CLI_EXIT_CONNECT,
            CliMsg(WK_MSG_CLI_CANNOT_CONNECT, {wk_arg_string("host", c.host.c_str()), wk_arg_int("port", c.port),
                                               wk_arg_string("reason", failure->c_str())}));
    }
    // Set only on success, so later calls return at once.
    m_loggedOn = true;
}

std::optional<OrvCompletion> CCliAms::Change(const OrvRequest &request, int failureMessage)
{
    if (m_context.dryRun) {
        try {
            // The preview uses an empty session ID. Its body is stored in the form that
            // wk_http_loggable_body returns.
            CliRequestPreview preview = Preview(request, "");
            preview.body = wk_http_loggable_body(preview.body.data(), static_cast<int>(preview.body.size()));
            m_previews.push_back(std::move(preview));
        } catch (const CWK_StatusMsg &e) {
            throw CCliError(CLI_EXIT_USAGE, e.GetMessage());
        }
        return std::nullopt;
    }
    WaitLoggedOn();
    const std::vector<COrvRecordingRelay::Record> before = m_relay.Records();
    // Any earlier fatal failure stops the change before anything is sent.
    for (const auto &r : before)
        if (r.name == "OnRequestFailed" && std::get<Orv::OnRequestFailed>(*r.completion).fatal)
            // The session has ended (a lost connection): nothing more is sent on it.
            throw CCliError(CLI_EXIT_CONNECT, std::get<Orv::OnRequestFailed>(*r.completion).text);
    // Records up to the mark came before this send, so the wait below only looks at later ones.
    const size_t mark = before.size();
    try {
        m_session->Send(request);
    } catch (const CWK_StatusMsg &e) {
        // A text that cannot go into a request, or a credential that cannot
        // be encrypted: nothing was sent.
        throw CCliError(CLI_EXIT_USAGE, e.GetMessage());
    }
    const auto sent = std::chrono::steady_clock::now();
    // The success record is named after kName of the request's Completion type.
    const char *success =
        std::visit([](const auto &r) { return std::decay_t<decltype(r)>::Completion::kName; }, request);
    std::optional<OrvCompletion> outcome;
    const bool answered = m_relay.WaitUntil(
        [&](const std::vector<COrvRecordingRelay::Record> &records) {
            for (size_t i = mark; i < records.size(); ++i) {
                const auto &r = records[i];
                // Records without a completion are skipped.
                if (!r.completion)
                    continue;
                bool lost = false;
                if (r.name == success || FailureText(*r.completion, &lost)) {
                    outcome = r.completion;
                    return true;
                }
            }
            return false;
        },
        m_context.Remaining());
    if (!answered) {
        std::string seen;
        for (const auto &r : m_relay.Records())
            seen += " " + r.name;
        // Logs the names of every record the session reported, to explain the missing completion.
        wk_log_message(WK_LOG_WARNING, "No completion of %s; the session reported:%s", success, seen.c_str());
        return Settle(request, CLI_EXIT_TIMEOUT,
                      CliMsg(WK_MSG_CLI_TIMED_OUT, {wk_arg_int("seconds", m_context.timeoutSeconds)}));
    }
    bool lost = false;
    if (std::optional<std::string> text = FailureText(*outcome, &lost)) {
        // The outcome decides the result. A lost connection settles with the connect code. An
        // outcome that may have been applied settles with the connect or time-out code, depending
        // on the time since sending. Anything else is a refusal; a failureMessage of 0 keeps the
        // AMS's own text.
        if (lost)
            return Settle(request, CLI_EXIT_CONNECT, *text);
        if (ExMayHaveApplied(*outcome, *text))
            return Settle(request, ExEndedBeforeReadTimeout(sent) ? CLI_EXIT_CONNECT : CLI_EXIT_TIMEOUT, *text);
        throw CCliError(CLI_EXIT_REFUSED,
                        failureMessage ? CliMsg(failureMessage, {wk_arg_string("reason", text->c_str())}) : *text);
    }
    return outcome;
}

OrvCompletion CCliAms::Settle(const OrvRequest &request, int lossStatus, const std::string &lossText)
{
    return CliSettle(m_context, request, lossStatus, lossText);
}

CliRequestPreview CCliAms::Preview(const OrvRequest &request, const std::string &sessionId)
{
    // Every preview is a POST of a request document to the page given.
    auto post = [](const char *page, std::string body) { return CliRequestPreview{"POST", page, std::move(body)}; };
    return std::visit(
        OrvOverloaded{
            [&](const Orv::AddIzoServer &r) {
                return post("/serverManager.xml", wk_orv_izo_add_change_body(sessionId, r.server, false));
            },
            [&](const Orv::ChangeIzoServer &r) {
                return post("/serverManager.xml", wk_orv_izo_add_change_body(sessionId, r.server, true));
            },
            [&](const Orv::DeleteIzoServer &r) {
                return post("/serverManager.xml", wk_orv_izo_id_body("deleteIzoServer", sessionId, r.serverId));
            },
            [&](const Orv::RestoreIzoServer &r) {
                return post("/serverManager.xml", wk_orv_izo_id_body("undeleteIzoServer", sessionId, r.serverId));
            },
            [&](const Orv::AddUser &r) {
                return post("/userManager.xml", wk_orv_user_add_change_body(sessionId, r.user, false));
            },
            [&](const Orv::ChangeUser &r) {
                return post("/userManager.xml", wk_orv_user_add_change_body(sessionId, r.user, true));
            },
            [&](const Orv::AddAlarmState &r) {
                return post("/ackStateManager.xml", wk_orv_alarmstate_add_change_body(sessionId, r.state, false));
            },
            [&](const Orv::ChangeAlarmState &r) {
                return post("/ackStateManager.xml", wk_orv_alarmstate_add_change_body(sessionId, r.state, true));
            },
            [&](const Orv::SetDatabaseProperties &r) {
                // This body is built without the session ID.
                return post("/setDatabaseProperties.xml", wk_orv_dbprop_set_body(r.properties));
            },
            [&](const Orv::CreateHolidayList &r) {
                return post("/createHolidayList.xml",
                            SessionDocument("createHolidayListReq", sessionId,
                                            [&](xmlNodePtr root) { r.list.ToXml(root, nullptr); }));
            },
            [&](const Orv::ChangeHolidayList &r) {
                return post("/changeHolidayList.xml",
                            SessionDocument("changeHolidayListReq", sessionId,
                                            [&](xmlNodePtr root) { r.list.ToChangeXml(root, r.previous); }));
            },
            [&](const Orv::DeleteHolidayList &r) {
                return post("/deleteHolidayList.xml", IdDocument("deleteHolidayListReq", sessionId, r.list.GetId()));
            },
            [&](const Orv::CreateSchedule &r) {
                return post("/createAlarmSuspensionSchedule.xml",
                            SessionDocument("createAlarmSuspensionScheduleReq", sessionId,
                                            [&](xmlNodePtr root) { r.schedule.ToXml(root, nullptr); }));
            },
            [&](const Orv::ChangeSchedule &r) {
                return post("/changeAlarmSuspensionSchedule.xml",
                            SessionDocument("changeAlarmSuspensionScheduleReq", sessionId,
                                            [&](xmlNodePtr root) { r.schedule.ToXml(root, nullptr); }));
            },
            [&](const Orv::DeleteSchedule &r) {
                return post("/deleteAlarmSuspensionSchedule.xml",
                            IdDocument("deleteAlarmSuspensionScheduleReq", sessionId, r.schedule.GetId()));
            },
            [&](const Orv::CreateRule &r) {
                return post("/createAlarmSuspensionRule.xml",
                            SessionDocument("createAlarmSuspensionRuleReq", sessionId,
                                            [&](xmlNodePtr root) { r.rule.ToXml(root, nullptr); }));
            },
            [&](const Orv::ChangeRule &r) {
                return post("/changeAlarmSuspensionRule.xml",
                            SessionDocument("changeAlarmSuspensionRuleReq", sessionId,
                                            [&](xmlNodePtr root) { r.rule.ToXml(root, nullptr); }));
            },
            [&](const Orv::DeleteRule &r) {
                return post("/deleteAlarmSuspensionRule.xml",
                            IdDocument("deleteAlarmSuspensionRuleReq", sessionId, r.rule.GetId()));
            },
            [&](const auto &r) -> CliRequestPreview {
                // Request kinds without an entry above throw WK_BAD_PARAMETER. Change turns this
                // into CLI_EXIT_USAGE.
                throw CWK_StatusMsg(WK_BAD_PARAMETER, std::string(r.kName) + " has no preview");
            },
        },
        request);
}

void CliPrintChangeResults(const CCliAms &ams, const CliJson &results)
{
    const CliContext &context = const_cast<CCliAms &>(ams).Context();
    if (ams.IsDryRun()) {
        // In JSON, prints one object with "dryRun" true and the list of requests, indented by 2.
        if (context.format == CliFormat::Json) {
            CliJson requests = CliJson::array();
            for (const CliRequestPreview &p : ams.Previews())
                requests.push_back({{"method", p.method}, {"page", p.page}, {"body", p.body}});
            fprintf(context.out, "%s\n", CliJsonText(CliJson{{"dryRun", true}, {"requests", requests}}, 2).c_str());
            return;
        }
        context.Note(CliMsg(WK_MSG_CLI_DRY_RUN));
        for (const CliRequestPreview &p : ams.Previews())
            fprintf(context.out, "%s %s\n%s\n", p.method.c_str(), p.page.c_str(), p.body.c_str());
        return;
    }
    // Quiet mode prints nothing for a real run; the dry-run output above is printed even when
    // quiet.
    if (context.quiet)
        return;
    // Prints the Id, Name and Result columns from the fields id, name and result.
    CliPrintRows(context, results, {{"Id", "id"}, {"Name", "name"}, {"Result", "result"}});
}
