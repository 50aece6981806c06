/*
 * Shared command-line plumbing: catalogue texts, argument parsing and the output of JSON records
 * as JSON, aligned tables or CSV. CliParseArgs turns words into a CliArgs map of repeated option
 * values and positionals, and its accessors convert values on demand, throwing CCliError with exit
 * status 2 on bad input. Every text bound for the terminal goes through CliSafeText, which
 * validates UTF-8 and escapes controls. The printers warn on standard error through
 * CliWarnUnsafeText before they write a record whose text had to be changed. Cells are measured in
 * code points by CliTextWidth so that table columns line up.
 */
#include "CliCore.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

std::string CliMsg(int id, const std::vector<WkGuiArg> &args)
{
    // Texts that quote the AMS's reasons may be long: a larger buffer than
    // the console's dialogs use.
    std::string text = wk_gui_format(id, args, 1, -1, 8192);
    // The console's checks end by telling how to close their message box;
    // there is no box here.
    for (const char *button : {" Click <OK>", " Cliquez sur <OK>"}) {
        const size_t at = text.find(button);
        if (at == std::string::npos)
            continue;
        const size_t end = text.find('.', at);
        size_t begin = at;
        // Backs over every space before the button text so that no trailing blank is left where
        // the sentence ended.
        while (begin > 0 && text[begin - 1] == ' ')
            --begin;
        text.erase(begin, end == std::string::npos ? std::string::npos : end + 1 - begin);
    }
    return text;
}

void CliUsageError(int id, const std::vector<WkGuiArg> &args) { throw CCliError(CLI_EXIT_USAGE, CliMsg(id, args)); }

void CliCheckText(const std::string &option, const std::string &text, size_t max)
{
    // Width is counted in code points, so "é" counts as one toward max although it takes two
    // bytes.
    if (CliTextWidth(text) > max)
        CliUsageError(WK_MSG_CLI_TOO_LONG,
                      {wk_arg_string("option", option.c_str()), wk_arg_int("max", static_cast<int>(max))});
    bool changed = false;
    // With escapeControls set, changed becomes true for invalid UTF-8 as well as for any control,
    // so both are refused here under the control-character message.
    CliSafeText(text, true, &changed);
    if (changed)
        CliUsageError(WK_MSG_CLI_CONTROL_CHARACTERS, {wk_arg_string("option", option.c_str())});
}

// ---- command lines ------------------------------------------------------------------------

std::string CliArgs::Get(const std::string &name, const std::string &fallback) const
{
    auto it = m_options.find(name);
    // it->second.empty() tests the vector of values, not the string: a flag option stored with ""
    // returns "" rather than the fallback.
    return it == m_options.end() || it->second.empty() ? fallback : it->second.back();
}

std::optional<std::string> CliArgs::Find(const std::string &name) const
{
    auto it = m_options.find(name);
    if (it == m_options.end() || it->second.empty())
        return std::nullopt;
    return it->second.back();
}

std::vector<std::string> CliArgs::All(const std::string &name) const
{
    auto it = m_options.find(name);
    // Returns a copy of every value, in command-line order, so a repeated option gives all its
    // occurrences.
    return it == m_options.end() ? std::vector<std::string>{} : it->second;
}

std::optional<long long> CliArgs::Int(const std::string &name, long long min, long long max) const
{
    std::optional<std::string> text = Find(name);
    if (!text)
        return std::nullopt;
    return CliParseInt(name, *text, min, max);
}

long long CliParseInt(const std::string &option, const std::string &text, long long min, long long max)
{
    const char *begin = text.c_str();
    char *end = nullptr;
    errno = 0;
    // errno is cleared just before, so ERANGE from an overflowing text such as
    // "99999999999999999999" is seen below.
    long long value = strtoll(begin, &end, 10);
    // strtoll would skip leading spaces and accept "0x"-free junk up to the first bad character.
    // This check allows only digits and signs, so " 5" and "5 " are refused. "-3" passes here and
    // is then refused by the range when min is 1.
    bool digitsOnly = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+';
    });
    if (!digitsOnly || errno != 0 || end == begin || *end != '\0' || value < min || value > max)
        CliUsageError(WK_MSG_CLI_BAD_NUMBER,
                      {wk_arg_string("option", option.c_str()), wk_arg_string("value", text.c_str()),
                       wk_arg_string("min", std::to_string(min).c_str()),
                       wk_arg_string("max", std::to_string(max).c_str())});
    return value;
}

