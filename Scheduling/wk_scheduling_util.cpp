#include "wk_scheduling_util.h"

#include "CWK_StatusMsg.h"
#include "wk_log.h"
#include "wk_rule_types.h"

#include <cwctype>

void wk_sched_throw(const char *file, int line, int status, const char *text)
{
    wk_log_error_at(WK_LOG_ERROR, file, line, "%s", text);
    throw CWK_StatusMsg(status, text);
}

xmlNodePtr wk_sched_new_element(xmlNodePtr parent, const char *name)
{
    if (!parent || !name || !*name) {
        WK_LOG_ERROR_AT("wk_sched_new_element: bad parameter");
        return nullptr;
    }
    xmlNodePtr node = xmlNewChild(parent, nullptr, reinterpret_cast<const xmlChar *>(name), nullptr);
    if (!node)
        WK_LOG_ERROR_AT("Failed creating xml child node '%s'", name);
    return node;
}

bool wk_sched_name_length_ok(const std::string &name)
{
    return !name.empty() && name.size() <= WK_RULE_MAX_NAME_BYTES;
}

namespace {

// Decodes one UTF-8 sequence at text[pos]; false for a malformed one.
bool decode_utf8(const std::string &text, size_t &pos, char32_t &cp)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char c = byte(pos);
    int extra;
    if (c < 0x80) {
        cp = c;
        extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F;
        extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07;
        extra = 3;
    } else {
        return false;
    }
    if (pos + extra >= text.size())
        return false;
    for (int i = 1; i <= extra; ++i) {
        unsigned char cc = byte(pos + i);
        if ((cc & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (cc & 0x3F);
    }
    pos += extra + 1;
    return true;
}

} // namespace

bool wk_sched_equal_nocase(const std::string &a, const std::string &b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t ca, cb;
        size_t si = i, sj = j;
        if (!decode_utf8(a, i, ca) || !decode_utf8(b, j, cb))
            return a.size() - si == b.size() - sj && a.compare(si, std::string::npos, b, sj) == 0;
        if (ca != cb && std::towlower(static_cast<wint_t>(ca)) != std::towlower(static_cast<wint_t>(cb)))
            return false;
    }
    return i == a.size() && j == b.size();
}

const CWKTimeOfDayRange *wk_sched_range_at(const std::set<CWKTimeOfDayRange> &ranges, int day, int hour,
                                           int minute)
{
    auto it = ranges.upper_bound(CWKTimeOfDayRange(day, hour, minute, hour, minute));
    if (it == ranges.begin())
        return nullptr;
    --it;
    return it->GetDayOfWeek() == day ? &*it : nullptr;
}

bool wk_sched_range_overlaps(const std::set<CWKTimeOfDayRange> &ranges, const CWKTimeOfDayRange &range)
{
    const int newStart = range.GetStartHour() * 60 + range.GetStartMinute();
    const int newEnd = range.GetEndHour() * 60 + range.GetEndMinute();
    // Every range of the day that starts at or before the new end, latest first.
    auto it = ranges.upper_bound(CWKTimeOfDayRange(range.GetDayOfWeek(), range.GetEndHour(),
                                                   range.GetEndMinute(), range.GetEndHour(),
                                                   range.GetEndMinute()));
    while (it != ranges.begin()) {
        --it;
        if (it->GetDayOfWeek() != range.GetDayOfWeek())
            break;
        const int oldStart = it->GetStartHour() * 60 + it->GetStartMinute();
        const int oldEnd = it->GetEndHour() * 60 + it->GetEndMinute();
        if (newEnd >= oldStart && oldEnd >= newStart)
            return true;
    }
    return false;
}
