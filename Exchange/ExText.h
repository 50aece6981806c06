// What the exchange code shares: the error that carries a text for the user
// (already in the display language), the catalogue texts, the files it reads
// and writes, and the text forms of dates and times in bundles and date-list
// files.
#pragma once

#include "wk_date.h"
#include "wk_gui.h"
#include "wk_time.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

// A bundle, a calendar or a date list that cannot be used, or a file that
// cannot be read or written. The text names what is wrong and where.
class CExchangeError : public std::runtime_error {
public:
    explicit CExchangeError(const std::string &text) : std::runtime_error(text) {}
};

// Largest file the exchange code reads: bundles and date-list files are
// small; a bigger one is refused before it is read.
inline constexpr size_t kExMaxFileBytes = 16u * 1024u * 1024u;

// A catalogue text in the display language, placeholders filled.
std::string ExMsg(int id, const std::vector<WkGuiArg> &args = {});
[[noreturn]] void ExFail(int id, const std::vector<WkGuiArg> &args = {});

// The whole file, refused with a CExchangeError when it cannot be read or is
// larger than the limit. "-" reads standard input.
std::string ExReadFile(const std::string &path, size_t limit = kExMaxFileBytes);
// Writes the file through a temporary file in the same folder, renamed over
// the target once complete, so that a failure never leaves half a file.
// "-" writes standard output.
void ExWriteFile(const std::string &path, const std::string &text);
// The file's name without its folder, for messages.
std::string ExFileName(const std::string &path);

// Dates: YYYY-MM-DD with a real calendar day (leap years counted) in the
// years 1991 to 9999, the span of the console's dates.
enum class ExDateCheck { Ok, NotADate, OutOfRange };
ExDateCheck ExParseDate(const std::string &text, CWKDate *date);
bool ExIsCalendarDay(int year, int month, int day);
// Throws the matching CExchangeError (bad date or out of range) naming the path.
CWKDate ExDateAt(const std::string &path, const std::string &text);

// Times of day: HH:MM, 00:00 to 23:59. -1 when the text is not one.
int ExParseMinuteOfDay(const std::string &text);
std::string ExMinuteText(int hour, int minute);

// Dates with a time: YYYY-MM-DDTHH:MM:SS with an optional .mmm (a space may
// stand for the T). False when the text is not one or names no real time.
bool ExParseDateTime(const std::string &text, wk_time *time);
// The same form; the milliseconds only when there are some.
std::string ExDateTimeText(const wk_time &time);

// Names compare as the tabs compare them: ignoring letter case in every
// alphabet; the order breaks ties byte by byte, so that it is total.
bool ExSameName(const std::string &a, const std::string &b);
bool ExNameLess(const std::string &a, const std::string &b);

// Number of characters (code points) of a UTF-8 text.
size_t ExCharacterCount(const std::string &text);
