// wk_catalogue_gen: turns the editable catalogue files into the built-in tables.
//
//   wk_catalogue_gen --runs code_runs.tsv [--ids-header wk_gui_ids.h]
//                    [--data-source wk_gui_catalogue_data.cpp]
//                    [--report missing.txt] [--require-complete]
//                    en-US=en-US.tsv [fr-FR=fr-FR.tsv ...]
//
// code_runs.tsv  "first-id<TAB>last-id<TAB>first-code<TAB>last-code": the code
//                of every message id 0..2079, in runs of consecutive numbers.
// en-US.tsv      "id<TAB>code<TAB>WK_MSG_NAME<TAB>text", one message a line.
// other files    "code<TAB>text".
// Lines starting with '#' and empty lines are ignored. Texts are UTF-8 with
// the escapes \n, \r, \t, \\ and \s (a space; for a leading or trailing space).
//
// --report writes, for every language given, the messages that have an
// English text but none in that language (shown in English at run time),
// with the English file that holds each. --require-complete makes such a
// missing text a fault: the list goes to standard error and the run fails.
//
// Every fault is reported as "file:line: error: ..." and makes the run fail;
// nothing is written then. Outputs are rewritten only when their content
// changes, so editing one translation does not rebuild every user of the ids.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Ids run from 0 to kMessageCount - 1; this size sets the length of the codes, messages and per-id
// tables.
constexpr int kMessageCount = 2080;
// Index 0 must stay en-US: it holds the English texts, and the order of this list is the order of
// the generated wk_gui_catalogue array.
const char *const kLanguages[] = {"en-US", "fr-FR", "de-DE", "nl-NL", "es-ES", "it-IT", "ja-JP"};
constexpr int kLanguageCount = 7;

// Every error_at adds one to this count; main checks it after each phase and stops before anything
// is written.
int g_errors = 0;

// A line of 0 marks a fault of the whole file and is printed without a line number.
void error_at(const std::string &file, int line, const std::string &message)
{
    if (line > 0)
        std::fprintf(stderr, "%s:%d: error: %s\n", file.c_str(), line, message.c_str());
    else
        std::fprintf(stderr, "%s: error: %s\n", file.c_str(), message.c_str());
    ++g_errors;
}

struct Line {
    // Physical line number, counted from 1, including the skipped comment and empty lines, so
    // messages point at the real line.
    int number;
    std::vector<std::string> fields;
};

// Reads the data lines of a file: comments and empty lines skipped, a
// trailing CR (a file saved with CR LF) and a leading byte order mark removed.
bool read_lines(const std::string &file, std::vector<Line> &out)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error_at(file, 0, "cannot open the file");
        return false;
    }
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        // The byte order mark is only looked for on the first line.
        if (number == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            text.erase(0, 3);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        // A line is a comment only when '#' is its very first character.
        if (text.empty() || text[0] == '#')
            continue;
        Line line{number, {}};
        size_t start = 0;
        for (;;) {
            size_t tab = text.find('\t', start);
            // Every tab starts a new field, so empty fields are kept: "a\t\tb" gives "a", "", "b",
            // and "a\t" gives "a", "".
            line.fields.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        out.push_back(std::move(line));
    }
    return true;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "IZO", two capital letters, four hexadecimal digits in either case.
bool is_well_formed_code(const std::string &code)
{
    // Nine characters: "IZO", two category letters and four digits; the letters must already be
    // capitals.
    if (code.size() != 9 || code.compare(0, 3, "IZO") != 0)
        return false;
    for (int i = 3; i < 5; ++i)
        if (code[i] < 'A' || code[i] > 'Z')
            return false;
    for (int i = 5; i < 9; ++i)
        if (hex_value(code[i]) < 0)
            return false;
    return true;
}

// Same key as the library's wk_gcode_key: codes differing only in the case
// of their hexadecimal digits name the same message.
uint32_t code_key(const std::string &code)
{
    // Precondition: code is well formed, otherwise hex_value's -1 would wrap the number.
    uint32_t number = 0;
    for (int i = 5; i < 9; ++i)
        number = number * 16 + static_cast<uint32_t>(hex_value(code[i]));
    // Example: "IZOAB00fF" gives ('A' * 256 + 'B') * 65536 + 0xff, the same key as "IZOAB00FF".
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[3])) * 256u + static_cast<unsigned char>(code[4])) *
               65536u +
           number;
}

