#include "wk_log_capture.h"

#include "wk_log.h"

// The hooks are exchanged without a start banner: a capture only redirects
// the log for a while, and the banner would be noise in the test output.
WkLogCapture::WkLogCapture() : m_hook(new WkLogHook{}), m_previous(nullptr)
{
    m_hook->userData = this;
    m_hook->write = &WkLogCapture::write;
    m_previous = wk_log_exchange_hook(m_hook);
}

WkLogCapture::~WkLogCapture()
{
    wk_log_exchange_hook(m_previous);
    delete m_hook;
}

int WkLogCapture::write(void *self, const wk_time *, const char *line)
{
    auto *capture = static_cast<WkLogCapture *>(self);
    std::lock_guard<std::mutex> lock(capture->m_mutex);
    capture->m_lines.emplace_back(line);
    return 0;
}

std::vector<std::string> WkLogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

int WkLogCapture::count(const std::string &text) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const auto &line : m_lines)
        if (line.find(text) != std::string::npos)
            ++n;
    return n;
}

void WkLogCapture::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
}

std::string WkLogCapture::dump() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string all;
    for (const auto &line : m_lines)
        all += line + "\n";
    return all;
}
