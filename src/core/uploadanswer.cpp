/*
 * Reads an upload answer in two ways: fromJson works on a decoded QJsonObject, and
 * readUploadAnswer reads the bytes directly through a small cursor-based Reader. The Reader
 * accepts only a flat object of known shapes and throws Unhandled on anything else, which
 * readUploadAnswer turns into nullopt. Only the entry member is cut out whole and handed to the
 * listing reader, wrapped as a one-entry listing.
 */
#include "uploadanswer.h"

#include "entrylisting.h"
#include "json.h"
#include "jsoncursor.h"

namespace {

using jsoncursor::Unhandled;
using jsoncursor::once;
using jsoncursor::unhandled;

// The whole answer at once: running out of text is a malformed answer.
class Reader : jsoncursor::Cursor {
public:
    explicit Reader(QByteArrayView json) {
        m_p = json.data();
        m_end = json.data() + json.size();
    }

    UploadAnswer read() {
        // One bit per known member, kept in seen through once(), so a member given twice rejects
        // the answer.
        enum : unsigned { Id = 1, Offset = 2, ChunkSize = 4, Done = 8, Skipped = 16, Entry = 32 };
        UploadAnswer out;
        unsigned seen = 0;
        expect('{');
        // An empty object {} gives an answer with every member at its default.
        if (!take('}')) {
            do {
                const QByteArrayView key = plainText();
                expect(':');
                if (key == "id") {
                    once(seen, Id);
                    // A non-text id is read and dropped, leaving id absent, as fromJson does.
                    if (peek() == '"')
                        out.id = QString::fromLatin1(plainText());
                    else
                        scalar();
                } else if (key == "offset") {
                    once(seen, Offset);
                    if (isNumberStart(peek()))
                        out.offset = number();
                    else
                        scalar();
                } else if (key == "chunkSize") {
                    once(seen, ChunkSize);
                    // Any value other than a number is read past and leaves chunkSize at 0.
                    out.chunkSize = isNumberStart(peek()) ? number() : (scalar(), 0);
                } else if (key == "done") {
                    once(seen, Done);
                    // Only the literal true sets the flag; false, null, a number or a text is read
                    // past and gives false.
                    out.done = literalTrue();
                } else if (key == "skipped") {
                    once(seen, Skipped);
                    out.skipped = literalTrue();
                } else if (key == "entry") {
                    once(seen, Entry);
                    if (peek() == '{')
                        out.entry = entry();
                    else
                        scalar();
                } else {
                    scalar();
                }
            } while (take(','));
            expect('}');
        }
        space();
        // Only whitespace may follow the closing brace; anything else rejects the whole answer.
        if (m_p != m_end) unhandled();
        return out;
    }

private:
    static bool isNumberStart(char c) { return c == '-' || (c >= '0' && c <= '9'); }

    // A string of printable ASCII without escapes, as ids, keys and the answers' words are.
    QByteArrayView plainText() {
        expect('"');
        const char *start = m_p;
        while (m_p < m_end && *m_p != '"') {
            const auto c = static_cast<unsigned char>(*m_p);
            // Control bytes, non-ASCII bytes and backslashes are refused, so the bytes between the
            // quotes are the text itself and fromLatin1 reads them exactly.
            if (c < 0x20 || c >= 0x80 || c == '\\') unhandled();
            ++m_p;
        }
        if (m_p == m_end) unhandled();
        // The view covers the bytes between the quotes, and m_p moves past the closing one.
        return QByteArrayView(start, m_p++ - start);
    }

    // Any value but an array or an object, read and dropped.
    void scalar() {
        // Arrays and objects fall to unhandled(): nested values are not skipped here.
        const char c = peek();
        if (c == '"')
            plainText();
        else if (c == 't')
            literal("true");
        else if (c == 'f')
            literal("false");
        else if (c == 'n')
            literal("null");
        else if (isNumberStart(c))
            number();
        else
            unhandled();
    }

    bool literalTrue() {
        if (peek() == 't') {
            literal("true");
            return true;
        }
        scalar();
        return false;
    }

    // The entry object, read by the listing's reader as the one entry of a listing: the same
    // record Entry::fromJson makes, names in any script included.
    ::Entry entry() {
        // Finds the object's end by counting brackets. Strings are skipped whole, and a backslash
        // also skips the byte after it, so braces inside names do not count. For {"a":[1]}, depth
        // goes 1, 2, 1 and ends at 0 on the last brace.
        const char *start = m_p;
        int depth = 0;
        do {
            if (m_p == m_end) unhandled();
            const char c = *m_p++;
            if (c == '"') {
                while (m_p < m_end && *m_p != '"')
                    m_p += *m_p == '\\' ? 2 : 1;
                if (m_p >= m_end) unhandled();
                ++m_p;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                --depth;
            }
        } while (depth > 0);
        QByteArray listing;
        // The 16 spare bytes cover the 14 bytes of wrapper text added around the object.
        listing.reserve(m_p - start + 16);
        listing += "{\"entries\":[";
        listing += QByteArrayView(start, m_p - start);
        listing += "]}";
        const std::optional<QList<::Entry>> entries = readEntryListing(listing);
        // A listing that fails to read, or that does not hold exactly one entry, rejects the whole
        // answer.
        if (!entries || entries->size() != 1) unhandled();
        return entries->first();
    }
};

} // namespace

// Lenient about types: a non-text id or non-number offset stays absent, and a non-object entry is
// ignored, instead of failing.
UploadAnswer UploadAnswer::fromJson(const QJsonObject &json) {
    UploadAnswer out;
    const QJsonValue id = json.value(QLatin1String("id"));
    if (id.isString()) out.id = id.toString();
    const QJsonValue offset = json.value(QLatin1String("offset"));
    if (offset.isDouble()) out.offset = jsonInt(offset);
    out.chunkSize = jsonInt(json.value(QLatin1String("chunkSize")));
    out.done = jsonBool(json.value(QLatin1String("done")));
    out.skipped = jsonBool(json.value(QLatin1String("skipped")));
    const QJsonValue entry = json.value(QLatin1String("entry"));
    if (entry.isObject()) out.entry = Entry::fromJson(entry.toObject());
    return out;
}

std::optional<UploadAnswer> readUploadAnswer(QByteArrayView json) {
    try {
        // Unhandled is the only way the Reader gives up; here it becomes nullopt so the caller can
        // decode the text in full.
        return Reader(json).read();
    } catch (const Unhandled &) {
        return std::nullopt;
    }
}
