// Downloads into local files: free names, the download dialog against the in-process
// reference server, and the save and open actions with a fake system opener.
#include "appsession.h"
#include "common/entryvariant.h"
#include "coro.h"
#include "entries/downloaddialog.h"
#include "entries/downloads.h"
#include "formatting.h"
#include "installedsession.h"
#include "messagebar.h"
#include "messenger.h"
#include "privatebus.h"
#include "qmlharness.h"
#include "scriptedinteraction.h"
#include "signedin.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>
#include <optional>

#include <sys/resource.h>

using devserver::Fault;

namespace {

// Tests Downloads::uniqueFilePath, the DownloadDialog controller and its QML view, and the
// saveEntry, openExternally and downloadEntry actions, against a signed-in fixture whose reference
// server can be given faults. initTestCase sets up a private home, a private session bus carrying
// FakeFileManager, the fixture and a QML harness once. Before each test, init clears faults and
// recorded requests, recreates the snack recorder and the scripted interaction, and empties the
// output and downloads folders, so every test starts from the same state. Dialog tests drive run()
// through testsupport::run with a timeout, then check the target file, the progress properties and
// the recorded snacks. The action tests route DownloadDialogView through a ScriptedInteraction
// hook and point PATH at a folder with or without a logging xdg-open script; each of them puts
// PATH back at its end.
QByteArray randomBytes(qint64 n) {
    // The word count n / 4 + 1 always covers at least n bytes, even when n is not a multiple of 4:
    // for n = 7 it gives 2 words, 8 bytes, and only the first 7 are taken into the array.
    QList<quint32> words(n / 4 + 1);
    QRandomGenerator::global()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), n);
}

// Parent folders are made first so nested paths work; the result is false when opening fails or
// fewer bytes than given were written.
bool writeFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// A file that cannot be opened reads as an empty array, so checks on a missing file compare as if
// it had no content.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The name is the text after the last slash; with no slash, lastIndexOf gives -1, so the whole
// path becomes the name.
Entry fileEntry(const QString &path) {
    Entry e;
    e.path = path;
    e.name = path.mid(path.lastIndexOf(u'/') + 1);
    return e;
}

// While it lives, writing a file past limit bytes fails with the system's own error.
class FileSizeLimit {
public:
    // Only the soft limit is lowered, and the hard limit is kept, so the destructor can raise the
    // limit back. SIGXFSZ is ignored before the limit drops, so a write past the limit fails with
    // EFBIG instead of ending the process.
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN); // else the process would end
        rlimit lowered = m_saved;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Puts back the saved limit and the earlier signal handler. Copying is deleted so that this
    // restore happens only once.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    // The limits as they were before the constructor ran, put back by the destructor.
    rlimit m_saved{};
    // The SIGXFSZ handler that was in place before, put back by the destructor.
    void (*m_handler)(int) = nullptr;
};

// A stall far longer than any test may take: only a cancel ends it.
Fault stall(Fault::Kind kind) {
    Fault f;
    f.kind = kind;
    f.pathPrefix = QStringLiteral("/api/v1/files/download");
    // Two minutes is far beyond the 10 to 30 second waits used here, so a stalled download ends
    // only through cancel or through the dialog being destroyed.
    f.stallMs = 120000;
    f.dropAfter = 1000; // StallBody: this much arrives first
    return f;
}

// The download dialog as the application runs it, for ScriptedInteraction's hook.
QCoro::Task<bool> runDialog(QVariantMap properties, bool cancelFirst) {
    // The dialog lives in the coroutine frame until run() has answered, so it outlives the whole
    // download.
    auto dialog = std::make_unique<DownloadDialog>();
    // The "entry" and "target" keys are the same properties dialogView passes to
    // DownloadDialogView, so the hook sees what the view would get.
    dialog->setEntry(properties.value(QStringLiteral("entry")).toMap());
    dialog->setTarget(properties.value(QStringLiteral("target")).toString());
    // Cancelling before run() makes run() answer false, as the "before it starts" row of
    // dialogCancel checks; unfinishedDownloadDoesNothingMore relies on this.
    if (cancelFirst) dialog->cancel();
    const bool ok = co_await dialog->run();
    co_return ok;
}

// Boxes the bool task into a QVariant task so it can be stored in ScriptedInteraction's hooks map.
QCoro::Task<QVariant> dialogHook(QVariantMap properties, bool cancelFirst) {
    return ScriptedInteraction::boxed(runDialog(std::move(properties), cancelFirst));
}

} // namespace

// The desktop's file manager as the session bus offers it.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry per ShowItems call: the URIs, followed by the startup id as the last element.
    QList<QStringList> shown;
public slots:
    // Exported with ExportAllSlots, so this slot answers the D-Bus method of the same name on the
    // fake connection.
    void ShowItems(const QStringList &uris, const QString &startupId) {
        shown.append(uris + QStringList{startupId});
    }
};

