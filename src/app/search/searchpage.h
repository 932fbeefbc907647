#pragma once

#include "common/loadstate.h"
#include "entry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Searching the whole drive by name. The field's text is searched 400 ms after the last
// keystroke or at once on Enter; only an answer for the text the field still holds is shown,
// so the list and the error always belong to that text. The fetching is loadState's; the
// status adds the prompt before anything is searched, and an error stands over older results.
class SearchPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query NOTIFY stateChanged)
    Q_PROPERTY(LoadState *loadState READ loadState CONSTANT)
    Q_PROPERTY(Status status READ status NOTIFY stateChanged)
    // The results in server order: each an entry's fields plus its `location`.
    // Told apart from the rest so a list is rebuilt only when they change.
    Q_PROPERTY(QVariantList results READ resultsVariant NOTIFY resultsChanged)

public:
    // What the body shows: a spinner (nothing yet), the error, the prompt (nothing searched),
    // "nothing found", or the list.
    enum Status { Loading, Failed, Prompt, Empty, Ready };
    Q_ENUM(Status)

    static constexpr int kDelayMs = 400;

    explicit SearchPage(QObject *parent = nullptr);

    // Pushes the search screen and waits until it closes.
    static QCoro::Task<> openSearch();
    // Where an entry lies, as its row tells it: "Мой диск" or "Мой диск/Docs/Work".
    static QString locationOf(const QString &path);

    QString query() const { return m_query; }
    LoadState *loadState() { return &m_load; }
    Status status() const;
    const std::optional<QList<Entry>> &results() const { return m_results; }
    QVariantList resultsVariant() const;

    // The operations below run to their end; the Q_INVOKABLE forms start them.
    // The field's text after a keystroke; searched when no other keystroke follows in time.
    QCoro::Task<> typed(QString text);
    QCoro::Task<> searchTask(QString text);
    QCoro::Task<> openTask(int index);

    Q_INVOKABLE void changed(const QString &text);
    Q_INVOKABLE void search(const QString &text);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void open(int index);
    Q_INVOKABLE void close();
    // The page is leaving the screen (its closing transition may still run): a pending delay
    // searches nothing and answers under way change nothing.
    Q_INVOKABLE void leave();
    bool left() const { return m_left; }

signals:
    void stateChanged();
    void resultsChanged();

private:
    QString m_query;
    // Keystrokes so far: a delay started before the last one runs no search.
    quint64 m_keystrokes = 0;
    LoadState m_load;
    std::optional<QList<Entry>> m_results;
    bool m_left = false;
};
