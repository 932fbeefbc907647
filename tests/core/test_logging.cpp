// The program's logging categories stay quiet below warnings unless logging rules turn them on.
#include "logcategories.h"

#include <QTest>

Q_DECLARE_METATYPE(const QLoggingCategory *)

class TestLogging : public QObject {
    Q_OBJECT

private slots:
    void categories_data() {
        QTest::addColumn<const QLoggingCategory *>("category");
        QTest::addColumn<QString>("name");
        QTest::newRow("network") << &lcNet() << "kiruno.network";
        QTest::newRow("answers") << &lcAnswers() << "kiruno.network.answers";
        QTest::newRow("uploads") << &lcUploads() << "kiruno.uploads";
        QTest::newRow("session") << &lcSession() << "kiruno.session";
        QTest::newRow("platform") << &lcPlatform() << "kiruno.platform";
    }

    // Run twice (CMakeLists.txt): without rules, and with QT_LOGGING_RULES asking for all.
    void categories() {
        QFETCH(const QLoggingCategory *, category);
        QFETCH(QString, name);
        const bool asked = qEnvironmentVariable("KIRUNO_EXPECT_LOGGING") == QLatin1String("1");
        QCOMPARE(QString::fromLatin1(category->categoryName()), name);
        QCOMPARE(category->isDebugEnabled(), asked);
        QCOMPARE(category->isInfoEnabled(), asked);
        QVERIFY(category->isWarningEnabled());
        QVERIFY(category->isCriticalEnabled());
    }
};

QTEST_GUILESS_MAIN(TestLogging)
#include "test_logging.moc"