class TestDownloads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void uniqueFilePath_data();
    void uniqueFilePath();
    void numberingRunsOut();
    void longNameStaysUsable();

    void dialogDownloads_data();
    void dialogDownloads();
    void dialogCancel_data();
    void dialogCancel();
    void dialogFailure_data();
    void dialogFailure();
    void dialogEndsMidway_data();
    void dialogEndsMidway();
    void dialogWithoutClient();
    void progressThrottle_data();
    void progressThrottle();
    void removedDialogDeletesPartialFile();
    void dialogView_data();
    void dialogView();

    void saveEntryOffersReveal_data();
    void saveEntryOffersReveal();
    void openExternally_data();
    void openExternally();
    void unfinishedDownloadDoesNothingMore();

private:
    // Stores the file on the reference server, so the download path serves these bytes.
    QString putServerFile(const QString &path, const QByteArray &data) {
        m_fixture.write(path, data);
        return path;
    }
    // Lies under the private home; saveEntryOffersReveal checks that Downloads::downloadsDir
    // matches it.
    QString downloadsFolder() const { return m_fixture.home() + QStringLiteral("/Downloads"); }
    QString target(const QString &name) { return m_out.filePath(name); }
    // Makes "xdg-open" a script that logs its arguments, or makes it unavailable.
    void installOpener(bool present);
    // A private session bus, with or without a file manager on it.
    void startBus();
    // Claims or gives up the file manager's well-known name on the fake connection, and always
    // forgets earlier ShowItems calls.
    void offerFileManager(bool offered);
    // Each line of the log is one argument the fake xdg-open received; with no log yet, the list
    // is empty.
    QStringList openerCalls() const {
        const QString log = QString::fromUtf8(readFile(m_tools.filePath(QStringLiteral("calls"))));
        return log.split(u'\n', Qt::SkipEmptyParts);
    }

    // Targets for the dialog tests, emptied again by init before every test.
    QTemporaryDir m_out;
    // Holds what the private bus is started with, the fake bin folder and the "calls" log that the
    // fake xdg-open appends to.
    QTemporaryDir m_tools;
    // PATH as the test run found it; tests that call installOpener put it back themselves.
    QByteArray m_path;
    testsupport::PrivateBus m_bus;
    FakeFileManager m_fileManager;
    // Signed-in session against the reference server; its operator-> reaches the server controls
    // for faults and recorded requests.
    testsupport::SignedIn m_fixture;
    // Recreated by init for each test, so counts and contents start empty.
    std::unique_ptr<testsupport::MessageBar> m_snacks;
    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<testsupport::QmlHarness> m_qml;
};

void TestDownloads::initTestCase() {
    // The downloads folder follows HOME; the session bus is our own, never the desktop's.
    m_fixture.usePrivateHome();
    // Saved before installOpener replaces PATH.
    m_path = qgetenv("PATH");
    startBus();

    QVERIFY(m_fixture.start());
    // A non-null api means the session is signed in, which the download tests need.
    QVERIFY(m_fixture.session()->api());
    m_qml = std::make_unique<testsupport::QmlHarness>();
}

void TestDownloads::init() {
    m_fixture->clearFaults();
    m_fixture->clearRequests();
    m_snacks = std::make_unique<testsupport::MessageBar>();
    m_ui = std::make_unique<ScriptedInteraction>();
    // Both folders are removed and recreated, so uniqueFilePath and the actions start with no name
    // taken.
    for (const QString &dir : {m_out.path(), downloadsFolder()}) {
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
    }
    // Without this, openerCalls would also see calls from earlier tests.
    QFile::remove(m_tools.filePath(QStringLiteral("calls")));
}

void TestDownloads::cleanupTestCase() {
    // The QML harness and the scripted interaction are released before the session is torn down;
    // the named connection is closed before the bus it uses stops.
    m_qml.reset();
    m_ui.reset();
    m_fixture.tearDown();
    QDBusConnection::disconnectFromBus(QStringLiteral("fake file manager"));
    m_bus.stop();
}

void TestDownloads::startBus() {
    // An empty address means the bus did not start.
    const QByteArray address = m_bus.start(m_tools.path());
    QVERIFY(!address.isEmpty());
    // The connection name "fake file manager" lets offerFileManager and cleanupTestCase find this
    // same connection again.
    QDBusConnection fake = QDBusConnection::connectToBus(QString::fromUtf8(address),
                                                         QStringLiteral("fake file manager"));
    QVERIFY(fake.isConnected());
    // Only the object is exported here; the well-known name is claimed later by offerFileManager,
    // so until then no file manager is on the bus.
    QVERIFY(fake.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &m_fileManager,
                                QDBusConnection::ExportAllSlots));
}

void TestDownloads::offerFileManager(bool offered) {
    QDBusConnection fake(QStringLiteral("fake file manager"));
    const QString name = QStringLiteral("org.freedesktop.FileManager1");
    if (offered)
        QVERIFY(fake.registerService(name));
    else
        fake.unregisterService(name);
    m_fileManager.shown.clear();
}

