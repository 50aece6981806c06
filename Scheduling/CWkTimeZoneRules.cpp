/*
 * Builds the UTC offset history of a zone from one of three sources: a fixed offset, a POSIX TZ
 * text parsed by CPosixParser, or TZif bytes read through CTzifReader, whose footer text becomes
 * the tail rule after the table's last transition. Load turns a name into a file below the zone
 * folder or into a POSIX text, and keeps each result, failures and their reasons included, in one
 * mutex-guarded process-wide map. OffsetAt binary-searches the table and hands instants at or
 * after its last transition to TailOffsetAt, which lays out the rule's transitions for the years
 * around the instant. NextChange steps through NextTransition until the offset differs.
 */
#include "CWkTimeZoneRules.h"

#include "wk_civil_time.h"
#include "wk_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

using wk_civil::DaysFromCivil;
using wk_civil::DaysInMonth;
using wk_civil::FloorDiv;
using wk_civil::IsLeap;
using wk_civil::kSecondsPerDay;
using wk_civil::WeekdayFromDays;

// A zone file larger than this is not a zone file.
constexpr size_t kMaxTzifBytes = 1 << 20;
// Longest zone name looked up (the AMS's record keeps at most 49 characters).
constexpr size_t kMaxNameBytes = 255;
// Transitions with an unchanged offset skipped before NextChange gives up and
// answers the transition it reached.
constexpr int kMaxSkippedTransitions = 1000;

// Lets callers pass a null error pointer when they do not want the reason.
void set_error(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
}

// Inclusive bounds of 93600 seconds either way; the int64_t parameter lets 32-bit TZif offsets be
// checked before they are narrowed to int.
bool offset_ok(int64_t offset)
{
    return offset >= -CWkTimeZoneRules::kMaxOffsetSeconds && offset <= CWkTimeZoneRules::kMaxOffsetSeconds;
}

// ---- POSIX TZ texts -----------------------------------------------------------

class CPosixParser {
public:
    // Holds a reference, so the text must outlive the parser; every use here is a temporary inside
    // one expression.
    explicit CPosixParser(const std::string &text) : m_text(text) {}

    // Example: "CET-1CEST,M3.5.0,M10.5.0/3" gives stdOffset 3600, dstOffset 7200 (no explicit
    // daylight offset, so one hour more), start M3.5.0 at the default 7200 and end M10.5.0 at
    // 10800.
    bool Parse(CWkTimeZoneRules::PosixRule &rule, std::string &error)
    {
        int offset = 0;
        if (!Name() || !Time(offset, 24)) {
            error = "bad standard time name or offset";
            return false;
        }
        rule.stdOffset = -offset; // POSIX offsets count west of Greenwich
        if (AtEnd())
            return true;
        if (!Name()) {
            error = "bad daylight saving time name";
            return false;
        }
        rule.hasDst = true;
        rule.dstOffset = rule.stdOffset + 3600;
        if (!AtEnd() && Peek() != ',') {
            if (!Time(offset, 24)) {
                error = "bad daylight saving time offset";
                return false;
            }
            rule.dstOffset = -offset;
        }
        // The initialisers run kind, day, month, week, weekday, time: the second Sunday of March
        // and the first Sunday of November, both at 02:00.
        if (AtEnd()) {
            // No rule given: the common default of the C libraries.
            rule.start = {CWkTimeZoneRules::RuleDate::MonthWeekDay, 0, 3, 2, 0, 7200};
            rule.end = {CWkTimeZoneRules::RuleDate::MonthWeekDay, 0, 11, 1, 0, 7200};
        } else if (!Expect(',') || !Date(rule.start) || !Expect(',') || !Date(rule.end) || !AtEnd()) {
            error = "bad daylight saving time rule";
            return false;
        }
        // The standard offset's hours were capped at 24 by Time; this catches an explicit daylight
        // offset or an implied one an hour past the bound.
        if (!offset_ok(rule.stdOffset) || !offset_ok(rule.dstOffset)) {
            error = "offset out of range";
            return false;
        }
        if (rule.dstOffset == rule.stdOffset)
            rule.hasDst = false; // nothing ever changes
        return true;
    }

private:
    bool AtEnd() const { return m_pos >= m_text.size(); }
    // Returning '\0' at the end makes every comparison fail there, so callers need no separate
    // bounds check.
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
    bool Expect(char c)
    {
        if (Peek() != c)
            return false;
        ++m_pos;
        return true;
    }

