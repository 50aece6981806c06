// The main window's mailbox: every message that reaches the GUI thread from a
// request worker is a COrvEvent posted to the main window. It carries one
// value: a completion of the client (OrvOperations.h), a status text, or a
// command of the application. The value is owned by the event and freed with
// it, whether it was handled or dropped; its type is its meaning, so the
// receiver visits it and never casts.
#pragma once

#include "OrvOperations.h"

#include <QEvent>

#include <string>
#include <utility>
#include <variant>

// A text for a status bar pane (0 progress and results, 1 connection).
struct OrvStatusText {
    int pane = 0;
    std::string text;
};

// A command of the application, by its message id (ORV_CMD_*).
struct OrvCommand {
    int id = 0;
};

using OrvPosted = std::variant<OrvCompletion, OrvStatusText, OrvCommand>;

class COrvEvent : public QEvent {
public:
    // session: the serial of the session the message belongs to (0: any);
    // the main window drops a message of a session that has ended.
    COrvEvent(OrvPosted message, int session) : QEvent(EventType()), m_message(std::move(message)), m_session(session)
    {
    }

    static QEvent::Type EventType()
    {
        static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    OrvPosted &Message() { return m_message; }
    int Session() const { return m_session; }
    // The message id the value travels under, for the log.
    int MessageId() const
    {
        return std::visit(OrvOverloaded{[](const OrvCompletion &c) { return OrvDeliveryOf(c).message; },
                                        [](const OrvStatusText &) { return int(ORV_MSG_STATUS_TEXT); },
                                        [](const OrvCommand &c) { return c.id; }},
                          m_message);
    }

private:
    OrvPosted m_message;
    int m_session;
};
