// wk_string: the growable text record of the foundation library.
// capacity counts characters without the terminator; text may be null.
// Bad arguments log "<operation>: NULL parameter" and return 1; allocation
// failures return 2.
#pragma once

struct wk_string {
    int capacity;
    char *text;
};

int wk_string_init(wk_string *s);
int wk_string_init_text(wk_string *s, const char *text);
int wk_string_init_capacity(wk_string *s, int capacity);
int wk_string_init_copy(wk_string *s, const wk_string *other);
// Moves src into dst (dst's old text is freed); src becomes empty.
int wk_string_move(wk_string *dst, wk_string *src);
// Makes room for at least capacity characters, keeping the text.
int wk_string_reserve(wk_string *s, int capacity);
int wk_string_copy(wk_string *dst, const wk_string *src);
// Copies a text into the record; a null text frees the buffer.
int wk_string_copy_text(wk_string *dst, const char *text);
int wk_string_append(wk_string *dst, const wk_string *src);
int wk_string_append_text(wk_string *dst, const char *text);
// The text, or null when the record holds none.
const char *wk_string_text(const wk_string *s);
int wk_string_length(const wk_string *s);
void wk_string_free(wk_string *s);

// A class around one wk_string; the XML readers fill it with error texts.
class CWKString {
public:
    CWKString() { wk_string_init(&m_str); }
    explicit CWKString(const char *text) { wk_string_init_text(&m_str, text); }
    CWKString(const CWKString &other) { wk_string_init_copy(&m_str, &other.m_str); }
    CWKString &operator=(const CWKString &other)
    {
        if (this != &other)
            wk_string_copy(&m_str, &other.m_str);
        return *this;
    }
    ~CWKString() { wk_string_free(&m_str); }

    wk_string *get() { return &m_str; }
    const wk_string *get() const { return &m_str; }
    operator wk_string *() { return &m_str; }
    // Never null: an empty record reads as "".
    const char *c_str() const { return m_str.text ? m_str.text : ""; }
    int length() const { return wk_string_length(&m_str); }
    bool empty() const { return length() == 0; }
    void clear() { wk_string_copy_text(&m_str, ""); }

private:
    wk_string m_str;
};