    // Only skips the name. The quoted form such as "<+0330>" takes letters, digits, '+' and '-',
    // the plain form letters only; each needs at least three characters.
    bool Name()
    {
        size_t count = 0;
        if (Expect('<')) {
            while (!AtEnd() && (std::isalnum(static_cast<unsigned char>(Peek())) || Peek() == '+' || Peek() == '-')) {
                ++m_pos;
                ++count;
            }
            return Expect('>') && count >= 3;
        }
        while (!AtEnd() && std::isalpha(static_cast<unsigned char>(Peek()))) {
            ++m_pos;
            ++count;
        }
        return count >= 3;
    }

    // At most four digits are taken, so value stays at most 9999 and cannot overflow; a fifth
    // digit is left for the next token, which then fails.
    bool Number(int &value, int maxValue)
    {
        int digits = 0;
        value = 0;
        while (!AtEnd() && std::isdigit(static_cast<unsigned char>(Peek())) && digits < 4) {
            value = value * 10 + (Peek() - '0');
            ++m_pos;
            ++digits;
        }
        return digits > 0 && value <= maxValue;
    }

    // [+-]hh[:mm[:ss]] in seconds.
    bool Time(int &seconds, int maxHours)
    {
        // Example: "-1" gives -3600 and "+5:30" gives 19800; minutes and seconds are each limited
        // to 59, hours to maxHours.
        int sign = 1;
        if (Peek() == '+' || Peek() == '-')
            sign = m_text[m_pos++] == '-' ? -1 : 1;
        int hours = 0, minutes = 0, secs = 0;
        if (!Number(hours, maxHours))
            return false;
        if (Expect(':')) {
            if (!Number(minutes, 59))
                return false;
            if (Expect(':') && !Number(secs, 59))
                return false;
        }
        seconds = sign * (hours * 3600 + minutes * 60 + secs);
        return true;
    }

    bool Date(CWkTimeZoneRules::RuleDate &date)
    {
        using RuleDate = CWkTimeZoneRules::RuleDate;
        // "J1".."J365" never count February 29, a bare "0".."365" does, and "Mm.w.d" is weekday d
        // (0 Sunday) of week w of month m.
        if (Expect('J')) {
            date.kind = RuleDate::JulianNoLeap;
            if (!Number(date.day, 365) || date.day < 1)
                return false;
        } else if (Expect('M')) {
            date.kind = RuleDate::MonthWeekDay;
            if (!Number(date.month, 12) || date.month < 1 || !Expect('.') || !Number(date.week, 5) || date.week < 1 ||
                !Expect('.') || !Number(date.weekday, 6))
                return false;
        } else {
            date.kind = RuleDate::JulianZero;
            if (!Number(date.day, 365))
                return false;
        }
        // Switch time when no "/time" follows: 02:00 local.
        date.time = 7200;
        // Times of the rules may be negative or up to 167 hours (RFC 8536).
        return !Expect('/') || Time(date.time, 167);
    }

    const std::string &m_text;
    size_t m_pos = 0;
};

// ---- TZif files -----------------------------------------------------------------

class CTzifReader {
public:
    // The reads do no bounds checks of their own; callers check Has first, once per block.
    CTzifReader(const unsigned char *data, size_t size) : m_data(data), m_size(size) {}

    // Written as a subtraction so that no sum is formed that could overflow for a huge n, such as
    // a 64-bit block size.
    bool Has(size_t n) const { return n <= m_size - m_pos; }
    void Skip(size_t n) { m_pos += n; }
    size_t Pos() const { return m_pos; }
    const unsigned char *At() const { return m_data + m_pos; }

