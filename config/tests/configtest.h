#pragma once
// Shared by the configuration tool's suites: one QApplication, and an installation of the test's
// own. Machine and user settings, the log, the tool's folder and the shared folder live in a
// temporary folder; the services are fakes that record what the tool asked (drive type, `net`,
// ShellOpen, the server list, the end of the process); boxes are answered from a script; the
// clock stands at 17 October 2002 14:30:05.
#include "common/tests/scopedenv.h"
#include "common/clock.h"
#include "common/oledatetime.h"
#include "config/modConfig.h"
#include "config/modWin32.h"
#include "config/tests/keyeddatabase.h"
#include "connection/database.h"
#include "convert/Converter.h"
#include "forms/tests/msgboxscript.h"
#include "platform/registry/settingsstore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace configtest {

inline QApplication& app()
{
    // A window suite makes its own application first, for its pictures.
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    static int argc = 1;
    static char arg0[] = "config_tests";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

using testsupport::ScopedEnv;

// True when the file database opens with the key and holds the settings table.
inline bool opens(const QString& file, const QString& key)
{
    try {
        auto db = openKeyed(file, key);
        db->Connection()->Execute(QStringLiteral("SELECT COUNT(*) FROM T_Properties"));
        db->Connection()->Close();
        return true;
    } catch (const com::ComError&) {
        return false;
    }
}

// The database a data link names.
inline QString linkedDatabase(const QString& link)
{
    auto db = std::make_shared<Velkor::Database>();
    QString name = link;
    db->ReadStorage(name);
    return com::CStr(db->Connection()->Property(QStringLiteral("Data Source")));
}

inline const QString kInstallationKey = QStringLiteral("SOFTWARE\\Travin Software\\Pelmora");
inline const QString kTestPassword = QStringLiteral("c0ffee-test-key-6f1d");

// What the fakes saw.
struct Record {
    std::vector<win32::ProcessOptions> runs;
    std::vector<std::pair<QString, QString>> opened; // ShellOpen: file, folder
    std::vector<int> exits;
};

class Installation {
public:
    Installation()
        : m_machine("PELMORA_MACHINE_SETTINGS", m_dir.filePath(QStringLiteral("etc/machine.ini"))),
          m_config("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("home/.config"))),
          m_clock(std::make_shared<common::TestClock>(
              common::fromDateTime(QDateTime(QDate(2002, 10, 17), QTime(14, 30, 5))))),
          m_services(fakes())
    {
        app();
        QDir().mkpath(m_dir.filePath(QStringLiteral("etc")));
        QDir().mkpath(toolFolder());
        QDir().mkpath(shared());
        machine().setString(kInstallationKey, QStringLiteral("DatabasePassword"), kTestPassword);
    }
    ~Installation() { PelmoraConfig::SetConfig(nullptr); }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString shared() const { return m_dir.filePath(QStringLiteral("shared folder")); }
    QString toolFolder() const { return m_dir.filePath(QStringLiteral("bin dir")); }
    QString toolPath() const { return toolFolder() + QStringLiteral("/PelmoraConfig"); }
    QString logFile() const { return m_dir.filePath(QStringLiteral("state/config.log")); }
    registry::SettingsStore machine() const { return registry::SettingsStore(qEnvironmentVariable("PELMORA_MACHINE_SETTINGS")); }

    QString log() const
    {
        QFile f(logFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The fakes' knobs.
    int32_t driveType = PelmoraConfig::DriveFixed;
    bool netInstalled = true;
    int netExit = 0;                 // of "net usershare add"
    QByteArray netError;             // its standard error
    std::optional<PelmoraConfig::VersionRecord> version =
        PelmoraConfig::VersionRecord{148, 6, 1, 0, 2, QString()};
    int otherExit = 0;               // of every other program
    QStringList serverPrograms;      // installed server versions
    QStringList answering;           // servers that answer a ping
    int32_t shellResult = 42;
    GetServersFn serverList = nullptr;

    Record record;
    forms::ScriptedMessageBoxes boxes;
    std::shared_ptr<common::TestClock> clock() const { return m_clock; }

private:
    PelmoraConfig::Services fakes()
    {
        PelmoraConfig::Services s = PelmoraConfig::systemServices();
        s.version = [this] { return version; };
        s.driveType = [this](const QString&) { return driveType; };
        s.findProgram = [this](const QString& name) {
            return netInstalled && name == QLatin1String("net") ? QStringLiteral("/usr/bin/net") : QString();
        };
        s.runProcess = [this](const win32::ProcessOptions& o) {
            record.runs.push_back(o);
            win32::ProcessResult r;
            if (o.arguments.value(1) == QLatin1String("add")) {
                r.exitCode = netExit;
                r.standardError = netError;
            } else if (o.arguments.value(1) != QLatin1String("delete")) {
                r.exitCode = otherExit;
            }
            return r;
        };
        s.shellOpen = [this](const QString& file, const QString& folder) {
            record.opened.emplace_back(file, folder);
            return shellResult;
        };
        s.getServers = [this]() -> GetServersFn {
            if (!serverList)
                throw com::ComError(53, QStringLiteral("Velkor"), QStringLiteral("File not found: libOstrel.so"));
            return serverList;
        };
        s.serverPrograms = [this] { return serverPrograms; };
        s.pingServer = [this](const QString& server) { return answering.contains(server); };
        s.exit = [this](int status) {
            record.exits.push_back(status);
            throw PelmoraConfig::ProgramEnded{status};
        };
        s.toolPath = toolPath();
        s.logFile = logFile();
        return s;
    }

    QTemporaryDir m_dir;
    ScopedEnv m_machine;
    ScopedEnv m_config;
    std::shared_ptr<common::TestClock> m_clock;
    common::ScopedClock m_clockScope{m_clock};
    PelmoraConfig::ScopedServices m_services;
};

// A converter that records what it was handed and converts nothing (or fails when told to).
struct RecordingConverter : PelmoraConvert::_Convert {
    com::EventSource<PelmoraConvert::ConvertEvents> source;
    Velkor::DatabasePtr src, dst;
    QString log;
    int runs = 0;
    bool fail = false;
    // Runs inside Convert, so a test can look at the tool while the conversion "runs".
    std::function<void(RecordingConverter&)> during;
    // The source's and the destination's connection strings at the time of the run.
    QString convertedFrom, convertedInto;
    com::EventSource<PelmoraConvert::ConvertEvents>& events() override { return source; }
    void setSource(Velkor::DatabasePtr s) override { src = std::move(s); }
    Velkor::DatabasePtr Source() const override { return src; }
    void setDestination(Velkor::DatabasePtr d) override { dst = std::move(d); }
    Velkor::DatabasePtr Destination() const override { return dst; }
    void setLogFile(const QString& f) override { log = f; }
    QString LogFile() const override { return log; }
    com::Variant Property(const QString&) override { return com::Variant(); }
    void setProperty(const QString&, const com::Variant&) override {}
    void Convert() override
    {
        ++runs;
        convertedFrom = src ? src->Connection()->ConnectionString() : QString();
        convertedInto = dst ? dst->Connection()->ConnectionString() : QString();
        if (during)
            during(*this);
        if (fail)
            throw com::ComError(com::appErrorNumber(3091), QStringLiteral("Convert"), QStringLiteral("Cannot convert"));
    }
};

} // namespace configtest
