#pragma once
// The converter suites' fixture: machine settings and a state folder of the test's own, the
// process logged in as "converter", a destination made from the empty-database template (or on
// the PostgreSQL test cluster), and helpers that read the two logs and the new database.
#include "convert/Converter.h"
#include "convert/tests/scriptedreader.h"
#include "data/tests/sessiontest.h"
#include "platform/com/comerror.h"
#include "platform/win32/names.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <ostream>
#include <string>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace converttest {

inline const QString kRunningUser = QStringLiteral("converter");

class ConvertFixture {
public:
    // Returns a reason to skip (PostgreSQL not configured), else "".
    std::string start(datatest::Engine engine);
    void stop();

    // A converter onto the destination, with a source that names an old database, reading with
    // the scripted readers (nullptr: that release's reader recognises nothing).
    std::shared_ptr<PelmoraConvert::Converter> converter(std::shared_ptr<ReaderScript> release309,
                                                         std::shared_ptr<ReaderScript> release400 = nullptr);
    // A converter onto the destination with its own readers, reading the database that source
    // names.
    std::shared_ptr<PelmoraConvert::Converter> converterOn(Velkor::DatabasePtr source);
    // The same for an old database file at path.
    std::shared_ptr<PelmoraConvert::Converter> converterOn(const QString& path);
    // Runs Convert: the description of the error it raised, after checking that the error is
    // 3091 from the converter ("" when it returned normally).
    static QString run(PelmoraConvert::_Convert& converter);

    // The entries of convert.log, without their time.
    QStringList appLog() const;
    // The entries written after the start-up entries of the last converter made.
    QStringList runLog() const;
    QString stateFolder() const { return m_state.path() + QStringLiteral("/pelmora"); }
    static QByteArray fileBytes(const QString& path);

    // One value of the destination, by raw SQL on a connection of its own.
    com::Variant scalar(const QString& sql);
    QStringList column(const QString& sql);
    // Value of a T_Properties row; Empty when there is none.
    com::Variant property(const QString& name);
    void setSetting(const QString& name, const QString& value);

    datatest::Engine engine = datatest::Engine::Sqlite;
    std::unique_ptr<datatest::MachineSettings> settings;
    std::unique_ptr<datatest::SessionDatabase> sdb;

private:
    QTemporaryDir m_state;
    QByteArray m_savedState;
    std::unique_ptr<win32::ScopedLoginName> m_login;
    int m_logStart = 0;
};

// A gtest fixture on the file engine.
class ConvertTest : public ::testing::Test, protected ConvertFixture {
protected:
    void SetUp() override { start(datatest::Engine::Sqlite); }
    void TearDown() override { stop(); }
};

} // namespace converttest
