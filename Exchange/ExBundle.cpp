/*
 * Converts an ExBundle to and from JSON text, and maps parts and rule values to the words used in
 * that text. Writing builds one ordered JSON tree in BundleJson, which both ExBundleToJson and
 * ExItemsWithInvalidText use. Reading runs CheckDepth, parses, checks the format word and version,
 * then hands each present part to ReadPart with a per-item reader built on the stateless Reader
 * helpers. Every refusal goes through ExFail with the offending member's path, so a reader either
 * returns a value or throws. The word tables kStates, kTypes, kZones and kDays are shared by the
 * Ex*Word writers and Reader::Choice, so a word's position in its table is the number it stands
 * for on both sides.
 */
#include "ExBundle.h"

#include "ExText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>

using Json = nlohmann::ordered_json;

// ---- words -----------------------------------------------------------------------------------------

const char *ExPartWord(ExPart part)
{
    // The words must match the member names BundleJson writes and ExBundleFromJson accepts, since
    // ExPartOfWord resolves them through this function; a value outside the enum gets an empty
    // word.
    switch (part) {
    case ExPart::Servers: return "izoServers";
    case ExPart::AckStates: return "ackStates";
    case ExPart::Users: return "users";
    case ExPart::Lists: return "lists";
    case ExPart::Schedules: return "schedules";
    case ExPart::Rules: return "rules";
    }
    return "";
}

// Exact, case-sensitive match against each part's word in kExAllParts order, so "Lists" gives
// nullopt.
std::optional<ExPart> ExPartOfWord(const std::string &word)
{
    for (ExPart part : kExAllParts)
        if (word == ExPartWord(part))
            return part;
    return std::nullopt;
}

// A value outside the enum falls back to WK_MSG_NONE_TEXT rather than failing.
int ExPartMessage(ExPart part)
{
    switch (part) {
    case ExPart::Servers: return WK_MSG_ANALYTICS_SERVERS;
    case ExPart::AckStates: return WK_MSG_ACK_STATES;
    case ExPart::Users: return WK_MSG_USERS;
    case ExPart::Lists: return WK_MSG_HOLIDAYS_EXCEPTIONS;
    case ExPart::Schedules: return WK_MSG_SCHEDULES;
    case ExPart::Rules: return WK_MSG_ALARM_SUSPENSION_RULES;
    }
    return WK_MSG_NONE_TEXT;
}

namespace {

// Each table's order is its encoding: state and type are position plus one, zone and day are the
// position itself, so reordering a table changes what existing bundles mean.
const char *const kStates[] = {"enabled", "disabled", "expired"};        // 1..3
const char *const kTypes[] = {"hours", "timeRange", "schedule", "exception"}; // 1..4
const char *const kZones[] = {"camera", "ams", "gmt"};                   // 0..2
// Day 7 is the holiday row; schedule ranges are written and read with this table, exception times
// never use it.
const char *const kDays[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "holiday"};

} // namespace

// Out-of-range values fall back to a default word instead of failing, so writing never stops on a
// bad value; for example state 0 is written "disabled" and reads back as 2.
const char *ExStateWord(int state) { return state >= 1 && state <= 3 ? kStates[state - 1] : "disabled"; }
const char *ExTimeTypeWord(int type) { return type >= 1 && type <= 4 ? kTypes[type - 1] : "hours"; }
const char *ExZoneWord(int zone) { return zone >= 0 && zone <= 2 ? kZones[zone] : "ams"; }
const char *ExDayWord(int day) { return day >= 0 && day <= 7 ? kDays[day] : "sunday"; }

// For example channel 2 with camera Entrée gives "Entrée" (#2) in quotes, a channel alone gives
// #2, a name alone gives the quoted name, and neither gives an empty text.
std::string ExCameraText(const ExCameraRef &camera)
{
    std::string channel = camera.channel ? "#" + std::to_string(*camera.channel) : std::string();
    if (camera.camera.empty())
        return channel;
    std::string text = "\"" + camera.camera + "\"";
    return channel.empty() ? text : text + " (" + channel + ")";
}

// ---- the bundle ---------------------------------------------------------------------------------------

bool ExBundle::Has(ExPart part) const
{
    // A part that is present but empty is Has true and Count 0, which keeps "exported with no
    // items" apart from "not exported".
    switch (part) {
    case ExPart::Servers: return servers.has_value();
    case ExPart::AckStates: return ackStates.has_value();
    case ExPart::Users: return users.has_value();
    case ExPart::Lists: return lists.has_value();
    case ExPart::Schedules: return schedules.has_value();
    case ExPart::Rules: return rules.has_value();
    }
    return false;
}

