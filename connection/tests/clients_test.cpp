// Several clients on one database file: four processes log in (a unit of work that reads, then
// writes) and write, each through its own Database, for a few seconds. None may fail: a client
// that finds another one writing waits for it. PELMORA_CLIENTS_SECONDS sets how long they run.
#include "connection/tests/velkortest.h"
#include "platform/com/comerror.h"

#include <QElapsedTimer>
#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace Velkor;
using namespace velkortest;

constexpr int kClients = 4;

struct Tally {
    int logins = 0;
    int writes = 0;
    int failures = 0;
    QString firstFailure;
};

// One client's life; runs in a child process.
Tally runClient(const QTemporaryDir& dir, int client, qint64 millis)
{
    Tally tally;
    auto db = std::make_shared<Database>();
    configure(*db, Engine::Sqlite, dir);
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; clock.elapsed() < millis; ++round) {
        try {
            // A login reads first, then writes its session.
            auto login = db->StartTransaction(true, QStringLiteral("login"));
            auto rs = db->RecordSet(QStringLiteral("SELECT count(*) AS n FROM work WHERE client = %1").arg(client), true);
            const int32_t seen = com::CLng((*rs)(QStringLiteral("n")));
            rs->Close();
            db->Execute(QStringLiteral("UPDATE sessions SET logins = logins + 1, seen = %1 WHERE client = %2")
                            .arg(seen)
                            .arg(client));
            login->Done(true, false);
            ++tally.logins;
            auto write = db->StartTransaction(true, QStringLiteral("write"));
            db->Execute(QStringLiteral("INSERT INTO work (client, round) VALUES (%1, %2)").arg(client).arg(round));
            write->Done(true, false);
            ++tally.writes;
        } catch (const com::ComError& e) {
            if (tally.failures++ == 0)
                tally.firstFailure = e.description();
        }
        // Now and then the idle connection closes, so opens meet other clients' writes too.
        if (round % 7 == 0) {
            db->Tick();
            db->Tick();
        }
    }
    return tally;
}

TEST(SeveralClients, FourProcessesOnOneFileNeverFail)
{
    QTemporaryDir dir; // the test's own file
    ASSERT_TRUE(dir.isValid());
    {
        auto db = makeDatabase(Engine::Sqlite, dir);
        auto t = db->StartTransaction(true, QStringLiteral("SetUp"));
        db->Execute(QStringLiteral("CREATE TABLE work (client integer, round integer)"));
        db->Execute(QStringLiteral("CREATE TABLE sessions (client integer, logins integer, seen integer)"));
        for (int c = 0; c < kClients; ++c)
            db->Execute(QStringLiteral("INSERT INTO sessions VALUES (%1, 0, 0)").arg(c));
        t->Done(true, true);
    }
    const qint64 seconds = qEnvironmentVariableIsSet("PELMORA_CLIENTS_SECONDS")
                               ? qEnvironmentVariableIntValue("PELMORA_CLIENTS_SECONDS")
                               : 3;
    std::vector<pid_t> children;
    for (int c = 0; c < kClients; ++c) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const Tally t = runClient(dir, c, seconds * 1000);
            QFile out(dir.filePath(QStringLiteral("client%1.txt").arg(c)));
            if (out.open(QIODevice::WriteOnly))
                out.write(QStringLiteral("%1 %2 %3 %4").arg(t.logins).arg(t.writes).arg(t.failures).arg(t.firstFailure).toUtf8());
            out.close();
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int logins = 0, writes = 0;
    for (int c = 0; c < kClients; ++c) {
        QFile in(dir.filePath(QStringLiteral("client%1.txt").arg(c)));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QStringList parts = QString::fromUtf8(in.readAll()).split(u' ');
        ASSERT_GE(parts.size(), 3);
        EXPECT_EQ(parts[2].toInt(), 0) << "client " << c << " failed: " << parts.mid(3).join(u' ').toStdString();
        EXPECT_GT(parts[0].toInt(), 0);
        logins += parts[0].toInt();
        writes += parts[1].toInt();
    }
    std::printf("%d clients for %lld s: %d logins and %d writes\n", kClients, seconds, logins, writes);
    // Every committed write is there.
    auto db = makeDatabase(Engine::Sqlite, dir);
    auto t = db->StartTransaction(false, QStringLiteral("count"));
    auto rs = db->RecordSet(QStringLiteral("SELECT count(*) AS n FROM work"), true);
    EXPECT_EQ(com::CLng((*rs)(QStringLiteral("n"))), writes);
    rs->Close();
    t->Done(true, true);
}

} // namespace
