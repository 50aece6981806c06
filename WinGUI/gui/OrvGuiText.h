// Texts at the boundary between the console's UTF-8 strings and the
// widgets' QString, and the catalogue texts as QString.
#pragma once

#include "wk_gui.h"

#include <QString>

#include <string>
#include <vector>

// A text received from the AMS or built from the catalogue, for display.
inline QString Utf8ToCString(const std::string &text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// An entered text, for a request.
inline std::string CStringToUtf8(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// The text of a message id in the display language, placeholders filled.
inline QString OrvMessage(int id, const std::vector<WkGuiArg> &args = {})
{
    return Utf8ToCString(wk_gui_format(id, args));
}

// Message 749 "Veltria Tarnwick - %caption%" with the caption message filled in.
inline QString OrvCaption(int captionId)
{
    std::string caption = wk_gui_format(captionId);
    return OrvMessage(WK_MSG_CAPTION_PATTERN, {wk_arg_string("caption", caption.c_str())});
}