    // Big-endian, as every TZif integer.
    uint32_t U32()
    {
        const unsigned char *p = m_data + m_pos;
        m_pos += 4;
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    }
    int64_t I64()
    {
        uint64_t hi = U32();
        uint64_t lo = U32();
        return static_cast<int64_t>((hi << 32) | lo);
    }
    // Sign-extends through int32_t, so the bytes FF FF FF FF read as -1.
    int64_t I32() { return static_cast<int32_t>(U32()); }
    unsigned char U8() { return m_data[m_pos++]; }

private:
    const unsigned char *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// version is '\0' for version 1 data, otherwise the version character of the file.
struct TzifHeader {
    char version = 0;
    uint32_t isutcnt = 0, isstdcnt = 0, leapcnt = 0, timecnt = 0, typecnt = 0, charcnt = 0;
};

bool read_header(CTzifReader &in, TzifHeader &h, std::string &error)
{
    // 44 bytes: four of magic, one of version, fifteen reserved and six 32-bit counts.
    if (!in.Has(44) || std::memcmp(in.At(), "TZif", 4) != 0) {
        error = "not a TZif file";
        return false;
    }
    in.Skip(4);
    h.version = static_cast<char>(in.U8());
    in.Skip(15);
    h.isutcnt = in.U32();
    h.isstdcnt = in.U32();
    h.leapcnt = in.U32();
    h.timecnt = in.U32();
    h.typecnt = in.U32();
    h.charcnt = in.U32();
    // A zone needs at least one local time type and one designation byte; each indicator array is
    // either absent or holds one entry per type.
    if (h.typecnt == 0 || h.charcnt == 0 || (h.isutcnt != 0 && h.isutcnt != h.typecnt) ||
        (h.isstdcnt != 0 && h.isstdcnt != h.typecnt)) {
        error = "inconsistent TZif header counts";
        return false;
    }
    return true;
}

// Size of a data block, or 0 when it cannot fit in any file we accept.
uint64_t block_size(const TzifHeader &h, int timeBytes)
{
    // Per transition timeBytes plus an index byte, six bytes per type, the designations, a leap
    // record of timeBytes plus 4, one byte per indicator. Example: timecnt 2, typecnt 1, charcnt
    // 4, 8-byte times: 16 + 2 + 6 + 4 = 28.
    return uint64_t(h.timecnt) * timeBytes + h.timecnt + uint64_t(h.typecnt) * 6 + h.charcnt +
           uint64_t(h.leapcnt) * (timeBytes + 4) + h.isstdcnt + h.isutcnt;
}

} // namespace

// ---- Construction ---------------------------------------------------------------

std::shared_ptr<const CWkTimeZoneRules> CWkTimeZoneRules::Fixed(int offsetSeconds, std::string *error)
{
    if (!offset_ok(offsetSeconds)) {
        set_error(error, "offset of " + std::to_string(offsetSeconds) + " seconds is out of range");
        return nullptr;
    }
    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<CWkTimeZoneRules> zone(new CWkTimeZoneRules);
    // With no table and no tail OffsetAt returns this for every instant.
    zone->m_initial = offsetSeconds;
    return zone;
}

std::shared_ptr<const CWkTimeZoneRules> CWkTimeZoneRules::FromPosix(const std::string &text, std::string *error)
{
    PosixRule rule;
    std::string why;
    if (!CPosixParser(text).Parse(rule, why)) {
        set_error(error, "POSIX TZ text \"" + text + "\": " + why);
        return nullptr;
    }
    std::shared_ptr<CWkTimeZoneRules> zone(new CWkTimeZoneRules);
    zone->m_initial = rule.stdOffset;
    zone->m_tail = rule;
    // A rule without daylight time leaves the tail off; m_initial then holds its standard offset
    // for all instants.
    zone->m_hasTail = rule.hasDst;
    return zone;
}

