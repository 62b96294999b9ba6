// The data-access layer on both engines: one table of cases run against an SQLCipher temp file
// and against the PostgreSQL test cluster (PELMORA_TEST_PG), plus the file engine's key cases
// and the connection-string handling.
#include "platform/ado/ado.h"
#include "platform/ado/sqlitekeys.h"
#include "platform/ado/tests/testserver.h"
#include "platform/com/oledate.h"
#include "platform/com/tests/errorof.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace ado;
using com::ComError;
using com::Variant;

namespace {

enum class Eng { Sqlite, Pg };

// The libpq keyword string of the test cluster as our provider's properties.
struct PgTarget {
    QString dataSource, user, password, database;
};

bool pgTarget(PgTarget& t)
{
    const QByteArray env = qgetenv("PELMORA_TEST_PG");
    if (env.isEmpty())
        return false;
    QString host, port;
    for (const QString& part : QString::fromUtf8(env).split(u' ', Qt::SkipEmptyParts)) {
        const auto eq = part.indexOf(u'=');
        const QString k = part.left(eq), v = part.mid(eq + 1);
        if (k == u"host")
            host = v;
        else if (k == u"port")
            port = v;
        else if (k == u"user")
            t.user = v;
        else if (k == u"password")
            t.password = v;
        else if (k == u"dbname")
            t.database = v;
    }
    t.dataSource = port.isEmpty() || host.startsWith(u'/') ? host : host + u':' + port;
    return true;
}

ConnectionPtr pgConnection(const PgTarget& t, const QString& database)
{
    auto c = std::make_shared<Connection>();
    c->setProvider(QStringLiteral("SQLOLEDB.1"));
    c->setProperty(QStringLiteral("Data Source"), Variant(t.dataSource));
    c->setProperty(QStringLiteral("Initial Catalog"), Variant(database));
    if (!t.user.isEmpty())
        c->setProperty(QStringLiteral("User Id"), Variant(t.user));
    if (!t.password.isEmpty())
        c->setProperty(QStringLiteral("Password"), Variant(t.password));
    return c;
}

StoredQuery q(const char* name, std::vector<QueryParam> params, const char* sql, std::vector<QueryColumn> cols = {},
              const char* pgSql = nullptr, const char* key = nullptr)
{
    StoredQuery s;
    s.name = QString::fromUtf8(name);
    s.params = std::move(params);
    s.sql = QString::fromUtf8(sql);
    if (pgSql)
        s.pgSql = QString::fromUtf8(pgSql);
    s.columns = std::move(cols);
    if (key)
        s.keyColumn = QString::fromUtf8(key);
    return s;
}

void registerTestQueries()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto& c = QueryCatalogue::instance();
    const QueryParam text{QStringLiteral("NewText"), DataType::adVarWChar, 50};
    const QueryParam date{QStringLiteral("NewBorn"), DataType::adDate};
    const QueryParam size{QStringLiteral("NewSize"), DataType::adInteger};
    const QueryParam id{QStringLiteral("QryID"), DataType::adInteger};
    const std::vector<QueryColumn> ownerCols{{QStringLiteral("OwnerID"), DataType::adInteger},
                                             {QStringLiteral("OwnerText"), DataType::adVarWChar, 50},
                                             {QStringLiteral("Born"), DataType::adDate},
                                             {QStringLiteral("Size"), DataType::adInteger}};
    c.add(q("tstOwnerInsert", {text, date, size}, "INSERT INTO T_Owner (OwnerText, Born, Size) VALUES (?, ?, ?)"));
    c.add(q("tstOwnerByText", {text}, "SELECT OwnerID, OwnerText, Born, Size FROM T_Owner WHERE OwnerText = ?",
            ownerCols));
    c.add(q("tstOwnerBySize", {size, size},
            "SELECT OwnerText FROM T_Owner WHERE (? IS NULL OR Size = ?) ORDER BY OwnerID",
            {{QStringLiteral("OwnerText"), DataType::adVarWChar, 50}}));
    c.add(q("tstOwnerLike", {text}, "SELECT OwnerText FROM T_Owner WHERE OwnerText LIKE ? ORDER BY OwnerID",
            {{QStringLiteral("OwnerText"), DataType::adVarWChar, 50}},
            "SELECT OwnerText FROM T_Owner WHERE lower(OwnerText COLLATE \"und-x-icu\") "
            "LIKE lower(? COLLATE \"und-x-icu\") ORDER BY OwnerID"));
    c.add(q("tstOwnerCount", {}, "SELECT count(*) AS N FROM T_Owner", {{QStringLiteral("N"), DataType::adInteger}}));
    c.add(q("tstEcho", {text, {QStringLiteral("NewNumber"), DataType::adDouble}}, "SELECT ? AS T, ? AS D",
            {{QStringLiteral("T"), DataType::adVarWChar, 50}, {QStringLiteral("D"), DataType::adDouble}}));
    c.add(q("tstOwnerAll", {}, "SELECT OwnerID, OwnerText FROM T_Owner ORDER BY OwnerID", ownerCols));
    c.add(q("tstOwnerDelete", {id}, "DELETE FROM T_Owner WHERE OwnerID = ?"));
    c.add(q("tstItemInsert", {id, text}, "INSERT INTO T_Item (ItemOwner, ItemText) VALUES (?, ?)"));
    c.add(q("tstOwnerCreateRS", {}, "SELECT OwnerID, OwnerText FROM T_Owner", ownerCols, nullptr, "OwnerID"));
    c.add(q("tstPlainCreateRS", {}, "SELECT PlainName, PlainValue FROM T_Plain",
            {{QStringLiteral("PlainName"), DataType::adVarWChar, 20}, {QStringLiteral("PlainValue"), DataType::adInteger}}));
}

const char* kSqliteDdl = R"(
CREATE TABLE T_Owner (OwnerID INTEGER PRIMARY KEY AUTOINCREMENT,
  OwnerText TEXT COLLATE NOCASE_U NOT NULL UNIQUE, Born REAL, Size INTEGER);
CREATE TABLE T_Item (ItemID INTEGER PRIMARY KEY AUTOINCREMENT,
  ItemOwner INTEGER NOT NULL REFERENCES T_Owner (OwnerID) ON DELETE CASCADE, ItemText TEXT COLLATE NOCASE_U);
CREATE TABLE T_Plain (PlainName TEXT COLLATE NOCASE_U PRIMARY KEY, PlainValue INTEGER);
)";

const char* kPgDdl = R"(
CREATE TABLE T_Owner (OwnerID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  OwnerText varchar(50) COLLATE NOCASE_U NOT NULL UNIQUE, Born timestamp(0), Size integer);
CREATE TABLE T_Item (ItemID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  ItemOwner integer NOT NULL REFERENCES T_Owner (OwnerID) ON DELETE CASCADE, ItemText varchar(50) COLLATE NOCASE_U);
CREATE TABLE T_Plain (PlainName varchar(20) COLLATE NOCASE_U PRIMARY KEY, PlainValue integer);
)";

