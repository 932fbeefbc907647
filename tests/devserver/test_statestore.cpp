/*
 * Checks that a StateStore written through commit() and fold() comes back whole when a fresh store
 * loads the same files, as a restart after a crash would. Each test drives one live store through
 * changes, commits them, then builds a second store on state.json and compares every collection
 * with the live one. Commits are expected to append small records to state.journal beside the
 * snapshot, while fold() rewrites the snapshot. The tests cover a torn or foreign journal tail, a
 * stale journal left after a fold, and a snapshot with no "journal" key.
 */
#include "statestore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace devserver;

namespace {

using Step = std::pair<const char *, std::function<void(StateStore &)>>;

// Whole seconds from a fixed base, in UTC, so a timestamp written to disk and read back compares
// equal to the one in memory.
QDateTime at(int seconds) {
    return QDateTime::fromSecsSinceEpoch(1700000000 + seconds, Qt::UTC);
}

// Adds n upload events from one user and address, told apart only by their paths /f0 to /f(n-1).
void addEvents(StateStore &s, int n) {
    for (int i = 0; i < n; ++i)
        s.addEvent("demo", "10.0.0.1", "upload", QStringLiteral("/f%1").arg(i));
}

// The changes a running server makes, of every kind the state holds.
QList<Step> everyKindOfChange() {
    // The steps run in order on one store and build on each other: "user changed" looks up the
    // olga added first, and the later index and removeFirst calls count on the lists as earlier
    // steps left them. The event steps add 3, 5100 and 10 events, so the reloaded event count must
    // match the live one whatever the store keeps.
    return {
        {"users added",
         [](StateStore &s) {
             // The last field stays empty here and is set for ivan, so both an empty and a set
             // timestamp make the round trip.
             s.users.append({"u1", "olga", "Ольга", "user", 5000, false, "s", "h", at(1), {}});
             s.users.append({"u2", "ivan", "Иван", "admin", 0, false, "s2", "h2", at(2), at(3)});
         }},
        {"user changed", [](StateStore &s) { s.user("olga")->quota = 7000; }},
        {"sessions",
         [](StateStore &s) {
             s.sessions.append({"s1", "t1", "olga", "laptop", "app", "10.0.0.2", at(4), at(4)});
             // After the next two steps s1 is removed and only this s2 remains, holding lastSeen
             // at(90).
             s.sessions.append({"s2", "t2", "ivan", "phone", "app", "10.0.0.3", at(5), at(5)});
         }},
        {"session seen", [](StateStore &s) { s.sessions[1].lastSeen = at(90); }},
        {"session revoked", [](StateStore &s) { s.sessions.removeFirst(); }},
        {"share and trash",
         [](StateStore &s) {
             s.shares.append({"sh1", "olga", "/a.txt", "a.txt", false, {}, {}, {}, at(6), 0});
             s.trash.append({"t1", "olga", "b", "/b", true, 42, at(7)});
             s.trash.append({"t2", "olga", "c.txt", "/c.txt", false, 7, at(8)});
         }},
        {"share downloaded, one restored",
         [](StateStore &s) {
             // A counter bumped in place, with no call on the store, must still reach the files on
             // the next commit.
             ++s.shares[0].downloads;
             s.trash.removeFirst();
         }},
        {"pairing code",
         [](StateStore &s) {
             s.pairingCodes.append({"123-456", "olga", at(9)});
         }},
        {"settings", [](StateStore &s) { s.settings.serverName = "Дом"; }},
        {"events", [](StateStore &s) { addEvents(s, 3); }},
        {"events past the limit", [](StateStore &s) { addEvents(s, 5100); }},
        {"oldest events dropped", [](StateStore &s) { addEvents(s, 10); }},
        {"order changed",
         [](StateStore &s) {
             // Same content in a new order: the reloaded list must keep that order.
             s.users.move(1, 0);
             s.users.append({"u3", "anna", "Анна", "user", 1, true, "s3", "h3", at(10), {}});
         }},
        {"events written directly",
         [](StateStore &s) {
             // Appended straight to the list rather than through addEvent, so commit has to pick
             // up direct edits too.
             s.events.append({at(11), "ivan", "10.0.0.3", "login", "phone"});
         }},
        {"user removed with the rest",
         [](StateStore &s) {
             s.users.removeIf([](const auto &u) { return u.username == "olga"; });
             s.shares.clear();
             s.trash.clear();
             s.pairingCodes.clear();
         }},
    };
}

qint64 sizeOf(const QString &path) {
    return QFileInfo(path).size();
}

} // namespace

class TestStateStore : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString statePath() const { return m_dir->filePath("state.json"); }
    QString journalPath() const { return m_dir->filePath("state.journal"); }

    // What a restart finds after a crash: the files as they are, read by a new store.
    void sameAfterRestart(const StateStore &live) {
        StateStore read(statePath());
        QVERIFY(read.load());
        QCOMPARE(read.users, live.users);
        QCOMPARE(read.sessions, live.sessions);
        QCOMPARE(read.shares, live.shares);
        QCOMPARE(read.trash, live.trash);
        QCOMPARE(read.pairingCodes, live.pairingCodes);
        QCOMPARE(read.settings, live.settings);
        QCOMPARE(read.events.size(), live.events.size());
        QCOMPARE(read.events, live.events);
    }