CliArgs CliParseArgs(const std::vector<std::string> &args, const std::vector<CliOptionDef> &defs)
{
    CliArgs parsed;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // A single dash, a lone word or a dash followed by anything but a second dash is
        // positional, except "-h". So "-5" reaches the command as an argument, not as an option.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' || (arg[1] != '-' && arg != "-h")) {
            parsed.AddPositional(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg == "-h" ? "--help" : arg;
        std::optional<std::string> inlineValue;
        // "--name=value" is split at the first '='. The value may itself hold '=', and "--name="
        // gives an empty value.
        if (size_t eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        // The first matching def wins, so a caller that puts a command's own options before the
        // global ones makes the command's meaning take precedence.
        auto def = std::find_if(defs.begin(), defs.end(), [&](const CliOptionDef &s) { return name == s.name; });
        if (def == defs.end())
            CliUsageError(WK_MSG_CLI_UNKNOWN_OPTION, {wk_arg_string("option", name.c_str())});
        if (!def->takesValue) {
            if (inlineValue)
                CliUsageError(WK_MSG_CLI_UNEXPECTED_ARGUMENT, {wk_arg_string("value", arg.c_str())});
            parsed.Add(name, "");
            continue;
        }
        if (inlineValue) {
            parsed.Add(name, *inlineValue);
        } else if (i + 1 < args.size()) {
            // The next word is taken as the value even when it starts with a dash, so "--user
            // --quiet" sets the user to "--quiet".
            parsed.Add(name, args[++i]);
        } else {
            CliUsageError(WK_MSG_CLI_OPTION_NEEDS_VALUE, {wk_arg_string("option", name.c_str())});
        }
    }
    return parsed;
}

// ---- the run context -----------------------------------------------------------------------

std::string CliSafeMessage(const std::string &text)
{
    std::string out;
    size_t start = 0;
    for (;;) {
        // Each line is made safe on its own and the line feeds are put back, so "a\n\tb" becomes
        // "a", a line feed, then "\tb" with the tab shown as backslash-t. A trailing line feed
        // yields an empty last piece.
        const size_t end = text.find('\n', start);
        out += CliSafeText(text.substr(start, end == std::string::npos ? std::string::npos : end - start), true);
        if (end == std::string::npos)
            return out;
        out += '\n';
        start = end + 1;
    }
}

void CliContext::Note(const std::string &text) const
{
    if (!quiet && !text.empty())
        fprintf(err, "%s\n", CliSafeMessage(text).c_str());
}

std::chrono::milliseconds CliContext::Remaining() const
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Clamped so that a passed deadline gives zero rather than a negative wait.
    return std::max(left, std::chrono::milliseconds(0));
}

// ---- output ----------------------------------------------------------------------------------

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0 when the bytes
// there are not one (a stray continuation byte, a sequence cut short, an
// overlong form, an encoded surrogate, a code point beyond U+10FFFF, 0xF5
// to 0xFF). *bad: how many bytes make up the invalid maximal subpart.
size_t Utf8Sequence(const std::string &text, size_t i, size_t *bad)
{
    // Reading past the end yields 0, which is below every continuation range, so a sequence cut
    // short fails the range test.
    const auto byte = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    const unsigned c = byte(i);
    *bad = 1;
    if (c < 0x80)
        return 1;
    size_t length;
    // Only the second byte has narrowed bounds. They exclude overlong forms, surrogates and values
    // above U+10FFFF without decoding the code point.
    unsigned low = 0x80, high = 0xBF; // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0; // overlong
        if (c == 0xED)
            high = 0x9F; // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90; // overlong
        if (c == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        const unsigned next = byte(i + k);
        // *bad grows with each good continuation byte. For E2 82 at the end of the text, the
        // second byte passes, *bad becomes 2, and both bytes are replaced by one U+FFFD.
        if (i + k >= text.size() || next < (k == 1 ? low : 0x80u) || next > (k == 1 ? high : 0xBFu))
            return 0;
        *bad = k + 1;
    }
    return length;
}

