// The exception of the class layers: a status code of the shared table and a
// text saying what went wrong (English for internal failures, may be empty).
// Thrown and caught by value or reference; never crosses a thread boundary.
#pragma once

#include <exception>
#include <string>

class CWK_StatusMsg : public std::exception {
public:
    CWK_StatusMsg(int status, const char *message) : m_status(status), m_message(message ? message : "") {}
    CWK_StatusMsg(int status, std::string message) : m_status(status), m_message(std::move(message)) {}
    explicit CWK_StatusMsg(int status) : m_status(status) {}
    CWK_StatusMsg(const CWK_StatusMsg &other) = default;
    CWK_StatusMsg &operator=(const CWK_StatusMsg &other) = default;
    ~CWK_StatusMsg() override = default;

    int GetStatus() const { return m_status; }
    const std::string &GetMessage() const { return m_message; }
    const char *what() const noexcept override { return m_message.c_str(); }

private:
    int m_status = 0;
    std::string m_message;
};