private slots:
    // Runs before every test function; replacing the pointer deletes the previous directory with
    // its files.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void everyCommittedChangeSurvivesACrash() {
        StateStore s(statePath());
        // The first fold writes a snapshot for later commits to append to.
        QVERIFY(s.fold());
        for (const auto &[name, change] : everyKindOfChange()) {
            change(s);
            QVERIFY2(s.commit(), name);
            sameAfterRestart(s);
            // A failed check inside sameAfterRestart returns only from that helper, so the flag is
            // read here to stop at the step that broke and name it.
            if (QTest::currentTestFailed()) QFAIL(name);
        }
    }

    void aSmallChangeOnlyAppends() {
        StateStore s(statePath());
        // 2000 events are folded first, making the snapshot large enough that any rewrite on the
        // next commit would show.
        addEvents(s, 2000);
        QVERIFY(s.fold());
        const QByteArray snapshot = [&] {
            QFile f(statePath());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        s.addEvent("demo", "10.0.0.1", "mkdir", "/x");
        QVERIFY(s.commit());
        QFile f(statePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), snapshot);
        QVERIFY(sizeOf(journalPath()) > 0);
        QVERIFY(sizeOf(journalPath()) < 1000);
    }

    void tornJournalTailLosesNothingBefore_data() {
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("cut mid-line") << QByteArray("{\"events\":{\"add\":[{\"action\":\"del");
        // Empty here means: append a copy of the journal's last complete record without its
        // newline. The journal ends in '\n', so split() yields an empty last element and
        // lines[size - 2] is that record.
        QTest::newRow("whole record but its newline") << QByteArray(); // the last one again
        QTest::newRow("garbage line") << QByteArray("\x01\x02{]\n");
        QTest::newRow("record of an older snapshot")
            << QByteArray("{\"journal\":\"old\",\"settings\":{\"serverName\":\"x\"}}\n");
    }
    void tornJournalTailLosesNothingBefore() {
        QFETCH(QByteArray, tail);
        StateStore s(statePath());
        QVERIFY(s.fold());
        for (const auto &[name, change] : everyKindOfChange().mid(0, 6)) {
            change(s);
            QVERIFY(s.commit());
        }
        {
            QFile journal(journalPath());
            QVERIFY(journal.open(QIODevice::ReadWrite | QIODevice::Append));
            if (tail.isEmpty()) {
                QVERIFY(journal.seek(0));
                const QList<QByteArray> lines = journal.readAll().split('\n');
                QVERIFY(lines.size() > 2);
                tail = lines[lines.size() - 2];
            }
            journal.write(tail);
        }
        sameAfterRestart(s);

        // Writing on after the restart must not glue new records to the torn one.
        StateStore restarted(statePath());
        QVERIFY(restarted.load());
        restarted.settings.trashDays = 3;
        restarted.addEvent("olga", "10.0.0.2", "login", "laptop");
        QVERIFY(restarted.commit());
        sameAfterRestart(restarted);
        QCOMPARE(restarted.settings.trashDays, 3);
    }

    void foldKeepsEverything() {
        StateStore s(statePath());
        QVERIFY(s.fold());
        for (const auto &[name, change] : everyKindOfChange().mid(0, 9)) {
            change(s);
            QVERIFY(s.commit());
        }
        // Commit one event at a time until the journal has been folded into the snapshot.
        QByteArray before;
        bool folded = false;
        // Before each commit the journal's bytes go into before; a journal smaller after the
        // commit than before it means that commit folded. The 5000 bound ends the loop if no fold
        // happens, and the QVERIFY below then fails.
        for (int i = 0; i < 5000 && !folded; ++i) {
            QFile journal(journalPath());
            before = journal.open(QIODevice::ReadOnly) ? journal.readAll() : QByteArray();
            addEvents(s, 1);
            QVERIFY(s.commit());
            folded = sizeOf(journalPath()) < before.size();
        }
        QVERIFY(folded);
        sameAfterRestart(s);

        // A crash after the new snapshot but before the journal was emptied: the old
        // records are in the snapshot already and must not count twice.
        {
            QFile journal(journalPath());
            QVERIFY(journal.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Puts back the journal as it was just before the folding commit, records the new
            // snapshot already holds.
            journal.write(before);
        }
        sameAfterRestart(s);

        // The snapshot alone holds everything, in the format earlier servers wrote.
        QVERIFY(QFile::remove(journalPath()));
        sameAfterRestart(s);
    }

    void aStateFileWithoutJournalStillLoads() {
        StateStore s(statePath());
        // The first ten steps are applied without any commit; fold() then writes them all at once.
        for (const auto &[name, change] : everyKindOfChange().mid(0, 10))
            change(s);
        QVERIFY(s.fold());
        QFile file(statePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        root.remove("journal");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(root).toJson());
        file.close();
        sameAfterRestart(s);

        // A store loaded from such a file must be able to commit, and its commit must survive the
        // next restart.
        StateStore old(statePath());
        QVERIFY(old.load());
        old.settings.serverName = "Дача";
        QVERIFY(old.commit());
        sameAfterRestart(old);
    }
};

QTEST_GUILESS_MAIN(TestStateStore)
#include "test_statestore.moc"
