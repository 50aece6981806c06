#include "ExSession.h"

#include "COrvAmsClient.h"
#include "CWK_StatusMsg.h"
#include "ExText.h"
#include "wk_log.h"

namespace {

// The text of a completion that reports a failure; none for a success.
std::optional<std::string> FailureText(const OrvCompletion &completion)
{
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

} // namespace

CExSession::CExSession(const std::string &host, int port, const std::string &user, const std::string &password,
                       std::chrono::milliseconds answerTimeout)
    : m_timeout(answerTimeout)
{
    try {
        m_client = std::make_unique<COrvAmsClient>(host, port, user, password, &m_relay, m_ruleSet,
                                                   COrvAmsClient::Mode::LogonOnly);
    } catch (const std::exception &e) {
        throw CExchangeRefusal(e.what());
    }
}

CExSession::~CExSession()
{
    if (!m_loggedOn) {
        // A session the AMS may open meanwhile is logged off, not left to expire.
        m_cancelled = false;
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
    const auto deadline = std::chrono::steady_clock::now() + m_timeout;
    // In slices, so that a cancel from another thread is seen soon.
    while (!m_cancelled) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return false;
        const auto slice = std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(100));
        if (m_relay.WaitUntil(pred, std::chrono::duration_cast<std::chrono::milliseconds>(slice)))
            return true;
    }
    return false;
}

void CExSession::WaitLoggedOn()
{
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
    if (failure)
        throw CExchangeRefusal(*failure);
    if (!answered)
        throw CExchangeRefusal(wk_gui_format(WK_MSG_STATUS_TIMEOUT));
    m_loggedOn = true;
}

OrvCompletion CExSession::Send(const OrvRequest &request)
{
    WaitLoggedOn();
    const size_t mark = m_relay.Records().size();
    try {
        m_client->Send(request);
    } catch (const CWK_StatusMsg &e) {
        // A text that cannot go into a request: nothing was sent.
        throw CExchangeRefusal(e.GetMessage());
    } catch (const std::exception &e) {
        throw CExchangeRefusal(e.what());
    }
    const char *success =
        std::visit([](const auto &r) { return std::decay_t<decltype(r)>::Completion::kName; }, request);
    std::optional<OrvCompletion> outcome;
    const bool answered = Wait([&](const std::vector<COrvRecordingRelay::Record> &records) {
        for (size_t i = mark; i < records.size(); ++i) {
            const auto &r = records[i];
            if (r.completion && (r.name == success || FailureText(*r.completion))) {
                outcome = r.completion;
                return true;
            }
        }
        return false;
    });
    if (!answered) {
        wk_log_message(WK_LOG_WARNING, "Import: no answer to %s", OrvName(request));
        throw CExchangeRefusal(wk_gui_format(WK_MSG_STATUS_TIMEOUT));
    }
    if (std::optional<std::string> text = FailureText(*outcome))
        throw CExchangeRefusal(*text);
    return *outcome;
}
