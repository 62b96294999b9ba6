// Database and Transaction against a real engine: the file engine (SQLCipher) or, built with
// VELKOR_TEST_PG, the PostgreSQL test cluster. The connection steps are observed through the
// Database's step seam, which also makes one step fail where a case needs it.
#include "connection/datalinkbinding.h"
#include "connection/tests/velkortest.h"
#include "platform/com/comerror.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <QFile>
#include <QStringDecoder>

#include <unistd.h>

namespace {

using namespace Velkor;
using namespace velkortest;

#ifdef VELKOR_TEST_PG
constexpr Engine kEngine = Engine::Postgres;
#else
constexpr Engine kEngine = Engine::Sqlite;
#endif

// Gives each test a temporary folder and a Database whose probe table is already created and
// committed. SetUp ends with a forced close, so a test starts from cnsClosed, which the state
// table relies on for its Closed rows.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here leaves db empty, and TearDown returns early on that.
        PELMORA_SKIP_WITHOUT_SERVER(kEngine == Engine::Postgres);
        // The process id keeps test runs that share one server from using the same table. An
        // earlier run with the same id may have left its table behind, hence the DROP before the
        // CREATE.
        table = QStringLiteral("velkor_probe_%1").arg(getpid());
        db = makeDatabase(kEngine, dir);
        auto t = db->StartTransaction(true, QStringLiteral("SetUp"));
        db->Execute(QStringLiteral("DROP TABLE IF EXISTS ") + table);
        db->Execute(QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (id integer, txt varchar(40))"));
        t->Done(true, true);
    }

    void TearDown() override
    {
        if (!db)
            return;
        db.reset();
        // The file engine's database goes away with the temporary folder. On PostgreSQL the table
        // lives in the server, so a fresh Database drops it, whatever state the test left its own
        // in.
        if (kEngine == Engine::Postgres) {
            auto cleaner = makeDatabase(kEngine, dir);
            auto t = cleaner->StartTransaction(true, QStringLiteral("TearDown"));
            cleaner->Execute(QStringLiteral("DROP TABLE IF EXISTS ") + table);
            t->Done(true, true);
        }
    }

    // Needs a unit of work already open on db; the row is kept or lost with that unit's Done.
    void insertRow(int id)
    {
        db->Execute(QStringLiteral("INSERT INTO %1 (id, txt) VALUES (%2, 'row')").arg(table).arg(id));
    }

    // The rows of the probe table, counted in a unit of work of its own.
    int32_t rowCount(const DatabasePtr& on)
    {
        // A unit still open on the same Database would make this fail with the recursion error, so
        // tests finish theirs before counting.
        auto t = on->StartTransaction(false, QStringLiteral("count"));
        auto rs = on->RecordSet(QStringLiteral("SELECT count(*) AS n FROM ") + table, true);
        const int32_t n = com::CLng((*rs)(QStringLiteral("n")));
        rs->Close();
        // Not a forced close: the connection stays idle, and DoneCommitsAndForceCloses expects to
        // find it so afterwards.
        t->Done(true, false);
        return n;
    }

    // Declared before db and so destroyed after it: the folder outlives the Database that uses it.
    QTemporaryDir dir;
    QString table;
    DatabasePtr db;
};

// The connection state machine, one row per (state, operation).
enum class Start { Closed, Open, Idle, Closing, Fault, FaultHalfOpen };
enum class Op { Begin, Commit, Rollback, Tick };

// One row of the table. The steps are those of the tested operation alone, without the ones that
// led to the start state, and an error of 0 means that the operation must not throw.
struct MachineCase {
    const char* name;
    Start start;
    Op op;
    EConnState after;
    QStringList steps;
    bool connectionOpen;
    int32_t error = 0;
};

// Calls BeginData and EndData directly instead of StartTransaction, whose repeated attempts would
// mix the steps of several tries into one row.
class StateMachine : public DatabaseTest, public ::testing::WithParamInterface<MachineCase> {
protected:
    // Brings a closed Database to the wanted state by real operations. Closing is Idle plus one
    // Tick. Both fault states come from a failed BeginData: failing at Open leaves no connection,
    // while failing at BeginTrans comes after a successful Open and leaves the connection open,
    // which is the half-open case.
    void reach(Start start, StepRecorder& steps)
    {
        switch (start) {
        case Start::Closed:
            break;
        case Start::Open:
            DatabaseTestAccess::BeginData(*db, true, QStringLiteral("first"));
            break;
        case Start::Idle:
        case Start::Closing:
            DatabaseTestAccess::BeginData(*db, true, QStringLiteral("first"));
            DatabaseTestAccess::EndData(*db, true);
            if (start == Start::Closing)
                db->Tick();
            break;
        case Start::Fault:
        case Start::FaultHalfOpen:
            steps.failAt(start == Start::Fault ? QStringLiteral("Open") : QStringLiteral("BeginTrans"));
            EXPECT_THROW(DatabaseTestAccess::BeginData(*db, true, QStringLiteral("first")), com::ComError);
            break;
        }
    }
};