std::string make_code(const std::string &category, uint32_t number)
{
    char buffer[16];
    // Writes lowercase hex digits and keeps only the low 16 bits of the number: ("AB", 0x1a) gives
    // "IZOAB001a".
    std::snprintf(buffer, sizeof buffer, "IZO%s%04x", category.c_str(), static_cast<unsigned>(number & 0xffff));
    return buffer;
}

bool parse_id(const std::string &text, int &id)
{
    // At most six digits, so the value cannot overflow an int; signs are refused, and "007" reads
    // as 7.
    if (text.empty() || text.size() > 6)
        return false;
    id = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        id = id * 10 + (c - '0');
    }
    return true;
}

bool is_valid_utf8(const std::string &s)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, so a sequence cut short by the end of the
        // text is refused.
        if (i + static_cast<size_t>(extra) >= s.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Refuses overlong three- and four-byte forms, code points above U+10FFFF, and UTF-16
        // surrogates.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Undoes the file escapes; false (with the reason) on a bad escape.
bool unescape(const std::string &in, std::string &out, std::string &reason)
{
    // Example: "\sHi\s" becomes " Hi ", and "a\\n" becomes a, a backslash, then n.
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (i + 1 == in.size()) {
            reason = "a backslash ends the text (write \\\\ for a backslash)";
            return false;
        }
        switch (in[++i]) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 's': out += ' '; break;
        case '\\': out += '\\'; break;
        default: reason = std::string("unknown escape \\") + in[i] + " (known: \\n \\r \\t \\s \\\\)"; return false;
        }
    }
    return true;
}

// The placeholders of a text as the catalogue fills them: "%%" is a percent
// sign, "%name%" a placeholder, a lone '%' ends the scan.
std::set<std::string> placeholders(const std::string &text)
{
    std::set<std::string> names;
    size_t i = 0;
    // Example: "50%% of %count% done" gives {"count"}. In "%a% %b", "a" is taken and the final
    // lone '%' stops the scan.
    while ((i = text.find('%', i)) != std::string::npos) {
        if (i + 1 < text.size() && text[i + 1] == '%') {
            i += 2;
            continue;
        }
        size_t close = text.find('%', i + 1);
        if (close == std::string::npos)
            break;
        names.insert(text.substr(i + 1, close - i - 1));
        i = close + 1;
    }
    return names;
}

std::string join(const std::set<std::string> &names)
{
    std::string out;
    for (const auto &n : names)
        out += (out.empty() ? "%" : ", %") + n + "%";
    return out.empty() ? "none" : out;
}

struct Run {
    int first, last;
    std::string category;
    uint32_t firstNumber;
};

struct Message {
    // Only read_english sets the fields; hasText stays false for ids that no English line gave.
    int id = -1;
    std::string code;
    std::string name;
    std::string text;
    std::string file; // the English file that holds it
    bool hasText = false;
};

struct Translation {
    // Index into the English messages, which is also the message id.
    int id;
    std::string text;
};

// --- reading ---------------------------------------------------------------