void TestDownloads::installOpener(bool present) {
    const QString bin = m_tools.filePath(QStringLiteral("bin"));
    // The bin folder is recreated each time, so a script from an earlier row never stays behind.
    QDir(bin).removeRecursively();
    QDir().mkpath(bin);
    if (present) {
        const QString script = bin + QStringLiteral("/xdg-open");
        // The script appends each argument it gets to the calls log, one per line, and the single
        // quotes keep the log path whole.
        const QByteArray text = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                QFile::encodeName(m_tools.filePath(QStringLiteral("calls"))) +
                                "'; done\n";
        QVERIFY(writeFile(script, text));
        QVERIFY(
            QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // PATH holds only this folder, so with present false the program cannot be found at all.
    qputenv("PATH", QFile::encodeName(bin));
}

// Every name becomes one ordinary file inside the folder, numbered when taken.
void TestDownloads::uniqueFilePath_data() {
    // expected is the file name relative to the folder; the test checks it as a native path.
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("free") << QStringList() << "report.pdf"
                          << "report.pdf";
    // The lowest free number is taken: the plain name and " (1)" already exist, so " (2)" follows.
    QTest::newRow("taken twice") << QStringList{"report.pdf", "report (1).pdf"} << "report.pdf"
                                 << "report (2).pdf";
    QTest::newRow("no dot") << QStringList{"README"} << "README"
                            << "README (1)";
    // A leading dot does not start an extension, so the number goes after the whole name.
    QTest::newRow("only a leading dot") << QStringList{".profile"} << ".profile"
                                        << ".profile (1)";
    // The number goes before the last extension only, which splits "tar" from "gz".
    QTest::newRow("two extensions") << QStringList{"archive.tar.gz"} << "archive.tar.gz"
                                    << "archive.tar (1).gz";
    QTest::newRow("separators") << QStringList() << "a\\b/c.txt"
                                << "a_b_c.txt";
    QTest::newRow("climbing out") << QStringList() << "a/../../b"
                                  << "a_.._.._b";
    QTest::newRow("forbidden") << QStringList() << "x:*?\"<>|y"
                               << "x_______y";
    QTest::newRow("control characters")
        << QStringList() << QStringLiteral("a\x01z\tb\nc") << "a_z_b_c";
    // Names that are empty or nothing but dots or blanks after cleaning all become "_".
    QTest::newRow("dot dot") << QStringList() << ".."
                             << "_";
    QTest::newRow("dot") << QStringList() << "."
                         << "_";
    QTest::newRow("empty") << QStringList() << ""
                           << "_";
    QTest::newRow("blanks") << QStringList() << "   "
                            << "_";
    QTest::newRow("empty, taken") << QStringList{"_"} << ""
                                  << "_ (1)";
    QTest::newRow("trailing dot and blank") << QStringList() << "name. "
                                            << "name";
    // Reserved device names get a "_" in front; the rows show the match ignores case and is made
    // on the part before the first dot, with a blank before the dot allowed.
    QTest::newRow("device") << QStringList() << "CON"
                            << "_CON";
    QTest::newRow("device, lower case") << QStringList() << "nul.txt"
                                        << "_nul.txt";
    QTest::newRow("device, two extensions") << QStringList() << "com1.tar.gz"
                                            << "_com1.tar.gz";
    QTest::newRow("device, mixed case") << QStringList() << "Lpt9.doc"
                                        << "_Lpt9.doc";
    QTest::newRow("device, blank before the dot") << QStringList() << "aux .txt"
                                                  << "_aux .txt";
    // The digits accepted after COM and LPT are 0 to 9 and the superscripts one to three; "10",
    // superscript four and digits of other scripts leave the name unchanged.
    QTest::newRow("device, zero") << QStringList() << "COM0.txt"
                                  << "_COM0.txt";
    QTest::newRow("device, zero, no extension") << QStringList() << "lpt0"
                                                << "_lpt0";
    QTest::newRow("device, superscript one")
        << QStringList() << QStringLiteral("COM¹.txt") << QStringLiteral("_COM¹.txt");
    QTest::newRow("device, superscript two")
        << QStringList() << QStringLiteral("lpt²") << QStringLiteral("_lpt²");
    QTest::newRow("device, superscript three")
        << QStringList() << QStringLiteral("Com³.tar.gz") << QStringLiteral("_Com³.tar.gz");
    QTest::newRow("not a device") << QStringList() << "com10.txt"
                                  << "com10.txt";
    QTest::newRow("superscript four is no device")
        << QStringList() << QStringLiteral("COM⁴.txt") << QStringLiteral("COM⁴.txt");
    QTest::newRow("other digits are no device")
        << QStringList() << QStringLiteral("LPT١.txt") << QStringLiteral("LPT١.txt");
    QTest::newRow("device name inside a word") << QStringList() << "console.log"
                                               << "console.log";
    // The cut to 240 bytes and the trim of trailing blanks leave a device name.
    QTest::newRow("device after the cut")
        << QStringList() << QStringLiteral("CON") + QString(237, u' ') + u'x' << "_CON";
    // Cut in one pass: a huge name must not stall the window.
    QTest::newRow("a million characters")
        << QStringList() << QString(1000000, u'я') + QStringLiteral(".txt")
        << QString(118, u'я') + QStringLiteral(".txt");
}

void TestDownloads::uniqueFilePath() {
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // A fresh folder for each row, so names from other rows never count as taken.
    QTemporaryDir folder;
    for (const QString &f : existing)
        QVERIFY(writeFile(folder.filePath(f), "x"));

    const QString path = Downloads::uniqueFilePath(folder.path(), name);
    QCOMPARE(path, QDir::toNativeSeparators(folder.filePath(expected)));
    // An ordinary new file right inside the folder.
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(writeFile(path, "y"));
    // The canonical parent equals the folder, so no name, "climbing out" included, lands outside
    // it.
    QCOMPARE(QFileInfo(path).canonicalPath(), QFileInfo(folder.path()).canonicalFilePath());
    QVERIFY(QFileInfo(path).isFile());
}

void TestDownloads::numberingRunsOut() {
    QTemporaryDir folder;
    QVERIFY(writeFile(folder.filePath(QStringLiteral("report.pdf")), "x"));
    // The plain name and every number from 1 to 999 are taken, so numbering has no free slot left.
    for (int n = 1; n <= 999; ++n)
        QVERIFY(writeFile(folder.filePath(QStringLiteral("report (%1).pdf").arg(n)), "x"));
    // Taken before the call, so the timestamp in the fallback name can be checked against it.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString name =
        QFileInfo(Downloads::uniqueFilePath(folder.path(), "report.pdf")).fileName();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d+)_report\\.pdf$")).match(name);
    QVERIFY2(m.hasMatch(), qPrintable(name));
    QVERIFY(m.captured(1).toLongLong() >= before);
}

void TestDownloads::longNameStaysUsable() {
    QTemporaryDir folder;
    // 300 of this letter make 600 bytes in UTF-8, well over the 240-byte cut.
    const QString name = QString(300, QChar(0x044F)) + QStringLiteral(".pdf");
    QVERIFY(writeFile(folder.filePath(QStringLiteral("x")), "x"));
    const QString first = Downloads::uniqueFilePath(folder.path(), name);
    QVERIFY(first.endsWith(QStringLiteral(".pdf")));
    QVERIFY(writeFile(first, "x"));
    // The numbered form of the same name fits too.
    const QString second = Downloads::uniqueFilePath(folder.path(), name);
    // Successful writes show that the cut name, and its numbered form with " (1)", both fit what
    // the file system allows.
    QVERIFY(second.endsWith(QStringLiteral(" (1).pdf")));
    QVERIFY(writeFile(second, "x"));
}

// A complete download is byte-identical; the shown size has " из " only with a length.
void TestDownloads::dialogDownloads_data() {
    QTest::addColumn<bool>("declared");
    QTest::newRow("declared length") << true;
    QTest::newRow("no declared length") << false;
}

void TestDownloads::dialogDownloads() {
    QFETCH(bool, declared);
    // Seven bytes past a whole number of mebibytes, so the last piece is a short one.
    const QByteArray data = randomBytes(3 * 1024 * 1024 + 7);
    putServerFile(QStringLiteral("/Фото/большой файл.bin"), data);
    // The Unsized fault makes the server send the file without a declared length.
    if (!declared) {
        Fault f;
        f.kind = Fault::Kind::Unsized;
        f.pathPrefix = QStringLiteral("/api/v1/files/download");
        m_fixture->addFault(f);
    }
    DownloadDialog dialog;
    dialog.setEntry(entryToVariant(fileEntry(QStringLiteral("/Фото/большой файл.bin"))));
    dialog.setTarget(target(QStringLiteral("большой файл.bin")));
    QCOMPARE(dialog.name(), QStringLiteral("большой файл.bin"));
    // The dialog starts indeterminate before any response has arrived.
    QVERIFY(dialog.indeterminate());

    struct Shown {
        bool indeterminate;
        double fraction;
        QString sizeText;
        qint64 received;
    };
    QList<Shown> shown;
    // Each progress refresh is recorded with everything the view would show at that moment.
    connect(&dialog, &DownloadDialog::progressChanged, this, [&] {
        shown.append(
            {dialog.indeterminate(), dialog.fraction(), dialog.sizeText(), dialog.received()});
    });
    QSignalSpy done(&dialog, &DownloadDialog::done);

    QVERIFY(testsupport::run(dialog.run(), 30000));
    QCOMPARE(readFile(dialog.target()), data);
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().first().toBool(), true);
    QVERIFY(dialog.finished());
    QVERIFY(m_snacks->isEmpty());

    QVERIFY(!shown.isEmpty());
    for (const Shown &s : shown) {
        // The dialog is indeterminate in every refresh exactly when no length was declared.
        QCOMPARE(s.indeterminate, !declared);
        if (declared) {
            QCOMPARE(s.sizeText, fmtSize(s.received) + " из " + fmtSize(data.size()));
            // For example, 1 MiB received of 3 MiB + 7 gives a fraction just under one third.
            QCOMPARE(s.fraction, double(s.received) / double(data.size()));
        } else {
            QCOMPARE(s.sizeText, fmtSize(s.received));
            QCOMPARE(s.fraction, 0.0);
        }
    }
}

