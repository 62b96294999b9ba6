/*
 * Builds a fresh database on SQLite or PostgreSQL and runs raw SQL and catalogued queries on it,
 * handing rows back as plain vectors of variants. create() registers the stored queries, makes the
 * database and opens the one connection that the query members then share. Results with rows pass
 * through readAll(), which drains and closes the recordset, so callers hold no cursor. The
 * destructor closes the connection before it drops a server database. The free functions at the
 * end build, compare and print expected values.
 */
#include "data/schema/tests/testdatabase.h"

#include "data/queries/storedqueries.h"
#include "data/schema/schema.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <stdexcept>
#include <unistd.h>

#ifndef PELMORA_EMPTY_TEMPLATE
#error "PELMORA_EMPTY_TEMPLATE must name the built template"
#endif

namespace PelmoraTest {

namespace {

struct PgSettings {
    QString host, user, database;
};

// Splits the variable at spaces and each part at its first '=': "host=/tmp user=pg dbname=main"
// fills all three fields. A value therefore cannot hold a space, unknown keys and parts without
// '=' are passed over, and a repeated key keeps its last value.
std::optional<PgSettings> pgSettings()
{
    const QByteArray env = qgetenv("PELMORA_TEST_PG");
    if (env.isEmpty())
        return std::nullopt;
    PgSettings s;
    for (const QString& part : QString::fromUtf8(env).split(u' ', Qt::SkipEmptyParts)) {
        const auto eq = part.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString k = part.left(eq), v = part.mid(eq + 1);
        if (k == u"host")
            s.host = v;
        else if (k == u"user")
            s.user = v;
        else if (k == u"dbname")
            s.database = v;
    }
    return s;
}

void registerOnce()
{
    // The initialiser of a local static runs once per process, so repeated create() calls do not
    // register the queries again.
    static const bool done = [] {
        PelmoraData::registerStoredQueries(ado::QueryCatalogue::instance());
        return true;
    }();
    (void)done;
}

// Without column names a row holds its fields by position; with names, just those, in the order
// asked for. A null or unopened recordset gives no rows, so a statement without a result set can
// come through here too.
std::vector<Row> readAll(const ado::RecordsetPtr& rs, const std::vector<QString>& columns = {})
{
    std::vector<Row> out;
    if (!rs || rs->State() != ado::adStateOpen)
        return out;
    while (!rs->isEOF()) {
        Row r;
        auto& f = rs->fields();
        if (columns.empty()) {
            for (int i = 0; i < f.Count(); ++i)
                r.push_back(f.Item(i).Value());
        } else {
            for (const auto& c : columns)
                r.push_back(f.Item(c).Value());
        }
        out.push_back(std::move(r));
        rs->MoveNext();
    }
    rs->Close();
    return out;
}

} // namespace

std::string engineName(Engine e)
{
    return e == Engine::Sqlite ? "SQLite" : "PostgreSQL";
}

// An empty name falls back to the dbname of PELMORA_TEST_PG, the database create() and the
// destructor work from. Throws when the variable is unset or empty.
ado::ConnectionPtr openPostgres(const QString& database)
{
    const auto s = pgSettings();
    if (!s)
        throw std::runtime_error("PELMORA_TEST_PG is not set");
    auto c = std::make_shared<ado::Connection>();
    c->setProvider(ado::kSqlProvider);
    c->setProperty(QStringLiteral("Data Source"), com::Variant(s->host));
    c->setProperty(QStringLiteral("Initial Catalog"), com::Variant(database.isEmpty() ? s->database : database));
    c->setProperty(QStringLiteral("User Id"), com::Variant(s->user));
    c->Open();
    return c;
}

std::unique_ptr<TestDatabase> TestDatabase::create(Engine engine, std::string& skip)
{
    registerOnce();
    // The constructor is private, which std::make_unique could not reach. Holding the object from
    // the start lets the destructor clean up when a later step throws.
    std::unique_ptr<TestDatabase> db(new TestDatabase);
    db->m_engine = engine;
    if (engine == Engine::Sqlite) {
        db->m_dir = std::make_unique<QTemporaryDir>();
        const QString path = db->m_dir->filePath(QStringLiteral("Pelmora.mdb"));
        PelmoraData::Schema::createFromTemplate(QStringLiteral(PELMORA_EMPTY_TEMPLATE), path,
                                                QStringLiteral("test key"));
        db->m_conn = std::make_shared<ado::Connection>();
        db->m_conn->setProvider(ado::kJetProvider);
        db->m_conn->setProperty(QStringLiteral("Data Source"), com::Variant(path));
        // Must equal the key given to createFromTemplate() above, as that copy is the file being
        // opened.
        db->m_conn->setProperty(QStringLiteral("Jet OLEDB:Database Password"), com::Variant(QStringLiteral("test key")));
        db->m_conn->Open();
        return db;
    }
    if (!pgSettings()) {
        skip = pelmoratest::kNoServerText;
        return nullptr;
    }
    static QAtomicInt counter;
    // The process id keeps parallel runs apart and the counter the databases of one run: process
    // 4711 makes pelmora_schema_4711_0, then pelmora_schema_4711_1. The name is stored before the
    // database exists; the IF EXISTS in the destructor allows for that.
    db->m_pgDatabase = QStringLiteral("pelmora_schema_%1_%2").arg(getpid()).arg(counter.fetchAndAddOrdered(1));
    {
        auto admin = openPostgres();
        // PostgreSQL accepts an encoding other than that of template1 only when copying template0.
        admin->Execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(db->m_pgDatabase));
        admin->Close();
    }
    db->m_conn = openPostgres(db->m_pgDatabase);
    PelmoraData::Schema::createPostgresSchema(*db->m_conn);
    return db;
}