std::shared_ptr<const CWkTimeZoneRules> CWkTimeZoneRules::FromTzif(const void *data, size_t size, std::string *error)
{
    if (!data || size > kMaxTzifBytes) {
        set_error(error, "no TZif data or too large");
        return nullptr;
    }
    CTzifReader in(static_cast<const unsigned char *>(data), size);
    std::string why;
    TzifHeader h;
    if (!read_header(in, h, why)) {
        set_error(error, why);
        return nullptr;
    }
    int timeBytes = 4;
    // A version byte other than '\0' means a second header and a 64-bit block follow the 32-bit
    // block.
    if (h.version != '\0') {
        // Version 2 and later: skip the 32-bit block, read the 64-bit one.
        const uint64_t skip = block_size(h, 4);
        if (!in.Has(skip)) {
            set_error(error, "truncated TZif file");
            return nullptr;
        }
        in.Skip(skip);
        if (!read_header(in, h, why)) {
            set_error(error, why);
            return nullptr;
        }
        timeBytes = 8;
    }
    if (h.leapcnt != 0) {
        // Our instants count no leap seconds; such a zone would be off by them.
        set_error(error, "zones with leap seconds are not supported");
        return nullptr;
    }
    if (!in.Has(block_size(h, timeBytes))) {
        set_error(error, "truncated TZif file");
        return nullptr;
    }

    std::vector<int64_t> times(h.timecnt);
    for (auto &t : times)
        t = timeBytes == 8 ? in.I64() : in.I32();
    std::vector<unsigned> indexes(h.timecnt);
    for (auto &i : indexes)
        i = in.U8();
    std::vector<int> offsets(h.typecnt);
    // Each type record is six bytes: a 32-bit offset, a daylight flag that must be 0 or 1, and an
    // index into the designation bytes.
    for (auto &offset : offsets) {
        const int64_t utoff = in.I32();
        const unsigned isdst = in.U8();
        const unsigned desig = in.U8();
        if (!offset_ok(utoff) || isdst > 1 || desig >= h.charcnt) {
            set_error(error, "bad local time type in TZif file");
            return nullptr;
        }
        offset = static_cast<int>(utoff);
    }
    // Designations and the standard/UT indicators play no part in offsets and are stepped over.
    in.Skip(h.charcnt + h.isstdcnt + h.isutcnt);
    // Strictly ascending times keep OffsetAt's binary search well defined; each index must name an
    // existing type.
    for (size_t i = 0; i < times.size(); ++i) {
        if (indexes[i] >= h.typecnt || (i > 0 && times[i] <= times[i - 1])) {
            set_error(error, "bad transition in TZif file");
            return nullptr;
        }
    }

    std::shared_ptr<CWkTimeZoneRules> zone(new CWkTimeZoneRules);
    // Type 0's offset applies before the first transition.
    zone->m_initial = offsets[0];
    zone->m_times = std::move(times);
    // Types are resolved to offsets here, so a lookup needs one array access.
    zone->m_offsets.reserve(indexes.size());
    for (unsigned i : indexes)
        zone->m_offsets.push_back(offsets[i]);

    if (timeBytes == 8) {
        // The footer: "\n" POSIX-TZ-text "\n", the text possibly empty.
        const size_t rest = size - in.Pos();
        const char *footer = reinterpret_cast<const char *>(in.At());
        // The closing newline is sought after the opening one and within the remaining bytes;
        // anything after it is ignored.
        const void *close = rest > 1 ? std::memchr(footer + 1, '\n', rest - 1) : nullptr;
        if (rest < 2 || footer[0] != '\n' || !close) {
            set_error(error, "missing TZif footer");
            return nullptr;
        }
        const std::string text(footer + 1, static_cast<const char *>(close));
        // An empty footer leaves no tail: the last transition's offset then holds for every later
        // instant.
        if (!text.empty()) {
            PosixRule rule;
            if (!CPosixParser(text).Parse(rule, why)) {
                set_error(error, "TZif footer \"" + text + "\": " + why);
                return nullptr;
            }
            zone->m_tail = rule;
            // Set even when the rule has no daylight time; TailOffsetAt then returns its standard
            // offset.
            zone->m_hasTail = true;
            // Without transitions, the footer's standard offset takes the place of type 0's.
            if (zone->m_times.empty())
                zone->m_initial = rule.stdOffset;
        }
    }
    return zone;
}

// Examples: "Europe/Paris" passes; "../x" fails on "..", "a//b" and "a/" on an empty component,
// and a POSIX rule on its commas.
bool CWkTimeZoneRules::IsSafeName(const std::string &name)
{
    if (name.empty() || name.size() > kMaxNameBytes || name.front() == '/')
        return false;
    size_t start = 0;
    // Using <= lets a trailing '/' yield one last empty component, which is refused; after the
    // final component start passes the size.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        for (char c : part)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '+' && c != '.')
                return false;
        start = end + 1;
    }
    return true;
}