// However the cancel comes, the answer is false, nothing is shown and no file stays.
void TestDownloads::dialogCancel_data() {
    QTest::addColumn<QString>("when");
    // The fault column holds a Fault::Kind as int, or -1 for a server that behaves normally.
    QTest::addColumn<int>("fault"); // -1: none
    QTest::newRow("before it starts") << "before" << -1;
    QTest::newRow("at the first piece") << "progress" << -1;
    // With the head stalled no progress ever comes, so the cancel is sent by a zero timer once
    // run() is under way.
    QTest::newRow("head stalled") << "started" << int(Fault::Kind::StallHead);
    QTest::newRow("body stalled") << "progress" << int(Fault::Kind::StallBody);
}

void TestDownloads::dialogCancel() {
    QFETCH(QString, when);
    QFETCH(int, fault);
    putServerFile(QStringLiteral("/data.bin"), randomBytes(4 * 1024 * 1024));
    if (fault >= 0) m_fixture->addFault(stall(Fault::Kind(fault)));

    DownloadDialog dialog;
    dialog.setEntry(entryToVariant(fileEntry(QStringLiteral("/data.bin"))));
    dialog.setTarget(target(QStringLiteral("data.bin")));
    if (when == QLatin1String("before")) dialog.cancel();
    if (when == QLatin1String("progress"))
        connect(&dialog, &DownloadDialog::progressChanged, &dialog, &DownloadDialog::cancel);
    if (when == QLatin1String("started")) QTimer::singleShot(0, &dialog, &DownloadDialog::cancel);

    // run() has to answer false well inside 20 seconds, although the stall would last two minutes.
    QVERIFY(!testsupport::run(dialog.run(), 20000));
    QVERIFY(dialog.cancelled());
    QVERIFY(!QFile::exists(dialog.target()));
    QVERIFY(m_snacks->isEmpty());
}