class AdoEngines : public ::testing::TestWithParam<Eng> {
protected:
    void SetUp() override
    {
        registerTestQueries();
        if (GetParam() == Eng::Sqlite) {
            ASSERT_TRUE(m_dir.isValid());
            m_file = m_dir.filePath(QStringLiteral("scratch.db"));
            createDatabaseFile(m_file, QStringLiteral("k3y'; --"));
            m_cn = std::make_shared<Connection>();
            m_cn->setProvider(QStringLiteral("microsoft.jet.oledb.4.0"));
            m_cn->setProperty(QStringLiteral("Data Source"), Variant(m_file));
            m_cn->setProperty(QStringLiteral("Jet OLEDB:Database Password"), Variant(QStringLiteral("k3y'; --")));
            m_cn->Open();
            m_cn->Execute(QString::fromUtf8(kSqliteDdl));
            return;
        }
        PELMORA_SKIP_WITHOUT_SERVER(true);
        ASSERT_TRUE(pgTarget(m_pg));
        m_admin = pgConnection(m_pg, m_pg.database);
        m_admin->Open(); // set but unreachable: this fails the test
        m_db = QStringLiteral("ado_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
        m_admin->Execute(QStringLiteral("CREATE DATABASE %1").arg(m_db));
        m_cn = pgConnection(m_pg, m_db);
        m_cn->Open();
        m_cn->Execute(kPgCollationDdl);
        m_cn->Execute(QString::fromUtf8(kPgDdl));
    }

    void TearDown() override
    {
        m_cn.reset();
        if (m_admin && m_admin->State() == adStateOpen && !m_db.isEmpty())
            m_admin->Execute(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(m_db));
    }

    bool pg() const { return GetParam() == Eng::Pg; }

    CommandPtr proc(const char* name, std::vector<Variant> values)
    {
        auto cmd = std::make_shared<Command>();
        cmd->setActiveConnection(m_cn);
        cmd->setCommandText(QString::fromUtf8(name));
        cmd->setCommandType(adCmdStoredProc);
        for (auto& v : values)
            cmd->parameters().Append(cmd->CreateParameter(QString(), DataType::adEmpty, adParamInput, 0, v));
        return cmd;
    }

    int32_t run(const char* name, std::vector<Variant> values)
    {
        int32_t n = 0;
        proc(name, std::move(values))->Execute(&n);
        return n;
    }

    std::vector<QString> texts(const char* name, std::vector<Variant> values)
    {
        std::vector<QString> out;
        auto rs = proc(name, std::move(values))->Execute();
        for (; !rs->isEOF(); rs->MoveNext())
            out.push_back((*rs)(QStringLiteral("ownertext")).stringValue());
        return out;
    }

    int32_t count() { return proc("tstOwnerCount", {})->Execute()->fields().Item(0).Value().longValue(); }

    int32_t addOwner(const QString& text)
    {
        auto rs = std::make_shared<Recordset>();
        rs->Open(QStringLiteral("tstOwnerCreateRS"), m_cn, adOpenKeyset, adLockPessimistic, adCmdUnknown);
        rs->AddNew();
        rs->fields().Item(QStringLiteral("OwnerText")).setValue(Variant(text));
        rs->Update();
        return (*rs)(QStringLiteral("OwnerID")).longValue();
    }

    QTemporaryDir m_dir;
    QString m_file;
    PgTarget m_pg;
    ConnectionPtr m_admin;
    QString m_db;
    ConnectionPtr m_cn;
};

TEST_P(AdoEngines, ParametersOfEveryKindAndNullRoundTrip)
{
    const double born = 45000.5 + 0.4 / 86400.0; // 12:00:00.4 -> whole seconds
    EXPECT_EQ(run("tstOwnerInsert", {Variant(QStringLiteral("Ærø")), Variant(com::OleDate{born}), Variant(int32_t(7))}), 1);
    EXPECT_EQ(run("tstOwnerInsert", {Variant(QStringLiteral("Null")), Variant::null(), Variant::null()}), 1);

    auto rs = proc("tstOwnerByText", {Variant(QStringLiteral("Ærø"))})->Execute();
    ASSERT_FALSE(rs->isEOF());
    EXPECT_EQ(rs->fields().Item(QStringLiteral("BORN")).Value(), Variant(com::OleDate{45000.5}));
    EXPECT_EQ((*rs)(QStringLiteral("size")), Variant(int32_t(7)));
    EXPECT_EQ((*rs)(QStringLiteral("OwnerText")), Variant(QStringLiteral("Ærø")));
    EXPECT_EQ(rs->fields().Item(QStringLiteral("OwnerText")).DefinedSize(), 50);
    EXPECT_EQ(rs->fields().Item(QStringLiteral("OwnerID")).Type(), DataType::adInteger);
    rs->MoveNext();
    EXPECT_TRUE(rs->isEOF());
    EXPECT_THROW(rs->MoveNext(), ComError);

    rs = proc("tstOwnerByText", {Variant(QStringLiteral("Null"))})->Execute();
    EXPECT_TRUE((*rs)(QStringLiteral("Born")).isNull());
    EXPECT_TRUE((*rs)(QStringLiteral("Size")).isNull());

    // A Null parameter drops the condition it guards.
    EXPECT_EQ(texts("tstOwnerBySize", {Variant::null(), Variant::null()}).size(), 2u);
    EXPECT_EQ(texts("tstOwnerBySize", {Variant(int32_t(7)), Variant(int32_t(7))}), std::vector<QString>{QStringLiteral("Ærø")});
    // A computed count is the declared Long, whatever width the engine gives it.
    EXPECT_EQ(proc("tstOwnerCount", {})->Execute()->fields().Item(0).Value(), Variant(int32_t(2)));
}

// An empty text stays an empty text (not Null), and a Double keeps every digit, on the way to
// the engine and back.
TEST_P(AdoEngines, EmptyTextAndLongDoublesReadBackAsBound)
{
    for (double d : {1234567.891, 0.1 + 1e-12, 123456789012.25, -9.87654321e-5}) {
        auto rs = proc("tstEcho", {Variant(QString()), Variant(d)})->Execute();
        ASSERT_FALSE(rs->isEOF());
        const Variant t = (*rs)(QStringLiteral("T"));
        EXPECT_FALSE(t.isNull());
        EXPECT_EQ(t, Variant(QString()));
        EXPECT_EQ((*rs)(QStringLiteral("D")), Variant(d)) << d;
    }
}

// A NUL inside a text is refused on both engines before anything is written (the server would
// cut the text there without a word).
TEST_P(AdoEngines, TextHoldingANulIsRefused)
{
    const QString text = QStringLiteral("before") + QChar(u'\0') + QStringLiteral("after");
    QString description;
    try {
        run("tstOwnerInsert", {Variant(text), Variant::null(), Variant::null()});
        ADD_FAILURE() << "a text holding a NUL was stored";
    } catch (const ComError& e) {
        description = e.description();
    }
    EXPECT_TRUE(description.contains(QStringLiteral("NUL"))) << description.toStdString();
    EXPECT_THROW(addOwner(text), ComError);
    EXPECT_EQ(count(), 0);
}

TEST_P(AdoEngines, TextComparesCaseInsensitivelyWithUnicodeFolding)
{
    for (const char* t : {"Æble", "øl", "Ærø", "Apple"})
        run("tstOwnerInsert", {Variant(QString::fromUtf8(t)), Variant::null(), Variant::null()});
    EXPECT_EQ(texts("tstOwnerByText", {Variant(QStringLiteral("æBLE"))}), std::vector<QString>{QStringLiteral("Æble")});
    EXPECT_EQ(texts("tstOwnerLike", {Variant(QStringLiteral("æ%"))}),
              (std::vector<QString>{QStringLiteral("Æble"), QStringLiteral("Ærø")}));
    EXPECT_EQ(texts("tstOwnerLike", {Variant(QStringLiteral("_L"))}), std::vector<QString>{QStringLiteral("øl")});
    EXPECT_EQ(texts("tstOwnerLike", {Variant(QStringLiteral("%PPL_"))}), std::vector<QString>{QStringLiteral("Apple")});
    // The unique key folds case too; the failed insert leaves the connection usable.
    EXPECT_THROW(run("tstOwnerInsert", {Variant(QStringLiteral("ØL")), Variant::null(), Variant::null()}), ComError);
    EXPECT_EQ(m_cn->Errors().size(), 1u);
    EXPECT_EQ(count(), 4);
}

TEST_P(AdoEngines, FailedStatementInsideTransactionUndoesOnlyItself)
{
    m_cn->BeginTrans();
    run("tstOwnerInsert", {Variant(QStringLiteral("A")), Variant::null(), Variant::null()});
    EXPECT_THROW(run("tstOwnerInsert", {Variant(QStringLiteral("a")), Variant::null(), Variant::null()}), ComError);
    EXPECT_THROW(run("tstItemInsert", {Variant(int32_t(999)), Variant(QStringLiteral("orphan"))}), ComError);
    run("tstOwnerInsert", {Variant(QStringLiteral("B")), Variant::null(), Variant::null()});
    m_cn->CommitTrans();
    EXPECT_EQ(count(), 2);
}

TEST_P(AdoEngines, CommitKeepsAndRollbackDiscards)
{
    m_cn->BeginTrans();
    run("tstOwnerInsert", {Variant(QStringLiteral("gone")), Variant::null(), Variant::null()});
    m_cn->RollbackTrans();
    EXPECT_EQ(count(), 0);
    m_cn->BeginTrans();
    run("tstOwnerInsert", {Variant(QStringLiteral("kept")), Variant::null(), Variant::null()});
    EXPECT_THROW(m_cn->BeginTrans(), ComError);
    m_cn->CommitTrans();
    EXPECT_FALSE(m_cn->InTransaction());
    EXPECT_EQ(count(), 1);
    EXPECT_THROW(m_cn->CommitTrans(), ComError);
    // Closing with a pending transaction rolls it back.
    m_cn->BeginTrans();
    run("tstOwnerInsert", {Variant(QStringLiteral("open")), Variant::null(), Variant::null()});
    m_cn->Close();
    m_cn->Open();
    EXPECT_EQ(count(), 1);
}

TEST_P(AdoEngines, UpdatableRecordSetGivesTheNewKey)
{
    const int32_t first = addOwner(QStringLiteral("one"));
    const int32_t second = addOwner(QStringLiteral("two"));
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    EXPECT_EQ(texts("tstOwnerByText", {Variant(QStringLiteral("TWO"))}), std::vector<QString>{QStringLiteral("two")});

    // Inside a transaction, and a table without an AutoNumber: no key to read.
    m_cn->BeginTrans();
    auto rs = std::make_shared<Recordset>();
    rs->Open(QStringLiteral("tstPlainCreateRS"), m_cn, adOpenKeyset, adLockPessimistic, adCmdUnknown);
    rs->AddNew();
    rs->fields()[QStringLiteral("PlainName")].setValue(Variant(QStringLiteral("x")));
    rs->fields()[QStringLiteral("PlainValue")].setValue(Variant(QStringLiteral("12")));
    rs->Update();
    EXPECT_EQ((*rs)(QStringLiteral("PlainValue")), Variant(int32_t(12)));
    rs->AddNew();
    rs->fields()[QStringLiteral("PlainName")].setValue(Variant(QStringLiteral("X")));
    EXPECT_THROW(rs->Update(), ComError); // same key, other case
    rs->CancelUpdate();
    m_cn->CommitTrans();
    auto all = m_cn->Execute(QStringLiteral("SELECT PlainName FROM T_Plain"));
    ASSERT_FALSE(all->isEOF());
    all->MoveNext();
    EXPECT_TRUE(all->isEOF());

    // A read-only record set refuses changes.
    auto ro = std::make_shared<Recordset>();
    ro->Open(QStringLiteral("tstOwnerAll"), m_cn);
    EXPECT_THROW(ro->AddNew(), ComError);
    EXPECT_THROW(ro->fields().Item(0).setValue(Variant(int32_t(1))), ComError);
    EXPECT_EQ((*ro)(QStringLiteral("OwnerText")), Variant(QStringLiteral("one")));
}

TEST_P(AdoEngines, RecordSetOpensByQueryNameOrSqlText)
{
    addOwner(QStringLiteral("a"));
    addOwner(QStringLiteral("b"));
    for (const QString& source : {QStringLiteral("TSTOWNERALL"), QStringLiteral("SELECT OwnerText FROM T_Owner ORDER BY OwnerID")}) {
        auto rs = std::make_shared<Recordset>();
        rs->Open(source, m_cn, adOpenForwardOnly, adLockReadOnly, adCmdUnknown);
        EXPECT_FALSE(rs->isBOF());
        std::vector<QString> seen;
        for (; !rs->isEOF(); rs->MoveNext())
            seen.push_back(rs->fields().Item(QStringLiteral("OWNERTEXT")).Value().stringValue());
        EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
        EXPECT_THROW(rs->fields().Item(QStringLiteral("OwnerText")).Value(), ComError); // at EOF
        EXPECT_THROW(rs->fields().Item(QStringLiteral("NoSuchField")), ComError);
        rs->Close();
        EXPECT_THROW(rs->isEOF(), ComError);
    }
    // Two readers of one stored query at once each see their own rows.
    auto first = proc("tstOwnerAll", {})->Execute();
    auto second = proc("tstOwnerAll", {})->Execute();
    second->MoveNext();
    EXPECT_EQ((*first)(QStringLiteral("OwnerText")), Variant(QStringLiteral("a")));
    EXPECT_EQ((*second)(QStringLiteral("OwnerText")), Variant(QStringLiteral("b")));
    // A record set does not outlive its connection's open state.
    m_cn->Close();
    EXPECT_THROW(first->MoveNext(), ComError);
}

// Fields are found by name whatever the name's length, among names that share all but one
// character (at the start, the middle or the end), in the query's order or any other.
TEST_P(AdoEngines, FieldsAreFoundByTheirOwnNameOfAnyLength)
{
    const std::vector<QString> names = {
        QStringLiteral("a"),        QStringLiteral("b"),         QStringLiteral("ab"),
        QStringLiteral("ac"),       QStringLiteral("abc"),       QStringLiteral("abd"),
        QStringLiteral("abcd"),     QStringLiteral("abce"),      QStringLiteral("xbcd"),
        QStringLiteral("abcdefg"),  QStringLiteral("abcdefh"),   QStringLiteral("abcdefgh"),
        QStringLiteral("abcdefgi"), QStringLiteral("abcXefgh"),  QStringLiteral("abcdefghi"),
        QStringLiteral("abcdefghj"), QStringLiteral("Xbcdefghi"), QStringLiteral("abcdefghijklmnopq"),
        QStringLiteral("abcdefghijklmnopr"), QStringLiteral("abcdefghiXklmnopq")};
    QString sql = QStringLiteral("SELECT ");
    for (size_t i = 0; i < names.size(); ++i)
        sql += QStringLiteral("%1%2 AS \"%3\"").arg(i ? QStringLiteral(", ") : QString()).arg(i).arg(names[i]);
    auto rs = m_cn->Execute(sql);
    auto& fields = rs->fields();
    auto check = [&](size_t i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(fields.Item(names[i]).Name(), names[i]);
        EXPECT_EQ(com::CLng(fields.Item(names[i]).Value()), int32_t(i));
    };
    for (size_t i = 0; i < names.size(); ++i)
        check(i);
    for (size_t i = names.size(); i-- > 0;)
        check(i);
    for (size_t i = 0; i < names.size(); i += 3)
        check(i);
    EXPECT_EQ(com::CLng(fields.Item(QStringLiteral("ABCDEFGHI")).Value()), 14); // folding case
    EXPECT_THROW(fields.Item(QStringLiteral("abcdefgj")), ComError);
    EXPECT_THROW(fields.Item(QStringLiteral("abcdefghijklmnopX")), ComError);
    EXPECT_THROW(fields.Item(QString()), ComError);
}

// Executing a command again into the variable that holds its last record set: releasing the old
// record set must not end the statement the new one reads, whether the old one was read through,
// was still reading, or is closed by hand afterwards.
TEST_P(AdoEngines, ReExecutingIntoTheSameVariableReadsEveryRow)
{
    for (const char* t : {"a", "b", "c"})
        addOwner(QString::fromLatin1(t));
    const std::vector<QString> all{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    auto readAll = [](const RecordsetPtr& rs) {
        std::vector<QString> out;
        for (; !rs->isEOF(); rs->MoveNext())
            out.push_back((*rs)(QStringLiteral("OwnerText")).stringValue());
        return out;
    };
    CommandPtr cmd = proc("tstOwnerAll", {});
    RecordsetPtr rs = cmd->Execute();
    EXPECT_EQ(readAll(rs), all);
    rs = cmd->Execute(); // the first one read through
    EXPECT_EQ(readAll(rs), all);
    rs = cmd->Execute();
    rs = cmd->Execute(); // the first one still reading
    EXPECT_EQ(readAll(rs), all);

    RecordsetPtr old = cmd->Execute();
    EXPECT_EQ(readAll(old), all);
    RecordsetPtr now = cmd->Execute();
    old->Close();
    EXPECT_EQ(readAll(now), all);

    const QString sql = QStringLiteral("SELECT OwnerText FROM T_Owner ORDER BY OwnerText");
    rs = m_cn->Execute(sql);
    EXPECT_EQ(readAll(rs), all);
    rs = m_cn->Execute(sql);
    EXPECT_EQ(readAll(rs), all);
}

// A command kept and run again with its parameters' values set in place: each run binds the
// values as they stand, a run while an earlier record set is still reading gives both their own
// rows, a text read into a caller's copy stays as it was while later rows are read, and a new
// text, a closed and reopened connection or a changed catalogue entry are followed.
TEST_P(AdoEngines, KeptCommandRunsAgainWithItsParametersSetInPlace)
{
    CommandPtr insert = proc("tstOwnerInsert", {Variant(), Variant(), Variant()});
    const std::vector<QString> names{QStringLiteral("Ærø"), QStringLiteral("plain ascii text, long enough to pass 16"),
                                     QStringLiteral("b"), QStringLiteral("")};
    for (int i = 0; i < int(names.size()); ++i) {
        insert->parameters().Item(0)->setValue(Variant(names[size_t(i)]));
        insert->parameters().Item(1)->setValue(Variant(com::OleDate{45000.0 + i}));
        insert->parameters().Item(2)->setValue(i == 2 ? Variant::null() : Variant(int32_t(10 + i)));
        int32_t n = 0;
        insert->Execute(&n);
        EXPECT_EQ(n, 1);
    }

    CommandPtr byText = proc("tstOwnerByText", {Variant()});
    std::vector<QString> kept;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < int(names.size()); ++i) {
            byText->parameters().Item(0)->setValue(Variant(names[size_t(i)]));
            RecordsetPtr rs = byText->Execute();
            ASSERT_FALSE(rs->isEOF()) << i;
            kept.push_back((*rs)(QStringLiteral("OwnerText")).stringValue());
            EXPECT_EQ(kept.back(), names[size_t(i)]);
            EXPECT_EQ((*rs)(QStringLiteral("Born")), Variant(com::OleDate{45000.0 + i}));
            EXPECT_EQ((*rs)(QStringLiteral("Size")), i == 2 ? Variant::null() : Variant(int32_t(10 + i)));
            rs->Close();
        }
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i], names[i % names.size()]);

    // Two readers of one command at once.
    CommandPtr all = proc("tstOwnerAll", {});
    RecordsetPtr first = all->Execute();
    ASSERT_FALSE(first->isEOF());
    const QString firstText = (*first)(QStringLiteral("OwnerText")).stringValue();
    RecordsetPtr second = all->Execute();
    std::vector<QString> read;
    for (; !second->isEOF(); second->MoveNext())
        read.push_back((*second)(QStringLiteral("OwnerText")).stringValue());
    EXPECT_EQ(read, names);
    read.assign(1, firstText);
    for (first->MoveNext(); !first->isEOF(); first->MoveNext())
        read.push_back((*first)(QStringLiteral("OwnerText")).stringValue());
    EXPECT_EQ(read, names);

    // Another text for the same command.
    all->setCommandText(QStringLiteral("tstOwnerCount"));
    EXPECT_EQ(all->Execute()->fields().Item(0).Value(), Variant(int32_t(4)));

    // The connection closed and opened again.
    m_cn->Close();
    m_cn->Open();
    byText->parameters().Item(0)->setValue(Variant(QStringLiteral("b")));
    EXPECT_EQ(byText->Execute()->fields().Item(QStringLiteral("OwnerText")).Value(), Variant(QStringLiteral("b")));

    // A catalogue entry replaced under the command.
    auto& catalogue = QueryCatalogue::instance();
    catalogue.add(q("tstKept", {}, "SELECT 1 AS N", {{QStringLiteral("N"), DataType::adInteger}}));
    CommandPtr one = proc("tstKept", {});
    EXPECT_EQ(one->Execute()->fields().Item(0).Value(), Variant(int32_t(1)));
    catalogue.add(q("tstKept", {}, "SELECT 2 AS N", {{QStringLiteral("N"), DataType::adInteger}}));
    EXPECT_EQ(one->Execute()->fields().Item(0).Value(), Variant(int32_t(2)));
}

