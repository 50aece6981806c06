// Allocation of request objects with the failure texts of the client.
#pragma once

#include "CWK_StatusMsg.h"
#include "wk_log.h"
#include "wk_status.h"

#include <new>
#include <string>
#include <utility>

// new T(args...). An allocation failure is logged at ERROR and thrown as a
// CWK_StatusMsg with status 7 and the text "new <className> failed" followed
// by suffix (" in COrvAmsClient -- should never happen" for the
// administration families and the session requests). Other exceptions of
// the constructor pass unchanged.
template <class T, class... Args>
T *wk_orv_new_request(const char *className, const char *suffix, Args &&...args)
{
    try {
        return new T(std::forward<Args>(args)...);
    } catch (const std::bad_alloc &) {
        std::string text = std::string("new ") + className + " failed" + (suffix ? suffix : "");
        wk_log_message(WK_LOG_ERROR, "%s", text.c_str());
        throw CWK_StatusMsg(WK_SYSTEM, text);
    }
}

inline constexpr const char kOrvNewFailedSuffix[] = " in COrvAmsClient -- should never happen";
