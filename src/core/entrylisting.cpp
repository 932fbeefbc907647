#include "entrylisting.h"

#include "json.h"

#include <QByteArray>
#include <QString>

#include <cstring>
#include <utility>

namespace {

// Leaves the reader: the text goes to QJsonDocument instead.
struct Unhandled {};

[[noreturn]] void unhandled() {
    throw Unhandled{};
}

// A string's text between its quotes, as it stands in the JSON.
struct Text {
    QByteArrayView raw;
    bool ascii = true;
    bool escaped = false;
};

QByteArray unescaped(QByteArrayView raw) {
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\') {
            // Only the escapes Reader::text lets through.
            switch (raw[++i]) {
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            default:
                c = raw[i]; // '"', '\\', '/'
            }
        }
        out.append(c);
    }
    return out;
}

QString stringOf(const Text &text) {
    if (text.escaped) return QString::fromUtf8(unescaped(text.raw));
    if (text.ascii) return QString::fromLatin1(text.raw.data(), text.raw.size());
    return QString::fromUtf8(text.raw);
}

// Eight bytes at a time: true when one of them ends or interrupts a plain ASCII run (a quote,
// a backslash, a control character or a byte above 0x7F).
bool needsLook(quint64 w) {
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    const auto zeroIn = [](quint64 v) { return (v - ones) & ~v & highs; };
    const quint64 below20 = (w - ones * 0x20) & ~w & highs;
    return (below20 | zeroIn(w ^ (ones * '"')) | zeroIn(w ^ (ones * '\\')) | (w & highs)) != 0;
}

class Reader {
public:
    explicit Reader(QByteArrayView json) : m_p(json.data()), m_end(json.data() + json.size()) {}