bool read_runs(const std::string &file, std::vector<std::string> &codes)
{
    std::vector<Line> lines;
    if (!read_lines(file, lines))
        return false;
    // An empty code means no run gave the id; line numbers start at 1, so an ownerLine of 0 marks
    // it free.
    codes.assign(kMessageCount, std::string());
    std::vector<int> ownerLine(kMessageCount, 0);
    // Maps each code key handed out to its line, so a code reused by another run is found,
    // whatever the case of its hex digits.
    std::map<uint32_t, int> keyLine;
    for (const Line &line : lines) {
        if (line.fields.size() != 4) {
            error_at(file, line.number,
                     "malformed line: expected 4 tab-separated fields "
                     "(first id, last id, first code, last code)");
            continue;
        }
        int first, last;
        if (!parse_id(line.fields[0], first) || !parse_id(line.fields[1], last) || first > last ||
            last >= kMessageCount) {
            error_at(file, line.number,
                     "bad id range '" + line.fields[0] + "'..'" + line.fields[1] +
                         "' (ids are 0 to 2079, first <= last)");
            continue;
        }
        const std::string &firstCode = line.fields[2], &lastCode = line.fields[3];
        if (!is_well_formed_code(firstCode) || !is_well_formed_code(lastCode)) {
            error_at(file, line.number,
                     "malformed code '" + (is_well_formed_code(firstCode) ? lastCode : firstCode) +
                         "' (expected IZO, two capital letters, four hex digits)");
            continue;
        }
        // Both codes must share a category, and their key difference must equal the id span: ids
        // 10..12 fit IZOAB0100..IZOAB0102 (difference 2). A last code below the first wraps the
        // unsigned difference, so it never matches.
        if (firstCode.compare(3, 2, lastCode, 3, 2) != 0 ||
            code_key(lastCode) - code_key(firstCode) != static_cast<uint32_t>(last - first)) {
            error_at(file, line.number,
                     "the codes " + firstCode + ".." + lastCode + " do not number the ids " + line.fields[0] + ".." +
                         line.fields[1] + " one by one");
            continue;
        }
        const std::string category = firstCode.substr(3, 2);
        const uint32_t firstNumber = code_key(firstCode) & 0xffff;
        for (int id = first; id <= last; ++id) {
            if (ownerLine[id]) {
                error_at(file, line.number,
                         "id " + std::to_string(id) + " already has a code (line " + std::to_string(ownerLine[id]) +
                             ")");
                // The rest of the run is dropped after the first clash, so one line reports at
                // most one such fault.
                break;
            }
            std::string code = make_code(category, firstNumber + static_cast<uint32_t>(id - first));
            auto seen = keyLine.emplace(code_key(code), line.number);
            if (!seen.second) {
                error_at(file, line.number,
                         "code " + code + " already given (line " + std::to_string(seen.first->second) + ")");
                break;
            }
            ownerLine[id] = line.number;
            codes[id] = code;
        }
    }
    // Ids left without a code are reported as ranges: if ids 5 to 9 are free, one error names
    // "5..9".
    for (int id = 0; id < kMessageCount; ++id) {
        if (!ownerLine[id]) {
            int last = id;
            while (last + 1 < kMessageCount && !ownerLine[last + 1])
                ++last;
            error_at(file, 0, "ids " + std::to_string(id) + ".." + std::to_string(last) + " have no code");
            id = last;
        }
    }
    // The result reflects every error counted so far, including faults from reading the file.
    return g_errors == 0;
}

