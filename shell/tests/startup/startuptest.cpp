/*
 * Builds a session around one temporary database and gives the tests folders, settings and queries
 * to work with. The program's Root and the test's own SQL use the same database, so what a window
 * writes can be read back with scalar. The folder helpers write data links, and setSharedFolder
 * points the machine settings at one of them. If no database can be made, the constructor returns
 * early, so a test must check for that before it uses Root or sdb.
 */
#include "shell/tests/startup/startuptest.h"

#include "common/oledatetime.h"
#include "data/Root.h"
#include "data/tests/fixture.h"

#include <QDate>
#include <QDir>
#include <QTime>

namespace startuptest {

StartupSession::StartupSession(bool seeded, const QString& loginName)
    : login(loginName),
      clock(std::make_shared<common::TestClock>(common::fromDateTime(QDateTime(QDate(2024, 5, 15), QTime(10, 0))))),
      clockScope(clock), display([this](const com::ComError& e) { shown.push_back(e); })
{
    shelltest::app();
    sdb = datatest::SessionDatabase::create(datatest::Engine::Sqlite, skip);
    if (!sdb)
        return;
    if (seeded)
        datatest::seed(*sdb);
    // Stores the database key where the program looks for it, as the settings and not the data
    // link have to supply it.
    settings.store().setString(datatest::kMachineKey, PelmoraData::kSettingDatabasePassword,
                               datatest::SessionDatabase::key());
    PelmoraShell::State().Root = PelmoraData::Root::create();
    PelmoraShell::State().Root->setDatabase(sdb->newDatabase());
    PelmoraShell::State().SessionTag = 7;
}

StartupSession::~StartupSession()
{
    // Both are released in the destructor's body, while sdb still exists; the members are
    // destroyed only afterwards.
    PelmoraShell::State().AdminSession.reset();
    PelmoraShell::State().Root.reset();
}

QString StartupSession::goodFolder()
{
    // The session keeps the folder object, because QTemporaryDir deletes its folder when destroyed
    // and the returned path would then lead nowhere.
    folders.push_back(std::make_unique<QTemporaryDir>());
    QString file = QDir(folders.back()->path()).filePath(QStringLiteral("Pelmora.udl"));
    sdb->newDatabase()->WriteStorage(file);
    return folders.back()->path();
}

QString StartupSession::unreachableFolder()
{
    folders.push_back(std::make_unique<QTemporaryDir>());
    const QString dir = folders.back()->path();
    Velkor::Database db;
    // The database is only named, never created, so the link itself is readable but its target is
    // absent.
    db.setName(QDir(dir).filePath(QStringLiteral("gone.mdb")));
    QString file = QDir(dir).filePath(QStringLiteral("Pelmora.udl"));
    db.WriteStorage(file);
    return dir;
}

void StartupSession::setSharedFolder(const QString& folder)
{
    settings.store().setString(datatest::kMachineKey, QStringLiteral("SharedFolder"), folder);
}

QString StartupSession::machineSharedFolder() const
{
    return settings.store().text(datatest::kMachineKey, QStringLiteral("SharedFolder"));
}

int32_t StartupSession::scalar(const QString& sql)
{
    const auto rows = sdb->select(sql);
    // No row, no column and null all give 0, so a result of 0 does not prove that a row was found.
    if (rows.empty() || rows[0].empty() || rows[0][0].isNull())
        return 0;
    return com::CLng(rows[0][0]);
}

std::vector<int32_t> StartupSession::shownNumbers() const
{
    std::vector<int32_t> out;
    for (const auto& e : shown)
        out.push_back(e.number());
    return out;
}

} // namespace startuptest
