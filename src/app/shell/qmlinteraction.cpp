/*
 * Implements the Interaction calls by handing each request to QML as a signal carrying a fresh id,
 * then suspending the calling coroutine on a Pending record kept in m_pending under that id. An
 * answer from QML goes through finish, which removes the record, stores the answer and queues the
 * resumption of the waiting coroutine on the event loop. If the answer arrives before the
 * coroutine suspends, done is already set and the Awaiter does not suspend at all. The results of
 * the file and folder pickers are turned into local paths by localFiles.
 */
#include "shell/qmlinteraction.h"

#include "navigator.h"

#include <QDir>
#include <QJSEngine>
#include <QMetaMethod>
#include <QMetaObject>
#include <QUrl>

QmlInteraction::QmlInteraction() {
    // Popping to the first screen also closes the dialogs above it.
    connect(Navigator::instance(), &Navigator::popToFirstRequested, this,
            &QmlInteraction::dismissAllRequested);
}

QmlInteraction::~QmlInteraction() {
    // Clears the process-wide interaction only if it still points to this object, so a different
    // installed one is left alone.
    if (Interaction::current() == this) Interaction::setCurrent(nullptr);
}

QmlInteraction *QmlInteraction::instance() {
    // Created on first use and never deleted. create hands this same object to QML with C++
    // ownership, so the engine does not delete it.
    static QmlInteraction *const object = new QmlInteraction;
    return object;
}

QmlInteraction *QmlInteraction::create(QQmlEngine *, QJSEngine *) {
    QmlInteraction *object = instance();
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

std::shared_ptr<QmlInteraction::Pending> QmlInteraction::open(int id) {
    // The Pending is shared between the table and the awaiting coroutine. It therefore outlives
    // its removal by finish until the coroutine has read the answer.
    auto pending = std::make_shared<Pending>();
    m_pending.insert(id, pending);
    return pending;
}

void QmlInteraction::finish(int id, QVariant answer) {
    const std::shared_ptr<Pending> pending = m_pending.take(id);
    if (!pending) return; // answered already (a dialog may report its close twice)
    pending->done = true;
    pending->answer = std::move(answer);
    // No waiter means the coroutine has not suspended yet; it will find done set and continue
    // without suspending. Resuming through the queue keeps the coroutine from running inside the
    // QML handler that answered.
    if (const std::coroutine_handle<> waiter = pending->waiter) {
        QMetaObject::invokeMethod(
            this, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<bool> QmlInteraction::confirm(QString title, QString message, QString confirmLabel,
                                          bool danger) {
    // Named locals and a trivial awaiter: GCC 12 destroys non-trivial temporaries of a
    // co_await expression twice.
    const int id = m_nextId++;
    const std::shared_ptr<Pending> pending = open(id);
    emit confirmRequested(id, title, message, confirmLabel, danger);
    Awaiter waiter{pending.get()};
    // Any answer other than true reads as no, including the empty answer left by a dismissal.
    const QVariant answer = co_await waiter;
    co_return answer.toBool();
}

QCoro::Task<std::optional<QString>> QmlInteraction::prompt(QString title, QString label,
                                                           QString initial, QString ok,
                                                           bool selectBaseName) {
    const int id = m_nextId++;
    const std::shared_ptr<Pending> pending = open(id);
    emit promptRequested(id, title, label, initial, ok, selectBaseName);
    Awaiter waiter{pending.get()};
    const QVariant answer = co_await waiter;
    // A null answer means the prompt was cancelled; any other answer is the accepted text.
    if (answer.isNull()) co_return std::nullopt;
    co_return answer.toString();
}

void QmlInteraction::answerConfirm(int id, bool yes) {
    finish(id, yes);
}

bool QmlInteraction::answerPrompt(int id, const QVariant &text) {
    // An id that is no longer waiting reports answered, so a dialog whose request is already
    // settled still closes.
    if (!m_pending.contains(id)) return true;
    if (!text.isValid() || text.isNull()) {
        finish(id, QVariant());
        return true;
    }
    const std::optional<QString> accepted = acceptPrompt(text.toString());
    // A text that acceptPrompt rejects keeps the request open, and returning false keeps the
    // dialog shown.
    if (!accepted) return false;
    finish(id, *accepted);
    return true;
}

int QmlInteraction::promptSelectionEnd(const QString &initial, bool selectBaseName) {
    return Interaction::promptSelectionEnd(initial, selectBaseName);
}

QCoro::Task<QVariant> QmlInteraction::show(Presentation presentation, QString view,
                                           QVariantMap properties) {
    const int id = m_nextId++;
    const std::shared_ptr<Pending> pending = open(id);
    const bool screen = presentation == Presentation::Screen;
    if (screen)
        emit screenRequested(id, view, properties);
    else
        emit dialogRequested(id, view, properties);
    // Without a root to push it or a host to open it nothing would ever answer.
    const QMetaMethod signal = screen ? QMetaMethod::fromSignal(&QmlInteraction::screenRequested)
                                      : QMetaMethod::fromSignal(&QmlInteraction::dialogRequested);
    // Checked after emitting. With no receiver, the request is finished at once with an empty
    // answer, and the awaiter below then finds it done.
    if (!isSignalConnected(signal)) finish(id, QVariant());
    Awaiter waiter{pending.get()};
    const QVariant answer = co_await waiter;
    co_return answer;
}

void QmlInteraction::answer(int id, const QVariant &value) {
    finish(id, value);
}

QStringList QmlInteraction::localFiles(const QVariant &urls) {
    QStringList paths;
    if (!urls.canConvert<QVariantList>()) return paths;
    const QVariantList list = urls.toList();
    for (const QVariant &value : list) {
        // A QUrl value is used as it is, and any other value is parsed from its string. When the
        // URL is not a local file, the raw string is taken as the path, so "/home/a.txt" stays as
        // given; empty results are skipped.
        const QUrl url = value.metaType() == QMetaType::fromType<QUrl>() ? value.toUrl()
                                                                         : QUrl(value.toString());
        const QString path = url.isLocalFile() ? url.toLocalFile() : value.toString();
        if (!path.isEmpty()) paths.append(path);
    }
    return paths;
}

QCoro::Task<QStringList> QmlInteraction::pickFiles() {
    const int id = m_nextId++;
    const std::shared_ptr<Pending> pending = open(id);
    emit filesRequested(id);
    // As in show, a request with no receiver is answered empty at once, which yields an empty
    // list.
    if (!isSignalConnected(QMetaMethod::fromSignal(&QmlInteraction::filesRequested)))
        finish(id, QVariant());
    Awaiter waiter{pending.get()};
    const QVariant answer = co_await waiter;
    co_return localFiles(answer);
}

QCoro::Task<QString> QmlInteraction::pickFolder() {
    const int id = m_nextId++;
    const std::shared_ptr<Pending> pending = open(id);
    emit folderRequested(id);
    if (!isSignalConnected(QMetaMethod::fromSignal(&QmlInteraction::folderRequested)))
        finish(id, QVariant());
    Awaiter waiter{pending.get()};
    const QVariant answer = co_await waiter;
    // The folder answer is a single value, wrapped into a list for localFiles. An invalid answer
    // gives an empty list and so an empty string.
    const QStringList paths = localFiles(answer.isValid() ? QVariantList{answer} : QVariantList());
    co_return paths.isEmpty() ? QString() : paths.constFirst();
}

QUrl QmlInteraction::filesStartFolder() {
    return QUrl::fromLocalFile(QDir::homePath());
}