bool is_valid_name(const std::string &name)
{
    // "WK_MSG_NONE" is refused because the generated header already uses it for -1.
    if (name.size() <= 7 || name.compare(0, 7, "WK_MSG_") != 0 || name == "WK_MSG_NONE")
        return false;
    return std::all_of(name.begin() + 7, name.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

bool read_text(const std::string &file, int lineNumber, const std::string &field, std::string &text)
{
    std::string reason;
    // The UTF-8 check runs on the unescaped bytes, after escapes have been replaced.
    if (!unescape(field, text, reason)) {
        error_at(file, lineNumber, reason);
        return false;
    }
    if (!is_valid_utf8(text)) {
        error_at(file, lineNumber, "the text is not valid UTF-8");
        return false;
    }
    return true;
}

void read_english(const std::vector<std::string> &files, const std::vector<std::string> &codes,
                  std::vector<Message> &messages, std::map<uint32_t, int> &idByKey)
{
    // Precondition: read_runs succeeded, so every id has a code. idByKey then knows every id,
    // including those without text.
    messages.assign(kMessageCount, Message());
    for (int id = 0; id < kMessageCount; ++id) {
        messages[id].id = id;
        messages[id].code = codes[id];
        idByKey[code_key(codes[id])] = id;
    }
    // Where each id and name was first given, over all the files.
    std::vector<std::string> idLine(kMessageCount);
    std::map<std::string, std::string> nameLine;
    for (const std::string &file : files) {
        std::vector<Line> lines;
        if (!read_lines(file, lines))
            continue;
        for (const Line &line : lines) {
            if (line.fields.size() != 4) {
                error_at(file, line.number,
                         "malformed line: expected 4 tab-separated fields (id, code, name, text), got " +
                             std::to_string(line.fields.size()));
                continue;
            }
            int id;
            if (!parse_id(line.fields[0], id) || id >= kMessageCount) {
                error_at(file, line.number, "bad message id '" + line.fields[0] + "' (0 to 2079)");
                continue;
            }
            const std::string &code = line.fields[1];
            if (!is_well_formed_code(code)) {
                error_at(file, line.number,
                         "malformed code '" + code + "' (expected IZO, two capital letters, four hex digits)");
                continue;
            }
            // Both the key (hex case folded) and the first five characters must match the run's
            // code.
            if (code_key(code) != code_key(codes[id]) || code.compare(0, 5, codes[id], 0, 5) != 0) {
                error_at(file, line.number,
                         "code " + code + " does not match id " + std::to_string(id) + ", whose code is " + codes[id]);
                continue;
            }
            if (!idLine[id].empty()) {
                error_at(file, line.number,
                         "duplicate message: id " + std::to_string(id) + ", code " + code + " (first at " + idLine[id] +
                             ")");
                continue;
            }
            const std::string &name = line.fields[2];
            if (!is_valid_name(name)) {
                error_at(file, line.number,
                         "bad symbolic name '" + name + "' (WK_MSG_ followed by capitals, digits, _)");
                continue;
            }
            // With several English files the location names the file; with one it reads "line N".
            const std::string where =
                (files.size() > 1 ? file + ":" : std::string("line ")) + std::to_string(line.number);
            // The name is recorded before the text is checked, so a line whose text is refused
            // still claims its name.
            auto seenName = nameLine.emplace(name, where);
            if (!seenName.second) {
                error_at(file, line.number,
                         "duplicate symbolic name " + name + " (first at " + seenName.first->second + ")");
                continue;
            }
            Message &m = messages[id];
            if (!read_text(file, line.number, line.fields[3], m.text))
                continue;
            // The id counts as given only once its text is read, so a later line for the same id
            // is not called a duplicate.
            idLine[id] = where;
            m.name = name;
            m.file = file;
            m.hasText = true;
        }
    }
}

void read_translation(const std::vector<std::string> &files, const std::vector<Message> &english,
                      const std::map<uint32_t, int> &idByKey, std::vector<Translation> &out)
{
    // Keyed by id, so two codes that differ only in the case of their hex digits count as the same
    // message.
    std::map<int, std::string> idLine;
    for (const std::string &file : files) {
        std::vector<Line> lines;
        if (!read_lines(file, lines))
            continue;
        for (const Line &line : lines) {
            if (line.fields.size() != 2) {
                error_at(file, line.number,
                         "malformed line: expected 2 tab-separated fields (code, text), got " +
                             std::to_string(line.fields.size()));
                continue;
            }
            const std::string &code = line.fields[0];
            if (!is_well_formed_code(code)) {
                error_at(file, line.number,
                         "malformed code '" + code + "' (expected IZO, two capital letters, four hex digits)");
                continue;
            }
            auto found = idByKey.find(code_key(code));
            if (found == idByKey.end()) {
                error_at(file, line.number, "code " + code + " names no message");
                continue;
            }
            const Message &m = english[found->second];
            // A translation needs an English text, because the English text is the reference for
            // its placeholders.
            if (!m.hasText) {
                error_at(file, line.number, "code " + code + " has no English text");
                continue;
            }
            auto seen = idLine.emplace(m.id, (files.size() > 1 ? file + ":" : std::string("line ")) +
                                                 std::to_string(line.number));
            if (!seen.second) {
                error_at(file, line.number, "duplicate code " + code + " (first at " + seen.first->second + ")");
                continue;
            }
            Translation t{m.id, {}};
            if (!read_text(file, line.number, line.fields[1], t.text))
                continue;
            // Placeholder sets must be equal; order and repeats do not matter. "%n% files" against
            // "%count% fichiers" fails with "%count% instead of %n%".
            const auto ours = placeholders(t.text), theirs = placeholders(m.text);
            if (ours != theirs) {
                error_at(file, line.number,
                         "placeholders differ from the English text of " + m.code + ": " + join(ours) + " instead of " +
                             join(theirs));
                continue;
            }
            out.push_back(std::move(t));
        }
    }
}

// Every "%gCode:...%" must include a message that has an English text.
void check_inclusions(const std::string &file, const std::vector<Message> &english,
                      const std::map<uint32_t, int> &idByKey)
{
    // Only English texts are scanned; the error names just the first English file, with no line,
    // whichever part file holds the message.
    for (const Message &m : english) {
        if (!m.hasText)
            continue;
        for (const std::string &name : placeholders(m.text)) {
            size_t colon = name.find(':');
            if (colon == std::string::npos)
                continue;
            std::string head = name.substr(0, colon), code = name.substr(colon + 1);
            // The prefix is compared in lowercase, so "%GCode:...%" counts as an inclusion too.
            std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
            if (head != "gcode")
                continue;
            // A code that is not well formed is reported in the same way as one naming no message.
            auto found = is_well_formed_code(code) ? idByKey.find(code_key(code)) : idByKey.end();
            if (found == idByKey.end() || !english[found->second].hasText)
                error_at(file, 0, "message " + m.code + " includes " + code + ", which has no English text");
        }
    }
}

// --- writing ---------------------------------------------------------------

std::string c_literal(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c >= 0x7f || c == '?') {
                // Octal escapes take at most three digits, so the next
                // character can never be read as part of the escape.
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\%03o", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string ids_header(const std::vector<Message> &english)
{
    std::ostringstream out;
    out << "// Generated from the catalogue's en-US.tsv by wk_catalogue_gen; edit that file.\n"
           "#pragma once\n\n"
           "// Named message ids. Every id 0..2079 is valid; only the named ones have texts.\n"
           "enum WK_GuiMessage : int {\n"
           "    WK_MSG_NONE = -1,\n";
    // Only messages with an English text get a name, in id order.
    for (const Message &m : english)
        if (m.hasText)
            out << "    " << m.name << " = " << m.id << ",\n";
    out << "};\n";
    return out.str();
}

std::string data_source(const std::vector<Message> &english, const std::vector<std::vector<Translation>> &langs)
{
    std::ostringstream out;
    out << "// Generated from the catalogue's text files by wk_catalogue_gen; edit those files.\n"
           "#include \"catalogue/wk_gui_data.h\"\n\n"
           "const char *const wk_gui_message_codes[WK_GUI_MESSAGE_COUNT] = {\n";
    // The code table lists all 2080 ids, including those without a text, so it matches
    // WK_GUI_MESSAGE_COUNT.
    for (const Message &m : english)
        out << "    \"" << m.code << "\",\n";
    out << "};\n";
    std::vector<std::string> arrays;
    for (int lang = 0; lang < kLanguageCount; ++lang) {
        std::string array = std::string("s_") + kLanguages[lang];
        // Hyphens become underscores so the name is a valid identifier: "fr-FR" gives s_fr_FR.
        std::replace(array.begin(), array.end(), '-', '_');
        arrays.push_back(array);
        out << "\nstatic const WkGuiCatalogueEntry " << array << "[] = {\n";
        if (lang == 0) {
            for (const Message &m : english)
                if (m.hasText)
                    out << "    {\"" << m.code << "\", " << c_literal(m.text) << "},\n";
        } else {
            // Translations are kept in file order, so they are sorted by id to match the English
            // order.
            std::vector<Translation> sorted = langs[lang];
            std::sort(sorted.begin(), sorted.end(),
                      [](const Translation &a, const Translation &b) { return a.id < b.id; });
            for (const Translation &t : sorted)
                out << "    {\"" << english[t.id].code << "\", " << c_literal(t.text) << "},\n";
        }
        // Every array ends with a null pair, so a language given no file still gets a one-entry
        // array.
        out << "    {nullptr, nullptr},\n};\n";
    }
    out << "\nconst WkGuiCatalogueEntry *const wk_gui_catalogue[WK_LANGUAGE_COUNT] = {\n";
    for (const auto &array : arrays)
        out << "    " << array << ",\n";
    out << "};\n";
    return out.str();
}

bool write_if_changed(const std::string &file, const std::string &content)
{
    {
        // The read sits in its own scope, so the file is closed before it is reopened for writing.
        std::ifstream in(file, std::ios::binary);
        if (in) {
            std::stringstream current;
            current << in.rdbuf();
            // An unchanged file is left untouched, which keeps its modification time.
            if (current.str() == content)
                return true;
        }
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    // A failed open or write only shows up in the stream state after close.
    if (!out) {
        error_at(file, 0, "cannot write the file");
        return false;
    }
    return true;
}

// --- completeness ----------------------------------------------------------

std::string base_name(const std::string &path)
{
    // Both separators are accepted, so Windows and POSIX paths both work.
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The English messages that a language has no text for, in id order.
std::vector<const Message *> missing_in(const std::vector<Message> &english, const std::vector<Translation> &lang)
{
    std::vector<bool> present(english.size(), false);
    for (const Translation &t : lang)
        present[static_cast<size_t>(t.id)] = true;
    std::vector<const Message *> out;
    for (const Message &m : english)
        if (m.hasText && !present[static_cast<size_t>(m.id)])
            out.push_back(&m);
    return out;
}

// One block per language given: the count, then one line per missing
// message, "  CODE  [en-US part file]  English text" (the translation goes
// into the language's file of the same part).
std::string missing_report(const std::vector<Message> &english, const std::vector<std::vector<Translation>> &langs,
                           const std::vector<bool> &given, int &totalMissing)
{
    const auto messages = std::count_if(english.begin(), english.end(), [](const Message &m) { return m.hasText; });
    std::ostringstream out;
    out << "Message catalogue: texts missing per language (" << messages << " messages have an English text)\n";
    totalMissing = 0;
    // English, at index 0, is never listed; only languages given on the command line count toward
    // totalMissing.
    for (int lang = 1; lang < kLanguageCount; ++lang) {
        if (!given[lang])
            continue;
        const auto missing = missing_in(english, langs[lang]);
        totalMissing += static_cast<int>(missing.size());
        out << "\n" << kLanguages[lang] << ": " << missing.size() << " missing\n";
        for (const Message *m : missing) {
            std::string shown = m->text;
            // Newlines are shown as "\n", so each missing message stays on one report line.
            for (size_t at; (at = shown.find('\n')) != std::string::npos;)
                shown.replace(at, 1, "\\n");
            out << "  " << m->code << "  [" << base_name(m->file) << "]  " << shown << "\n";
        }
    }
    return out.str();
}

int usage()
{
    std::fprintf(stderr, "usage: wk_catalogue_gen --runs RUNS.tsv [--ids-header OUT.h] [--data-source OUT.cpp] "
                         "[--report OUT.txt] [--require-complete] en-US=FILE [LANG=FILE ...]\n");
    // Exit code 2 marks a usage fault, apart from the 1 used for catalogue faults.
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string runsFile, idsHeader, dataFile, reportFile;
    bool requireComplete = false;
    // One file or more per language: the main one, then any part files.
    std::vector<std::vector<std::string>> langFiles(kLanguageCount);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option given as the last argument has no value; it falls through to the language
        // match and fails as an unknown argument.
        if ((arg == "--runs" || arg == "--ids-header" || arg == "--data-source" || arg == "--report") &&
            i + 1 < argc) {
            (arg == "--runs"         ? runsFile
             : arg == "--ids-header" ? idsHeader
             : arg == "--report"     ? reportFile
                                     : dataFile) = argv[++i];
            continue;
        }
        if (arg == "--require-complete") {
            requireComplete = true;
            continue;
        }
        size_t eq = arg.find('=');
        int lang = -1;
        // The text before '=' must equal a language name exactly, so "fr=x.tsv" is refused.
        // Repeating "en-US=" adds part files.
        for (int l = 0; l < kLanguageCount && eq != std::string::npos; ++l)
            if (arg.compare(0, eq, kLanguages[l]) == 0 && eq == std::strlen(kLanguages[l]))
                lang = l;
        if (lang < 0) {
            std::fprintf(stderr, "wk_catalogue_gen: unknown argument '%s'\n", arg.c_str());
            return usage();
        }
        langFiles[lang].push_back(arg.substr(eq + 1));
    }
    // Without the runs file or an English file there is nothing to number or check.
    if (runsFile.empty() || langFiles[0].empty())
        return usage();

    std::vector<std::string> codes;
    if (!read_runs(runsFile, codes))
        return 1;
    std::vector<Message> english;
    std::map<uint32_t, int> idByKey;
    read_english(langFiles[0], codes, english, idByKey);
    // Inclusions and translations depend on hasText, so they are only checked once the English
    // files read without faults.
    if (g_errors)
        return 1;
    check_inclusions(langFiles[0].front(), english, idByKey);
    std::vector<std::vector<Translation>> langs(kLanguageCount);
    for (int lang = 1; lang < kLanguageCount; ++lang)
        if (!langFiles[lang].empty())
            read_translation(langFiles[lang], english, idByKey, langs[lang]);
    if (g_errors)
        return 1;
    // Outputs are written only after every check has passed.
    if (!idsHeader.empty() && !write_if_changed(idsHeader, ids_header(english)))
        return 1;
    if (!dataFile.empty() && !write_if_changed(dataFile, data_source(english, langs)))
        return 1;
    if (reportFile.empty() && !requireComplete)
        return 0;
    // Tells missing_report which languages were given on the command line, so others are left out.
    std::vector<bool> given(kLanguageCount);
    for (int lang = 0; lang < kLanguageCount; ++lang)
        given[lang] = !langFiles[lang].empty();
    int missing = 0;
    const std::string report = missing_report(english, langs, given, missing);
    if (!reportFile.empty() && !write_if_changed(reportFile, report))
        return 1;
    // Missing texts are only an error with --require-complete, and the full report then also goes
    // to standard error.
    if (requireComplete && missing) {
        std::fprintf(stderr, "%s\nerror: %d catalogue texts are missing (listed above)\n", report.c_str(), missing);
        return 1;
    }
    return 0;
}