// The server's own text, or the status; a 401 is an ordinary failure here.
void TestDownloads::dialogFailure_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("shown");
    QTest::newRow("404 with JSON")
        << 404 << QByteArray("{\"error\":\"Файл не найден\",\"code\":\"not_found\"}")
        << QByteArray("application/json") << QStringLiteral("Файл не найден");
    QTest::newRow("502 HTML") << 502 << QByteArray("<html><body>Bad Gateway</body></html>")
                              << QByteArray("text/html") << QStringLiteral("Ошибка сервера (502)");
    // A 3 MiB body still yields only the status text, never the page itself.
    QTest::newRow("502 HTML, longer than what is kept")
        << 502 << QByteArray(3 * 1024 * 1024, 'x') << QByteArray("text/html")
        << QStringLiteral("Ошибка сервера (502)");
    QTest::newRow("401") << 401
                         << QByteArray("{\"error\":\"Нужно войти\",\"code\":\"unauthorized\"}")
                         << QByteArray("application/json") << QStringLiteral("Нужно войти");
}

void TestDownloads::dialogFailure() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, type);
    QFETCH(QString, shown);
    putServerFile(QStringLiteral("/a.bin"), "abc");
    Fault f;
    f.kind = Fault::Kind::Status;
    f.pathPrefix = QStringLiteral("/api/v1/files/download");
    f.status = status;
    f.body = body;
    f.contentType = type;
    m_fixture->addFault(f);

    DownloadDialog dialog;
    dialog.setEntry(entryToVariant(fileEntry(QStringLiteral("/a.bin"))));
    dialog.setTarget(target(QStringLiteral("a.bin")));
    QVERIFY(!testsupport::run(dialog.run()));
    QVERIFY(!QFile::exists(dialog.target()));
    // Exactly one snack is shown, carrying the server's text or the status text from the row.
    QCOMPARE(m_snacks->count(), 1);
    QCOMPARE(m_snacks->first().first, shown);
    QCOMPARE(m_snacks->first().second, true);
    // A 401 from this download leaves the session signed in.
    QVERIFY(m_fixture.session()->api()); // still signed in
}

// A download that breaks after it started shows why and leaves no file behind.
void TestDownloads::dialogEndsMidway_data() {
    QTest::addColumn<QString>("why");
    QTest::newRow("file cannot be opened") << "open";
    QTest::newRow("file cannot be written") << "write";
    QTest::newRow("connection dropped") << "drop";
}

