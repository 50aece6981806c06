/*
 * Start ends any earlier session before creating its client, so each client runs under a fresh
 * serial; End clears both flags, destroys the client and advances the serial.
 */
#include "COrvSession.h"

void COrvSession::Start(const std::string &host, int port, const std::string &userName, const std::string &password,
                        COrvRelay &relay, CAmsAlarmSuspensionRules &ruleSet)
{
    End();
    m_watch.Touch();
    m_client = std::make_unique<COrvAmsClient>(host, port, userName, password, &relay, ruleSet);
}

void COrvSession::End()
{
    m_ready = false;
    m_reloadPending = false;
    m_client.reset();
    ++m_serial;
}
