#include "CliCore.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

std::string CliMsg(int id, const std::vector<WkGuiArg> &args)
{
    // Texts that quote the AMS's reasons may be long: a larger buffer than
    // the console's dialogs use.
    return wk_gui_format(id, args, 1, -1, 8192);
}

void CliUsageError(int id, const std::vector<WkGuiArg> &args) { throw CCliError(CLI_EXIT_USAGE, CliMsg(id, args)); }

// ---- command lines ------------------------------------------------------------------------

std::string CliArgs::Get(const std::string &name, const std::string &fallback) const
{
    auto it = m_options.find(name);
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
    long long value = strtoll(begin, &end, 10);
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
        if (size_t eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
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
            parsed.Add(name, args[++i]);
        } else {
            CliUsageError(WK_MSG_CLI_OPTION_NEEDS_VALUE, {wk_arg_string("option", name.c_str())});
        }
    }
    return parsed;
}

// ---- the run context -----------------------------------------------------------------------

void CliContext::Note(const std::string &text) const
{
    if (!quiet && !text.empty())
        fprintf(err, "%s\n", text.c_str());
}

std::chrono::milliseconds CliContext::Remaining() const
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

// ---- output ----------------------------------------------------------------------------------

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
        return value.get<std::string>();
    if (value.is_boolean())
        return CliMsg(value.get<bool>() ? WK_MSG_YES : WK_MSG_NO);
    if (value.is_array() && std::all_of(value.begin(), value.end(), [](const CliJson &v) { return v.is_string(); })) {
        std::string text;
        for (const CliJson &v : value)
            text += (text.empty() ? "" : ", ") + v.get<std::string>();
        return text;
    }
    return value.dump();
}

std::string CliCsvField(const std::string &text)
{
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
        fprintf(out, "%s\r\n", text.c_str());
    };
    line(headers);
    for (const auto &row : rows)
        line(row);
}

} // namespace

void CliPrintRows(const CliContext &context, const CliJson &rows, const std::vector<CliColumn> &columns)
{
    if (context.format == CliFormat::Json) {
        fprintf(context.out, "%s\n", rows.dump(2).c_str());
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
        fprintf(context.out, "%s\n", object.dump(2).c_str());
        return;
    }
    if (context.format == CliFormat::Csv) {
        CliPrintRows(context, CliJson::array({object}), fields);
        return;
    }
    size_t width = 0;
    for (const CliColumn &f : fields)
        width = std::max(width, CliTextWidth(f.header));
    for (const CliColumn &f : fields) {
        if (!object.contains(f.key))
            continue;
        std::string label = f.header + ":";
        fprintf(context.out, "%s%s %s\n", label.c_str(), std::string(width + 1 - CliTextWidth(f.header), ' ').c_str(),
                CliCellText(object[f.key]).c_str());
    }
}