size_t ExBundle::Count(ExPart part) const
{
    switch (part) {
    case ExPart::Servers: return servers ? servers->size() : 0;
    case ExPart::AckStates: return ackStates ? ackStates->size() : 0;
    case ExPart::Users: return users ? users->size() : 0;
    case ExPart::Lists: return lists ? lists->size() : 0;
    case ExPart::Schedules: return schedules ? schedules->size() : 0;
    case ExPart::Rules: return rules ? rules->size() : 0;
    }
    return 0;
}

// A reset part is then skipped by BundleJson, so it is neither written nor, on import, touched.
void ExBundle::KeepOnly(const std::set<ExPart> &parts)
{
    if (!parts.count(ExPart::Servers))
        servers.reset();
    if (!parts.count(ExPart::AckStates))
        ackStates.reset();
    if (!parts.count(ExPart::Users))
        users.reset();
    if (!parts.count(ExPart::Lists))
        lists.reset();
    if (!parts.count(ExPart::Schedules))
        schedules.reset();
    if (!parts.count(ExPart::Rules))
        rules.reset();
}

// ---- writing ----------------------------------------------------------------------------------------------

namespace {

// Schedules pass withDay true because each range carries its own day; exception times pass false
// because ReadRule gives all of them day 0.
Json RangeJson(const CWKTimeOfDayRange &r, bool withDay)
{
    Json json = Json::object();
    if (withDay)
        json["day"] = ExDayWord(r.GetDayOfWeek());
    json["start"] = ExMinuteText(r.GetStartHour(), r.GetStartMinute());
    json["end"] = ExMinuteText(r.GetEndHour(), r.GetEndMinute());
    return json;
}

// The timing members written for each type must be exactly those ReadRule's Reader::Object allows
// for that type, or a written bundle cannot be read back; for the hours type the end is left out
// because the reader recomputes it from start and hours.
Json RuleJson(const ExRule &rule)
{
    Json timing = {{"type", ExTimeTypeWord(rule.timeType)}, {"zone", ExZoneWord(rule.zone)}};
    switch (rule.timeType) {
    case WK_RULE_TIME_TYPE_HOURS:
        timing["hours"] = rule.hours;
        timing["start"] = ExDateTimeText(rule.start);
        break;
    case WK_RULE_TIME_TYPE_TIME_RANGE:
        timing["start"] = ExDateTimeText(rule.start);
        timing["end"] = ExDateTimeText(rule.end);
        break;
    case WK_RULE_TIME_TYPE_SCHEDULE:
        timing["schedule"] = rule.schedule;
        // Left out when empty because the reader's Text refuses an empty text; an absent
        // holidayList reads back as an empty dateList.
        if (!rule.dateList.empty())
            timing["holidayList"] = rule.dateList;
        break;
    // Every type not matched above lands here, which includes the exception type with its required
    // exceptionList and exceptionTimes.
    default: {
        timing["exceptionList"] = rule.dateList;
        Json times = Json::array();
        for (const CWKTimeOfDayRange &r : rule.exceptionTimes)
            times.push_back(RangeJson(r, false));
        timing["exceptionTimes"] = times;
        break;
    }
    }
    Json cameras = Json::array();
    for (const ExCameraRef &c : rule.cameras) {
        // The server is always written; channel and camera name only when set, matching the
        // optional members ReadCamera accepts.
        Json camera = {{"server", c.server}};
        if (c.channel)
            camera["channel"] = *c.channel;
        if (!c.camera.empty())
            camera["camera"] = c.camera;
        cameras.push_back(camera);
    }
    return {{"name", rule.name}, {"state", ExStateWord(rule.state)}, {"timeSpec", timing}, {"cameras", cameras}};
}

} // namespace