// A command hands out the record set of its last run again once no caller holds it: one still
// held (or held again after its command is gone) keeps its own rows, one let go comes back as a
// new record set would (forward-only, whatever was opened into it), and a weak pointer to it
// expires as it would on delete.
TEST_P(AdoEngines, ARecordSetStillHeldIsNeverHandedOutAgain)
{
    for (const char* t : {"a", "b", "c"})
        addOwner(QString::fromLatin1(t));
    CommandPtr byText = proc("tstOwnerByText", {Variant()});
    auto run = [&](const char* text) {
        byText->parameters().Item(0)->setValue(Variant(QString::fromLatin1(text)));
        return byText->Execute();
    };
    auto text = [](const RecordsetPtr& rs) { return (*rs)(QStringLiteral("OwnerText")).stringValue(); };

    RecordsetPtr a = run("a");
    RecordsetPtr b = run("b");
    ASSERT_NE(a.get(), b.get());
    EXPECT_EQ(text(a), QStringLiteral("a"));
    EXPECT_EQ(text(b), QStringLiteral("b"));
    a.reset();
    RecordsetPtr c = run("c");
    EXPECT_EQ(text(b), QStringLiteral("b"));
    EXPECT_EQ(text(c), QStringLiteral("c"));
    b->MoveNext();
    EXPECT_TRUE(b->isEOF());
    c.reset();
    b.reset();

    // Let go while reading, then again after the caller reused it for a static read.
    std::weak_ptr<Recordset> watch = run("a");
    EXPECT_TRUE(watch.expired());
    RecordsetPtr reused = run("b");
    EXPECT_EQ(text(reused), QStringLiteral("b"));
    reused->Close();
    reused->Open(QStringLiteral("SELECT OwnerText FROM T_Owner ORDER BY OwnerText"), m_cn, adOpenStatic,
                 adLockReadOnly, adCmdText);
    EXPECT_EQ(text(reused), QStringLiteral("a"));
    reused.reset();
    RecordsetPtr again = run("c");
    EXPECT_EQ(again->CursorType(), adOpenForwardOnly);
    EXPECT_EQ(text(again), QStringLiteral("c"));
    EXPECT_EQ(comtest::errorOf([&] { again->MoveFirst(); }), adoErrorNumber(AdoError::IllegalOperation));
    again.reset();

    // The command gone while its record sets are held: they read on, and go when let go.
    RecordsetPtr all = proc("tstOwnerAll", {})->Execute();
    byText.reset();
    std::vector<QString> read;
    for (; !all->isEOF(); all->MoveNext())
        read.push_back(text(all));
    EXPECT_EQ(read, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    all.reset();
    EXPECT_EQ(count(), 3);
}

// A static record set keeps its rows: MoveFirst goes back after the end, a second pass reads the
// same rows, and the statement is free meanwhile for another reader of the same text. A
// forward-only record set refuses to go back.
TEST_P(AdoEngines, StaticRecordSetGoesBackToItsFirstRow)
{
    for (const char* t : {"a", "b", "c"})
        addOwner(QString::fromLatin1(t));
    const QString sql = QStringLiteral("SELECT OwnerText FROM T_Owner ORDER BY OwnerText");
    const std::vector<QString> all{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    auto rs = std::make_shared<Recordset>();
    rs->Open(sql, m_cn, adOpenStatic, adLockReadOnly, adCmdText);
    std::vector<QString> first;
    for (; !rs->isEOF(); rs->MoveNext())
        first.push_back((*rs)(QStringLiteral("OwnerText")).stringValue());
    EXPECT_EQ(first, all);

    auto other = std::make_shared<Recordset>();
    other->Open(sql, m_cn, adOpenForwardOnly, adLockReadOnly, adCmdText);
    EXPECT_EQ((*other)(QStringLiteral("OwnerText")).stringValue(), QStringLiteral("a"));

    rs->MoveFirst();
    std::vector<QString> second;
    for (; !rs->isEOF(); rs->MoveNext())
        second.push_back((*rs)(QStringLiteral("OwnerText")).stringValue());
    EXPECT_EQ(second, all);
    EXPECT_EQ(comtest::errorOf([&] { other->MoveFirst(); }), adoErrorNumber(AdoError::IllegalOperation));

    auto none = std::make_shared<Recordset>();
    none->Open(QStringLiteral("SELECT OwnerText FROM T_Owner WHERE OwnerText = 'x'"), m_cn, adOpenStatic,
               adLockReadOnly, adCmdText);
    EXPECT_TRUE(none->isEOF());
    none->MoveFirst();
    EXPECT_TRUE(none->isEOF());
    EXPECT_TRUE(none->isBOF());
}

// A damaged date column is refused where it is read, with a clear error, instead of reaching
// the date conversions; the last second of 9999 still reads.
TEST_P(AdoEngines, ADateOutsideTheRangeIsRefusedWhenRead)
{
    const char* last = pg() ? "'9999-12-31 23:59:59'" : "2958465.99998843";
    m_cn->Execute(QStringLiteral("INSERT INTO T_Owner (OwnerText, Born) VALUES ('last', %1)").arg(QLatin1String(last)));
    auto rs = proc("tstOwnerByText", {Variant(QStringLiteral("last"))})->Execute();
    ASSERT_FALSE(rs->isEOF());
    EXPECT_DOUBLE_EQ((*rs)(QStringLiteral("Born")).dateValue(), 2958465.0 + 86399.0 / 86400.0);
    rs->Close();

    const std::vector<const char*> bad =
        pg() ? std::vector<const char*>{"'20000-01-01'", "'0099-12-31 23:59:59'", "'0050-06-01 BC'"}
             : std::vector<const char*>{"1e300", "-1e300", "2958466.0", "-657435.0", "9e999"};
    for (size_t i = 0; i < bad.size(); ++i) {
        const QString text = QStringLiteral("bad%1").arg(i);
        m_cn->Execute(QStringLiteral("INSERT INTO T_Owner (OwnerText, Born) VALUES ('%1', %2)")
                          .arg(text, QLatin1String(bad[i])));
        QString description;
        try {
            auto r = proc("tstOwnerByText", {Variant(text)})->Execute();
            ADD_FAILURE() << bad[i] << " read as " << (*r)(QStringLiteral("Born")).dateValue();
        } catch (const ComError& e) {
            description = e.description();
        }
        EXPECT_TRUE(description.contains(QStringLiteral("outside 1 January 100 to 31 December 9999")))
            << bad[i] << ": " << description.toStdString();
    }
    // The connection reads on.
    EXPECT_EQ(texts("tstOwnerByText", {Variant(QStringLiteral("last"))}), std::vector<QString>{QStringLiteral("last")});
}

// The server sends a prepared statement's rows in binary form where every column allows it, a
// script's in text form: both read to the same values, down to the bit, for the kinds each
// form carries (and a statement with a column of another kind reads in text form throughout).
TEST_P(AdoEngines, ServerValuesReadTheSameInBinaryAndTextForm)
{
    if (!pg())
        GTEST_SKIP() << "the server's result forms";
    auto day = [](int y, int m, int d, int secs) {
        const double n = static_cast<double>(com::oleDayNumber(y, m, d));
        return Variant(com::OleDate{n >= 0 ? n + secs / 86400.0 : n - secs / 86400.0});
    };
    struct Case {
        const char* sql;
        Variant expected;      // Empty: only the two forms compared
        bool textOnly = false; // a kind the server sends to us in text form only
    };
    const std::vector<Case> cases = {
        {"timestamp '2026-03-29 02:30:00'", day(2026, 3, 29, 2 * 3600 + 1800)}, // a DST gap elsewhere
        {"timestamp '2026-10-25 02:30:00'", day(2026, 10, 25, 2 * 3600 + 1800)},
        {"timestamp '1999-12-31 23:59:59.5'", day(2000, 1, 1, 0)},               // half a second up
        {"timestamp '2000-01-01 00:00:00.499999'", day(2000, 1, 1, 0)},
        {"timestamp '1969-07-20 20:17:40.5'", day(1969, 7, 20, 20 * 3600 + 17 * 60 + 41)},
        {"timestamp '1899-12-29 06:00:00'", Variant(com::OleDate{-1.25})},   // before the OLE epoch
        {"timestamp '0100-01-01 00:00:00'", day(100, 1, 1, 0)},
        {"timestamp '9999-12-31 23:59:59'", day(9999, 12, 31, 86399)},
        {"date '1900-02-28'", day(1900, 2, 28, 0)},
        {"date '1850-06-01'", day(1850, 6, 1, 0)},
        {"timestamp 'infinity'", Variant()},
        {"date '-infinity'", Variant()},
        {"timestamptz '2026-10-25 01:30:00+00'", Variant(), true},
        {"int2 '-32768'", Variant(int16_t(-32768))},
        {"2147483647", Variant(int32_t(2147483647))},
        {"int4 '-2147483648'", Variant(int32_t(INT32_MIN))},
        {"int8 '-5'", Variant(int32_t(-5))},
        {"int8 '9007199254740993'", Variant()},
        {"int8 '-9223372036854775808'", Variant()},
        {"true", Variant()},
        {"false", Variant()},
        {"text 'Ærø 日本 😀'", Variant(QStringLiteral("Ærø 日本 😀"))},
        {"cast('ab' AS char(4))", Variant(QStringLiteral("ab  "))},
        {"cast('' AS varchar(5))", Variant(QString())},
        {"cast(NULL AS timestamp)", Variant::null()},
        {"cast(NULL AS integer)", Variant::null()},
        {"cast(NULL AS text)", Variant::null()},
        {"float8 '0.1'", Variant(0.1), true},
        {"numeric '2.5'", Variant(2.5), true},
    };
    // The value, or the error it raises, as text that tells the kinds apart.
    auto shown = [](const std::function<Variant()>& read) {
        try {
            const Variant v = read();
            return QStringLiteral("%1:%2").arg(int(v.type())).arg(v.debugText());
        } catch (const ComError& e) {
            return QStringLiteral("error %1").arg(e.number());
        }
    };
    auto prepared = [&](const QString& sql, int column) {
        auto rs = std::make_shared<Recordset>();
        rs->Open(sql, m_cn, adOpenForwardOnly, adLockReadOnly, adCmdText);
        return rs->fields().Item(column).Value();
    };
    auto script = [&](const QString& sql, int column) { return m_cn->Execute(sql)->fields().Item(column).Value(); };
    // Each value on its own (infinity is no date either way); then those that read all in one
    // row (read in text form), and those of the binary kinds in another (read in binary form).
    std::vector<QString> texts;
    QStringList all, binary;
    std::vector<int> allColumn(cases.size(), -1), binaryColumn(cases.size(), -1);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].sql);
        const QString expr = QString::fromUtf8(cases[i].sql);
        const QString single = QStringLiteral("SELECT %1 AS V").arg(expr);
        texts.push_back(shown([&] { return script(single, 0); }));
        EXPECT_EQ(shown([&] { return prepared(single, 0); }), texts.back());
        if (!cases[i].expected.isEmpty()) {
            const Variant v = script(single, 0);
            EXPECT_TRUE(v == cases[i].expected) << v.debugText().toStdString();
        }
        if (texts.back().startsWith(QStringLiteral("error")))
            continue;
        allColumn[i] = int(all.size());
        all << QStringLiteral("%1 AS V%2").arg(expr).arg(i);
        if (!cases[i].textOnly) {
            binaryColumn[i] = int(binary.size());
            binary << QStringLiteral("%1 AS V%2").arg(expr).arg(i);
        }
    }
    const QString allRow = QStringLiteral("SELECT ") + all.join(QStringLiteral(", "));
    const QString binaryRow = QStringLiteral("SELECT ") + binary.join(QStringLiteral(", "));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].sql);
        if (allColumn[i] >= 0) {
            EXPECT_EQ(shown([&] { return prepared(allRow, allColumn[i]); }), texts[i]);
        }
        if (binaryColumn[i] >= 0) {
            EXPECT_EQ(shown([&] { return prepared(binaryRow, binaryColumn[i]); }), texts[i]);
        }
    }
}

