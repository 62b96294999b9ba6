/*
 * Prepares databases for both engines and watches Velkor through its hooks while a test runs.
 * makeDatabase creates the file when it is absent, then configure points a closed Database at it
 * or at the server. The recorders set their hook on construction and clear it on destruction, so
 * two on the same hook must not overlap: the end of one leaves no hook for the other.
 */
#include "connection/tests/velkortest.h"

#include "platform/com/comerror.h"

#include <QDir>
#include <QRegularExpression>
#include <QtGlobal>

namespace velkortest {

using namespace Velkor;

QString pgConnInfo()
{
    return pelmoratest::serverConnInfo();
}

void configure(Database& db, Engine engine, const QTemporaryDir& dir)
{
    if (engine == Engine::Sqlite) {
        db.setName(dir.filePath(QStringLiteral("Pelmora.db")));
        db.setPassword(kKey);
        return;
    }
    const QString info = pgConnInfo();
    db.setProvider(QStringLiteral("SQLOLEDB.1"));
    QString host = connInfoValue(info, QStringLiteral("host"));
    const QString port = connInfoValue(info, QStringLiteral("port"));
    // Host "db1" with port "5433" becomes "db1:5433".
    if (!port.isEmpty())
        host += QLatin1Char(':') + port;
    db.setName(host);
    db.Connection()->setProperty(QStringLiteral("Initial Catalog"), connInfoValue(info, QStringLiteral("dbname")));
    const QString user = connInfoValue(info, QStringLiteral("user"));
    if (!user.isEmpty())
        db.Authenticate2(user, connInfoValue(info, QStringLiteral("password")));
}

DatabasePtr makeDatabase(Engine engine, const QTemporaryDir& dir)
{
    // Callers must check for null before using the result.
    if (engine == Engine::Postgres && pgConnInfo().isEmpty())
        return nullptr;
    if (engine == Engine::Sqlite) {
        // A second call with the same folder keeps the existing file, so two Databases can share
        // its contents.
        const QString path = dir.filePath(QStringLiteral("Pelmora.db"));
        if (!QFile::exists(path))
            ado::createDatabaseFile(path, kKey);
    }
    auto db = std::make_shared<Database>();
    configure(*db, engine, dir);
    return db;
}

// The sink is declared before the scope, so it exists when the scope receives it.
LogCapture::LogCapture() : m_sink(std::make_shared<win32::MemoryLogSink>()), m_scope(m_sink) {}

QStringList LogCapture::entries() const
{
    QStringList texts;
    for (const auto& e : m_sink->entries())
        if (e.source == QLatin1String("Velkor"))
            texts << e.text;
    return texts;
}

PointerRecorder::PointerRecorder(int16_t initial) : current(initial)
{
    setMousePointerHook({[this] { return current; },
                         [this](int16_t v) {
                             current = v;
                             shown.push_back(v);
                         }});
}

PointerRecorder::~PointerRecorder()
{
    setMousePointerHook({});
}

StepRecorder::StepRecorder(DatabasePtr db) : m_db(std::move(db))
{
    DatabaseTestAccess::setStepHook(*m_db, [this](const char* name) {
        const QString step = QString::fromLatin1(name);
        steps << step;
        // The step is recorded before it fails, so failed attempts are listed too. After
        // failAt(step, 2) the first two attempts throw and the third passes.
        if (m_failures > 0 && step == m_failStep) {
            --m_failures;
            throw com::ComError(static_cast<int32_t>(0x80004005), QStringLiteral("Injected"),
                                QStringLiteral("%1 failed").arg(step));
        }
    });
}

StepRecorder::~StepRecorder()
{
    DatabaseTestAccess::setStepHook(*m_db, {});
}

void StepRecorder::failAt(const QString& step, int times)
{
    m_failStep = step;
    m_failures = times;
}

} // namespace velkortest
