#pragma once

#include "messenger.h"

#include <QList>
#include <QPair>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

namespace testsupport {

// What the one message bar was asked to show since it was made or cleared, in order: each
// message with whether it was an error.
class MessageBar {
public:
    using Message = QPair<QString, bool>; // text, error

    MessageBar() : m_spy(Messenger::instance(), &Messenger::snack) {}

    QList<Message> shown() const {
        QList<Message> out;
        for (const QList<QVariant> &s : m_spy)
            out.append({s.at(0).toString(), s.at(1).toBool()});
        return out;
    }
    // The texts alone.
    QStringList texts() const {
        QStringList out;
        for (const QList<QVariant> &s : m_spy)
            out.append(s.at(0).toString());
        return out;
    }
    // The texts, errors marked with a leading "!".
    QStringList marked() const {
        QStringList out;
        for (const Message &m : shown())
            out.append((m.second ? QStringLiteral("!") : QString()) + m.first);
        return out;
    }
    Message first() const { return shown().value(0); }
    Message last() const { return shown().value(m_spy.size() - 1); }
    qsizetype count() const { return m_spy.size(); }
    bool isEmpty() const { return m_spy.isEmpty(); }
    void clear() { m_spy.clear(); }

private:
    QSignalSpy m_spy;
};

} // namespace testsupport