    QList<Entry> listing() {
        QList<Entry> entries;
        bool seen = false;
        expect('{');
        if (!take('}')) {
            do {
                const Text key = keyText();
                expect(':');
                if (key.raw == "entries") {
                    if (seen) unhandled();
                    seen = true;
                    if (peek() == '[')
                        entries = array();
                    else
                        skipScalar(); // not an array: no entries
                } else {
                    skipScalar();
                }
            } while (take(','));
            expect('}');
        }
        space();
        if (m_p != m_end) unhandled();
        return entries;
    }

private:
    void space() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    char peek() {
        space();
        if (m_p == m_end) unhandled();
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

    QList<Entry> array() {
        expect('[');
        QList<Entry> entries;
        // About 200 bytes an entry in a typical listing: one allocation, rarely two.
        entries.reserve((m_end - m_p) / 192);
        if (take(']')) return entries;
        do {
            const char c = peek();
            if (c == '{') {
                entries.append(entry());
            } else {
                // Elements that are not objects give default entries, as entriesOf does.
                skipScalar();
                entries.append(Entry());
            }
        } while (take(','));
        expect(']');
        return entries;
    }

    Entry entry() {
        enum : unsigned {
            Name = 1,
            Path = 2,
            Dir = 4,
            Size = 8,
            Mtime = 16,
            Mime = 32,
            Thumb = 64
        };
        Entry e;
        unsigned seen = 0;
        const auto first = [&seen](unsigned member) {
            // A repeated member: QJsonDocument keeps the last; left to it.
            if (seen & member) unhandled();
            seen |= member;
        };
        expect('{');
        if (take('}')) return e;
        do {
            const Text key = keyText();
            expect(':');
            const QByteArrayView k = key.raw;
            if (k == "name") {
                first(Name);
                e.name = stringMember();
            } else if (k == "path") {
                first(Path);
                e.path = stringMember();
            } else if (k == "dir") {
                first(Dir);
                e.dir = boolMember();
            } else if (k == "size") {
                first(Size);
                e.size = intMember();
            } else if (k == "mtime") {
                first(Mtime);
                if (peek() == '"') {
                    const Text t = text();
                    e.mtime = utcDateOfText(t.escaped ? QByteArrayView(unescaped(t.raw)) : t.raw);
                } else {
                    skipScalar();
                }
            } else if (k == "mime") {
                first(Mime);
                e.mime = peek() == '"' ? sharedText() : stringMember();
            } else if (k == "thumb") {
                first(Thumb);
                e.thumb = boolMember();
            } else {
                skipScalar();
            }
        } while (take(','));
        expect('}');
        return e;
    }

    // jsonStr: a text as it is, null as nothing, the literals as words; numbers are left to
    // the general road.
    QString stringMember() {
        switch (peek()) {
        case '"':
            return stringOf(text());
        case 't':
            literal("true");
            return QStringLiteral("true");
        case 'f':
            literal("false");
            return QStringLiteral("false");
        case 'n':
            literal("null");
            return QString();
        default:
            unhandled();
        }
    }

    // A text that repeats from entry to entry (a type): one string for all of them, so a
    // million entries hold a dozen types instead of a million copies.
    QString sharedText() {
        const Text t = text();
        if (t.escaped) return stringOf(t);
        for (const auto &[raw, string] : m_shared)
            if (raw == t.raw) return string;
        QString string = stringOf(t);
        if (m_shared.size() < 64) m_shared.append({t.raw.toByteArray(), string});
        return string;
    }

    // jsonBool: only the literal true.
    bool boolMember() {
        if (peek() == 't') {
            literal("true");
            return true;
        }
        skipScalar();
        return false;
    }

    // jsonInt: a number; anything else 0.
    qint64 intMember() {
        const char c = peek();
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        skipScalar();
        return 0;
    }

    const Text keyText() {
        if (peek() != '"') unhandled();
        const Text key = text();
        if (key.escaped) unhandled();
        return key;
    }

    void skipScalar() {
        switch (peek()) {
        case '"':
            text();
            return;
        case 't':
            literal("true");
            return;
        case 'f':
            literal("false");
            return;
        case 'n':
            literal("null");
            return;
        default:
            number();
        }
    }

    void literal(const char *word) {
        const size_t n = std::strlen(word);
        if (size_t(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0) unhandled();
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
        const qsizetype digits = m_p - start;
        if (digits == 0 || (digits > 1 && *start == '0')) unhandled();
        if (negative && v == 0) unhandled();
        if (m_p < m_end && (*m_p == '.' || *m_p == 'e' || *m_p == 'E')) unhandled();
        return negative ? -v : v;
    }

    // A string at m_p; checks its escapes and its UTF-8 as strictly as QJsonDocument or more.
    Text text() {
        ++m_p; // the opening quote
        const char *start = m_p;
        Text t;
        for (;;) {
            while (m_end - m_p >= 8) {
                quint64 w;
                std::memcpy(&w, m_p, 8);
                if (needsLook(w)) break;
                m_p += 8;
            }
            if (m_p == m_end) unhandled();
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') break;
            if (c == '\\') {
                if (m_end - m_p < 2) unhandled();
                switch (m_p[1]) {
                case '"':
                case '\\':
                case '/':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't':
                    break;
                default:
                    unhandled(); // \u and anything else
                }
                t.escaped = true;
                m_p += 2;
            } else if (c < 0x20) {
                unhandled();
            } else if (c < 0x80) {
                ++m_p;
            } else {
                // A leading U+FEFF: QJsonDocument drops it from a plain string but keeps it in
                // one with escapes; left to it.
                if (m_p == start && c == 0xEF && m_end - m_p >= 3 && m_p[1] == '\xBB' &&
                    m_p[2] == '\xBF')
                    unhandled();
                t.ascii = false;
                m_p += utf8Length(c);
            }
        }
        t.raw = QByteArrayView(start, m_p - start);
        ++m_p; // the closing quote
        return t;
    }

    // The length of the well-formed UTF-8 character at m_p (lead byte c): no overlong forms,
    // no surrogates, nothing above U+10FFFF.
    qsizetype utf8Length(unsigned char c) const {
        const auto at = [this](qsizetype i) {
            return m_end - m_p > i ? static_cast<unsigned char>(m_p[i]) : 0;
        };
        const auto tail = [](unsigned char b) { return b >= 0x80 && b <= 0xBF; };
        if (c >= 0xC2 && c <= 0xDF) {
            if (tail(at(1))) return 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
            const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
            if (at(1) >= lo && at(1) <= hi && tail(at(2))) return 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
            const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
            if (at(1) >= lo && at(1) <= hi && tail(at(2)) && tail(at(3))) return 4;
        }
        unhandled();
    }

    const char *m_p;
    const char *m_end;
    QList<std::pair<QByteArray, QString>> m_shared;
};

} // namespace

std::optional<QList<Entry>> readEntryListing(QByteArrayView json) {
    try {
        return Reader(json).listing();
    } catch (const Unhandled &) {
        return std::nullopt;
    }
}
