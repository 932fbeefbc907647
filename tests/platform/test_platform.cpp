/*
 * Tests the platform helpers: the settings folder under the XDG config folder, the downloads
 * folder read from user-dirs.dirs, folder-name sanitising, nested folder creation and the window
 * icon. Before every test, init makes a fresh home inside one temporary root and points HOME and
 * XDG_CONFIG_HOME at it, so no test sees folders made by an earlier one. Data-driven tests pair a
 * _data slot that builds rows with a slot of the same name that fetches them.
 */
#include "platform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Runs against a private home and XDG config folder so the user's own folders stay untouched.
class TestPlatform : public QObject {
    Q_OBJECT

private:
    // Root for every per-test home; each init adds a new subfolder under it rather than reusing
    // one.
    QTemporaryDir m_root;
    QString m_home;
    // Numbers the homes home-0, home-1 and so on, so the "folder does not exist yet" check in
    // settingsFolderIsCreatedUnderXdgConfig holds whichever order tests run in.
    int m_homeCount = 0;

    // Replaces the current home's user-dirs.dirs with the given bytes and returns false on a
    // failed open or a short write; it relies on init having created .config.
    bool writeUserDirs(const QByteArray &lines) {
        QFile file(m_home + QStringLiteral("/.config/user-dirs.dirs"));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(lines) == lines.size();
    }

private slots:
    void init() {
        QVERIFY(m_root.isValid());
        m_home = m_root.path() + QStringLiteral("/home-") + QString::number(m_homeCount++);
        QVERIFY(QDir().mkpath(m_home + QStringLiteral("/.config")));
        // Both variables are set before any platform call in the test, so the helpers resolve
        // paths inside this home.
        qputenv("HOME", m_home.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (m_home + QStringLiteral("/.config")).toLocal8Bit());
    }

    void settingsFolderIsCreatedUnderXdgConfig() {
        const QString expected = m_home + QStringLiteral("/.config/Kiruno/Kiruno");
        // Proves the first settingsFolder call is what creates the folder.
        QVERIFY(!QFileInfo::exists(expected));
        QCOMPARE(platform::settingsFolder(), expected);
        QVERIFY(QFileInfo(expected).isDir());
        // A second call finds the folder in place.
        QCOMPARE(platform::settingsFolder(), expected);
    }

    void downloadsFolder_data() {
        QTest::addColumn<QByteArray>("userDirs");
        QTest::addColumn<QString>("expected"); // relative to the home folder

        // Paths are written as $HOME-relative, so the row checks both $HOME expansion and that a
        // non-ASCII folder name survives.
        QTest::newRow("download dir") << QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/Загрузки\"\n"
                                                    "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n")
                                      << QStringLiteral("Загрузки");
        // A download entry of bare "$HOME/" counts as switched off, so the documents entry is used
        // instead.
        QTest::newRow("download dir switched off, documents")
            << QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n")
            << QStringLiteral("Docs");
        // With both switched off the expected suffix is empty, so the result must be the home
        // folder itself.
        QTest::newRow("both switched off")
            << QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/\"\nXDG_DOCUMENTS_DIR=\"$HOME/\"\n")
            << QString();
    }

    void downloadsFolder() {
        QFETCH(QByteArray, userDirs);
        QFETCH(QString, expected);
        QVERIFY(writeUserDirs(userDirs));
        // For the empty suffix this gives "home/", which cleanPath turns into "home" to match what
        // downloadsFolder returns.
        const QString want = QDir::cleanPath(m_home + QLatin1Char('/') + expected);
        const QString got = platform::downloadsFolder();
        QCOMPARE(got, want);
        QVERIFY(QFileInfo(got).isDir());
    }

    void safeFolderName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        // Lengths sit just under the 255-unit limit the "too long" row shows, so the cut rows land
        // inside a surrogate pair or on a trailing dot.
        const QString a253(253, QLatin1Char('a'));
        const QString a254(254, QLatin1Char('a'));
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units

        QTest::newRow("plain") << QStringLiteral("Kiruno") << QStringLiteral("Kiruno");
        QTest::newRow("cyrillic") << QStringLiteral("Кируно") << QStringLiteral("Кируно");
        QTest::newRow("forbidden")
            << QStringLiteral("a<b>c:d\"e/f\\g|h?i*j") << QStringLiteral("a_b_c_d_e_f_g_h_i_j");
        QTest::newRow("control") << QStringLiteral("a\tb\x01") << QStringLiteral("a_b_");
        // Trailing blanks and dots are stripped however they alternate, while the leading blank is
        // kept.
        QTest::newRow("trailing blanks and dots")
            << QStringLiteral(" name. . ") << QStringLiteral(" name");
        // A name that strips down to nothing becomes a single underscore, the same as an empty
        // name.
        QTest::newRow("only dots") << QStringLiteral("...") << QStringLiteral("_");
        QTest::newRow("empty") << QString() << QStringLiteral("_");
        QTest::newRow("too long") << QString(300, QLatin1Char('a'))
                                  << QString(255, QLatin1Char('a'));
        // 254 units plus a two-unit pair is 256; cutting at 255 would split the pair, so the whole
        // pair goes and 254 units remain.
        QTest::newRow("cut keeps surrogate pair whole")
            << a254 + smile + QStringLiteral("b") << a254;
        // 253 + ". b" is 256 units; cutting to 255 leaves a253 followed by ". ", whose dot and
        // blank are then stripped, leaving 253.
        QTest::newRow("cut then trailing dot") << a253 + QStringLiteral(". b") << a253;
    }

    void safeFolderName() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(platform::safeFolderName(name), expected);
    }

    void ensureFolderSanitisesEachName() {
        // Each path part is sanitised on its own: "a:b" becomes "a_b" and "c." becomes "c".
        const QString got =
            platform::ensureFolder(m_home, {QStringLiteral("a:b"), QStringLiteral("c.")});
        QCOMPARE(got, m_home + QStringLiteral("/a_b/c"));
        QVERIFY(QFileInfo(got).isDir());
        // An empty base folder yields an empty string instead of a path.
        QCOMPARE(platform::ensureFolder(QString(), {QStringLiteral("x")}), QString());
    }

    void windowIconIsTheLogo() {
        const QIcon icon = platform::windowIcon();
        QVERIFY(!icon.isNull());
        // The icon must render at the requested 64x64 size.
        QCOMPARE(icon.pixmap(QSize(64, 64)).size(), QSize(64, 64));
    }
};

QTEST_MAIN(TestPlatform)
#include "test_platform.moc"
