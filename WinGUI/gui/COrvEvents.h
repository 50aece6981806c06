// The main window's mailbox: every result that reaches the GUI thread from a
// request worker is a COrvEvent posted to the main window, carrying its
// message id, a small integer argument and an owned payload. The main
// window's event handler dispatches by id and the payload is freed with the
// event, whether it was handled or dropped.
#pragma once

#include <QEvent>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

// Message ids. Commands (menu and request routing) and private window
// messages share one range of numbers; none of them collide.
enum OrvMessageId : int {
    ORV_CMD_SHOW_TEXT = 1025,        // payload: text (UTF-8), shown in a message box
    ORV_CMD_CONNECT = 32781,         // the connect command of the menu
    ORV_CMD_FATAL_ERROR = 32783,     // a fatal request error: disconnect
    ORV_CMD_SESSION_EXPIRED = 32784, // the inactivity watch ended the session
    ORV_CMD_RELOAD = 32786,          // a non-fatal request error: reload the lists
    ORV_CMD_ABOUT = 57664,
    ORV_CMD_EXIT = 57665,

    ORV_MSG_STATUS_TEXT = 32769,  // argument: pane; payload: text
    ORV_MSG_SERVER_ERROR = 32785, // payload: COrvServerError

    ORV_MSG_RULE_SAVED = 20001,          // argument: new id (0 for a change); payload: rule or none
    ORV_MSG_RULE_FAILED = 20002,         // payload: text
    ORV_MSG_RULE_DELETED = 20003,
    ORV_MSG_RULE_DELETE_FAILED = 20004,  // payload: text
    ORV_MSG_SCHEDULE_SAVED = 20005,      // argument: new id or 0
    ORV_MSG_SCHEDULE_FAILED = 20006,     // payload: text
    ORV_MSG_SCHEDULE_DELETED = 20007,
    ORV_MSG_SCHEDULE_DELETE_FAILED = 20008, // payload: text
    ORV_MSG_LIST_SAVED = 20009,          // argument: new id or 0; payload: failure text or none
    ORV_MSG_LIST_FAILED = 20010,         // payload: text
    ORV_MSG_LIST_DELETED = 20011,
    ORV_MSG_LIST_DELETE_FAILED = 20012,  // payload: text
    ORV_MSG_RULES_RELOADED = 20013,
    ORV_MSG_RULE_RELOAD_STARTING = 20014, // called directly on the GUI thread, never posted

    // Hand-over of the load chain and of change answers to the tabs.
    ORV_MSG_SERVERS_LOADED = 20101,  // payload: vector of CIzoServerParams
    ORV_MSG_USERS_LOADED = 20102,    // payload: COrvUsersLoaded
    ORV_MSG_STATES_LOADED = 20103,   // payload: vector of CAlarmStateParams
    ORV_MSG_DBPROP_LOADED = 20104,   // payload: COrvDatabaseProperties
    ORV_MSG_LOAD_COMPLETE = 20105,
    ORV_MSG_SERVER_ADDED = 20106,    // payload: COrvIdPair (temporary id, AMS id)
    ORV_MSG_USER_ADDED = 20107,      // payload: COrvIdPair
    ORV_MSG_STATE_ADDED = 20108,     // payload: COrvIdPair
    ORV_MSG_DONE = 20109,            // a change is answered: the tabs leave the busy state
    ORV_MSG_SERVER_DELETED = 20110,  // the next queued delete, or the end of the queue
    ORV_MSG_SERVER_RESTORED = 20111  // argument: server id; payload: bool, some rule names it
};

// Base of every payload: deleting it through this type frees the whole value.
struct COrvPayload {
    virtual ~COrvPayload() = default;
};

template <class T> struct COrvValue : COrvPayload {
    explicit COrvValue(T v) : value(std::move(v)) {}
    T value;
};

template <class T> std::unique_ptr<COrvPayload> OrvPayload(T value)
{
    return std::make_unique<COrvValue<T>>(std::move(value));
}

// The value of a payload of type T, or null when the payload is missing or
// of another type (a programming fault that the handler logs).
template <class T> T *OrvPayloadValue(const std::unique_ptr<COrvPayload> &payload)
{
    auto *value = dynamic_cast<COrvValue<T> *>(payload.get());
    return value ? &value->value : nullptr;
}

// The failure of an Izo server add (1), change (2) or restore (3).
struct COrvServerError {
    std::string text;
    int serverId = 0;
    int code = 0;
};

struct COrvIdPair {
    int tempId = 0;
    int newId = 0;
};

class COrvEvent : public QEvent {
public:
    // session: the serial of the session the message belongs to; the main
    // window drops a message of a session that has ended.
    COrvEvent(int messageId, intptr_t argument, std::unique_ptr<COrvPayload> payload, int session)
        : QEvent(EventType()), m_messageId(messageId), m_argument(argument), m_payload(std::move(payload)),
          m_session(session)
    {
    }

    static QEvent::Type EventType()
    {
        static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    int MessageId() const { return m_messageId; }
    intptr_t Argument() const { return m_argument; }
    std::unique_ptr<COrvPayload> &Payload() { return m_payload; }
    int Session() const { return m_session; }

private:
    int m_messageId;
    intptr_t m_argument;
    std::unique_ptr<COrvPayload> m_payload;
    int m_session;
};