// Statements planned once read and write as any other, in and out of a transaction; on the server
// they run on their one plan while the session's other statements keep theirs, and a failure of
// one inside a transaction undoes only itself, leaving the session as it was.
TEST_P(AdoEngines, StatementsPlannedOnceKeepTheSessionAsItWas)
{
    const QueryParam size{QStringLiteral("Size"), DataType::adInteger, 0};
    StoredQuery bySize = q("tstOnceBySize", {size}, "SELECT OwnerText FROM T_Owner WHERE Size > ? ORDER BY OwnerText",
                           {{QStringLiteral("OwnerText"), DataType::adVarWChar, 50}});
    StoredQuery add = q("tstOnceAdd", {{QStringLiteral("Text"), DataType::adVarWChar, 50}, size},
                        "INSERT INTO T_Owner (OwnerText, Size) VALUES (?, ?)");
    bySize.genericPlan = add.genericPlan = true;
    QueryCatalogue::instance().add(bySize);
    QueryCatalogue::instance().add(add);

    auto mode = [&] {
        return pg() ? m_cn->Execute(QStringLiteral("SHOW plan_cache_mode"))->fields().Item(0).Value().stringValue()
                    : QStringLiteral("auto");
    };
    CommandPtr adder = proc("tstOnceAdd", {Variant(), Variant()});
    auto addOwner = [&](const char* text, int32_t sz) {
        adder->parameters().Item(0)->setValue(Variant(QString::fromLatin1(text)));
        adder->parameters().Item(1)->setValue(Variant(sz));
        adder->Execute();
    };
    CommandPtr reader = proc("tstOnceBySize", {Variant()});
    auto over = [&](int32_t sz) {
        reader->parameters().Item(0)->setValue(Variant(sz));
        QStringList rows;
        for (RecordsetPtr rs = reader->Execute(); !rs->isEOF(); rs->MoveNext())
            rows << (*rs)(QStringLiteral("OwnerText")).stringValue();
        return rows.join(u' ');
    };
    for (bool txn : {false, true}) {
        SCOPED_TRACE(txn ? "in a transaction" : "on its own");
        if (txn)
            m_cn->BeginTrans();
        addOwner(txn ? "Bo" : "Ann", txn ? 20 : 10);
        EXPECT_THROW(addOwner(txn ? "bo" : "ann", 30), ComError); // the text is taken
        EXPECT_EQ(mode(), QStringLiteral("auto"));
        EXPECT_EQ(over(5), QString::fromLatin1(txn ? "Ann Bo" : "Ann"));
        EXPECT_EQ(over(15), QString::fromLatin1(txn ? "Bo" : ""));
        EXPECT_EQ(mode(), QStringLiteral("auto"));
        EXPECT_EQ(texts("tstOwnerByText", {Variant(QString::fromLatin1(txn ? "Bo" : "Ann"))}).size(), 1u);
        if (txn)
            m_cn->CommitTrans();
    }
    EXPECT_EQ(count(), 2);
    if (!pg())
        return;
    // The server's own count of the plans its prepared statements ran on.
    auto plans = [&](const char* marker) {
        RecordsetPtr rs = m_cn->Execute(QStringLiteral("SELECT CAST(SUM(generic_plans) AS integer), CAST(SUM(custom_plans) AS integer) "
                                                       "FROM pg_prepared_statements "
                                                       "WHERE statement LIKE '%%1%' AND statement NOT LIKE '%pg_prepared%'")
                                            .arg(QString::fromLatin1(marker)));
        return QStringLiteral("%1 generic, %2 custom")
            .arg(rs->fields().Item(0).Value().longValue()).arg(rs->fields().Item(1).Value().longValue());
    };
    EXPECT_EQ(plans("WHERE Size > "), QStringLiteral("4 generic, 0 custom"));
    EXPECT_EQ(plans("VALUES ($1, $2)"), QStringLiteral("4 generic, 0 custom"));
    EXPECT_EQ(plans("WHERE OwnerText = "), QStringLiteral("0 generic, 2 custom"));
}

