/*
 * Sends import requests over a session opened only for the import, and turns each answer into a
 * completion or an exception. The constructor starts the logon. Send first waits for the logon
 * through WaitLoggedOn, notes how many relay records exist, sends, and then waits for a later
 * record that holds the request's success completion or any failure. Wait polls the relay in short
 * slices until a predicate holds, the answer time-out passes or Cancel sets the flag. A failure
 * becomes CExchangeRefusal when the change is taken as not made and CExchangeLost when it may have
 * been made; a fatal failure is kept in m_lost, so every later Send refuses at once.
 */
#include "ExSession.h"

#include "COrvAmsClient.h"
#include "CWK_StatusMsg.h"
#include "ExText.h"
#include "CAmsRequest.h"
#include "wk_httpd_client.h"
#include "wk_log.h"

std::optional<std::string> ExFailureText(const OrvCompletion &completion)
{
    // Only the five failure completions carry a text; every other alternative, successes included,
    // falls to the generic lambda and yields none.
    return std::visit(OrvOverloaded{
                          [](const Orv::OnRequestFailed &f) -> std::optional<std::string> { return f.text; },
                          [](const Orv::OnIzoServerError &f) -> std::optional<std::string> { return f.text; },
                          [](const Orv::OnRuleFailed &f) -> std::optional<std::string> { return f.text; },
                          [](const Orv::OnScheduleFailed &f) -> std::optional<std::string> { return f.text; },
                          [](const Orv::OnHolidayListFailed &f) -> std::optional<std::string> { return f.text; },
                          [](const auto &) -> std::optional<std::string> { return std::nullopt; },
                      },
                      completion);
}

bool ExIsHttpClientText(const std::string &text, std::initializer_list<int> codes)
{
    // Each code's string is compared in the GUI language and in US English, so a failure reported
    // in either language is recognised.
    const int lang = wk_gui_get_lang();
    for (int code : codes)
        if (text == wk_httpd_client_error_string_ext(code, lang, 1) ||
            text == wk_httpd_client_error_string_ext(code, WK_LANG_EN_US, 1))
            return true;
    return false;
}

bool ExMayHaveApplied(const OrvCompletion &failure, const std::string &text)
{
    // The three change failures carry their own mayHaveApplied flag. Any other completion, such as
    // OnRequestFailed, is judged from its text: only no response, a stream time-out or a failed
    // write of headers or post data counts as possibly applied.
    return std::visit(OrvOverloaded{
                          [](const Orv::OnRuleFailed &f) { return f.mayHaveApplied; },
                          [](const Orv::OnScheduleFailed &f) { return f.mayHaveApplied; },
                          [](const Orv::OnHolidayListFailed &f) { return f.mayHaveApplied; },
                          [&](const auto &) {
                              return ExIsHttpClientText(text, {WK_HTTPD_NO_RESPONSE, WK_HTTPD_STREAM_TIMEOUT,
                                                               WK_HTTPD_WRITE_HEADERS_FAILED,
                                                               WK_HTTPD_WRITE_POST_DATA_FAILED});
                          },
                      },
                      failure);
}

bool ExEndedBeforeReadTimeout(std::chrono::steady_clock::time_point since)
{
    const auto elapsed = std::chrono::steady_clock::now() - since;
    // A second of slack is taken off the read time-out: with 30000 ms, a report after 20 s counts
    // as an early close, and one after 29.5 s counts as the time-out itself.
    return elapsed < std::chrono::milliseconds(CAmsRequest::ReadTimeoutMs()) - std::chrono::seconds(1);
}

CExSession::CExSession(const std::string &host, int port, const std::string &user, const std::string &password,
                       std::chrono::milliseconds answerTimeout)
    : m_timeout(answerTimeout)
{
    try {
        m_client = std::make_unique<COrvAmsClient>(host, port, user, password, &m_relay, m_ruleSet,
                                                   COrvAmsClient::Mode::LogonOnly);
    } catch (const std::exception &e) {
        // Any exception while making the client becomes a refusal, because nothing has been sent
        // yet.
        throw CExchangeRefusal(e.what());
    }
}

CExSession::~CExSession()
{
    if (!m_loggedOn) {
        // A session the AMS may open meanwhile is logged off, not left to expire.
        m_cancelled = false;
        // Waits up to m_timeout for either answer to the logon; the result is ignored, and the
        // client is destroyed afterwards whatever happened.
        Wait([](const std::vector<COrvRecordingRelay::Record> &records) {
            for (const auto &r : records)
                if (r.name == "OnLoggedOn" || r.name == "OnRequestFailed")
                    return true;
            return false;
        });
    }
    m_client.reset();
}

