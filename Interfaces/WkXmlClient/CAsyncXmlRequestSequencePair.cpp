/*
 * Holds a client's two newest requests under its own wk_mutex. Push moves the current request into
 * the previous slot and releases the one that falls out; Clear releases both. Every removal goes
 * through CAsyncXmlRequest::Release after the lock is let go.
 */
#include "CAsyncXmlRequestSequencePair.h"

#include "CAsyncXmlRequest.h"
#include "CWK_StatusMsg.h"
#include "wk_status.h"

CAsyncXmlRequestSequencePair::CAsyncXmlRequestSequencePair(const std::string &name) : m_name(name)
{
    // A failed mutex throws before any request is held, so nothing is left to release.
    if (wk_mutex_create(&m_mutex) != WK_OK)
        throw CWK_StatusMsg(WK_SYSTEM, "wk_mutex_init in CAsyncXmlRequestSequencePair failed -- should never happen");
}

CAsyncXmlRequestSequencePair::~CAsyncXmlRequestSequencePair()
{
    // Clear takes the mutex, so it has to run before the mutex is finished.
    Clear();
    wk_mutex_finish(&m_mutex);
}

void CAsyncXmlRequestSequencePair::Push(CAsyncXmlRequest *request)
{
    CAsyncXmlRequest *dropped;
    {
        CWkMutexLock lock(&m_mutex);
        dropped = m_previous;
        m_previous = m_current;
        m_current = request;
    }
    // Outside the pair's lock: the dropped request's own handler may be
    // pushing into this pair right now.
    CAsyncXmlRequest::Release(dropped);
}

void CAsyncXmlRequestSequencePair::Clear()
{
    CAsyncXmlRequest *current;
    CAsyncXmlRequest *previous;
    {
        CWkMutexLock lock(&m_mutex);
        current = m_current;
        previous = m_previous;
        m_current = nullptr;
        m_previous = nullptr;
    }
    // Release returns at once for null, so empty slots need no check.
    CAsyncXmlRequest::Release(current);
    CAsyncXmlRequest::Release(previous);
}

void CAsyncXmlRequestSequencePair::DisconnectBoth()
{
    CWkMutexLock lock(&m_mutex);
    // Held under the lock: Disconnect does not delete, so both pointers stay valid meanwhile.
    if (m_current)
        m_current->Disconnect();
    if (m_previous)
        m_previous->Disconnect();
}

// The request stays owned by the pair; a later Push or Clear may release it.
CAsyncXmlRequest *CAsyncXmlRequestSequencePair::GetCurrent() const
{
    CWkMutexLock lock(&m_mutex);
    return m_current;
}

CAsyncXmlRequest *CAsyncXmlRequestSequencePair::GetPrevious() const
{
    CWkMutexLock lock(&m_mutex);
    return m_previous;
}
