/*
 * Routes the process log into a rotating file. Open creates the folder, sets up a WkLogHook
 * through the error logger and installs it, closing any earlier file first. Close takes the hook
 * out of the log before freeing it.
 */
#include "COrvLogFile.h"

#include "wk_error_logger.h"
#include "wk_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace {

// mkdir -p with mode 0700 for the folders it creates.
bool MakeFolders(const std::string &folder)
{
    // Each prefix ending before a '/' is created in turn, then the whole path: "/a/b" tries "/a",
    // then "/a/b". Folders that already exist pass, and the final stat rejects a path that exists
    // as something other than a folder.
    for (size_t end = 1; end <= folder.size(); ++end) {
        if (end < folder.size() && folder[end] != '/')
            continue;
        const std::string part = folder.substr(0, end);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string COrvLogFile::DefaultFolder()
{
    std::string state;
    // XDG_STATE_HOME counts only when it is absolute. Without it or HOME, the empty result makes
    // Open use the working folder.
    if (const char *xdg = getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') {
        state = xdg;
    } else if (const char *home = getenv("HOME"); home && home[0]) {
        state = std::string(home) + "/.local/state";
    } else {
        return {};
    }
    return state + "/Veltria/Tarnwick";
}

bool COrvLogFile::Open(const std::string &folder, const char *baseName)
{
    if (folder.empty())
        return Open(baseName);
    if (!MakeFolders(folder)) {
        fprintf(stderr, "Tarnwick: cannot create the log folder %s: %s\n", folder.c_str(), strerror(errno));
        return false;
    }
    std::string path = folder;
    if (path.back() != '/')
        path += '/';
    return Open((path + baseName).c_str());
}

bool COrvLogFile::Open(const char *baseName)
{
    Close();
    auto hook = std::make_unique<WkLogHook>();
    if (wk_error_logger_init(hook.get(), baseName) != 0)
        return false;
    // The hook is kept only once the logger has been set up; on failure the unique_ptr frees it.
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