namespace {

// The bytes of a regular file, or false.
bool read_file(const std::string &path, std::string &bytes, std::string &error)
{
    // Non-blocking, so that a FIFO planted in the folder cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "no zone file " + path;
        return false;
    }
    struct stat st {};
    // Only a regular file of at most 1 MiB is read; a directory, device or FIFO fails here.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kMaxTzifBytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        // read may return fewer bytes than asked; 0 (the file shrank after fstat) or an error
        // counts as failure.
        while (ok && done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                ok = false;
            else
                done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    if (!ok)
        error = "cannot read zone file " + path;
    return ok;
}

std::string zone_folder()
{
    // TZDIR counts only when absolute, so a relative value cannot tie lookups to the working
    // directory.
    const char *dir = std::getenv("TZDIR");
    if (dir && dir[0] == '/')
        return dir;
    return "/usr/share/zoneinfo";
}

// The names kept, at most: the system's database has some 600 zones, and
// names that come from elsewhere (a server's own zone, any POSIX TZ text)
// must not make the cache grow without end.
constexpr size_t kMaxCachedZones = 1024;

// Maps each looked-up name to its zone (null on failure) and the reason (empty on success).
struct ZoneCache {
    std::mutex mutex;
    std::map<std::string, std::pair<std::shared_ptr<const CWkTimeZoneRules>, std::string>> zones;
};

// A function-local static: built on first use, with thread-safe initialisation.
ZoneCache &zone_cache()
{
    static ZoneCache cache;
    return cache;
}

} // namespace

std::shared_ptr<const CWkTimeZoneRules> CWkTimeZoneRules::Load(const std::string &name, std::string *error)
{
    ZoneCache &cache = zone_cache();
    {
        // The lock is dropped before any file is read, so a slow read holds up no other lookup.
        std::lock_guard lock(cache.mutex);
        auto it = cache.zones.find(name);
        if (it != cache.zones.end()) {
            set_error(error, it->second.second);
            return it->second.first;
        }
    }

    std::shared_ptr<const CWkTimeZoneRules> zone;
    std::string why;
    std::string bytes;
    if (!IsSafeName(name)) {
        // Not a file name; it may still be a POSIX TZ text.
        if (name.size() <= kMaxNameBytes && name.find_first_of("0123456789") != std::string::npos)
            zone = FromPosix(name, &why);
        if (!zone)
            why = "\"" + name.substr(0, 64) + "\" is not a time zone name";
    } else if (read_file(zone_folder() + "/" + name, bytes, why)) {
        zone = FromTzif(bytes.data(), bytes.size(), &why);
        if (!zone)
            why = "zone file of \"" + name + "\": " + why;
    } else if (name.find_first_of("0123456789") != std::string::npos) {
        std::string posixWhy;
        zone = FromPosix(name, &posixWhy);
    }
    if (!zone)
        wk_log_message(WK_LOG_WARNING, "CWkTimeZoneRules::Load: %s", why.c_str());
    else
        why.clear();

    std::lock_guard lock(cache.mutex);
    // When full, a new name's result is returned without being kept, so that name is read again
    // next time.
    if (cache.zones.size() >= kMaxCachedZones && !cache.zones.count(name)) {
        set_error(error, why);
        return zone;
    }
    // If another thread stored the name meanwhile, emplace keeps that entry and this result is
    // dropped, so all callers share one object.
    auto [it, inserted] = cache.zones.emplace(name, std::make_pair(zone, why));
    set_error(error, it->second.second);
    return it->second.first;
}

// Counts names stored so far, failed ones included.
size_t CWkTimeZoneRules::CachedZoneCount()
{
    ZoneCache &cache = zone_cache();
    std::lock_guard lock(cache.mutex);
    return cache.zones.size();
}

// ---- Offsets ----------------------------------------------------------------------