void TestDownloads::dialogEndsMidway() {
    QFETCH(QString, why);
    // 1 MiB + 1000 bytes: the size limit for the "write" row and the point where the "drop" row
    // cuts the connection.
    constexpr qint64 kPart = 1024 * 1024 + 1000;
    putServerFile(QStringLiteral("/midway.bin"), randomBytes(4 * 1024 * 1024));
    // The "gone" folder does not exist, so the target cannot be opened at all.
    const QString file = why == QLatin1String("open") ? target(QStringLiteral("gone/midway.bin"))
                                                      : target(QStringLiteral("midway.bin"));
    QString expected = QStringLiteral("Не удалось подключиться к серверу.");
    if (why == QLatin1String("open")) {
        // Opening the same path here gives the platform's own error text, which the snack has to
        // repeat.
        QFile probe(file);
        QVERIFY(!probe.open(QIODevice::WriteOnly));
        expected = probe.errorString();
    } else if (why == QLatin1String("write")) {
        // The text for EFBIG, the error a write past the FileSizeLimit gets.
        expected = qt_error_string(EFBIG);
    } else {
        Fault f;
        f.kind = Fault::Kind::Drop;
        f.pathPrefix = QStringLiteral("/api/v1/files/download");
        f.dropAfter = kPart;
        // Long enough for the client to take in the part before the connection goes: the
        // head and the part arriving with the close would leave nothing on disk to see.
        f.stallMs = 1000;
        m_fixture->addFault(f);
    }
    DownloadDialog dialog;
    dialog.setEntry(entryToVariant(fileEntry(QStringLiteral("/midway.bin"))));
    dialog.setTarget(file);
    bool partOnDisk = false;
    // Records whether the partial file existed at any progress refresh, to tell it was removed
    // afterwards and not never made.
    connect(&dialog, &DownloadDialog::progressChanged, this,
            [&] { partOnDisk = partOnDisk || QFile::exists(file); });

    std::optional<FileSizeLimit> limit;
    // The limit holds only while run() is working and is lifted right after, so later file checks
    // in this test are not limited.
    if (why == QLatin1String("write")) limit.emplace(kPart);
    const bool ok = testsupport::run(dialog.run(), 30000);
    limit.reset();

    QVERIFY(!ok);
    // Only the "open" row never has a file on disk.
    QCOMPARE(partOnDisk, why != QLatin1String("open"));
    QVERIFY(!QFile::exists(file));
    QCOMPARE(m_snacks->count(), 1);
    QCOMPARE(m_snacks->first().first, expected);
}

void TestDownloads::dialogWithoutClient() {
    testsupport::SignedOutSession signedOut;
    // With the signed-out session installed, the dialog has no client to download with.
    signedOut.install();
    DownloadDialog dialog;
    dialog.setEntry(entryToVariant(fileEntry(QStringLiteral("/a.bin"))));
    dialog.setTarget(target(QStringLiteral("a.bin")));
    QSignalSpy done(&dialog, &DownloadDialog::done);
    const bool ok = testsupport::run(dialog.run());
    // Put back before the checks, so a failing check leaves later tests signed in.
    signedOut.restore();
    QVERIFY(!ok);
    QCOMPARE(done.count(), 1);
    // No request reached the server at all.
    QVERIFY(m_fixture->requests().isEmpty());
    QVERIFY(!QFile::exists(dialog.target()));
}

// The clock moves step ms per piece: refreshes come at the first piece and then whenever
// 120 ms have passed since the last one.
void TestDownloads::progressThrottle_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("every"); // a refresh every this many pieces
    // With 40 ms per piece, refreshes fall at pieces 1 and 4, since 4 is the first at 160 - 40 =
    // 120 ms after piece 1; then 7, 10, and so on. With 119 ms, piece 2 is only 119 ms after piece
    // 1, so refreshes fall at 1, 3, 5.
    QTest::newRow("40 ms per piece") << 40 << 3;
    QTest::newRow("119 ms per piece") << 119 << 2;
    QTest::newRow("120 ms per piece") << 120 << 1;
}

void TestDownloads::progressThrottle() {
    QFETCH(int, step);
    QFETCH(int, every);
    putServerFile(QStringLiteral("/t.bin"), randomBytes(6 * 1024 * 1024));
    DownloadDialog dialog;
    dialog.setEntry(entryToVariant(fileEntry(QStringLiteral("/t.bin"))));
    dialog.setTarget(target(QStringLiteral("t.bin")));
    // Starts at 1000 and advances step on each call; pieces counts the calls, one per piece.
    qint64 now = 1000;
    int pieces = 0;
    dialog.setClock([&] {
        ++pieces;
        return now += step;
    });
    QList<int> refreshedAt; // piece numbers, from 1
    connect(&dialog, &DownloadDialog::progressChanged, this, [&] { refreshedAt.append(pieces); });

    QVERIFY(testsupport::run(dialog.run(), 30000));
    // Fewer than four pieces would leave the 40 ms row with only one refresh, which says nothing
    // about the throttle.
    QVERIFY2(pieces >= 4, "too few pieces to see the throttle");
    QList<int> expected;
    for (int p = 1; p <= pieces; p += every)
        expected.append(p);
    QCOMPARE(refreshedAt, expected);
}

