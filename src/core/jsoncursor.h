#pragma once

#include <QtGlobal>

#include <cstring>

// The common steps of the hand-written JSON readers: a position in the text and the plain
// tokens. A reader leaves on anything it does not take (the text is then decoded the general
// way) and, while the text is not final, waits for more when it ends inside an item.
namespace jsoncursor {

// Leaves the reader: the text goes to QJsonDocument instead.
struct Unhandled {};
// The text read so far ends inside the next item: more of it is needed.
struct NeedMore {};

[[noreturn]] inline void unhandled() {
    throw Unhandled{};
}

// Notes a member of an object as read (a bit of `seen`); a repeated member is left to the
// general decoder, which decides which one counts.
inline void once(unsigned &seen, unsigned member) {
    if (seen & member) unhandled();
    seen |= member;
}

class Cursor {
protected:
    // The text ran out: the end when it is final, otherwise a wait for more.
    [[noreturn]] void cutShort() const {
        if (m_final) unhandled();
        throw NeedMore{};
    }

    void space() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    char peek() {
        space();
        if (m_p == m_end) cutShort();
        return *m_p;
    }
    bool take(char c) {
        if (peek() != c) return false;
        ++m_p;
        return true;
    }
    void expect(char c) {
        if (!take(c)) unhandled();
    }

    void literal(const char *word) {
        const size_t n = std::strlen(word);
        if (size_t(m_end - m_p) < n) cutShort();
        if (std::memcmp(m_p, word, n) != 0) unhandled();
        m_p += n;
    }

    // A plain integer of at most 18 digits (exact in a qint64, as QJsonDocument keeps it).
    // Fractions, exponents, "-0" and longer numbers are left to the general road.
    qint64 number() {
        const bool negative = m_p < m_end && *m_p == '-';
        if (negative) ++m_p;
        const char *start = m_p;
        qint64 v = 0;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9') {
            // Counted before it is taken: a 19th digit could overflow v.
            if (m_p - start == 18) unhandled();
            v = v * 10 + (*m_p++ - '0');
        }
        // The number may go on in the text still to come.
        if (m_p == m_end) cutShort();
        const qsizetype digits = m_p - start;
        if (digits == 0 || (digits > 1 && *start == '0')) unhandled();
        if (negative && v == 0) unhandled();
        if (m_p < m_end && (*m_p == '.' || *m_p == 'e' || *m_p == 'E')) unhandled();
        return negative ? -v : v;
    }

    const char *m_p = nullptr;
    const char *m_end = nullptr;
    bool m_final = true;
};

} // namespace jsoncursor
