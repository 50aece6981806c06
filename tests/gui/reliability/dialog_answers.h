// Answers to the console's own dialogs for the reliability tests: the text
// a dialog shows, and a press of one of its buttons by name.
#pragma once

#include "gui_test_support.h"

#include <QLabel>
#include <QPushButton>

// The text a dialog of the console shows (its message label), or a message box's.
inline QString DialogText(QWidget *widget)
{
    if (auto *message = widget->findChild<QLabel *>(QStringLiteral("message")))
        return message->text();
    return ModalDriver::TextOf(widget);
}

// Keeps the dialog's text (when asked) and presses its button of that name
// once the driver's action has returned.
inline ModalDriver::Action Press(QString *text, const char *button)
{
    return [text, button](QWidget *widget) {
        if (text)
            *text = DialogText(widget);
        auto *pressed = widget->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_NE(pressed, nullptr) << button << " in " << DialogText(widget).toStdString();
        QMetaObject::invokeMethod(pressed, &QPushButton::click, Qt::QueuedConnection);
    };
}

// The opening of the text that says a change may or may not have been made.
inline QString UnconfirmedOpening()
{
    const QString text = French(WK_MSG_WRITE_UNCONFIRMED, {wk_arg_string("reason", "@")});
    return text.left(text.indexOf(QLatin1Char('@')));
}
