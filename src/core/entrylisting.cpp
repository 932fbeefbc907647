#include "entrylisting.h"

#include "json.h"
#include "jsoncursor.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace {

using jsoncursor::NeedMore;
using jsoncursor::Unhandled;
using jsoncursor::once;
using jsoncursor::unhandled;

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

// A string member as it stands: a text, the word of a literal, or null.
struct Member {
    Text text;
    bool null = false;
};

// One entry's members as read, before they become an Entry or a row of a table.
struct RawEntry {
    Member name;
    Member path;
    bool dir = false;
    qint64 size = 0;
    QDateTime mtime;
    QString mime;
    bool thumb = false;
};

// Entries as QList<Entry>.
struct ListOut {
    QList<Entry> entries;
    void reserve(qsizetype bytes) {
        // About 200 bytes an entry in a typical listing: one allocation, rarely two.
        entries.reserve(bytes / 192);
    }
    static QString string(const Member &m) { return m.null ? QString() : stringOf(m.text); }
    void add(const RawEntry &raw) {
        Entry e;
        e.name = string(raw.name);
        e.path = string(raw.path);
        e.dir = raw.dir;
        e.size = raw.size;
        e.mtime = raw.mtime;
        e.mime = raw.mime;
        e.thumb = raw.thumb;
        entries.append(std::move(e));
    }
};

// Entries as an EntryTable: the texts go from the answer's bytes to the table's block as they
// are, no QString on the way.
struct TableOut {
    EntryTable entries;
    void reserve(qsizetype bytes) {
        // Untouched, what is reserved beyond need costs no memory.
        entries.reserve(bytes / 160, bytes / 3);
    }
    static QByteArray bytes(const Member &m) {
        if (m.null) return {};
        return m.text.escaped ? unescaped(m.text.raw) : m.text.raw.toByteArray();
    }
    void add(const RawEntry &raw) {
        if (raw.name.text.escaped || raw.path.text.escaped) {
            entries.append(bytes(raw.name), bytes(raw.path), raw.dir, raw.size, raw.mtime,
                           raw.mime, raw.thumb);
            return;
        }
        entries.append(raw.name.text.raw, raw.path.text.raw, raw.dir, raw.size, raw.mtime,
                       raw.mime, raw.thumb);
    }
};

