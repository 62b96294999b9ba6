#pragma once
// Shared by Velkor's tests: a view on Database's private state, a Database prepared for each
// engine, the library's log entries, and the busy pointer as the program would see it.
#include "connection/database.h"
#include "connection/mousepointer.h"
#include "connection/transaction.h"
#include "platform/ado/tests/testserver.h"
#include "platform/win32/applog.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace Velkor {

struct DatabaseTestAccess {
    static void BeginData(Database& d, bool rw, const QString& location) { d.BeginData(rw, location); }
    static void EndData(Database& d, bool commit) { d.EndData(commit); }
    static void setStepHook(Database& d, std::function<void(const char*)> hook) { d.m_stepHook = std::move(hook); }
    static QString location(const Database& d) { return d.m_location; }
    static QString connectionString(const Database& d) { return d.m_connectionString; }
};

} // namespace Velkor

namespace velkortest {

enum class Engine { Sqlite, Postgres };

inline const char* engineName(Engine e)
{
    return e == Engine::Sqlite ? "Sqlite" : "Postgres";
}

// The libpq connection string of the test cluster; empty when none is set.
QString pgConnInfo();
// The value of one key of a libpq key=value string.
using pelmoratest::connInfoValue;

// A Database set up for the engine: a keyed SQLCipher file in `dir`, or the test cluster.
// Skips the test when the cluster is not set.
Velkor::DatabasePtr makeDatabase(Engine engine, const QTemporaryDir& dir);
// Points a Database at the same database as makeDatabase, without opening it.
void configure(Velkor::Database& db, Engine engine, const QTemporaryDir& dir);
// The file engine's key in these tests.
inline const QString kKey = QStringLiteral("Key of the test database");

// Collects the entries that Velkor writes to the application log while it lives.
class LogCapture {
public:
    LogCapture();
    QStringList entries() const;

private:
    std::shared_ptr<win32::MemoryLogSink> m_sink;
    win32::ScopedAppLogSink m_scope;
};

// Records every value shown on the busy pointer while it lives; starts at `initial`.
class PointerRecorder {
public:
    explicit PointerRecorder(int16_t initial = Velkor::vbDefault);
    ~PointerRecorder();
    int16_t current = 0;
    std::vector<int16_t> shown;
};

// Records the connection steps of a Database; fails the named step `failures` times.
class StepRecorder {
public:
    explicit StepRecorder(Velkor::DatabasePtr db);
    ~StepRecorder();
    void failAt(const QString& step, int times = 1);
    QStringList steps;
    void clear() { steps.clear(); }

private:
    Velkor::DatabasePtr m_db;
    QString m_failStep;
    int m_failures = 0;
};

} // namespace velkortest