namespace {

Json BundleJson(const ExBundle &bundle)
{
    // ordered_json keeps insertion order, so members always come out as format, version, lists,
    // schedules, rules, ackStates, users, izoServers whatever the ExPart order, which is what
    // makes the same bundle give the same text; an absent part is omitted, a present empty one is
    // written as [].
    Json root = {{"format", kExBundleFormat}, {"version", kExBundleVersion}};
    if (bundle.lists) {
        Json lists = Json::array();
        for (const ExList &l : *bundle.lists) {
            Json dates = Json::array();
            for (const ExDate &d : l.dates)
                dates.push_back({{"date", d.date.ToString()}, {"description", d.description}});
            // The kind word follows the holiday flag; ReadList reads "holiday" as position 0 of
            // its kinds and sets the flag from that.
            lists.push_back({{"name", l.name}, {"kind", l.holiday ? "holiday" : "exception"}, {"dates", dates}});
        }
        root["lists"] = lists;
    }
    if (bundle.schedules) {
        Json schedules = Json::array();
        for (const ExSchedule &s : *bundle.schedules) {
            Json ranges = Json::array();
            for (const CWKTimeOfDayRange &r : s.ranges)
                ranges.push_back(RangeJson(r, true));
            schedules.push_back({{"name", s.name}, {"ranges", ranges}});
        }
        root["schedules"] = schedules;
    }
    if (bundle.rules) {
        Json rules = Json::array();
        for (const ExRule &r : *bundle.rules)
            rules.push_back(RuleJson(r));
        root["rules"] = rules;
    }
    if (bundle.ackStates) {
        Json states = Json::array();
        for (const ExAckState &s : *bundle.ackStates)
            states.push_back({{"name", s.name}, {"enabled", s.enabled}});
        root["ackStates"] = states;
    }
    if (bundle.users) {
        Json users = Json::array();
        for (const ExUser &u : *bundle.users)
            users.push_back({{"name", u.name},
                             {"enabled", u.enabled},
                             {"admin", u.admin},
                             {"liveView", u.liveView},
                             {"search", u.search},
                             {"modifyAlarmData", u.modifyAlarmData}});
        root["users"] = users;
    }
    if (bundle.servers) {
        Json servers = Json::array();
        for (const ExServer &s : *bundle.servers)
            servers.push_back({{"name", s.name},
                               {"hostname", s.hostname},
                               {"port", s.port},
                               {"username", s.username},
                               {"deleted", s.deleted}});
        root["izoServers"] = servers;
    }
    return root;
}

} // namespace

// Indent 2, no escaping of non-ASCII text, and invalid UTF-8 replaced by U+FFFD; the final line
// feed is added after the dump.
std::string ExBundleToJson(const ExBundle &bundle)
{
    // Texts from the AMS that are not UTF-8 must not stop an export.
    return BundleJson(bundle).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Builds the same tree as the export, then dumps each item with the library's default strict
// handling, under which invalid UTF-8 throws type_error; that failure marks the item.
std::vector<std::string> ExItemsWithInvalidText(const ExBundle &bundle)
{
    std::vector<std::string> items;
    const Json root = BundleJson(bundle);
    // Only array members are parts; format and version are skipped by the is_array test.
    for (const auto &[part, members] : root.items()) {
        if (!members.is_array())
            continue;
        for (const Json &item : members) {
            try {
                (void)item.dump();
            } catch (const Json::type_error &) {
                // The label is dumped with replacement so that building it cannot throw again; a
                // servers item named Paris gives izoServers "Paris".
                const Json name = item.value("name", item.value("username", Json()));
                items.push_back(part + " " + name.dump(-1, ' ', false, Json::error_handler_t::replace));
            }
        }
    }
    return items;
}

// ---- reading ------------------------------------------------------------------------------------------------

namespace {

// Deeper nesting than this is refused by CheckDepth before parsing, which bounds the parser's
// recursion.
constexpr int kMaxDepth = 64;

// Line and column (both from 1) of a byte offset.
void Position(const std::string &text, size_t offset, int *line, int *column)
{
    *line = 1;
    *column = 1;
    // An offset past the end is clamped, so a parser position at end of text still maps to a place
    // in it.
    offset = std::min(offset, text.size());
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++*line;
            *column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++*column;
        }
    }
}

// Declared noreturn because ExFail throws; callers rely on that, as in the catch block of
// ExBundleFromJson.
[[noreturn]] void BadJson(const std::string &file, const std::string &text, size_t offset, const std::string &reason)
{
    int line = 0, column = 0;
    Position(text, offset, &line, &column);
    ExFail(WK_MSG_EX_BAD_JSON, {wk_arg_string("file", file.c_str()), wk_arg_int("line", line),
                                wk_arg_int("column", column), wk_arg_string("reason", reason.c_str())});
}