TEST_P(AdoEngines, KeysAreNeverReusedAfterDelete)
{
    addOwner(QStringLiteral("a"));
    const int32_t last = addOwner(QStringLiteral("b"));
    EXPECT_EQ(run("tstOwnerDelete", {Variant(last)}), 1);
    m_cn->Close();
    m_cn->Open();
    EXPECT_GT(addOwner(QStringLiteral("c")), last);
}

TEST_P(AdoEngines, ForeignKeysAreEnforced)
{
    EXPECT_THROW(run("tstItemInsert", {Variant(int32_t(42)), Variant(QStringLiteral("x"))}), ComError);
    const int32_t owner = addOwner(QStringLiteral("o"));
    EXPECT_EQ(run("tstItemInsert", {Variant(owner), Variant(QStringLiteral("x"))}), 1);
    run("tstOwnerDelete", {Variant(owner)});
    auto rs = m_cn->Execute(QStringLiteral("SELECT count(*) AS N FROM T_Item"));
    EXPECT_EQ(com::CLng((*rs)(QStringLiteral("n"))), 0); // cascaded
}

TEST_P(AdoEngines, StoredQueryErrorsNameTheQuery)
{
    try {
        proc("tstNoSuchQuery", {})->Execute();
        FAIL();
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), adoErrorNumber(AdoError::QueryNotFound));
        EXPECT_TRUE(e.description().contains(QStringLiteral("tstNoSuchQuery")));
    }
    try {
        proc("tstOwnerInsert", {Variant(QStringLiteral("x"))})->Execute();
        FAIL();
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), adoErrorNumber(AdoError::ParameterCount));
        EXPECT_TRUE(e.description().contains(QStringLiteral("tstOwnerInsert")));
    }
    // Text commands bind '?' too; a question mark inside a literal is not a parameter.
    auto cmd = std::make_shared<Command>();
    cmd->setActiveConnection(m_cn);
    cmd->setCommandText(QStringLiteral("SELECT '?' AS Mark, ? AS Echo"));
    cmd->setCommandType(adCmdText);
    cmd->parameters().Append(cmd->CreateParameter(QStringLiteral("p"), DataType::adVarWChar, adParamInput, 5,
                                                  Variant(QStringLiteral("héllo"))));
    auto rs = cmd->Execute();
    EXPECT_EQ((*rs)(QStringLiteral("mark")), Variant(QStringLiteral("?")));
    EXPECT_EQ((*rs)(QStringLiteral("echo")), Variant(QStringLiteral("héllo")));
    EXPECT_THROW(m_cn->Execute(QStringLiteral("SELEC nonsense")), ComError);
    EXPECT_EQ(m_cn->State(), adStateOpen);
}