TEST_P(StateMachine, Row)
{
    const MachineCase& c = GetParam();
    StepRecorder steps(db);
    reach(c.start, steps);
    // Kept for the operations that must not touch the location, a Tick or a refused Begin.
    const QString locationBefore = DatabaseTestAccess::location(*db);
    // Drops the steps recorded by reach, so the comparison below sees only those of the operation
    // under test.
    steps.clear();

    int32_t error = 0;
    try {
        switch (c.op) {
        case Op::Begin:
            DatabaseTestAccess::BeginData(*db, true, QStringLiteral("second"));
            break;
        case Op::Commit:
        case Op::Rollback:
            DatabaseTestAccess::EndData(*db, c.op == Op::Commit);
            break;
        case Op::Tick:
            // Tick returns the state it leaves behind, so the result is checked here and again
            // through State below.
            EXPECT_EQ(db->Tick(), c.after);
            break;
        }
    } catch (const com::ComError& e) {
        error = e.number();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(db->State(), c.after);
    EXPECT_EQ(db->IsOnline(), c.after != cnsFault);
    EXPECT_EQ(steps.steps, c.steps);
    EXPECT_EQ(db->Connection()->State() == ado::adStateOpen, c.connectionOpen);
    // A successful Begin records its own location and an ended unit clears it; otherwise it stays
    // as it was. In OpenBeginIsRecursion it must still be "first", because the refused Begin may
    // not overwrite the name of the unit that is running.
    if (c.op == Op::Begin && c.error == 0)
        EXPECT_EQ(DatabaseTestAccess::location(*db), QStringLiteral("second"));
    else if (c.op == Op::Commit || c.op == Op::Rollback)
        EXPECT_EQ(DatabaseTestAccess::location(*db), QString());
    else
        EXPECT_EQ(DatabaseTestAccess::location(*db), locationBefore);
}

const QString O = QStringLiteral("Open"), C = QStringLiteral("Close"), B = QStringLiteral("BeginTrans");

// A Begin from Idle or Closing takes only BeginTrans, because the connection is still open. From
// FaultHalfOpen it first closes the leftover connection, giving Close, Open, BeginTrans. A Tick
// closes that leftover too but stays in cnsFault: only a successful Begin leads out of the fault.
// A Tick during an open unit does nothing, so a long unit is not cut off.
INSTANTIATE_TEST_SUITE_P(
    Table, StateMachine,
    ::testing::Values(MachineCase{"ClosedTick", Start::Closed, Op::Tick, cnsClosed, {}, false},
                      MachineCase{"ClosedBegin", Start::Closed, Op::Begin, cnsOpen, {O, B}, true},
                      MachineCase{"FaultTick", Start::Fault, Op::Tick, cnsFault, {}, false},
                      MachineCase{"FaultBegin", Start::Fault, Op::Begin, cnsOpen, {O, B}, true},
                      MachineCase{"FaultHalfOpenTick", Start::FaultHalfOpen, Op::Tick, cnsFault, {C}, false},
                      MachineCase{"FaultHalfOpenBegin", Start::FaultHalfOpen, Op::Begin, cnsOpen, {C, O, B}, true},
                      MachineCase{"ClosingTick", Start::Closing, Op::Tick, cnsClosed, {C}, false},
                      MachineCase{"ClosingBeginReuses", Start::Closing, Op::Begin, cnsOpen, {B}, true},
                      MachineCase{"IdleTick", Start::Idle, Op::Tick, cnsClosing, {}, true},
                      MachineCase{"IdleBeginReuses", Start::Idle, Op::Begin, cnsOpen, {B}, true},
                      MachineCase{"OpenTick", Start::Open, Op::Tick, cnsOpen, {}, true},
                      MachineCase{"OpenBeginIsRecursion", Start::Open, Op::Begin, cnsOpen, {}, true, kRecursionError},
                      MachineCase{"OpenCommit", Start::Open, Op::Commit, cnsIdle, {QStringLiteral("CommitTrans")}, true},
                      MachineCase{"OpenRollback", Start::Open, Op::Rollback, cnsIdle, {QStringLiteral("RollbackTrans")},
                                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// A temporary table lives as long as its session, so whether velkor_session can still be written
// shows whether the connection was reused or replaced.
TEST_F(DatabaseTest, UnitsInARowShareTheSessionUntilTheSecondTick)
{
    auto t = db->StartTransaction(true, QStringLiteral("one"));
    db->Execute(QStringLiteral("CREATE TEMP TABLE velkor_session (x integer)"));
    t->Done(true, false);
    EXPECT_EQ(db->State(), cnsIdle);
    EXPECT_EQ(db->Tick(), cnsClosing);

    t = db->StartTransaction(true, QStringLiteral("two"));
    EXPECT_NO_THROW(db->Execute(QStringLiteral("INSERT INTO velkor_session VALUES (1)")));
    t->Done(true, false);
    // The second unit started the countdown again: although a Tick had already been counted before
    // it, this one gives cnsClosing and only the next closes.
    EXPECT_EQ(db->Tick(), cnsClosing);
    EXPECT_EQ(db->Tick(), cnsClosed);
    EXPECT_EQ(db->Connection()->State(), ado::adStateClosed);

    // A new session: the temporary table went with the old one.
    t = db->StartTransaction(true, QStringLiteral("three"));
    EXPECT_THROW(db->Execute(QStringLiteral("INSERT INTO velkor_session VALUES (2)")), com::ComError);
    // Rolled back, since the failed INSERT leaves nothing worth committing and PostgreSQL refuses
    // further work in a transaction after an error.
    t->Done(false, true);
}

// With the second argument true, Done goes straight to cnsClosed without waiting for ticks. The
// row is then counted over a newly opened connection, which shows that it was really committed.
TEST_F(DatabaseTest, DoneCommitsAndForceCloses)
{
    auto t = db->StartTransaction(true, QStringLiteral("write"));
    insertRow(1);
    t->Done(true, true);
    EXPECT_EQ(db->State(), cnsClosed);
    EXPECT_EQ(db->Connection()->State(), ado::adStateClosed);
    EXPECT_EQ(rowCount(db), 1);

    // A second Done does nothing.
    StepRecorder steps(db);
    // The arguments are the opposite of the first call's, so a Done that still acted would show up
    // as a RollbackTrans or a Close in the recorded steps.
    t->Done(false, true);
    EXPECT_TRUE(steps.steps.isEmpty());
    EXPECT_EQ(db->State(), cnsIdle); // as rowCount left it
}

// A Transaction dropped without Done, as happens when an exception unwinds the caller, must count
// as a failure: the row is rolled back, the pointer is restored, and the connection is closed
// instead of being kept idle.
TEST_F(DatabaseTest, ReleasingWithoutDoneRollsBackAndCloses)
{
    PointerRecorder pointer(vbDefault);
    auto t = db->StartTransaction(true, QStringLiteral("forgotten"));
    EXPECT_EQ(pointer.current, vbHourglass);
    insertRow(1);
    t.reset();
    EXPECT_EQ(pointer.current, vbDefault);
    EXPECT_EQ(db->State(), cnsClosed);
    EXPECT_EQ(rowCount(db), 0);
}

// Unlike a dropped Transaction, an explicit rollback without a forced close leaves a connection
// that the next unit can reuse.
TEST_F(DatabaseTest, RollbackKeepsTheConnectionIdle)
{
    auto t = db->StartTransaction(true, QStringLiteral("undo"));
    insertRow(1);
    t->Done(false, false);
    EXPECT_EQ(db->State(), cnsIdle);
    EXPECT_EQ(rowCount(db), 0);
}

// StartTransaction makes three attempts even when the cause is recursion, so the same log entry is
// expected three times. The error carries only number and source; the names of both units are
// found in the log alone.
TEST_F(DatabaseTest, NestedStartFailsThreeTimesWithTheRecursionError)
{
    PointerRecorder pointer(vbDefault);
    auto outer = db->StartTransaction(true, QStringLiteral("Outer"));
    insertRow(1);
    // The log capture and the step recorder begin after the outer unit has started, so what they
    // hold comes from the nested attempt only.
    LogCapture log;
    StepRecorder steps(db);
    try {
        db->StartTransaction(false, QStringLiteral("Inner"));
        FAIL() << "a nested unit of work started";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), kRecursionError);
        EXPECT_EQ(e.source(), QStringLiteral("Velkor"));
        EXPECT_EQ(e.description(), QString());
    }
    const QString entry = QStringLiteral("Database.BeginData - Recursive call from: Outer, then Inner");
    EXPECT_EQ(log.entries(), QStringList({entry, entry, entry}));
    EXPECT_TRUE(steps.steps.isEmpty());
    // The open unit of work is untouched, and still shows its hourglass.
    EXPECT_EQ(db->State(), cnsOpen);
    EXPECT_EQ(DatabaseTestAccess::location(*db), QStringLiteral("Outer"));
    EXPECT_EQ(pointer.current, vbHourglass);
    outer->Done(true, false);
    // The outer unit puts back the pointer it saw when it started, which the failed inner attempts
    // must not have disturbed.
    EXPECT_EQ(pointer.current, vbDefault);
    EXPECT_EQ(rowCount(db), 1);
}

// Each failed attempt must leave the Database ready for the next one. If the first failure left it
// looking open, the second attempt would report recursion and hide the provider's error from the
// caller.
TEST_F(DatabaseTest, UnreachableDatabaseEndsWithTheProvidersError)
{
    QTemporaryDir other;
    auto bad = std::make_shared<Database>();
    configure(*bad, kEngine, other);
    // A place nobody can open: a folder below a regular file.
    QFile blocker(other.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    bad->setName(blocker.fileName() + QLatin1String("/Pelmora.db"));

    // Starting from 5 and not from vbDefault tells restoring the earlier pointer apart from merely
    // resetting it to 0.
    PointerRecorder pointer(5);
    StepRecorder steps(bad);
    try {
        bad->StartTransaction(true, QStringLiteral("unreachable"));
        FAIL() << "an unreachable database opened";
    } catch (const com::ComError& e) {
        EXPECT_NE(e.number(), 0);
        EXPECT_NE(e.number(), kRecursionError);
        EXPECT_EQ(e.source(), QStringLiteral("Velkor"));
        EXPECT_FALSE(e.description().isEmpty());
    }
    // Three attempts, each failing at Open. No Close comes between them because no connection was
    // ever opened, and BeginTrans is never reached.
    EXPECT_EQ(steps.steps, QStringList({O, O, O}));
    EXPECT_EQ(bad->State(), cnsFault);
    EXPECT_FALSE(bad->IsOnline());
    // Every attempt shows the hourglass and takes it away again: 11, 5, 11, 5, 11, 5. Only the
    // first six values are compared, so further changes after them are allowed as long as the
    // pointer ends at 5.
    ASSERT_GE(pointer.shown.size(), 6u);
    EXPECT_EQ(std::vector<int16_t>(pointer.shown.begin(), pointer.shown.begin() + 6),
              std::vector<int16_t>({vbHourglass, 5, vbHourglass, 5, vbHourglass, 5}));
    EXPECT_EQ(pointer.current, 5);
}

// A failed commit must reach the caller as an exception and still restore the pointer. The
// Transaction counts as finished afterwards, so calling Done again cannot commit by accident.
TEST_F(DatabaseTest, FailedCommitEndsInFaultThenRecovers)
{
    PointerRecorder pointer(vbDefault);
    auto t = db->StartTransaction(true, QStringLiteral("commit fails"));
    insertRow(1);
    StepRecorder steps(db);
    steps.failAt(QStringLiteral("CommitTrans"));
    EXPECT_THROW(t->Done(true, true), com::ComError);
    EXPECT_EQ(pointer.current, vbDefault);
    EXPECT_EQ(db->State(), cnsFault);
    EXPECT_FALSE(db->IsOnline());
    // A second Done does not try again.
    steps.clear();
    t->Done(true, true);
    EXPECT_TRUE(steps.steps.isEmpty());
    // The next tick closes the connection (the pending transaction goes with it) ...
    EXPECT_EQ(db->Tick(), cnsFault);
    EXPECT_EQ(steps.steps, QStringList({C}));
    // ... and the next unit of work opens afresh.
    steps.clear();
    auto next = db->StartTransaction(true, QStringLiteral("after"));
    // No Close here, because the tick above already closed the connection.
    // FailedRollbackEndsInFault skips the tick and so sees Close, Open, BeginTrans.
    EXPECT_EQ(steps.steps, QStringList({O, B}));
    EXPECT_EQ(db->State(), cnsOpen);
    next->Done(true, false);
    // The row written before the failed commit must not reappear once the connection has been
    // replaced.
    EXPECT_EQ(rowCount(db), 0);
}

// A commit that the engine itself refuses: a deferred foreign key checked at commit time.
TEST_F(DatabaseTest, CommitRefusedByTheEngineDoesNotStickTheConnection)
{
    // These two tables are dropped by the test itself; TearDown knows only the probe table.
    const QString parent = table + QLatin1String("_parent"), child = table + QLatin1String("_child");
    auto setup = db->StartTransaction(true, QStringLiteral("tables"));
    db->Execute(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY)").arg(parent));
    // DEFERRABLE INITIALLY DEFERRED moves the foreign key check from the INSERT to the COMMIT,
    // which makes a genuine commit failure without the step seam.
    db->Execute(QStringLiteral("CREATE TABLE %1 (id integer, pid integer REFERENCES %2 (id) DEFERRABLE INITIALLY DEFERRED)")
                    .arg(child, parent));
    setup->Done(true, false);

    auto t = db->StartTransaction(true, QStringLiteral("orphan"));
    // There is no parent 99, yet this statement succeeds; the violation comes up only in Done.
    db->Execute(QStringLiteral("INSERT INTO %1 (id, pid) VALUES (1, 99)").arg(child));
    EXPECT_THROW(t->Done(true, false), com::ComError);
    EXPECT_EQ(db->State(), cnsFault);
    db->Tick();
    EXPECT_EQ(db->Connection()->State(), ado::adStateClosed);

    // The next unit of work starts (no recursion error) and the orphan is not there.
    auto next = db->StartTransaction(true, QStringLiteral("after"));
    auto rs = db->RecordSet(QStringLiteral("SELECT count(*) AS n FROM ") + child, true);
    EXPECT_EQ(com::CLng((*rs)(QStringLiteral("n"))), 0);
    rs->Close();
    // The child goes first, because its foreign key refers to the parent and PostgreSQL will not
    // drop a table that another still references.
    db->Execute(QStringLiteral("DROP TABLE ") + child);
    db->Execute(QStringLiteral("DROP TABLE ") + parent);
    next->Done(true, true);
}

// When the rollback itself fails, the state of the session is unknown, so the connection may not
// be reused as it would be after a normal rollback.
TEST_F(DatabaseTest, FailedRollbackEndsInFault)
{
    auto t = db->StartTransaction(true, QStringLiteral("rollback fails"));
    StepRecorder steps(db);
    steps.failAt(QStringLiteral("RollbackTrans"));
    EXPECT_THROW(t->Done(false, false), com::ComError);
    EXPECT_EQ(db->State(), cnsFault);
    // Released before the steps are cleared, so anything it did would not be counted below. The
    // Close that the next start still needs shows that the connection had stayed open until then.
    t.reset();
    steps.clear();
    auto next = db->StartTransaction(true, QStringLiteral("after"));
    EXPECT_EQ(steps.steps, QStringList({C, O, B}));
    next->Done(true, true);
    EXPECT_EQ(db->State(), cnsClosed);
}

// An idle connection may have died unnoticed. The first attempt fails at BeginTrans on the old
// connection; the second closes it, opens a new one and begins, so the steps are BeginTrans,
// Close, Open, BeginTrans and the caller sees no error.
TEST_F(DatabaseTest, RetryAfterAFailedBeginOnTheIdleConnectionSucceeds)
{
    auto t = db->StartTransaction(true, QStringLiteral("first"));
    t->Done(true, false);
    StepRecorder steps(db);
    // The seam fails this step once only: the later BeginTrans in the same recording goes through.
    steps.failAt(QStringLiteral("BeginTrans"));
    t = db->StartTransaction(true, QStringLiteral("second"));
    EXPECT_EQ(steps.steps, QStringList({B, C, O, B}));
    EXPECT_EQ(db->State(), cnsOpen);
    insertRow(1);
    t->Done(true, true);
    EXPECT_EQ(rowCount(db), 1);
}

// The flag of RecordSet chooses between two fixed modes: true gives a forward-only, read-only
// cursor, false a keyset cursor with pessimistic locking.
TEST_F(DatabaseTest, RecordSetAndCommand)
{
    auto t = db->StartTransaction(true, QStringLiteral("rows"));
    insertRow(7);
    auto ro = db->RecordSet(QStringLiteral("SELECT id FROM ") + table, true);
    EXPECT_EQ(ro->CursorType(), ado::adOpenForwardOnly);
    EXPECT_EQ(ro->LockType(), ado::adLockReadOnly);
    ASSERT_FALSE(ro->isEOF());
    // The query names the column in lower case and the lookup uses upper case, so field names must
    // match regardless of case.
    EXPECT_EQ(com::CLng((*ro)(QStringLiteral("ID"))), 7);
    ro->Close();
    auto rw = db->RecordSet(QStringLiteral("SELECT id, txt FROM ") + table, false);
    EXPECT_EQ(rw->CursorType(), ado::adOpenKeyset);
    EXPECT_EQ(rw->LockType(), ado::adLockPessimistic);
    rw->Close();

    auto cmd = db->Command(QStringLiteral("DELETE FROM ") + table, ado::adCmdText);
    // The command has to run on the Database's own connection; only then does its DELETE belong to
    // the open unit and get committed by the Done below.
    EXPECT_EQ(cmd->ActiveConnection(), db->Connection());
    EXPECT_EQ(cmd->CommandType(), ado::adCmdText);
    EXPECT_EQ(cmd->parameters().Count(), 0);
    cmd->Execute();
    t->Done(true, false);
    EXPECT_EQ(rowCount(db), 0);
}

// The file engine keeps password and workgroup. With PostgreSQL a password set here is silently
// dropped and reads back empty, an empty workgroup is accepted, and reading a workgroup or setting
// a real one throws.
TEST_F(DatabaseTest, PasswordAndWorkgroupFollowTheProvider)
{
    if (kEngine == Engine::Sqlite) {
        EXPECT_EQ(db->Password(), kKey);
        db->setWorkgroup(QStringLiteral("/srv/pelmora/system.mdw"));
        // Setting an empty workgroup is ignored and does not clear the earlier path.
        db->setWorkgroup(QString());
        EXPECT_EQ(db->Workgroup(), QStringLiteral("/srv/pelmora/system.mdw"));
    } else {
        EXPECT_NO_THROW(db->setPassword(QStringLiteral("ignored")));
        EXPECT_EQ(db->Password(), QString());
        EXPECT_NO_THROW(db->setWorkgroup(QString()));
        EXPECT_THROW(db->Workgroup(), com::ComError);
        EXPECT_THROW(db->setWorkgroup(QStringLiteral("x")), com::ComError);
    }
}

// The data-link file: the connection string goes out without any password and comes back
// naming the same database.
TEST_F(DatabaseTest, DataLinkRoundTripKeepsPasswordsOut)
{
    const QString user = kEngine == Engine::Sqlite ? QStringLiteral("admin")
                                                   : connInfoValue(pgConnInfo(), QStringLiteral("user"));
    // A recognisable server password, so that the file can be searched for it. The database key is
    // a second secret that must stay out as well.
    db->Authenticate2(user, QStringLiteral("Server secret"));
    QString file = dir.filePath(QStringLiteral("Pelmora.udl"));
    // False also comes back from a write that fails, as AFailedDataLinkWriteIsLogged shows, so the
    // result says nothing about success. The tests look at the file or the log instead, and
    // ReadStorage is treated likewise.
    EXPECT_FALSE(db->WriteStorage(file));

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // FF FE is the byte order mark of little-endian UTF-16. It is checked as raw bytes and skipped
    // with mid(2) before decoding.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    const QString text = QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    const QString head = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n");
    ASSERT_TRUE(text.startsWith(head)) << text.toStdString();
    ASSERT_TRUE(text.endsWith(QLatin1String("\r\n")));
    // What remains after taking off the fixed header and the closing line break of two characters
    // is the connection string, which must fit on one line.
    const QString init = text.mid(head.size()).chopped(2);
    EXPECT_FALSE(init.contains(QLatin1String("\r\n")));
    // Even the keyword must be missing, not just its value.
    EXPECT_FALSE(init.contains(QLatin1String("password"), Qt::CaseInsensitive)) << init.toStdString();
    EXPECT_FALSE(init.contains(kKey));
    EXPECT_FALSE(init.contains(QLatin1String("Server secret")));
    EXPECT_TRUE(init.contains(QLatin1String("Data Source="), Qt::CaseInsensitive)) << init.toStdString();

    auto auth = std::make_shared<Database>();
    if (kEngine == Engine::Postgres)
        auth->setProvider(QStringLiteral("SQLOLEDB.1"));
    EXPECT_FALSE(auth->ReadStorage(file));
    EXPECT_EQ(DatabaseTestAccess::connectionString(*auth), init);
    // The file carries no password, so the second Database must be given one before it can
    // connect.
    if (kEngine == Engine::Sqlite)
        auth->setPassword(kKey);
    else
        auth->Authenticate2(connInfoValue(pgConnInfo(), QStringLiteral("user")),
                            connInfoValue(pgConnInfo(), QStringLiteral("password")));
    auto t = db->StartTransaction(true, QStringLiteral("write"));
    insertRow(1);
    t->Done(true, true);
    // The row was written through db and is counted through auth, which proves that both name the
    // same database.
    EXPECT_EQ(rowCount(auth), 1);
}

// A missing file raises no exception; the empty connection string and a single log entry are the
// only signs of it.
TEST_F(DatabaseTest, ReadingAMissingDataLinkLeavesNoConnectionString)
{
    LogCapture log;
    auto fresh = std::make_shared<Database>();
    QString file = dir.filePath(QStringLiteral("missing.udl"));
    EXPECT_FALSE(fresh->ReadStorage(file));
    EXPECT_EQ(DatabaseTestAccess::connectionString(*fresh), QString());
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_TRUE(log.entries()[0].startsWith(QLatin1String("Database.ReadStorage - cannot read"))) << log.entries()[0].toStdString();
}

TEST_F(DatabaseTest, AFileHoldingAPasswordIsReadAndLoggedWithoutIt)
{
    const QString init = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet OLEDB:Database Password=%2")
                             .arg(dir.filePath(QStringLiteral("Pelmora.db")), kKey);
    QString file = dir.filePath(QStringLiteral("old.udl"));
    // Written through the data-link library directly, because WriteStorage would leave the
    // password out and there would be nothing to test.
    ASSERT_EQ(DataLinkLibrary::instance().writeStringToStorage()(reinterpret_cast<const char16_t*>(file.utf16()),
                                                                 reinterpret_cast<const char16_t*>(init.utf16()), 2),
              0);
    LogCapture log;
    auto fresh = std::make_shared<Database>();
    EXPECT_FALSE(fresh->ReadStorage(file));
    // Reading keeps the password in the connection string; only the log entry has to do without
    // it.
    EXPECT_EQ(DatabaseTestAccess::connectionString(*fresh), init);
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_TRUE(log.entries()[0].contains(QLatin1String("holds a password")));
    EXPECT_FALSE(log.entries()[0].contains(kKey));
    if (kEngine == Engine::Sqlite) {
        // No setPassword was called, so the key taken from the file is what opens the database.
        EXPECT_EQ(rowCount(fresh), 0);
    }
}

// A read that gives nothing leaves a Database that named a database naming none: the next unit
// of work must not open the earlier database without a word.
TEST_F(DatabaseTest, AFailedReadForgetsTheEarlierDatabase)
{
    QString file = dir.filePath(QStringLiteral("missing.udl"));
    LogCapture log;
    EXPECT_FALSE(db->ReadStorage(file));
    // The connection's own property is checked, since clearing only the Database's copy of the
    // string would still let the next open reach the old database.
    EXPECT_TRUE(db->Connection()->Property(QStringLiteral("Data Source")).isEmpty());
    if (kEngine == Engine::Sqlite)
        EXPECT_THROW(db->StartTransaction(true, QStringLiteral("after a failed read")), com::ComError);
    else
        EXPECT_TRUE(db->Connection()->Property(QStringLiteral("Initial Catalog")).isEmpty());
}

// A connection string read from an old data-link file that itself holds a password (under any
// of its names) goes out without it.
TEST_F(DatabaseTest, WritingAfterReadingAPasswordWritesNone)
{
    // Two keywords for the password and a tricky third: in a connection string a doubled equals
    // sign stands for a literal one inside the keyword, so the last entry's keyword reads
    // X=Password and a plain search for Password at the start of an entry would miss it.
    for (const QString& entry : {QStringLiteral("Password=Server secret"), QStringLiteral("Pwd=Server secret"),
                                 QStringLiteral("X==Password=Server secret")}) {
        const QString init = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;%2")
                                 .arg(dir.filePath(QStringLiteral("Pelmora.db")), entry);
        QString in = dir.filePath(QStringLiteral("in.udl"));
        QString out = dir.filePath(QStringLiteral("out.udl"));
        ASSERT_EQ(DataLinkLibrary::instance().writeStringToStorage()(reinterpret_cast<const char16_t*>(in.utf16()),
                                                                     reinterpret_cast<const char16_t*>(init.utf16()), 2),
                  0);
        auto fresh = std::make_shared<Database>();
        EXPECT_FALSE(fresh->ReadStorage(in));
        EXPECT_FALSE(fresh->WriteStorage(out));
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QStringDecoder(QStringDecoder::Utf16LE)(f.readAll().mid(2));
        EXPECT_FALSE(text.contains(QLatin1String("Server secret"))) << entry.toStdString();
        // Removing the password must leave the rest of the string usable.
        EXPECT_TRUE(text.contains(QLatin1String("Data Source="))) << text.toStdString();
    }
}

// A name holding invalid UTF-16 (a lone surrogate) must not let the key through the sanitiser.
TEST_F(DatabaseTest, ALoneSurrogateDoesNotLeakTheKey)
{
    auto odd = std::make_shared<Database>();
    // 0xD800 is the first half of a surrogate pair, and the dot after it is no second half, so the
    // name does not survive a conversion to UTF-8 and back unchanged.
    odd->setName(dir.filePath(QStringLiteral("odd")) + QChar(0xD800) + QStringLiteral(".db"));
    odd->setPassword(kKey);
    LogCapture log;
    QString file = dir.filePath(QStringLiteral("odd.udl"));
    EXPECT_FALSE(odd->WriteStorage(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QString text = QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    EXPECT_FALSE(text.contains(kKey)) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("Password"), Qt::CaseInsensitive));
}

TEST_F(DatabaseTest, AFailedDataLinkWriteIsLogged)
{
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The parent of this path is a regular file, so the write fails whatever rights the test runs
    // with.
    QString file = blocker.fileName() + QLatin1String("/Pelmora.udl");
    LogCapture log;
    EXPECT_FALSE(db->WriteStorage(file));
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_TRUE(log.entries()[0].startsWith(QLatin1String("Database.WriteStorage - cannot write")));
}

#ifdef VELKOR_TEST_PG
// A role that needs a password: the cluster gets a pg_hba rule for it alone, and the login finds
// the password in the installation's password file named by the machine setting.
class PasswordRole : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A skip in the base class only returns from the base SetUp, so it has to be asked for
        // here before going on without a server.
        if (IsSkipped())
            return;
        clusterDir = QString::fromLocal8Bit(qgetenv("PELMORA_TEST_PG_DIR"));
        if (clusterDir.isEmpty())
            GTEST_SKIP() << "PELMORA_TEST_PG_DIR is not set: run scripts/pg-test-cluster start";
        role = QStringLiteral("velkor_pw_%1").arg(getpid());
        password = QStringLiteral("pw-%1-%2").arg(getpid()).arg(QDateTime::currentMSecsSinceEpoch());
        admin(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
        admin(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role, password));
        rule = QStringLiteral("local all %1 scram-sha-256\n").arg(role);
        QFile hba(clusterDir + QLatin1String("/data/pg_hba.conf"));
        ASSERT_TRUE(hba.open(QIODevice::ReadOnly));
        const QByteArray rules = hba.readAll();
        hba.close();
        ASSERT_TRUE(hba.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // PostgreSQL applies the first pg_hba line that matches, so the rule goes in front; behind
        // a broader rule that lets local users in, it would never be used.
        hba.write(rule.toUtf8() + rules);
        hba.close();
        // Set only once the rule is written, so TearDown does not touch a pg_hba file that this
        // test left alone.
        ruleAdded = true;
        // The server rereads pg_hba only on a reload, and this call merely asks for one without
        // waiting for it.
        admin(QStringLiteral("SELECT pg_reload_conf()"));
        // A password file already named in the environment could let the login succeed without the
        // machine setting.
        qunsetenv("PGPASSFILE");
        qputenv("PELMORA_MACHINE_SETTINGS", settings.filePath(QStringLiteral("machine.ini")).toLocal8Bit());
    }

    void TearDown() override
    {
        // The environment belongs to the whole process, so both variables are cleared before later
        // tests run.
        qunsetenv("PELMORA_MACHINE_SETTINGS");
        qunsetenv("PGPASSFILE");
        if (ruleAdded) {
            QFile hba(clusterDir + QLatin1String("/data/pg_hba.conf"));
            if (hba.open(QIODevice::ReadOnly)) {
                QByteArray rules = hba.readAll();
                hba.close();
                // Takes out exactly the text that SetUp added and keeps all other rules as they
                // are.
                rules.replace(rule.toUtf8(), QByteArray());
                if (hba.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    hba.write(rules);
            }
            admin(QStringLiteral("SELECT pg_reload_conf()"));
            admin(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
        }
        DatabaseTest::TearDown();
    }

    // Runs one statement through a separate Database with the usual test login, not the new role,
    // and closes the connection at once.
    void admin(const QString& sql)
    {
        auto a = makeDatabase(kEngine, dir);
        auto t = a->StartTransaction(true, QStringLiteral("admin"));
        a->Execute(sql);
        t->Done(true, true);
    }

    // Logs in as the new role with an empty password, so that a successful connection must have
    // found the password elsewhere.
    DatabasePtr login()
    {
        auto db = makeDatabase(kEngine, dir);
        db->Authenticate2(role, QString());
        return db;
    }

    QTemporaryDir settings;
    QString clusterDir, role, password, rule;
    bool ruleAdded = false;
};

TEST_F(PasswordRole, LoginFindsThePasswordInTheInstallationsPasswordFile)
{
    // Without a password the server refuses the role (the reload takes effect shortly).
    bool refused = false;
    // The reload is asynchronous, so early logins may still get in under the old rules. Up to 50
    // tries with a pause of 100 ms after each success give the server about five seconds.
    for (int i = 0; i < 50 && !refused; ++i) {
        try {
            auto t = login()->StartTransaction(false, QStringLiteral("no password"));
            t->Done(false, true);
            QThread::msleep(100);
        } catch (const com::ComError&) {
            refused = true;
        }
    }
    // Without a proven refusal, the successful login below could come from a rule that needs no
    // password.
    ASSERT_TRUE(refused);

    const QString passFile = settings.filePath(QStringLiteral("pgpass"));
    QFile pass(passFile);
    ASSERT_TRUE(pass.open(QIODevice::WriteOnly));
    // The fields are host, port, database, user and password; the stars match any server and
    // database, so only the role decides.
    pass.write(QStringLiteral("*:*:*:%1:%2\n").arg(role, password).toUtf8());
    pass.close();
    ASSERT_TRUE(pass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)); // libpq insists
    QFile machine(settings.filePath(QStringLiteral("machine.ini")));
    ASSERT_TRUE(machine.open(QIODevice::WriteOnly));
    // SetUp pointed PELMORA_MACHINE_SETTINGS at this file, and it is the only place that tells the
    // library where the password file is.
    machine.write(QStringLiteral("[SOFTWARE\\Travin Software\\Pelmora]\nPasswordFile=sz:%1\n").arg(passFile).toUtf8());
    machine.close();

    auto db = login();
    auto t = db->StartTransaction(false, QStringLiteral("with password file"));
    auto rs = db->RecordSet(QStringLiteral("SELECT current_user AS who"), true);
    // Asks the server who is connected, which rules out that the usual test login was used instead
    // of the role.
    EXPECT_EQ(com::CStr((*rs)(QStringLiteral("who"))), role);
    rs->Close();
    t->Done(true, true);
    // The password went nowhere else: not into the connection string.
    EXPECT_FALSE(db->Connection()->ConnectionString().contains(password));
}
#endif

} // namespace