void TestDownloads::removedDialogDeletesPartialFile() {
    putServerFile(QStringLiteral("/p.bin"), randomBytes(64 * 1024));
    // The body stalls after its first bytes, so the download is still running when the dialog
    // goes.
    m_fixture->addFault(stall(Fault::Kind::StallBody));
    // Made with new because it deletes itself from its own progress handler.
    auto *dialog = new DownloadDialog;
    dialog->setEntry(entryToVariant(fileEntry(QStringLiteral("/p.bin"))));
    const QString file = target(QStringLiteral("p.bin"));
    dialog->setTarget(file);
    // The QPointer turns null once the dialog is destroyed, which QTRY_VERIFY waits for.
    QPointer<DownloadDialog> guard(dialog);
    bool partOnDisk = false;
    connect(dialog, &DownloadDialog::progressChanged, dialog, [&] {
        partOnDisk = QFile::exists(file);
        dialog->deleteLater();
    });
    // start() begins the download without being awaited; only deleting the dialog ends the stall.
    dialog->start();
    QTRY_VERIFY(!guard);
    QVERIFY(partOnDisk);
    // After the dialog is destroyed, the partial file goes away within 10 seconds, and no snack is
    // shown.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file), 10000);
    QVERIFY(m_snacks->isEmpty());
}

// The view starts as it opens and closes itself with the answer; "Отмена" is pressed once.
void TestDownloads::dialogView_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("complete") << false;
    QTest::newRow("cancelled") << true;
}

void TestDownloads::dialogView() {
    QFETCH(bool, cancel);
    // Any warning, QML ones included, fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const QByteArray data = randomBytes(256 * 1024);
    putServerFile(QStringLiteral("/Видео/клип.mp4"), data);
    // The stall keeps the download running until the button is pressed.
    if (cancel) m_fixture->addFault(stall(Fault::Kind::StallBody));
    QQuickWindow window;
    const QString file = target(QStringLiteral("клип.mp4"));
    std::unique_ptr<QObject> view = m_qml->create(
        QStringLiteral("DownloadDialogView"),
        {{QStringLiteral("entry"), entryToVariant(fileEntry(QStringLiteral("/Видео/клип.mp4")))},
         {QStringLiteral("target"), file}},
        window, {800, 600});
    QVERIFY(view);
    QCOMPARE(view->property("title").toString(), QStringLiteral("Скачивание"));
    auto *name = view->findChild<QQuickItem *>(QStringLiteral("nameLabel"));
    auto *button = view->findChild<QQuickItem *>(QStringLiteral("cancelButton"));
    QVERIFY(name && button);
    QCOMPARE(name->property("text").toString(), QStringLiteral("клип.mp4"));
    QCOMPARE(button->property("text").toString(), QStringLiteral("Отмена"));
    QVERIFY(button->property("enabled").toBool());

    QVERIFY(QMetaObject::invokeMethod(view.get(), "open"));
    // A short download may end before "opened" is seen, so a view that has already hidden itself
    // also passes.
    QTRY_VERIFY(view->property("opened").toBool() || !view->property("visible").toBool());
    if (cancel) {
        auto *controller = view->property("controller").value<DownloadDialog *>();
        QVERIFY(controller);
        // Waits until bytes have arrived, so the press cancels a download already under way.
        QTRY_VERIFY(controller->received() > 0);
        QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
        // One press disables the button, so cancel cannot be sent twice.
        QVERIFY(!button->property("enabled").toBool());
        QVERIFY(view->property("opened").toBool()); // until the download notices
    }
    QTRY_VERIFY_WITH_TIMEOUT(!view->property("visible").toBool(), 10000);
    // The answer is true for a complete download and false for a cancelled one.
    QCOMPARE(view->property("answer").toBool(), !cancel);
    if (cancel)
        QVERIFY(!QFile::exists(file));
    else
        QCOMPARE(readFile(file), data);
}

// "Показать" asks the file manager on the session bus to show the file, else opens its
// folder; an opener that cannot start is an error.
void TestDownloads::saveEntryOffersReveal_data() {
    QTest::addColumn<bool>("fileManager");
    QTest::addColumn<bool>("opener");
    QTest::newRow("file manager on the bus") << true << true;
    QTest::newRow("opener present") << false << true;
    QTest::newRow("opener missing") << false << false;
}