TEST_P(AdoEngines, UnreachableTargetRaisesEngineErrorAndStaysClosed)
{
    auto c = std::make_shared<Connection>();
    if (pg()) {
        c->setConnectionString(QStringLiteral("Provider=SQLOLEDB.1;Data Source=/nonexistent/socket;"
                                              "Initial Catalog=x;User Id=u;Password=p4ss"));
    } else {
        c->setConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") +
                               m_dir.filePath(QStringLiteral("missing.mdb")));
    }
    try {
        c->Open();
        FAIL();
    } catch (const ComError& e) {
        EXPECT_NE(e.number(), 0);
        EXPECT_FALSE(e.description().isEmpty());
        EXPECT_FALSE(e.description().contains(QStringLiteral("p4ss")));
    }
    EXPECT_EQ(c->State(), adStateClosed);
    EXPECT_EQ(c->Errors().size(), 1u);
    EXPECT_THROW(c->Execute(QStringLiteral("SELECT 1")), ComError);
}

// One executable per engine, so the PostgreSQL run carries its own label.
#ifdef ADO_TEST_POSTGRES
INSTANTIATE_TEST_SUITE_P(Engines, AdoEngines, ::testing::Values(Eng::Pg), [](const auto&) { return "PostgreSQL"; });
#else
INSTANTIATE_TEST_SUITE_P(Engines, AdoEngines, ::testing::Values(Eng::Sqlite), [](const auto&) { return "SQLCipher"; });

// --- The file engine's key --------------------------------------------------------------------

class SqlCipherFile : public ::testing::Test {
protected:
    ConnectionPtr open(const QString& file, const QString& key)
    {
        auto c = std::make_shared<Connection>();
        c->setConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"%1\"").arg(file));
        if (!key.isNull())
            c->setProperty(QStringLiteral("Jet OLEDB:Database Password"), Variant(key));
        c->Open();
        return c;
    }
    QTemporaryDir dir;
};

TEST_F(SqlCipherFile, EncryptedFileOpensOnlyWithItsKey)
{
    const QString file = dir.filePath(QStringLiteral("keyed.mdb"));
    createDatabaseFile(file, QStringLiteral("right"));
    open(file, QStringLiteral("right"))->Execute(QStringLiteral("CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('secret')"));
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("secret"));

    for (const QString& key : {QStringLiteral("wrong"), QString()}) {
        auto c = std::make_shared<Connection>();
        c->setProperty(QStringLiteral("Data Source"), Variant(file));
        if (!key.isNull())
            c->setProperty(QStringLiteral("Jet OLEDB:Database Password"), Variant(key));
        try {
            c->Open();
            FAIL() << "opened with key " << key.toStdString();
        } catch (const ComError& e) {
            EXPECT_EQ(e.number(), 26); // SQLITE_NOTADB
            EXPECT_EQ(e.description(), QStringLiteral("file is encrypted or is not a database: ") + file);
        }
        EXPECT_EQ(c->State(), adStateClosed);
    }
    EXPECT_EQ((*open(file, QStringLiteral("right"))->Execute(QStringLiteral("SELECT x FROM t")))(QStringLiteral("X")),
              Variant(QStringLiteral("secret")));
    EXPECT_THROW(createDatabaseFile(file, QString()), ComError);
}

// The file engine keeps a value of any kind in any column. A cell is read as its column declares,
// whatever kind it was stored as, row after row into the same fields: converted where the
// declared kind can hold it, refused (overflow 6, type mismatch 13) where it cannot.
TEST_F(SqlCipherFile, CellsOfAnotherKindReadAsTheirColumnDeclares)
{
    const QString file = dir.filePath(QStringLiteral("kinds.mdb"));
    createDatabaseFile(file, QStringLiteral("k"));
    auto cn = open(file, QStringLiteral("k"));
    cn->Execute(QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY, L INTEGER, D DATE, R REAL, S SMALLINT, "
                               "B BOOLEAN, T TEXT);"
                               "INSERT INTO t VALUES (1, 7, 45000.25, 1.5, 3, 1, 'abc');"
                               "INSERT INTO t VALUES (2, 2.5, 45000, 2, -4, 0, 12);"
                               "INSERT INTO t VALUES (3, 3.5, 45000.5, 2.25, 5, 2, x'4142');"
                               "INSERT INTO t VALUES (4, NULL, NULL, NULL, NULL, NULL, NULL);"
                               "INSERT INTO t VALUES (5, 5000000000, 1, 0, 40000, 0, '');"
                               "INSERT INTO t VALUES (6, 'x', 1, 0, 1, 0, '');"));
    auto cmd = std::make_shared<Command>();
    cmd->setActiveConnection(cn);
    cmd->setCommandText(QStringLiteral("SELECT L, D, R, S, B, T FROM t WHERE k = ?"));
    cmd->setCommandType(adCmdText);
    auto key = cmd->CreateParameter(QString(), DataType::adInteger, adParamInput, 0, Variant(int32_t(1)));
    cmd->parameters().Append(key);
    auto row = [&](int32_t k) {
        key->setValue(Variant(k));
        auto rs = cmd->Execute();
        std::vector<Variant> out;
        for (int i = 0; i < rs->fields().Count(); ++i)
            out.push_back(rs->fields().Item(i).Value());
        return out;
    };
    using com::OleDate;
    const Variant null = Variant::null();
    EXPECT_EQ(row(1), (std::vector<Variant>{Variant(int32_t(7)), Variant(OleDate{45000.25}), Variant(1.5),
                                            Variant(int16_t(3)), Variant(true), Variant(QStringLiteral("abc"))}));
    // A whole number in a date or real column, a fraction in a Long column (half to even), a
    // number in a text column.
    EXPECT_EQ(row(2), (std::vector<Variant>{Variant(int32_t(2)), Variant(OleDate{45000}), Variant(2.0),
                                            Variant(int16_t(-4)), Variant(false), Variant(QStringLiteral("12"))}));
    EXPECT_EQ(row(3), (std::vector<Variant>{Variant(int32_t(4)), Variant(OleDate{45000.5}), Variant(2.25),
                                            Variant(int16_t(5)), Variant(true), Variant(QStringLiteral("AB"))}));
    EXPECT_EQ(row(4), (std::vector<Variant>(6, null)));
    EXPECT_EQ(row(1)[5], Variant(QStringLiteral("abc"))); // the text field refilled after Null
    for (const auto& [k, number] : {std::pair{5, 6}, std::pair{6, 13}}) {
        key->setValue(Variant(int32_t(k)));
        try {
            cmd->Execute();
            ADD_FAILURE() << "row " << k << " read";
        } catch (const ComError& e) {
            EXPECT_EQ(e.number(), number) << "row " << k;
        }
    }
    EXPECT_EQ(row(2)[0], Variant(int32_t(2))); // the command still runs after a refused row
}

// Re-opening a keyed file must not pay for the key derivation again; a replaced file, another
// passphrase or a wrong one still open or fail exactly as before.
TEST_F(SqlCipherFile, KeyIsDerivedOncePerFileAndPassphrase)
{
    const QString file = dir.filePath(QStringLiteral("again.mdb"));
    createDatabaseFile(file, QStringLiteral("right"));
    open(file, QStringLiteral("right"))->Execute(QStringLiteral("CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('one')"));
    const int before = sqlitekeys::derivations();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((*open(file, QStringLiteral("right"))->Execute(QStringLiteral("SELECT x FROM t")))(QStringLiteral("X")),
                  Variant(QStringLiteral("one")));
    EXPECT_LE(sqlitekeys::derivations() - before, 1);
    EXPECT_THROW(open(file, QStringLiteral("wrong")), ComError);

    // The same path now holds another database (a new salt).
    ASSERT_TRUE(QFile::remove(file));
    createDatabaseFile(file, QStringLiteral("right"));
    open(file, QStringLiteral("right"))->Execute(QStringLiteral("CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('two')"));
    EXPECT_EQ((*open(file, QStringLiteral("right"))->Execute(QStringLiteral("SELECT x FROM t")))(QStringLiteral("X")),
              Variant(QStringLiteral("two")));

    EXPECT_THROW(open(file, QStringLiteral("wrong")), ComError);
}

