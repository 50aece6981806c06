// What a tab that deletes several items one after another says when the
// AMS refuses one: the failure (with the AMS's reason), the item refused,
// and the items the run left untouched because it stopped there.
#pragma once

#include "OrvGuiText.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The quoted name, as the display language quotes it.
inline QString OrvQuotedName(const std::string &name)
{
    return OrvMessage(WK_MSG_QUOTED_NAME, {wk_arg_string("name", name.c_str())});
}

// failure: the tab's own message with the reason; refused and untouched: UTF-8 names.
inline QString OrvDeleteStopReport(const QString &failure, const std::string &refused,
                                   const std::vector<std::string> &untouched)
{
    QString report = failure + QStringLiteral("\n\n") +
                     OrvMessage(WK_MSG_DELETE_REFUSED_ITEM,
                                {wk_arg_string("name", CStringToUtf8(OrvQuotedName(refused)).c_str())});
    if (untouched.empty())
        return report;
    QStringList names;
    for (const std::string &name : untouched)
        names << OrvQuotedName(name);
    const std::string joined = CStringToUtf8(names.join(QStringLiteral(", ")));
    return report + QLatin1Char('\n') +
           OrvMessage(WK_MSG_DELETE_LEFT_UNTOUCHED, {wk_arg_string("names", joined.c_str())});
}
