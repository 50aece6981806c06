// Helpers shared by the schedules tab, the holiday and exception lists tab
// and their edit dialogs: failure messages that always fit their buffer,
// dates as shown, and a message dialog whose pointer is kept while it is
// open.
#pragma once

#include "COrvMessageDlgs.h"
#include "COrvTextList.h"
#include "OrvGuiText.h"
#include "wk_date.h"

#include <QDate>
#include <QDialog>

#include <algorithm>
#include <string>

// Bytes the catalogue may use for a message that quotes a failure text
// (805, 811, 812, 817, 820, 821) and for the date messages (809, 810).
inline constexpr int kOrvReasonMessageBytes = 2048;
inline constexpr int kOrvDateMessageBytes = 1024;

// Message id with %reason% filled from a failure text (UTF-8), for display.
// A reason too long for the buffer is cut at a character boundary and
// ended with "...", so that the message keeps its own ending.
inline QString OrvReasonMessage(int messageId, const std::string &reason, int bufferBytes = kOrvReasonMessageBytes)
{
    auto format = [&](const std::string &text, int bytes) {
        return wk_gui_format(messageId, {wk_arg_string("reason", text.c_str())}, 1, -1, bytes);
    };
    const std::string whole = format(reason, int(reason.size()) + bufferBytes + 1);
    if (int(whole.size()) < bufferBytes)
        return Utf8ToCString(whole);
    const size_t frame = whole.size() - reason.size(); // the message without its reason
    size_t keep = size_t(bufferBytes) > frame + 4 ? size_t(bufferBytes) - frame - 4 : 0;
    keep = std::min(keep, reason.size());
    while (keep > 0 && (static_cast<unsigned char>(reason[keep]) & 0xC0) == 0x80)
        --keep; // not inside a UTF-8 sequence
    return Utf8ToCString(format(reason.substr(0, keep) + "...", bufferBytes));
}

// The short date of the user's locale ("%x"), as the lists show it.
inline QString OrvShortDate(const CWKDate &date) { return QString::fromLocal8Bit(date.ToLocaleString().c_str()); }
inline CWKDate OrvDateOf(const QDate &date) { return CWKDate(date.year(), date.month(), date.day()); }
inline QDate OrvQDateOf(const CWKDate &date) { return QDate(date.GetYear(), date.GetMonth(), date.GetDay()); }

// A date as the value a list row carries: year * 10000 + month * 100 + day,
// which keeps dates that no calendar has (2027-02-29 from the AMS) apart,
// in date order.
inline qint64 OrvDateKey(const CWKDate &date)
{
    return qint64(date.GetYear()) * 10000 + date.GetMonth() * 100 + date.GetDay();
}
inline CWKDate OrvDateOfKey(qint64 key) { return CWKDate(int(key / 10000), int(key / 100 % 100), int(key % 100)); }

// The row of a date in a dates list: its short date, or its wire text
// marked impossible when the calendar has no such day, with the
// description as tooltip.
inline OrvListRow OrvDateRow(const CWKDate &date, const std::string &description)
{
    const bool real = QDate::isValid(date.GetYear(), date.GetMonth(), date.GetDay());
    const QString text =
        real ? OrvShortDate(date)
             : OrvMessage(WK_MSG_DATE_IMPOSSIBLE, {wk_arg_string("date", date.ToString().c_str())});
    return OrvListRow{text, OrvDateKey(date), Utf8ToCString(description)};
}

// Runs a message dialog modally with *openDialog pointing at it meanwhile,
// so that a log-off can close it.
inline int OrvRunMessage(QDialog &dialog, QDialog **openDialog)
{
    *openDialog = &dialog;
    const int result = dialog.exec();
    *openDialog = nullptr;
    return result;
}