template <class Pred> bool CExSession::Wait(Pred &&pred)
{
    // The deadline is fixed once, so the whole wait lasts at most m_timeout, however many slices
    // run.
    const auto deadline = std::chrono::steady_clock::now() + m_timeout;
    // In slices, so that a cancel from another thread is seen soon.
    while (!m_cancelled) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return false;
        // With 250 ms left, the slices are 100, 100 and 50 ms; the cancel flag is checked between
        // slices.
        const auto slice = std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(100));
        if (m_relay.WaitUntil(pred, std::chrono::duration_cast<std::chrono::milliseconds>(slice)))
            return true;
    }
    return false;
}

void CExSession::WaitLoggedOn()
{
    // The predicate scans every record from the start, so an answer that arrived before this call
    // still counts.
    if (m_loggedOn)
        return;
    std::optional<std::string> failure;
    const bool answered = Wait([&](const std::vector<COrvRecordingRelay::Record> &records) {
        for (const auto &r : records) {
            if (r.name == "OnLoggedOn")
                return true;
            if (r.name == "OnRequestFailed") {
                failure = std::get<Orv::OnRequestFailed>(*r.completion).text;
                return true;
            }
        }
        return false;
    });
    // The failure is checked first, because the predicate also returns true on a failure, which
    // makes answered true.
    if (failure)
        throw CExchangeRefusal(*failure);
    if (!answered)
        throw CExchangeRefusal(wk_gui_format(WK_MSG_STATUS_TIMEOUT));
    m_loggedOn = true;
}

OrvCompletion CExSession::Send(const OrvRequest &request)
{
    WaitLoggedOn();
    if (m_lost)
        throw CExchangeRefusal(*m_lost, ExFailure::ConnectionLost, false);
    // Records before the mark belong to earlier requests; starting after it keeps an earlier
    // answer of the same kind from being taken for this one.
    const size_t mark = m_relay.Records().size();
    try {
        m_client->Send(request);
    } catch (const CWK_StatusMsg &e) {
        // A text that cannot go into a request: nothing was sent.
        throw CExchangeRefusal(e.GetMessage());
    } catch (const std::exception &e) {
        throw CExchangeRefusal(e.what());
    }
    const auto sent = std::chrono::steady_clock::now();
    // The awaited success is named by the kName of the request type's Completion.
    const char *success =
        std::visit([](const auto &r) { return std::decay_t<decltype(r)>::Completion::kName; }, request);
    std::optional<OrvCompletion> outcome;
    const bool answered = Wait([&](const std::vector<COrvRecordingRelay::Record> &records) {
        for (size_t i = mark; i < records.size(); ++i) {
            const auto &r = records[i];
            // The first record after the mark that is either this request's success or any failure
            // ends the wait.
            if (r.completion && (r.name == success || ExFailureText(*r.completion))) {
                outcome = r.completion;
                return true;
            }
        }
        return false;
    });
    // No answer is treated as lost rather than refused, because the request may have reached the
    // AMS.
    if (!answered) {
        wk_log_message(WK_LOG_WARNING, "Import: no answer to %s", OrvName(request));
        // A cancel while the request is out leaves it as unsettled as a time-out.
        throw CExchangeLost(wk_gui_format(WK_MSG_STATUS_TIMEOUT), ExFailure::TimedOut);
    }
    if (std::optional<std::string> text = ExFailureText(*outcome)) {
        if (const auto *failed = std::get_if<Orv::OnRequestFailed>(&*outcome); failed && failed->fatal) {
            // The session has ended (its connection lost, the AMS shutting
            // down) while the request was out.
            m_lost = *text;
            throw CExchangeLost(*text, ExFailure::ConnectionLost);
        }
        // A failure that may have been applied counts as lost: ConnectionLost when it came well
        // before the read time-out, TimedOut otherwise. Every other failure is a plain refusal.
        if (ExMayHaveApplied(*outcome, *text))
            throw CExchangeLost(*text, ExEndedBeforeReadTimeout(sent) ? ExFailure::ConnectionLost : ExFailure::TimedOut);
        throw CExchangeRefusal(*text);
    }
    return *outcome;
}
