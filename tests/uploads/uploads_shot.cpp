// Draws the uploads page with tasks in every state and saves it as a PNG, for screenshots.
// uploads-shot [--dark|--light] [--size WxH] OUTPUT.png
#include "fakewaits.h"
#include "navigator.h"
#include "qmlharness.h"
#include "shot.h"
#include "signedin.h"
#include "spin.h"
#include "uploadmanager.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickWindow>

#include <functional>

using testsupport::spinUntil;

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    testsupport::ShotLauncher shot(parser, QStringLiteral("800x640"));
    shot.process(app);

    // The queue uses a client of its own; the session stays signed out.
    testsupport::SignedIn server;
    server.options.chunkSize = 256 * 1024;
    server.signInAtStart = false;
    if (!server.start()) return 1;
    server.makeDir(QStringLiteral("/Фото"));
    server.makeDir(QStringLiteral("/Документы"));
    // Retry pauses stay until the end, short waits pass at once.
    testsupport::FakeWaits waits(testsupport::FakeWaits::Pass::AtOnce);
    waits.holds = [](int ms) { return ms >= 1000; };
    waits.hold();
    waits.install();
    auto *manager = UploadManager::instance();
    manager->setClient(server.clientFor(QStringLiteral("demo")));
    auto enqueue = [&](const QString &name, qint64 size, const QString &remote) {
        const QString path = server.path(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(size, 'k'));
        file.close();
        manager->enqueue(path, name, remote, size, QFileInfo(path).lastModified());
        return manager->tasks().constLast();
    };
    auto addFault = [&](devserver::Fault::Kind kind, const QByteArray &method, int status,
                        int stallMs, const QByteArray &body = {}) {
        devserver::Fault fault;
        fault.kind = kind;
        fault.method = method;
        fault.pathPrefix = QStringLiteral("/api/v1/uploads");
        fault.status = status;
        fault.stallMs = stallMs;
        fault.body = body;
        server->addFault(fault);
    };

    auto done =
        enqueue(QStringLiteral("Договор аренды.pdf"), 1'450'000, QStringLiteral("/Документы"));
    if (!spinUntil([&] { return done->state == UploadState::done; })) return 1;
    addFault(devserver::Fault::Kind::Status, "POST", 507, 0,
             R"({"error": "Недостаточно места на сервере", "code": "insufficient_storage"})");
    auto failed = enqueue(QStringLiteral("Отпуск 2024.mov"), 2'400'000, QStringLiteral("/Фото"));
    if (!spinUntil([&] { return failed->state == UploadState::error; })) return 1;

    // A running upload that stops part of the way, on a chunk whose answer is held back.
    auto running = enqueue(QStringLiteral("IMG_2041.jpg"), 8 << 20, QStringLiteral("/Фото"));
    if (!spinUntil([&] { return running->sent >= (1 << 20); })) return 1;
    addFault(devserver::Fault::Kind::StallHead, "PUT", 0, 6000);
    // One in a retry pause after a failed chunk.
    addFault(devserver::Fault::Kind::Status, "PUT", 500, 0);
    auto paused =
        enqueue(QStringLiteral("Квартальный отчёт.xlsx"), 900'000, QStringLiteral("/Документы"));
    if (!spinUntil([&] { return !paused->message.isEmpty(); })) return 1;
    manager->cancel(
        enqueue(QStringLiteral("Презентация.pptx"), 5'300'000, QStringLiteral("/Документы")));
    enqueue(QStringLiteral("Сканы.zip"), 12'000'000, QStringLiteral("/"));

    testsupport::QmlHarness qml;
    QQuickWindow *window = qml.showMain(shot.size());
    if (!window) return 1;
    Navigator::instance()->push(QStringLiteral("UploadsPageView"));
    // Let the push transition end.
    testsupport::ShotLauncher::settle(1500);
    const bool saved = testsupport::ShotLauncher::save(window, shot.target());

    window->close();
    manager->reset();
    waits.open();
    spinUntil([&] { return manager->runningCount() == 0; });
    return saved ? 0 : 1;
}