void TestDownloads::saveEntryOffersReveal() {
    QFETCH(bool, fileManager);
    QFETCH(bool, opener);
    installOpener(opener);
    offerFileManager(fileManager);
    const QString downloads = Downloads::downloadsDir();
    QCOMPARE(downloads, QDir::toNativeSeparators(downloadsFolder()));
    // A file of that name is already present, so the saved copy has to be numbered " (1)".
    QVERIFY(writeFile(downloads + QStringLiteral("/Отчёт.pdf"), "old"));
    putServerFile(QStringLiteral("/Документы/Отчёт.pdf"), "new report");
    // The hook runs the dialog without the QML view and without cancelling.
    m_ui->hooks[QStringLiteral("DownloadDialogView")] = [](QVariantMap p) {
        return dialogHook(p, false);
    };
    QSignalSpy bars(Messenger::instance(), &Messenger::actionSnack);
    QSignalSpy hidden(Messenger::instance(), &Messenger::hideCurrent);
    QObject screen;

    testsupport::run(
        Downloads::saveEntry(&screen, fileEntry(QStringLiteral("/Документы/Отчёт.pdf"))));
    const QString saved = downloads + QStringLiteral("/Отчёт (1).pdf");
    QCOMPARE(m_ui->last(QStringLiteral("DownloadDialogView"))->text("target"), saved);
    QCOMPARE(readFile(saved), QByteArray("new report"));
    QCOMPARE(hidden.count(), 1);
    QCOMPARE(bars.count(), 1);
    QCOMPARE(bars.first().at(0).toString(), QStringLiteral("Сохранено: Отчёт (1).pdf"));
    QCOMPARE(bars.first().at(1).toString(), QStringLiteral("Показать"));
    // The fourth value of the action snack must be 0 here.
    QCOMPARE(bars.first().at(3).toInt(), 0);

    // The third value is the action's id, handed back to trigger the reveal.
    Messenger::instance()->triggerAction(bars.first().at(2).toInt());
    if (fileManager) {
        // ShowItems gets the file URL and an empty startup id.
        const QStringList call{QUrl::fromLocalFile(saved).toString(), QString()};
        QTRY_COMPARE(m_fileManager.shown, QList<QStringList>{call});
        QVERIFY(openerCalls().isEmpty());
        QVERIFY(m_snacks->isEmpty());
    } else if (opener) {
        // Without a file manager, the opener is given the folder, not the file.
        QTRY_COMPARE(openerCalls(), QStringList{downloads});
        QVERIFY(m_snacks->isEmpty());
        QVERIFY(m_fileManager.shown.isEmpty());
    } else {
        QTRY_COMPARE(m_snacks->count(), 1);
        QCOMPARE(m_snacks->first().first,
                 QStringLiteral("Не удалось запустить программу «xdg-open»."));
        QCOMPARE(m_snacks->first().second, true);
    }
    // PATH and the file manager's name are put back for the next row and the next tests.
    qputenv("PATH", m_path);
    offerFileManager(false);
}

void TestDownloads::openExternally_data() {
    QTest::addColumn<bool>("opener");
    QTest::newRow("opener present") << true;
    QTest::newRow("opener missing") << false;
}

void TestDownloads::openExternally() {
    QFETCH(bool, opener);
    installOpener(opener);
    putServerFile(QStringLiteral("/фото.jpg"), "jpeg");
    m_ui->hooks[QStringLiteral("DownloadDialogView")] = [](QVariantMap p) {
        return dialogHook(p, false);
    };
    QObject screen;
    testsupport::run(Downloads::openExternally(&screen, fileEntry(QStringLiteral("/фото.jpg"))));
    const QString saved = m_ui->last(QStringLiteral("DownloadDialogView"))->text("target");
    QCOMPARE(readFile(saved), QByteArray("jpeg"));
    if (opener) {
        // The opener gets the saved file's local path as its only argument.
        QCOMPARE(openerCalls(), QStringList{saved});
        QVERIFY(m_snacks->isEmpty());
    } else {
        QCOMPARE(m_snacks->count(), 1);
        // The snack names the saved path before the failure text, and its second value is false
        // here, unlike the failures above.
        QCOMPARE(m_snacks->first().first,
                 QStringLiteral("Файл сохранён: ") + saved +
                     QStringLiteral(". Не удалось запустить программу «xdg-open»."));
        QCOMPARE(m_snacks->first().second, false);
    }
    // Removes the saved file so the next row starts without it.
    QFile::remove(saved);
    qputenv("PATH", m_path);
}

// A download that did not complete, or a screen already gone, ends the action quietly.
void TestDownloads::unfinishedDownloadDoesNothingMore() {
    installOpener(true);
    putServerFile(QStringLiteral("/x.txt"), "x");
    m_ui->hooks[QStringLiteral("DownloadDialogView")] = [](QVariantMap p) {
        // The hook cancels each dialog before it runs, so every download ends unfinished.
        return dialogHook(p, true);
    };
    QSignalSpy bars(Messenger::instance(), &Messenger::actionSnack);
    QObject screen;
    testsupport::run(Downloads::saveEntry(&screen, fileEntry(QStringLiteral("/x.txt"))));
    testsupport::run(Downloads::openExternally(&screen, fileEntry(QStringLiteral("/x.txt"))));
    // Both actions opened the dialog once each.
    QCOMPARE(m_ui->count(QStringLiteral("DownloadDialogView")), 2);
    QVERIFY(!QFile::exists(m_ui->last(QStringLiteral("DownloadDialogView"))->text("target")));

    // With no screen, downloadEntry gives no path and does not open a dialog, as the unchanged
    // count shows.
    const std::optional<QString> gone =
        testsupport::run(Downloads::downloadEntry(nullptr, fileEntry(QStringLiteral("/x.txt"))));
    QVERIFY(!gone);
    QCOMPARE(m_ui->count(QStringLiteral("DownloadDialogView")), 2);

    QVERIFY(bars.isEmpty());
    QVERIFY(m_snacks->isEmpty());
    // Neither action reached the opener, a snack or an action bar.
    QVERIFY(openerCalls().isEmpty());
    qputenv("PATH", m_path);
}

// Creates the application object and runs every private slot of TestDownloads; the moc include
// below is what supplies the Q_OBJECT code for both classes defined in this file.
QTEST_MAIN(TestDownloads)
#include "test_downloads.moc"