// A record set let go in the middle of its rows ends its read, so another client's write goes
// through at once instead of waiting out the busy timeout and failing: whichever way the caller
// lets go, whether the command runs again meanwhile or is gone.
TEST_F(SqlCipherFile, ARecordSetLetGoReleasesItsReadLock)
{
    const QString file = dir.filePath(QStringLiteral("locks.mdb"));
    createDatabaseFile(file, QStringLiteral("k"));
    auto reader = open(file, QStringLiteral("k"));
    reader->Execute(QStringLiteral("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)"));
    auto writer = open(file, QStringLiteral("k"));
    auto command = [&] {
        auto cmd = std::make_shared<Command>();
        cmd->setActiveConnection(reader);
        cmd->setCommandText(QStringLiteral("SELECT x FROM t WHERE x >= ? ORDER BY x"));
        cmd->setCommandType(adCmdText);
        cmd->parameters().Append(cmd->CreateParameter(QString(), DataType::adInteger, adParamInput, 0, Variant(int32_t(1))));
        return cmd;
    };
    CommandPtr kept = command();
    const std::vector<std::pair<const char*, std::function<void()>>> ways{
        {"let go on its first row", [&] { EXPECT_EQ(kept->Execute()->fields().Item(0).Value(), Variant(int32_t(1))); }},
        {"the same again", [&] { EXPECT_EQ(kept->Execute()->fields().Item(0).Value(), Variant(int32_t(1))); }},
        {"two held at once, let go in turn",
         [&] {
             RecordsetPtr a = kept->Execute();
             RecordsetPtr b = kept->Execute();
             b->MoveNext();
             a.reset();
             EXPECT_EQ(b->fields().Item(0).Value(), Variant(int32_t(2)));
         }},
        {"held while its command goes",
         [&] {
             RecordsetPtr rs = command()->Execute();
             EXPECT_FALSE(rs->isEOF());
         }},
        {"closed, then let go",
         [&] {
             RecordsetPtr rs = kept->Execute();
             rs->Close();
         }},
    };
    int32_t value = 10;
    for (const auto& [what, letGo] : ways) {
        letGo();
        QElapsedTimer t;
        t.start();
        try {
            writer->Execute(QStringLiteral("INSERT INTO t VALUES (%1)").arg(value++));
        } catch (const ComError& e) {
            ADD_FAILURE() << what << ": " << e.description().toStdString();
        }
        EXPECT_LT(t.elapsed(), 2000) << what;
    }
}

TEST_F(SqlCipherFile, ReadModeOpensReadOnly)
{
    const QString file = dir.filePath(QStringLiteral("ro.mdb"));
    createDatabaseFile(file, QString());
    open(file, QString())->Execute(QStringLiteral("CREATE TABLE t (x INTEGER)"));
    auto c = std::make_shared<Connection>();
    c->setProperty(QStringLiteral("Data Source"), Variant(file));
    c->setMode(adModeRead);
    c->Open();
    EXPECT_THROW(c->setMode(adModeReadWrite), ComError); // not while open
    try {
        c->Execute(QStringLiteral("INSERT INTO t VALUES (1)"));
        FAIL();
    } catch (const ComError& e) {
        EXPECT_EQ(e.number() & 0xff, 8); // SQLITE_READONLY
    }
}

TEST_F(SqlCipherFile, FileThatIsNotADatabaseIsRefused)
{
    const QString file = dir.filePath(QStringLiteral("text.mdb"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    auto c = std::make_shared<Connection>();
    c->setProperty(QStringLiteral("Data Source"), Variant(file));
    EXPECT_THROW(c->Open(), ComError);
    EXPECT_EQ(c->State(), adStateClosed);
}

// --- Copies of a file database ------------------------------------------------------------

// Where a copy is written: a new file by name, or an empty file its caller made exclusively and
// hands over as /proc/self/fd/N.
enum class CopyInto { NewFile, Descriptor };

class SqlCipherCopy : public SqlCipherFile, public ::testing::WithParamInterface<CopyInto> {
protected:
    // Makes the keyed source: 300 rows of 2 KiB in a table with an AutoNumber column, user version 7.
    QString makeSource(const QString& key)
    {
        const QString file = dir.filePath(QStringLiteral("live.mdb"));
        createDatabaseFile(file, key);
        auto cn = open(file, key);
        cn->Execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, x TEXT); PRAGMA user_version = 7"));
        cn->Execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                                   "INSERT INTO t (x) SELECT printf('%05d', i) || hex(randomblob(1024)) FROM n"));
        cn->Execute(QStringLiteral("DELETE FROM t WHERE id > 290"));
        return file;
    }
    // The copy's name as the call takes it; for a descriptor, the file is made here and kept open.
    QString destination(const QString& name)
    {
        real = dir.filePath(name);
        if (GetParam() == CopyInto::NewFile)
            return real;
        fd = ::open(QFile::encodeName(real).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        return QStringLiteral("/proc/self/fd/%1").arg(fd);
    }
    void TearDown() override
    {
        if (fd >= 0)
            ::close(fd);
    }
    QString real;
    int fd = -1;
};

TEST_P(SqlCipherCopy, ACopyOpensWithTheKeyAndHoldsTheLastCommitWithNothingBesideIt)
{
    const QString source = makeSource(QStringLiteral("s3cret"));
    const QString dest = destination(QStringLiteral("copy.mdb"));
    ASSERT_TRUE(compactDatabaseFile(source, dest, QStringLiteral("s3cret"), 1000));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              QStringList({QStringLiteral("copy.mdb"), QStringLiteral("live.mdb")}));
    EXPECT_THROW(open(real, QStringLiteral("other")), ComError);
    auto copy = open(real, QStringLiteral("s3cret"));
    auto rs = copy->Execute(QStringLiteral("SELECT count(*) AS n, max(id) AS top, min(substr(x, 1, 5)) AS first FROM t"));
    EXPECT_EQ(com::CLng((*rs)(QStringLiteral("n"))), 290);
    EXPECT_EQ(com::CLng((*rs)(QStringLiteral("top"))), 290);
    EXPECT_EQ(com::CStr((*rs)(QStringLiteral("first"))), QStringLiteral("00001"));
    EXPECT_EQ(com::CLng((*copy->Execute(QStringLiteral("PRAGMA user_version")))(QStringLiteral("user_version"))), 7);
    // The AutoNumber counter came along: a new row does not take a deleted row's number.
    copy->Execute(QStringLiteral("INSERT INTO t (x) VALUES ('new')"));
    EXPECT_EQ(com::CLng((*copy->Execute(QStringLiteral("SELECT max(id) AS top FROM t")))(QStringLiteral("top"))), 301);
}

// A writer killed in the middle of a unit of work leaves its journal and half-written pages: the
// copy holds the last commit all the same.
TEST_P(SqlCipherCopy, AWriterKilledHalfWayDoesNotReachTheCopy)
{
    const QString source = makeSource(QStringLiteral("k"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            auto cn = open(source, QStringLiteral("k"));
            cn->BeginTrans();
            // A cache of a few pages: the changed pages spill into the file before any commit.
            cn->Execute(QStringLiteral("PRAGMA cache_size = 4"));
            cn->Execute(QStringLiteral("UPDATE t SET x = 'gone' || hex(randomblob(1024))"));
            ::_exit(0); // killed here: no commit, no rollback
        } catch (const ComError& e) {
            std::fprintf(stderr, "writer: %s\n", qPrintable(e.description()));
        }
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFileInfo::exists(source + QStringLiteral("-journal")));
    const QString dest = destination(QStringLiteral("copy.mdb"));
    ASSERT_TRUE(compactDatabaseFile(source, dest, QStringLiteral("k"), 1000));
    auto copy = open(real, QStringLiteral("k"));
    EXPECT_EQ(com::CLng((*copy->Execute(QStringLiteral("SELECT count(*) AS n FROM t WHERE x LIKE 'gone%'")))(QStringLiteral("n"))), 0);
    EXPECT_EQ(com::CLng((*copy->Execute(QStringLiteral("SELECT count(*) AS n FROM t")))(QStringLiteral("n"))), 290);
}

// Another client's unit of work keeps the copy from being made: false, and no copy.
TEST_P(SqlCipherCopy, AnotherClientsUnitOfWorkLeavesNoCopy)
{
    const QString source = makeSource(QStringLiteral("k"));
    auto other = open(source, QStringLiteral("k"));
    other->BeginTrans();
    other->Execute(QStringLiteral("INSERT INTO t (x) VALUES ('open')"));
    const QString dest = destination(QStringLiteral("copy.mdb"));
    EXPECT_FALSE(compactDatabaseFile(source, dest, QStringLiteral("k"), 50));
    if (GetParam() == CopyInto::NewFile)
        EXPECT_FALSE(QFileInfo::exists(real));
    else
        EXPECT_EQ(QFileInfo(real).size(), 0);
    other->RollbackTrans();
}

INSTANTIATE_TEST_SUITE_P(Destinations, SqlCipherCopy, ::testing::Values(CopyInto::NewFile, CopyInto::Descriptor),
                         [](const auto& info) {
                             return info.param == CopyInto::NewFile ? "NewFile" : "Descriptor";
                         });