// Refuses documents nested deeper than any bundle is, before the parser
// builds them.
void CheckDepth(const std::string &file, const std::string &text)
{
    // The count is a raw text scan, not a parse: brackets inside strings are ignored and a stray
    // closer may drive depth negative, leaving malformed text for the parser to report.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // A backslash skips the next byte, so an escaped quote inside a string does not end
            // it.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The 65th open bracket fails at its own offset, so the message points at the bracket
            // that went too deep.
            if (++depth > kMaxDepth)
                BadJson(file, text, i, "nested more than " + std::to_string(kMaxDepth) + " levels deep");
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

// The parser's reason without its own prefix and position.
std::string ParseReason(const nlohmann::json::parse_error &e)
{
    std::string what = e.what();
    // The library message carries its own prefix and position before the last ": "; a message
    // without one is kept whole.
    size_t colon = what.rfind(": ");
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

// Stateless helpers; each takes the path of the value it checks, builds paths like
// rules[3].timeSpec with Member and Item, and throws through ExFail on any refusal, so a call
// either yields a checked value or does not return.
class Reader {
public:
    [[noreturn]] static void WrongType(const std::string &path, const char *type)
    {
        ExFail(WK_MSG_EX_WRONG_TYPE, {wk_arg_string("path", path.c_str()), wk_arg_string("type", type)});
    }

    // Only refuses unknown members; required ones are checked later by Required, so an unknown
    // member is reported before a missing one.
    static void Object(const Json &value, const std::string &path, std::initializer_list<const char *> allowed)
    {
        if (!value.is_object())
            WrongType(path, "object");
        for (const auto &[name, member] : value.items())
            if (std::none_of(allowed.begin(), allowed.end(), [&](const char *a) { return name == a; }))
                ExFail(WK_MSG_EX_UNEXPECTED_MEMBER, {wk_arg_string("path", Member(path, name).c_str())});
    }

    static std::string Member(const std::string &path, const std::string &name)
    {
        // An empty path means the document root, so root members get bare names such as "lists"
        // rather than ".lists".
        return path.empty() ? name : path + "." + name;
    }
    static std::string Item(const std::string &path, size_t index) { return path + "[" + std::to_string(index) + "]"; }

    static const Json *Find(const Json &object, const char *name)
    {
        auto it = object.find(name);
        // The returned pointer refers into object and is valid only while that JSON value lives.
        return it == object.end() ? nullptr : &*it;
    }

    static const Json &Required(const Json &object, const std::string &path, const char *name)
    {
        const Json *value = Find(object, name);
        if (!value)
            ExFail(WK_MSG_EX_MISSING_MEMBER, {wk_arg_string("path", Member(path, name).c_str())});
        return *value;
    }

    // A text of 1 to maxBytes bytes.
    static std::string Text(const Json &value, const std::string &path, size_t maxBytes)
    {
        if (!value.is_string())
            WrongType(path, "string");
        std::string text = value.get<std::string>();
        // Length is in bytes, not characters: with maxBytes 255 a name of 128 two-byte letters is
        // 256 bytes and refused; an empty text is refused too, so optional texts must be left out
        // rather than written empty.
        if (text.empty() || text.size() > maxBytes)
            ExFail(WK_MSG_EX_TEXT_LENGTH,
                   {wk_arg_string("path", path.c_str()), wk_arg_int("max", static_cast<int>(maxBytes))});
        return text;
    }
    static std::string Text(const Json &object, const std::string &path, const char *name, size_t maxBytes)
    {
        // This overload requires the member; optional texts are found with Find and passed to the
        // first overload.
        return Text(Required(object, path, name), Member(path, name), maxBytes);
    }

    static int Integer(const Json &object, const std::string &path, const char *name, long long min, long long max)
    {
        const Json &value = Required(object, path, name);
        const std::string at = Member(path, name);
        // A float such as 1.0 is not an integer here and is refused as the wrong type.
        if (!value.is_number_integer())
            WrongType(at, "integer");
        // Unsigned numbers past the signed range read as out of range too.
        long long n = value.is_number_unsigned() && value.get<unsigned long long>() > LLONG_MAX
                          ? LLONG_MAX
                          : value.get<long long>();
        if (n < min || n > max)
            ExFail(WK_MSG_EX_NUMBER_OUT_OF_RANGE,
                   {wk_arg_string("path", at.c_str()), wk_arg_string("value", value.dump().c_str()),
                    wk_arg_string("min", std::to_string(min).c_str()),
                    wk_arg_string("max", std::to_string(max).c_str())});
        // The cast is only sound because every caller's min and max lie within int, as
        // ReadCamera's INT32 bounds do.
        return static_cast<int>(n);
    }

    static bool Boolean(const Json &object, const std::string &path, const char *name)
    {
        const Json &value = Required(object, path, name);
        if (!value.is_boolean())
            WrongType(Member(path, name), "boolean");
        return value.get<bool>();
    }

    static const Json &Array(const Json &object, const std::string &path, const char *name)
    {
        const Json &value = Required(object, path, name);
        if (!value.is_array())
            WrongType(Member(path, name), "array");
        return value;
    }

    // The index of the text among the words.
    template <size_t N>
    static int Choice(const Json &object, const std::string &path, const char *name, const char *const (&words)[N])
    {
        const Json &value = Required(object, path, name);
        const std::string at = Member(path, name);
        if (!value.is_string())
            WrongType(at, "string");
        const std::string text = value.get<std::string>();
        std::string choices;
        // The list of choices is built while searching and is only used when nothing matched, by
        // which point it holds every word joined by ", ".
        for (size_t i = 0; i < N; ++i) {
            if (text == words[i])
                return static_cast<int>(i);
            choices += (i ? ", " : "") + std::string(words[i]);
        }
        ExFail(WK_MSG_EX_BAD_CHOICE, {wk_arg_string("path", at.c_str()), wk_arg_string("value", text.c_str()),
                                      wk_arg_string("choices", choices.c_str())});
    }

    static int Minute(const Json &object, const std::string &path, const char *name)
    {
        const Json &value = Required(object, path, name);
        const std::string at = Member(path, name);
        if (!value.is_string())
            WrongType(at, "string");
        // A negative result marks unreadable text; otherwise the minute of the day, which Range
        // splits as 510 into 8 hours and 30 minutes.
        int minute = ExParseMinuteOfDay(value.get<std::string>());
        if (minute < 0)
            ExFail(WK_MSG_EX_BAD_TIME,
                   {wk_arg_string("path", at.c_str()), wk_arg_string("value", value.get<std::string>().c_str())});
        return minute;
    }

    static wk_time DateTime(const Json &object, const std::string &path, const char *name)
    {
        const Json &value = Required(object, path, name);
        const std::string at = Member(path, name);
        if (!value.is_string())
            WrongType(at, "string");
        const std::string text = value.get<std::string>();
        wk_time time{};
        // When the full date-time fails, the first ten characters are tried as a date alone so
        // that a well-formed but out-of-range date gets its own message; both ExFail calls throw,
        // so only one is ever reached.
        if (!ExParseDateTime(text, &time)) {
            // A well-formed date outside the console's years says so.
            CWKDate date;
            if (text.size() >= 10 && ExParseDate(text.substr(0, 10), &date) == ExDateCheck::OutOfRange)
                ExFail(WK_MSG_EX_DATE_OUT_OF_RANGE,
                       {wk_arg_string("path", at.c_str()), wk_arg_string("value", text.c_str())});
            ExFail(WK_MSG_EX_BAD_DATE_TIME, {wk_arg_string("path", at.c_str()), wk_arg_string("value", text.c_str())});
        }
        return time;
    }

    // A time-of-day range; its end must not come before its start.
    static CWKTimeOfDayRange Range(const Json &value, const std::string &path, int day)
    {
        const int start = Minute(value, path, "start");
        const int end = Minute(value, path, "end");
        // An end equal to the start is accepted; for start 600 and end 540 the refusal names
        // path.end with the text for 9:00.
        if (end < start)
            ExFail(WK_MSG_EX_END_BEFORE_START,
                   {wk_arg_string("path", Member(path, "end").c_str()),
                    wk_arg_string("value", ExMinuteText(end / 60, end % 60).c_str())});
        return CWKTimeOfDayRange(day, start / 60, start % 60, end / 60, end % 60);
    }

    // Ranges of one day may neither overlap nor touch (as in a schedule).
    static void CheckOverlaps(std::vector<std::pair<CWKTimeOfDayRange, std::string>> ranges)
    {
        std::stable_sort(ranges.begin(), ranges.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (size_t i = 1; i < ranges.size(); ++i)
            if (ranges[i - 1].first.Overlaps(ranges[i].first))
                ExFail(WK_MSG_EX_REPEATED,
                       {wk_arg_string("path", ranges[i].second.c_str()),
                        wk_arg_string("value", (ranges[i].first.StartText() + "-" + ranges[i].first.EndText()).c_str())});
    }

    // Names of one part are unique ignoring letter case.
    template <class T> static void CheckNames(const std::vector<T> &items, const char *part)
    {
        // Pairwise check in file order; lists "Hol" at 0 and "hol" at 3 give the path
        // lists[3].name, naming the later item.
        for (size_t i = 0; i < items.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (ExSameName(items[i].name, items[j].name))
                    ExFail(WK_MSG_EX_DUPLICATE_NAME,
                           {wk_arg_string("path", (Item(part, i) + ".name").c_str()),
                            wk_arg_string("name", items[i].name.c_str())});
    }
};

ExList ReadList(const Json &value, const std::string &path)
{
    Reader::Object(value, path, {"name", "kind", "dates"});
    ExList list;
    list.name = Reader::Text(value, path, "name", WK_RULE_MAX_NAME_BYTES);
    static const char *const kKinds[] = {"holiday", "exception"};
    // Position 0 of kKinds is holiday; any other accepted word makes an exception list.
    list.holiday = Reader::Choice(value, path, "kind", kKinds) == 0;
    const Json &dates = Reader::Array(value, path, "dates");
    const std::string datesPath = Reader::Member(path, "dates");
    for (size_t i = 0; i < dates.size(); ++i) {
        const std::string at = Reader::Item(datesPath, i);
        Reader::Object(dates[i], at, {"date", "description"});
        const Json &dateValue = Reader::Required(dates[i], at, "date");
        if (!dateValue.is_string())
            Reader::WrongType(Reader::Member(at, "date"), "string");
        ExDate date;
        // The date text goes to ExDateAt together with its path, which names the date in its
        // messages.
        date.date = ExDateAt(Reader::Member(at, "date"), dateValue.get<std::string>());
        if (const Json *description = Reader::Find(dates[i], "description"))
            date.description = Reader::Text(*description, Reader::Member(at, "description"), WK_RULE_MAX_NAME_BYTES);
        else
            date.description = date.date.ToString();
        // Only the date is compared, so the same day with two descriptions is still refused; paths
        // refer to file order because sorting happens only after every entry is checked.
        for (const ExDate &earlier : list.dates)
            if (earlier.date == date.date)
                ExFail(WK_MSG_EX_REPEATED, {wk_arg_string("path", Reader::Member(at, "date").c_str()),
                                            wk_arg_string("value", date.date.ToString().c_str())});
        list.dates.push_back(std::move(date));
    }
    std::sort(list.dates.begin(), list.dates.end(), [](const ExDate &a, const ExDate &b) { return a.date < b.date; });
    return list;
}

ExSchedule ReadSchedule(const Json &value, const std::string &path)
{
    Reader::Object(value, path, {"name", "ranges"});
    ExSchedule schedule;
    schedule.name = Reader::Text(value, path, "name", WK_RULE_MAX_NAME_BYTES);
    const Json &ranges = Reader::Array(value, path, "ranges");
    const std::string rangesPath = Reader::Member(path, "ranges");
    std::vector<std::pair<CWKTimeOfDayRange, std::string>> checked;
    for (size_t i = 0; i < ranges.size(); ++i) {
        const std::string at = Reader::Item(rangesPath, i);
        Reader::Object(ranges[i], at, {"day", "start", "end"});
        // The day is the position in kDays, 0 to 7, with 7 the holiday row.
        const int day = Reader::Choice(ranges[i], at, "day", kDays);
        checked.emplace_back(Reader::Range(ranges[i], at, day), at);
    }
    Reader::CheckOverlaps(checked);
    for (const auto &[range, at] : checked)
        schedule.ranges.push_back(range);
    // Sorted after the overlap check, so the order in the file does not matter and stored ranges
    // are in key order.
    std::sort(schedule.ranges.begin(), schedule.ranges.end());
    return schedule;
}

ExCameraRef ReadCamera(const Json &value, const std::string &path)
{
    Reader::Object(value, path, {"server", "channel", "camera"});
    ExCameraRef camera;
    camera.server = Reader::Text(value, path, "server", 255);
    // Presence is tested with Find first because Integer requires the member; a channel of any int
    // value is accepted.
    if (Reader::Find(value, "channel"))
        camera.channel = Reader::Integer(value, path, "channel", INT32_MIN, INT32_MAX);
    if (const Json *name = Reader::Find(value, "camera"))
        camera.camera = Reader::Text(*name, Reader::Member(path, "camera"), 255);
    // A camera needs a channel or a name; since Text refuses an empty name, an empty camera field
    // always means the name was absent.
    if (!camera.channel && camera.camera.empty())
        ExFail(WK_MSG_EX_CAMERA_NEEDS_NAME, {wk_arg_string("path", path.c_str())});
    return camera;
}

ExRule ReadRule(const Json &value, const std::string &path)
{
    Reader::Object(value, path, {"name", "state", "timeSpec", "cameras"});
    ExRule rule;
    rule.name = Reader::Text(value, path, "name", WK_RULE_MAX_NAME_BYTES);
    // Position plus one gives states 1 to 3, the same mapping ExStateWord writes.
    rule.state = Reader::Choice(value, path, "state", kStates) + 1;
    const Json &timing = Reader::Required(value, path, "timeSpec");
    const std::string timingPath = Reader::Member(path, "timeSpec");
    if (!timing.is_object())
        Reader::WrongType(timingPath, "object");
    // The type is read before the timing object's members are checked because the allowed members
    // depend on it.
    rule.timeType = Reader::Choice(timing, timingPath, "type", kTypes) + 1;
    switch (rule.timeType) {
    case WK_RULE_TIME_TYPE_HOURS:
        Reader::Object(timing, timingPath, {"type", "zone", "hours", "start"});
        rule.hours = Reader::Integer(timing, timingPath, "hours", 1, WK_RULE_MAX_HOURS);
        rule.start = Reader::DateTime(timing, timingPath, "start");
        // The hours are widened to 64 bits before multiplying by 3,600,000 ms; for example 24
        // hours adds 86,400,000 ms to the start.
        wk_time_add_ms(&rule.end, &rule.start, static_cast<int64_t>(rule.hours) * 3600000);
        break;
    case WK_RULE_TIME_TYPE_TIME_RANGE:
        Reader::Object(timing, timingPath, {"type", "zone", "start", "end"});
        rule.start = Reader::DateTime(timing, timingPath, "start");
        rule.end = Reader::DateTime(timing, timingPath, "end");
        break;
    case WK_RULE_TIME_TYPE_SCHEDULE:
        Reader::Object(timing, timingPath, {"type", "zone", "schedule", "holidayList"});
        rule.schedule = Reader::Text(timing, timingPath, "schedule", WK_RULE_MAX_NAME_BYTES);
        if (const Json *list = Reader::Find(timing, "holidayList"))
            rule.dateList = Reader::Text(*list, Reader::Member(timingPath, "holidayList"), WK_RULE_MAX_NAME_BYTES);
        break;
    default: {
        Reader::Object(timing, timingPath, {"type", "zone", "exceptionList", "exceptionTimes"});
        rule.dateList = Reader::Text(timing, timingPath, "exceptionList", WK_RULE_MAX_NAME_BYTES);
        const Json &times = Reader::Array(timing, timingPath, "exceptionTimes");
        const std::string timesPath = Reader::Member(timingPath, "exceptionTimes");
        std::vector<std::pair<CWKTimeOfDayRange, std::string>> checked;
        for (size_t i = 0; i < times.size(); ++i) {
            const std::string at = Reader::Item(timesPath, i);
            Reader::Object(times[i], at, {"start", "end"});
            // All exception times are given day 0, matching RuleJson, which writes them without a
            // day.
            checked.emplace_back(Reader::Range(times[i], at, 0), at);
        }
        Reader::CheckOverlaps(checked);
        for (const auto &[range, at] : checked)
            rule.exceptionTimes.push_back(range);
        std::sort(rule.exceptionTimes.begin(), rule.exceptionTimes.end());
        break;
    }
    }
    // Read after the switch, whose per-type member check already allows zone, so an unknown member
    // is reported before a missing zone.
    rule.zone = Reader::Choice(timing, timingPath, "zone", kZones);
    const Json &cameras = Reader::Array(value, path, "cameras");
    const std::string camerasPath = Reader::Member(path, "cameras");
    for (size_t i = 0; i < cameras.size(); ++i) {
        const std::string at = Reader::Item(camerasPath, i);
        ExCameraRef camera = ReadCamera(cameras[i], at);
        // Same server ignoring case, plus either the same channel when the earlier one has a
        // channel, or the same name when it has a name; an earlier server #2 clashes with a later
        // SERVER named x with #2.
        for (const ExCameraRef &earlier : rule.cameras)
            if (ExSameName(earlier.server, camera.server) &&
                ((earlier.channel && earlier.channel == camera.channel) ||
                 (!earlier.camera.empty() && ExSameName(earlier.camera, camera.camera))))
                ExFail(WK_MSG_EX_REPEATED, {wk_arg_string("path", at.c_str()),
                                            wk_arg_string("value", ExCameraText(camera).c_str())});
        rule.cameras.push_back(std::move(camera));
    }
    return rule;
}

ExServer ReadServer(const Json &value, const std::string &path)
{
    // Only these members are allowed, so any other member, a password among them, is refused as
    // unexpected.
    Reader::Object(value, path, {"name", "hostname", "port", "username", "deleted"});
    ExServer server;
    server.name = Reader::Text(value, path, "name", 255);
    server.hostname = Reader::Text(value, path, "hostname", 255);
    // Ports outside 1 to 65535 are refused, so the struct's default port is never kept for a read
    // server.
    server.port = Reader::Integer(value, path, "port", 1, 65535);
    server.username = Reader::Text(value, path, "username", 255);
    server.deleted = Reader::Boolean(value, path, "deleted");
    return server;
}

ExUser ReadUser(const Json &value, const std::string &path)
{
    // Every flag is required; none takes the struct's default when missing.
    Reader::Object(value, path, {"name", "enabled", "admin", "liveView", "search", "modifyAlarmData"});
    ExUser user;
    user.name = Reader::Text(value, path, "name", 255);
    user.enabled = Reader::Boolean(value, path, "enabled");
    user.admin = Reader::Boolean(value, path, "admin");
    user.liveView = Reader::Boolean(value, path, "liveView");
    user.search = Reader::Boolean(value, path, "search");
    user.modifyAlarmData = Reader::Boolean(value, path, "modifyAlarmData");
    return user;
}

ExAckState ReadAckState(const Json &value, const std::string &path)
{
    // Both members are required; there is no default for enabled when reading.
    Reader::Object(value, path, {"name", "enabled"});
    ExAckState state;
    state.name = Reader::Text(value, path, "name", 255);
    state.enabled = Reader::Boolean(value, path, "enabled");
    return state;
}

template <class T, class Read>
std::optional<std::vector<T>> ReadPart(const Json &root, const char *name, Read &&read)
{
    // An absent part gives nullopt, which the bundle treats as not exported; a present one that is
    // not an array is refused with the part name as its path.
    const Json *part = Reader::Find(root, name);
    if (!part)
        return std::nullopt;
    if (!part->is_array())
        Reader::WrongType(name, "array");
    std::vector<T> items;
    for (size_t i = 0; i < part->size(); ++i)
        items.push_back(read((*part)[i], Reader::Item(name, i)));
    // Names are checked only after every item is read, so a malformed item is reported before a
    // duplicate name.
    Reader::CheckNames(items, name);
    return items;
}

} // namespace

ExBundle ExBundleFromJson(const std::string &text, const std::string &file)
{
    // The depth check runs on the raw text before parsing, and the parse error handler maps the
    // parser's position back to a line and column.
    CheckDepth(file, text);
    Json root;
    try {
        root = Json::parse(text);
    } catch (const nlohmann::json::parse_error &e) {
        // The parser's byte counts from 1, so one is taken off to get the offset Position expects,
        // and 0 stays 0.
        BadJson(file, text, e.byte > 0 ? e.byte - 1 : 0, ParseReason(e));
    }
    // The format word is checked before anything else, so any JSON that is not an object or lacks
    // the word is reported as not a bundle rather than as a missing member.
    const Json *format = root.is_object() ? Reader::Find(root, "format") : nullptr;
    if (!format || !format->is_string() || format->get<std::string>() != kExBundleFormat)
        ExFail(WK_MSG_EX_NOT_A_BUNDLE, {wk_arg_string("file", file.c_str())});
    const Json *version = Reader::Find(root, "version");
    if (!version)
        ExFail(WK_MSG_EX_MISSING_MEMBER, {wk_arg_string("path", "version")});
    // Only an integer equal to the supported version passes; 1.0 or "1" are refused as a bad
    // version.
    if (!version->is_number_integer() || version->get<long long>() != kExBundleVersion)
        ExFail(WK_MSG_EX_BAD_VERSION, {wk_arg_string("file", file.c_str()),
                                       wk_arg_string("version", version->dump().c_str()),
                                       wk_arg_int("supported", kExBundleVersion)});
    // The root path is empty, so unknown top-level members are named bare.
    Reader::Object(root, "",
                   {"format", "version", "lists", "schedules", "rules", "ackStates", "users", "izoServers"});
    ExBundle bundle;
    // Parts are read in this order, so the first failing part, in this order, decides the error.
    bundle.lists = ReadPart<ExList>(root, "lists", ReadList);
    bundle.schedules = ReadPart<ExSchedule>(root, "schedules", ReadSchedule);
    bundle.rules = ReadPart<ExRule>(root, "rules", ReadRule);
    bundle.ackStates = ReadPart<ExAckState>(root, "ackStates", ReadAckState);
    bundle.users = ReadPart<ExUser>(root, "users", ReadUser);
    bundle.servers = ReadPart<ExServer>(root, "izoServers", ReadServer);
    return bundle;
}

// Messages name only the file name, while the whole path is used to read the file.
ExBundle ExReadBundle(const std::string &path) { return ExBundleFromJson(ExReadFile(path), ExFileName(path)); }