template <typename Out> class Reader : jsoncursor::Cursor {
public:
    Reader() = default;
    explicit Reader(QByteArrayView json) { setText(json.data(), json.data() + json.size(), true); }

    // The bytes to read next; final: nothing follows them.
    void setText(const char *begin, const char *end, bool final) {
        m_p = begin;
        m_end = end;
        m_final = final;
    }
    // Where reading stopped: the start of the first item not complete.
    const char *position() const { return m_p; }
    // The size of the whole text, told before its pieces come: the entries' room is taken
    // once instead of growing by copies of everything read so far.
    void setTotalSize(qsizetype bytes) { m_total = bytes; }

    // Reads every item complete in the text given; with the final text, all of it.
    void run() {
        for (;;) {
            if (m_at == At::End) {
                space();
                if (m_p != m_end) unhandled();
                return;
            }
            const char *item = m_p;
            try {
                step();
            } catch (const NeedMore &) {
                m_p = item;
                return;
            }
        }
    }

    decltype(Out::entries) listing() {
        run();
        return std::move(m_out.entries);
    }

private:
    enum class At { Start, Key, AfterMember, ArrayStart, Element, AfterElement, End };

    // One item of the text, its effects made only once it is read whole.
    void step() {
        switch (m_at) {
        case At::Start:
            expect('{');
            m_at = take('}') ? At::End : At::Key;
            return;
        case At::Key: {
            const Text key = keyText();
            expect(':');
            const bool entries = key.raw == "entries";
            if (entries && m_seenEntries) unhandled();
            if (entries && peek() == '[') {
                ++m_p;
                m_seenEntries = true;
                // The whole text at hand, or its told size: how many entries to expect.
                if (m_final)
                    m_out.reserve(m_end - m_p);
                else if (m_total > 0)
                    m_out.reserve(m_total);
                m_at = At::ArrayStart;
                return;
            }
            skipScalar(); // not an array: no entries
            m_seenEntries = m_seenEntries || entries;
            m_at = At::AfterMember;
            return;
        }
        case At::AfterMember:
            if (take(',')) {
                m_at = At::Key;
                return;
            }
            expect('}');
            m_at = At::End;
            return;
        case At::ArrayStart:
            m_at = take(']') ? At::AfterMember : At::Element;
            return;
        case At::Element:
            if (peek() == '{') {
                m_out.add(entry());
            } else {
                // Elements that are not objects give default entries, as entriesOf does.
                skipScalar();
                m_out.add(RawEntry{});
            }
            m_at = At::AfterElement;
            return;
        case At::AfterElement:
            if (take(',')) {
                m_at = At::Element;
                return;
            }
            expect(']');
            m_at = At::AfterMember;
            return;
        case At::End:
            return;
        }
    }

private:

    RawEntry entry() {
        enum : unsigned {
            Name = 1,
            Path = 2,
            Dir = 4,
            Size = 8,
            Mtime = 16,
            Mime = 32,
            Thumb = 64
        };
        RawEntry e;
        unsigned seen = 0;
        expect('{');
        if (take('}')) return e;
        do {
            const Text key = keyText();
            expect(':');
            const QByteArrayView k = key.raw;
            if (k == "name") {
                once(seen, Name);
                e.name = stringMember();
            } else if (k == "path") {
                once(seen, Path);
                e.path = stringMember();
            } else if (k == "dir") {
                once(seen, Dir);
                e.dir = boolMember();
            } else if (k == "size") {
                once(seen, Size);
                e.size = intMember();
            } else if (k == "mtime") {
                once(seen, Mtime);
                if (peek() == '"') {
                    const Text t = text();
                    e.mtime = utcDateOfText(t.escaped ? QByteArrayView(unescaped(t.raw)) : t.raw);
                } else {
                    skipScalar();
                }
            } else if (k == "mime") {
                once(seen, Mime);
                e.mime = peek() == '"' ? sharedText() : ListOut::string(stringMember());
            } else if (k == "thumb") {
                once(seen, Thumb);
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
    Member stringMember() {
        switch (peek()) {
        case '"':
            return {text()};
        case 't':
            literal("true");
            return {Text{QByteArrayView("true")}};
        case 'f':
            literal("false");
            return {Text{QByteArrayView("false")}};
        case 'n':
            literal("null");
            return {Text{}, true};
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
            if (m_p == m_end) cutShort();
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') break;
            if (c == '\\') {
                if (m_end - m_p < 2) cutShort();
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
        const qsizetype n = c >= 0xC2 && c <= 0xDF   ? 2
                            : c >= 0xE0 && c <= 0xEF ? 3
                            : c >= 0xF0 && c <= 0xF4 ? 4
                                                     : 0;
        if (n == 0) unhandled();
        if (m_end - m_p < n) cutShort();
        const auto at = [this](qsizetype i) { return static_cast<unsigned char>(m_p[i]); };
        const auto tail = [](unsigned char b) { return b >= 0x80 && b <= 0xBF; };
        if (n == 2) {
            if (tail(at(1))) return 2;
        } else if (n == 3) {
            const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
            const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
            if (at(1) >= lo && at(1) <= hi && tail(at(2))) return 3;
        } else {
            const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
            const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
            if (at(1) >= lo && at(1) <= hi && tail(at(2)) && tail(at(3))) return 4;
        }
        unhandled();
    }

    qsizetype m_total = 0;
    At m_at = At::Start;
    bool m_seenEntries = false;
    QList<std::pair<QByteArray, QString>> m_shared;
    Out m_out;
};

} // namespace

std::optional<QList<Entry>> readEntryListing(QByteArrayView json) {
    try {
        return Reader<ListOut>(json).listing();
    } catch (const Unhandled &) {
        return std::nullopt;
    }
}

std::optional<EntryTable> readEntryTable(QByteArrayView json) {
    try {
        return Reader<TableOut>(json).listing();
    } catch (const Unhandled &) {
        return std::nullopt;
    }
}

struct EntryTableStream::Impl {
    QByteArray pending; // the part of the text not read yet: at most one item
    Reader<TableOut> reader;
    bool declined = false;
};

EntryTableStream::EntryTableStream() : d(std::make_unique<Impl>()) {}

EntryTableStream::~EntryTableStream() = default;

bool EntryTableStream::read(QByteArrayView piece, bool last) {
    if (d->declined) return false;
    QByteArray &pending = d->pending;
    pending.append(piece);
    d->reader.setText(pending.constData(), pending.constData() + pending.size(), last);
    try {
        d->reader.run();
    } catch (const Unhandled &) {
        d->declined = true;
        pending = QByteArray();
        return false;
    }
    pending.remove(0, d->reader.position() - pending.constData());
    return true;
}

void EntryTableStream::setTotalSize(qint64 bytes) {
    // Only a hint (the answer may end sooner, or lie): room for at most this much is taken.
    constexpr qint64 kMostPlanned = qint64(512) << 20;
    d->reader.setTotalSize(qsizetype(std::clamp<qint64>(bytes, 0, kMostPlanned)));
}

EntryTable EntryTableStream::take() {
    if (d->declined) return {};
    return d->reader.listing();
}