// U+0080..U+009F, the C1 controls, as UTF-8.
bool IsC1(const std::string &text, size_t i)
{
    // C1 controls are two bytes in UTF-8, C2 80 to C2 9F, so they cannot be caught by a
    // single-byte test like the C0 range.
    return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

} // namespace

std::string CliSafeText(const std::string &text, bool escapeControls, bool *changed)
{
    std::string out;
    out.reserve(text.size());
    bool different = false;
    for (size_t i = 0; i < text.size();) {
        size_t bad = 1;
        const size_t length = Utf8Sequence(text, i, &bad);
        if (length == 0) {
            // i advances by the whole invalid maximal subpart, so one bad sequence yields a single
            // replacement character rather than one per byte.
            out += "\xEF\xBF\xBD"; // U+FFFD for the invalid maximal subpart
            i += bad;
            different = true;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (escapeControls && (c < 0x20 || c == 0x7F || IsC1(text, i))) {
            const unsigned code = length == 1 ? c : static_cast<unsigned char>(text[i + 1]);
            switch (code) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                char escape[8];
                if (length == 1)
                    snprintf(escape, sizeof escape, "\\x%02x", code);
                else
                    snprintf(escape, sizeof escape, "\\u%04x", code);
                out += escape;
            }
            }
            i += length;
            different = true;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    if (changed)
        *changed = different;
    return out;
}

std::string CliJsonText(const CliJson &value, int indent)
{
    // ensure_ascii is off, so non-ASCII text stays UTF-8. The replace handler writes U+FFFD for
    // invalid bytes instead of throwing during dump.
    return value.dump(indent, ' ', false, CliJson::error_handler_t::replace);
}

size_t CliTextWidth(const std::string &text)
{
    size_t width = 0;
    for (unsigned char c : text)
        width += (c & 0xC0) != 0x80;
    return width;
}

std::string CliCellText(const CliJson &value)
{
    if (value.is_null())
        return {};
    if (value.is_string())
        return CliSafeText(value.get<std::string>(), true);
    if (value.is_boolean())
        return CliMsg(value.get<bool>() ? WK_MSG_YES : WK_MSG_NO);
    // An array of strings becomes a comma-separated list; an empty array satisfies all_of and
    // gives an empty cell. Mixed or nested arrays fall through to compact JSON.
    if (value.is_array() && std::all_of(value.begin(), value.end(), [](const CliJson &v) { return v.is_string(); })) {
        std::string text;
        for (const CliJson &v : value)
            text += (text.empty() ? "" : ", ") + CliSafeText(v.get<std::string>(), true);
        return text;
    }
    return CliSafeText(CliJsonText(value, -1), true);
}

std::string CliCsvField(const std::string &text)
{
    // Only fields with a comma, quote, CR or LF are quoted. Example: a"b becomes "a""b", with the
    // inner quote doubled.
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

namespace {

void PrintTable(FILE *out, const std::vector<std::string> &headers, const std::vector<std::vector<std::string>> &rows)
{
    std::vector<size_t> widths;
    for (const std::string &h : headers)
        widths.push_back(CliTextWidth(h));
    for (const auto &row : rows)
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], CliTextWidth(row[i]));
    auto line = [&](const std::vector<std::string> &cells) {
        std::string text;
        for (size_t i = 0; i < cells.size(); ++i) {
            text += cells[i];
            if (i + 1 < cells.size())
                text += std::string(widths[i] - CliTextWidth(cells[i]) + 2, ' ');
        }
        fprintf(out, "%s\n", text.c_str());
    };
    line(headers);
    for (const auto &row : rows)
        line(row);
}

void PrintCsv(FILE *out, const std::vector<std::string> &headers, const std::vector<std::vector<std::string>> &rows)
{
    auto line = [&](const std::vector<std::string> &cells) {
        std::string text;
        for (size_t i = 0; i < cells.size(); ++i)
            text += (i ? "," : "") + CliCsvField(cells[i]);
        // CSV lines end in CRLF, as RFC 4180 prescribes, whatever the platform.
        fprintf(out, "%s\r\n", text.c_str());
    };
    line(headers);
    for (const auto &row : rows)
        line(row);
}

} // namespace

