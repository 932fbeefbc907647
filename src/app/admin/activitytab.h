#pragma once

#include "activityevent.h"
#include "common/keyedlistmodel.h"
#include "common/loadstate.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The activity log's events, newest first as the server sends them.
class ActivityList : public RecordListModel<ActivityEvent> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ActivityTab")

public:
    enum Role {
        TitleRole = Qt::UserRole,
        SubtitleRole,
        // A failed sign-in: drawn with a warning in the error colour.
        FailedRole,
    };

    using RecordListModel::RecordListModel;

    QHash<int, QByteArray> roleNames() const override;

    // The Russian name of an action code; an unknown code as it is.
    static QString actionLabel(const QString &action);
    // "<label>[: <detail>]"
    static QString title(const ActivityEvent &event);
    // "<user or —> · <ip> · <date>"
    static QString subtitle(const ActivityEvent &event);

protected:
    // Events carry no id: their time, account and action tell them apart.
    QString keyOf(const ActivityEvent &event) const override {
        return event.time.toString(Qt::ISODateWithMs) + u' ' + event.user + u' ' + event.action;
    }
    QVariant recordData(const ActivityEvent &event, int role) const override;
};

// The activity log tab: the last 300 events of the server, read only.
class ActivityTab : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LoadState *loadState READ loadState CONSTANT)
    Q_PROPERTY(ActivityList *events READ events CONSTANT)

public:
    explicit ActivityTab(QObject *parent = nullptr);

    LoadState *loadState() { return &m_load; }
    ActivityList *events() { return &m_events; }

    QCoro::Task<> load();
    Q_INVOKABLE void reload();

private:
    LoadState m_load;
    ActivityList m_events;
};
