/*
 * Makes one watch decision from the steady time, the last touch and the prompt state.
 */
#include "COrvInactivityWatch.h"

COrvInactivityWatch::Action COrvInactivityWatch::Check()
{
    const int64_t now = m_clock->SteadyMs();
    if (!m_promptShown && now - m_lastActivityMs.load() > m_limits.inactivityMs) {
        m_promptStartMs = now;
        m_promptShown = true;
        return Action::ShowPrompt;
    }
    // Touch never closes an open prompt; only PromptClosed or this expiry does.
    if (m_promptShown && now - m_promptStartMs > m_limits.promptMs) {
        m_promptShown = false;
        return Action::Expire;
    }
    return Action::None;
}