namespace {

// True when a text of the value is printed otherwise than it reads.
bool NeedsSafeText(const CliJson &value, bool escapeControls)
{
    if (value.is_string()) {
        bool changed = false;
        // When escapeControls is false, only invalid UTF-8 counts. JSON output escapes controls
        // itself, so they are not a change there.
        CliSafeText(value.get<std::string>(), escapeControls, &changed);
        return changed;
    }
    // Iterating an object yields its member values, so nested objects and arrays are searched to
    // any depth.
    if (value.is_structured())
        for (const CliJson &member : value)
            if (NeedsSafeText(member, escapeControls))
                return true;
    return false;
}

} // namespace

void CliWarnUnsafeText(const CliContext &context, const CliJson &object)
{
    if (!NeedsSafeText(object, context.format != CliFormat::Json))
        return;
    // The note names the record as, for example, id 7 "Door". Each of name and username is
    // appended when present as a string, and "?" stands in when there is no id.
    std::string name = object.contains("id") ? "id " + CliJsonText(object["id"], -1) : std::string("?");
    for (const char *key : {"name", "username"})
        if (object.contains(key) && object[key].is_string())
            name += " \"" + CliSafeText(object[key].get<std::string>(), true) + "\"";
    context.Note(CliMsg(WK_MSG_CLI_TEXT_MADE_SAFE, {wk_arg_string("object", name.c_str())}));
}

void CliPrintRows(const CliContext &context, const CliJson &rows, const std::vector<CliColumn> &columns)
{
    // Every object row is checked before anything is printed, so the notes on standard error come
    // ahead of the output.
    for (const CliJson &row : rows)
        if (row.is_object())
            CliWarnUnsafeText(context, row);
    if (context.format == CliFormat::Json) {
        fprintf(context.out, "%s\n", CliJsonText(rows, 2).c_str());
        return;
    }
    std::vector<std::string> headers;
    for (const CliColumn &c : columns)
        headers.push_back(c.header);
    std::vector<std::vector<std::string>> cells;
    for (const CliJson &row : rows) {
        std::vector<std::string> line;
        for (const CliColumn &c : columns)
            line.push_back(row.contains(c.key) ? CliCellText(row[c.key]) : std::string());
        cells.push_back(std::move(line));
    }
    if (context.format == CliFormat::Csv)
        PrintCsv(context.out, headers, cells);
    else
        PrintTable(context.out, headers, cells);
}

void CliPrintObject(const CliContext &context, const CliJson &object, const std::vector<CliColumn> &fields)
{
    if (context.format == CliFormat::Json) {
        CliWarnUnsafeText(context, object);
        fprintf(context.out, "%s\n", CliJsonText(object, 2).c_str());
        return;
    }
    if (context.format == CliFormat::Csv) {
        // CSV goes through CliPrintRows with a one-element array, which issues the warning itself;
        // that is why this branch does not call CliWarnUnsafeText.
        CliPrintRows(context, CliJson::array({object}), fields);
        return;
    }
    CliWarnUnsafeText(context, object);
    size_t width = 0;
    for (const CliColumn &f : fields)
        width = std::max(width, CliTextWidth(f.header));
    for (const CliColumn &f : fields) {
        if (!object.contains(f.key))
            continue;
        std::string label = f.header + ":";
        // Pads after the colon to the longest header. With headers "Id" and "Name", "Id:" gets 3 +
        // 1 blanks and "Name:" gets 1 + 1, so both values start in column 7.
        fprintf(context.out, "%s%s %s\n", label.c_str(), std::string(width + 1 - CliTextWidth(f.header), ' ').c_str(),
                CliCellText(object[f.key]).c_str());
    }
}
