#include "COrvLogFile.h"

#include "wk_error_logger.h"
#include "wk_log.h"

#include <memory>

bool COrvLogFile::Open(const char *baseName)
{
    Close();
    auto hook = std::make_unique<WkLogHook>();
    if (wk_error_logger_init(hook.get(), baseName) != 0)
        return false;
    m_hook = hook.release();
    wk_log_set_hook(m_hook);
    return true;
}

void COrvLogFile::Close()
{
    if (!m_hook)
        return;
    // Taken out without a new banner; once the exchange returns, no thread
    // writes into the file any more.
    wk_log_exchange_hook(nullptr);
    wk_error_logger_free(&m_hook->userData);
    delete m_hook;
    m_hook = nullptr;
}