namespace {

// Day number of a rule date in a year.
int64_t rule_day(int64_t year, const CWkTimeZoneRules::RuleDate &date)
{
    using RuleDate = CWkTimeZoneRules::RuleDate;
    const int64_t jan1 = DaysFromCivil(year, 1, 1);
    switch (date.kind) {
    case RuleDate::JulianNoLeap:
        // Jn counts 1 to 365 and never February 29.
        return jan1 + date.day - 1 + (IsLeap(year) && date.day >= 60 ? 1 : 0);
    case RuleDate::JulianZero:
        return jan1 + date.day;
    case RuleDate::MonthWeekDay:
    default: {
        const int64_t first = DaysFromCivil(year, date.month, 1);
        // Example M3.5.0 in 2024: March 1 is a Friday (5), so (0 - 5 + 7) % 7 + 28 = 30, March 31,
        // a Sunday.
        int day = (date.weekday - WeekdayFromDays(first) + 7) % 7 + (date.week - 1) * 7;
        // Week 5 can run past the month; stepping back a week gives the month's last such weekday.
        while (day >= DaysInMonth(year, date.month))
            day -= 7;
        return first + day;
    }
    }
}

struct TailTransition {
    int64_t when;
    int offset;
    int order; // at equal instants the start of daylight saving time wins
    // Sorting by (when, order) puts an end (0) before a start (1) at one instant, so the start,
    // applied later, decides.
    bool operator<(const TailTransition &o) const { return when != o.when ? when < o.when : order < o.order; }
};

int64_t year_of(int64_t utcSeconds, int offset)
{
    // FloorDiv puts instants before 1970 on the right day; the year is the local one at the given
    // offset.
    return wk_civil::CivilFromDays(FloorDiv(utcSeconds + offset, kSecondsPerDay)).year;
}

void tail_transitions(const CWkTimeZoneRules::PosixRule &rule, int64_t year, std::vector<TailTransition> &out)
{
    // The start is given in standard time, the end in daylight saving time.
    out.push_back({rule_day(year, rule.start) * kSecondsPerDay + rule.start.time - rule.stdOffset, rule.dstOffset, 1});
    out.push_back({rule_day(year, rule.end) * kSecondsPerDay + rule.end.time - rule.dstOffset, rule.stdOffset, 0});
}

} // namespace

int CWkTimeZoneRules::TailOffsetAt(int64_t t) const
{
    if (!m_tail.hasDst)
        return m_tail.stdOffset;
    // Three years are laid out because a rule may span New Year, with the start late in the year,
    // and the local year at the standard offset may differ from that at the daylight offset.
    const int64_t year = year_of(t, m_tail.stdOffset);
    std::vector<TailTransition> list;
    for (int64_t y = year - 1; y <= year + 1; ++y)
        tail_transitions(m_tail, y, list);
    std::sort(list.begin(), list.end());
    // Kept only when no listed transition lies at or before t.
    int offset = m_tail.stdOffset;
    for (const TailTransition &tr : list) {
        if (tr.when > t)
            break;
        offset = tr.offset;
    }
    return offset;
}

int CWkTimeZoneRules::OffsetAt(int64_t utcSeconds) const
{
    if (m_times.empty())
        return m_hasTail ? TailOffsetAt(utcSeconds) : m_initial;
    if (utcSeconds < m_times.front())
        return m_initial;
    // Example with times {100, 200}: t 150 finds 200, so i is 0; t 200 finds the end, so i is 1
    // and, with a tail, the rule decides.
    const auto after = std::upper_bound(m_times.begin(), m_times.end(), utcSeconds);
    const size_t i = static_cast<size_t>(after - m_times.begin()) - 1;
    if (i + 1 == m_times.size() && m_hasTail)
        return TailOffsetAt(utcSeconds);
    return m_offsets[i];
}

int64_t CWkTimeZoneRules::NextTransition(int64_t t) const
{
    int64_t next = INT64_MAX;
    auto it = std::upper_bound(m_times.begin(), m_times.end(), t);
    if (it != m_times.end())
        next = *it;
    // Years year-1 to year+2 ensure a later transition is found even when t lies after both of its
    // year's transitions.
    if (m_hasTail && m_tail.hasDst) {
        // The tail rule counts only from the table's last transition on.
        const int64_t floor = m_times.empty() ? INT64_MIN : m_times.back();
        const int64_t year = year_of(t, m_tail.stdOffset);
        std::vector<TailTransition> list;
        for (int64_t y = year - 1; y <= year + 2; ++y)
            tail_transitions(m_tail, y, list);
        for (const TailTransition &tr : list)
            if (tr.when > t && tr.when >= floor)
                next = std::min(next, tr.when);
    }
    return next;
}

int64_t CWkTimeZoneRules::NextChange(int64_t utcSeconds) const
{
    // Transitions after which OffsetAt still equals the current offset are stepped over; the first
    // one that changes it is returned.
    const int current = OffsetAt(utcSeconds);
    int64_t t = utcSeconds;
    // INT64_MAX from NextTransition ends the walk when neither table nor rule has a later
    // transition.
    for (int i = 0; i < kMaxSkippedTransitions; ++i) {
        const int64_t next = NextTransition(t);
        if (next == INT64_MAX || OffsetAt(next) != current)
            return next;
        t = next;
    }
    // Only transitions that change nothing so far: the offset is the same up to t.
    return t;
}
