/*
 * Checks the keychain vault against a real credential store that starts empty. A later write for a
 * server replaces the earlier one, a fresh vault reads what another wrote, and removing an absent
 * key is harmless. It also checks that an AppSession keeps its token out of the preferences file
 * yet finds it again after a restart.
 */
#include "apiclient.h"
#include "appsession.h"
#include "coro.h"
#include "keychainvault.h"
#include "server.h"

#include <QFile>
#include <QTest>

#include <memory>

// Runs inside with-keyring.sh: a private Secret Service that starts empty.
class TestKeychain : public QObject {
    Q_OBJECT

private slots:
    void vaultRoundTrip();
    void sessionSurvivesRestart();
};

void TestKeychain::vaultRoundTrip() {
    const QString server = QStringLiteral("http://127.0.0.1:8080");
    const QString other = QStringLiteral("https://cloud.example:8443");
    {
        KeychainVault vault;
        // Nothing has been written yet, so the read yields no value.
        QVERIFY(!testsupport::run(vault.read(server)));
        QVERIFY(testsupport::run(vault.write(server, QStringLiteral("токен-1"))));
        QVERIFY(testsupport::run(vault.write(server, QStringLiteral("токен-2"))));
    }
    // A fresh vault has no memory of its own: what it reads came from the store.
    KeychainVault vault;
    QCOMPARE(testsupport::run(vault.read(server)), QStringLiteral("токен-2"));
    QVERIFY(!testsupport::run(vault.read(other)));
    testsupport::run(vault.remove(server));
    testsupport::run(vault.remove(other)); // absent: no failure
    QVERIFY(!testsupport::run(KeychainVault().read(server)));
}

void TestKeychain::sessionSurvivesRestart() {
    testsupport::Server server;
    QVERIFY(server.start());
    const QString prefs = server.path(QStringLiteral("prefs.json"));
    QString token;
    {
        AppSession session(prefs, std::make_shared<KeychainVault>());
        token = *testsupport::signIn(session, server->baseUrl())->token();
    }
    QFile file(prefs);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The token must live only in the vault, not in the preferences JSON.
    QVERIFY(!file.readAll().contains(token.toUtf8()));

    AppSession session(prefs, std::make_shared<KeychainVault>());
    testsupport::run(session.load());
    QVERIFY(session.signedIn());
    QCOMPARE(session.api()->token(), token);

    testsupport::run(session.clear());
    // Clearing the session also deletes the stored token from the store.
    QVERIFY(!testsupport::run(KeychainVault().read(server->baseUrl())));
}

QTEST_GUILESS_MAIN(TestKeychain)
#include "test_keychain.moc"
