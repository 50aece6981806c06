// The exception of amsim's class layer: a shared status code (wk_status.h)
// and an English detail. Page handlers catch it and answer with a
// commandStatus document; it never crosses a thread boundary.
#pragma once

#include <stdexcept>
#include <string>

class AmsError : public std::runtime_error {
public:
    AmsError(int status, const std::string &detail) : std::runtime_error(detail), m_status(status) {}
    int status() const { return m_status; }
    std::string detail() const { return what(); }

private:
    int m_status;
};