TestDatabase::~TestDatabase()
{
    // An exception leaving a destructor would end the process, so all are caught. The explicit
    // Close() matters for SQLite as well: m_dir is destroyed before m_conn, and the file should be
    // released before its folder goes.
    try {
        if (m_conn && m_conn->State() == ado::adStateOpen)
            m_conn->Close();
        if (!m_pgDatabase.isEmpty()) {
            auto admin = openPostgres();
            admin->Execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase));
            admin->Close();
        }
    } catch (...) {
        // A database left behind goes with the throwaway cluster.
    }
}

int32_t TestDatabase::exec(const QString& sql)
{
    int32_t n = 0;
    m_conn->Execute(sql, &n);
    return n;
}

std::vector<Row> TestDatabase::select(const QString& sql)
{
    return readAll(m_conn->Execute(sql));
}

// No rows gives an empty variant, which differs from the null variant of a NULL field.
com::Variant TestDatabase::scalar(const QString& sql)
{
    const auto rows = select(sql);
    if (rows.empty() || rows.front().empty())
        return com::Variant();
    return rows.front().front();
}

std::vector<Row> TestDatabase::query(const QString& name, const std::vector<com::Variant>& args, int32_t* affected)
{
    const ado::StoredQuery* q = ado::QueryCatalogue::instance().find(name);
    if (!q)
        throw std::runtime_error("no stored query " + name.toStdString());
    ado::Command cmd;
    cmd.setActiveConnection(m_conn);
    cmd.setCommandType(ado::adCmdStoredProc);
    cmd.setCommandText(name);
    for (size_t i = 0; i < args.size(); ++i) {
        // The catalogue supplies name, type and size by position. Arguments beyond the declared
        // ones are still passed, as unnamed integers; the overload with columns drops them
        // instead.
        const auto& p = i < q->params.size() ? q->params[i] : ado::QueryParam{QString(), ado::DataType::adInteger, 0};
        cmd.parameters().Append(cmd.CreateParameter(p.name, p.type, ado::adParamInput, p.size, args[i]));
    }
    return readAll(cmd.Execute(affected));
}

std::vector<Row> TestDatabase::query(const QString& name, const std::vector<com::Variant>& args,
                                     const std::vector<QString>& columns)
{
    const ado::StoredQuery* q = ado::QueryCatalogue::instance().find(name);
    if (!q)
        throw std::runtime_error("no stored query " + name.toStdString());
    ado::Command cmd;
    cmd.setActiveConnection(m_conn);
    cmd.setCommandType(ado::adCmdStoredProc);
    cmd.setCommandText(name);
    for (size_t i = 0; i < args.size() && i < q->params.size(); ++i)
        cmd.parameters().Append(
            cmd.CreateParameter(q->params[i].name, q->params[i].type, ado::adParamInput, q->params[i].size, args[i]));
    return readAll(cmd.Execute(), columns);
}

int32_t TestDatabase::action(const QString& name, const std::vector<com::Variant>& args)
{
    // Stays -2 if Execute() writes no count, which tells that case from 0 rows.
    int32_t n = -2;
    query(name, args, &n);
    return n;
}

QString TestDatabase::textOf(const QString& name) const
{
    const ado::StoredQuery* q = ado::QueryCatalogue::instance().find(name);
    if (!q)
        return QString();
    // The PostgreSQL text is optional: a query without one runs its common text on both engines.
    // An unknown name gives a null string here, where query() throws.
    return (postgres() && !q->pgSql.isEmpty()) ? q->pgSql : q->sql;
}

void TestDatabase::reopen(bool readOnly)
{
    m_conn->Close();
    // The mode takes effect on opening, so it is set between Close() and Open(). Calling reopen()
    // without an argument restores write access.
    m_conn->setMode(readOnly && !postgres() ? ado::adModeRead : ado::adModeReadWrite);
    m_conn->Open();
}

std::vector<Row> TestDatabase::select(const QString& sql,
                                      const std::vector<std::pair<ado::DataType, com::Variant>>& args)
{
    ado::Command cmd;
    cmd.setActiveConnection(m_conn);
    cmd.setCommandType(ado::adCmdText);
    cmd.setCommandText(sql);
    for (const auto& [type, value] : args)
        cmd.parameters().Append(cmd.CreateParameter(QString(), type, ado::adParamInput,
                                                    type == ado::DataType::adVarWChar ? 255 : 0, value));
    return readAll(cmd.Execute());
}

com::Variant Null()
{
    return com::Variant::null();
}

// Counts days from 30 December 1899, with the time as the fraction: 2.5 is noon on 1 January 1900.
com::Variant Date(double ole)
{
    return com::Variant(com::OleDate{ole});
}

// Null equals only null. Two numbers compare as doubles, so a 16-bit 5 equals a 32-bit 5, and a
// date on either side makes both compare as day numbers. Everything else needs equal variants.
bool sameValue(const com::Variant& a, const com::Variant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.isNumber() && b.isNumber())
        return com::CDbl(a) == com::CDbl(b);
    if (a.isDate() || b.isDate())
        return com::CDbl(a) == com::CDbl(b);
    return a == b;
}

// Prints rows for failure messages, a Long 2 beside a null as "(2&, Null) ".
std::string show(const std::vector<Row>& rows)
{
    std::string s;
    for (const auto& r : rows) {
        s += "(";
        for (size_t i = 0; i < r.size(); ++i)
            s += (i ? ", " : "") + r[i].debugText().toStdString();
        s += ") ";
    }
    return s;
}

} // namespace PelmoraTest