// A copy never lands on another file, nor on a caller's file that is not empty.
TEST_F(SqlCipherFile, ACopyOntoAFileThatHoldsSomethingIsRefusedAndLeavesIt)
{
    const QString source = dir.filePath(QStringLiteral("live.mdb"));
    createDatabaseFile(source, QStringLiteral("k"));
    const QString other = dir.filePath(QStringLiteral("other.mdb"));
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write("keep");
    f.flush();
    EXPECT_EQ(comtest::errorOf([&] { compactDatabaseFile(source, other, QStringLiteral("k"), 100); }),
              adoErrorNumber(AdoError::InvalidArgument));
    EXPECT_EQ(comtest::errorOf([&] {
                  compactDatabaseFile(source, QStringLiteral("/proc/self/fd/%1").arg(f.handle()), QStringLiteral("k"), 100);
              }),
              adoErrorNumber(AdoError::InvalidArgument));
    f.seek(0);
    EXPECT_EQ(f.readAll(), QByteArray("keep"));
}

// --- Connection strings and properties ----------------------------------------------------

TEST(AdoConnectionString, ProviderSpellingsAndProperties)
{
    Connection c;
    EXPECT_EQ(c.Provider(), kJetProvider);
    c.setProvider(QStringLiteral("microsoft.jet.oledb.3.51"));
    EXPECT_EQ(c.Provider(), kJetProvider);
    c.setProperty(QStringLiteral("jet oledb:system database"), Variant(QStringLiteral("sys.mdw")));
    EXPECT_EQ(c.Property(QStringLiteral("Jet OLEDB:System Database")), Variant(QStringLiteral("sys.mdw")));
    EXPECT_THROW(c.Property(QStringLiteral("Initial Catalog")), ComError);
    c.setProvider(QStringLiteral("sqloledb.1"));
    EXPECT_EQ(c.Provider(), kSqlProvider);
    try {
        c.Property(QStringLiteral("Jet OLEDB:System Database"));
        FAIL();
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), adoErrorNumber(AdoError::ItemNotFound));
    }
    EXPECT_THROW(c.setProperty(QStringLiteral("Jet OLEDB:Database Password"), Variant(QStringLiteral("x"))), ComError);
    EXPECT_THROW(c.setProvider(QStringLiteral("MSDASQL")), ComError);
    EXPECT_EQ(c.Provider(), kSqlProvider);
    EXPECT_THROW(c.setConnectionString(QStringLiteral("Data Source=\"unterminated")), ComError);
}

TEST(AdoConnectionString, AssigningKeepsUnnamedPropertiesAndHidesPasswordsAfterOpen)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a;b.mdb"));
    createDatabaseFile(file, QStringLiteral("pw"));
    auto c = std::make_shared<Connection>();
    c->setProperty(QStringLiteral("Jet OLEDB:Database Password"), Variant(QStringLiteral("pw")));
    c->setConnectionString(QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0; data source=\"%1\";Mode=Share Deny None").arg(file));
    const QString before = c->ConnectionString();
    EXPECT_TRUE(before.contains(QStringLiteral("Jet OLEDB:Database Password=pw")));
    EXPECT_TRUE(before.contains(QStringLiteral("Data Source=\"%1\"").arg(file)));
    EXPECT_TRUE(before.contains(QStringLiteral("Mode=Share Deny None")));
    c->Open();
    EXPECT_FALSE(c->ConnectionString().contains(QStringLiteral("pw")));
    c->Close();
    c->Open(); // the key is still held
    c->Close();
    c->setProperty(QStringLiteral("Persist Security Info"), Variant(QStringLiteral("True")));
    EXPECT_TRUE(c->ConnectionString().contains(QStringLiteral("Jet OLEDB:Database Password=pw")));
    // Round trip through the text form.
    Connection d;
    d.setConnectionString(c->ConnectionString());
    EXPECT_EQ(d.Property(QStringLiteral("Data Source")), Variant(file));
}

struct SanitizeCase {
    const char* in;
    const char* out;
};

class AdoSanitize : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(AdoSanitize, RemovesEveryPasswordForm)
{
    EXPECT_EQ(sanitizeConnectionString(QString::fromUtf8(GetParam().in)), QString::fromUtf8(GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, AdoSanitize,
    ::testing::Values(
        SanitizeCase{"Provider=SQLOLEDB.1;Password=abc;User Id=u;Data Source=h",
                     "Provider=SQLOLEDB.1;User Id=u;Data Source=h"},
        SanitizeCase{"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Jet OLEDB:Database Password=\"x;y\"\"z\"",
                     "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb"},
        SanitizeCase{"PWD='q;q';Server=s;Jet OLEDB:New Database Password=n", "Server=s"},
        SanitizeCase{"host=/tmp user=postgres password='a b' dbname=x", "host=/tmp user=postgres dbname=x"},
        SanitizeCase{"postgresql://me:topsecret@db.example/pelmora", "postgresql://me@db.example/pelmora"},
        SanitizeCase{"Data Source=h;Persist Security Info=False", "Data Source=h;Persist Security Info=False"},
        // A key with an escaped '=' is still a password key.
        SanitizeCase{"X==Password=pw;Data Source=h", "Data Source=h"},
        // Other values stay as they were, quotes and all.
        SanitizeCase{"Data Source=\"a;;b\";Password=p", "Data Source=\"a;;b\""},
        SanitizeCase{"Data Source=\"a;Pwd=\";Password=s", "Data Source=\"a;Pwd=\""},
        // A non-ASCII blank before the key.
        SanitizeCase{"Data Source=h;\xC2\xA0Password=s", "Data Source=h"},
        SanitizeCase{"Data Source=h;\xE2\x80\x83Pwd=s", "Data Source=h"},
        // Not in the grammar: nothing from the first password on.
        SanitizeCase{"Data Source=h;Password=\"unterminated;x", "Data Source=h"},
        // Not in the grammar: nothing from a password word up to the next well-formed pair.
        SanitizeCase{"ProviJet OLEDB:Database Password=d=\"it's \"\"Zq#8\"\"\"", "ProviJet OLEDB:Database"},
        SanitizeCase{"Data Source=h;Password=\"it's \"\"Zq#8;User Id=u", "Data Source=h;User Id=u"},
        SanitizeCase{"Data Source=h;Pwd=a\"b c\" d;x;Mode=Read", "Data Source=h;Mode=Read"},
        SanitizeCase{"host=h password=it's\"q user=u", "host=h"},
        SanitizeCase{"host=h password=a=b user=u", "host=h"},
        SanitizeCase{"host=h password='a\\'b' user=u", "host=h user=u"}));

// A lone surrogate makes every pattern miss; the password must go all the same.
TEST(AdoSanitizeDamaged, LoneSurrogateStillLosesThePassword)
{
    const QString text = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a") + QChar(0xD800) +
                         QStringLiteral(".mdb;Jet OLEDB:Database Password=secret");
    const QString out = sanitizeConnectionString(text);
    EXPECT_FALSE(out.contains(QStringLiteral("secret"))) << out.toStdString();
    EXPECT_TRUE(out.startsWith(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a"))) << out.toStdString();
    EXPECT_TRUE(connectionStringHoldsPassword(text));
    EXPECT_FALSE(connectionStringHoldsPassword(QStringLiteral("Data Source=\"a;Pwd=\"")));
    EXPECT_TRUE(connectionStringHoldsPassword(QStringLiteral("Data Source=\"a;Pwd=\";Password=s")));
    EXPECT_FALSE(connectionStringHoldsPassword(QStringLiteral(" Provider=X ;  Data Source=h ")));
}

// A value beginning with '=' is written so that it reads back the same.
TEST(AdoConnectionString, ValueStartingWithEqualsReadsBack)
{
    Connection c;
    c.setProperty(QStringLiteral("Data Source"), Variant(QStringLiteral("=file.db")));
    c.setProperty(QStringLiteral("Jet OLEDB:Database Password"), Variant(QStringLiteral("==pw;x")));
    Connection d;
    d.setConnectionString(c.ConnectionString());
    EXPECT_EQ(d.Property(QStringLiteral("Data Source")), Variant(QStringLiteral("=file.db")));
    EXPECT_EQ(d.Property(QStringLiteral("Jet OLEDB:Database Password")), Variant(QStringLiteral("==pw;x")));
}

// SQLite would take an empty file for a new database; given as the database, it is refused with
// a clear error and stays empty.
TEST(AdoFileEngine, AnEmptyFileIsNotADatabase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.mdb"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    Connection c;
    c.setProperty(QStringLiteral("Data Source"), Variant(path));
    c.setProperty(QStringLiteral("Jet OLEDB:Database Password"), Variant(QStringLiteral("k")));
    try {
        c.Open();
        FAIL() << "an empty file opened";
    } catch (const com::ComError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("not a Pelmora database"))) << e.description().toStdString();
    }
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST(AdoCatalogue, NamesCompareCaseInsensitivelyAndReplace)
{
    auto& c = QueryCatalogue::instance();
    const auto rev = c.revision();
    c.add(q("tstCatalogueEntry", {}, "SELECT 1"));
    const StoredQuery* p = c.find(QStringLiteral("TSTCATALOGUEENTRY"));
    ASSERT_NE(p, nullptr);
    c.add(q("tstcatalogueentry", {}, "SELECT 2"));
    EXPECT_EQ(c.find(QStringLiteral("tstCatalogueEntry")), p);
    EXPECT_EQ(p->sql, QStringLiteral("SELECT 2"));
    EXPECT_GT(c.revision(), rev);
    EXPECT_EQ(c.find(QStringLiteral("nothing")), nullptr);
}

#endif

} // namespace
