#pragma once
// clsConfig: the configuration tool's one installation-settings object (Config). It knows the
// shared folder and its network name, the shared profile Pelmora.ini and its keys, the data link
// Pelmora.udl and the database it names, the storages of the current (source) and of a new
// (destination) database, the system version and the local users' group. The windows only call
// its members.
//
// Files of the shared folder are always reached by its local path: a network name
// (\\<computer>\PELMORA) stays the text the profile holds, since such a name never opens here.
#include "config/modWin32.h"
#include "config/scripts/clsScripts.h"
#include "interfaces/ITravinStorage.h"
#include "platform/ado/ado.h"
#include "platform/com/object.h"
#include "platform/win32/profile.h"

#include <QString>
#include <QStringList>

namespace PelmoraData {
class CopyBeside;
}
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Velkor {
class Database;
}

namespace PelmoraConvert {
class _Convert;
}

namespace PelmoraConfig {

// Confirms a pending setup command before it runs: the confirmed command, or "" when the
// administrator cancelled. Without a prompt nothing pending is ever run.
using InstallPrompt = std::function<QString(const QString& Command)>;
// Asked about a pending conversion or upgrade of the shared profile that must be confirmed
// (Line: the section and the line as they stand); true carries it out. It may raise instead.
using PendingPrompt = std::function<bool(const QString& Line)>;

class clsConfig : public virtual com::Object, private IScriptsEvents {
public:
    // Progress, the texts of the tool (from the data layer's resources), the version record
    // (a refusal shows "Cannot obtain Windows version." and ends the tool), the users' group.
    clsConfig();
    // Flushes the profile, then releases exclusive use of both storages; errors are ignored.
    ~clsConfig() override;
    clsConfig(const clsConfig&) = delete;
    clsConfig& operator=(const clsConfig&) = delete;

    // 0 nothing yet, 1 shared folder set, 2 database server installed, 3 server database
    // created, 4 conversion done.
    int32_t Progress() const { return m_progress; }
    // Set by the tool's steps as they complete.
    void setProgress(int32_t NewProgress) { m_progress = NewProgress; }

    QString SharedFolder() const { return m_sharedFolder; }
    // Prepares the shared folder: share, profile keys, data link and, when the link names no
    // database, the first database file; see the tests for the cases.
    void setSharedFolder(const QString& NewSharedFolder);
    // Whether the last setSharedFolder made the current database from the template (it held no
    // data before).
    bool MadeFromTemplate() const { return m_madeFromTemplate; }

    // A key of this computer's section (Machine empty) or of section Machine; "" when missing.
    QString Profile(const QString& Name, const QString& Machine = QString()) const;
    void setProfile(const QString& Name, const QString& Machine, const QString& NewValue);

    // The connection of the source (destination) storage's database, or a new unopened one.
    ado::ConnectionPtr Source() const;
    ado::ConnectionPtr Destination() const;

    // Opens a new connection on Cnx's connection string with the installation's database
    // password and closes it: True. Any failure raises 2091 naming the source's database.
    bool Valid(const ado::ConnectionPtr& Cnx);

    // The database servers the data-link library lists (maybe none); nothing when it reports a
    // failure. A library that cannot be loaded raises its loading error.
    std::optional<QStringList> Servers();

    // (platform id x 10 + major) x 100 + minor of the version record.
    int32_t Windows() const;

    // Installs this computer's database server by running Installer (a command line: the setup
    // program and its parameters, split by the Windows rules and never given to a shell), unless
    // a restart is pending (State "Boot": only recorded in Install) or the server's programs are
    // installed already (2390). A failing setup, or one after which no server of this computer
    // answers, raises 2491. On success: Progress 2, LocalServer, MSDE_OWNER "Yes", State "Boot".
    void SqlInstall(const QString& Installer);
    // Creates a new database "Pelmora.<time stamp>" on the server serverName (a socket folder or
    // host[:port]) with dbCreate.sql and dbAccess.sql beside the tool, then runs the numbered
    // script folders in it. Afterwards the destination storage holds the clients' connection,
    // which never holds a password; Progress 3. With State "Boot" only Upgrade is written.
    void SqlUpgrade(const QString& serverName);
    // Runs the pending steps in the order Install (once confirmed through the prompt; a cancelled
    // one is cleared), Upgrade (its new database becomes the pending conversion) and Convert
    // ("DEMO": demonstration data). True when a step ran.
    bool Restart(const std::shared_ptr<PelmoraConvert::_Convert>& Cnv);
    // Converts the current database into DestString's (empty: a new file database beside it);
    // then the old database is set aside as Old.Pelmora.<time stamp>, the new one named Pelmora
    // and the data link pointed at it; Progress 4. While a restart is pending it only records the
    // destination in Convert.
    void Convert(const QString& DestString, const std::shared_ptr<PelmoraConvert::_Convert>& Cnv);
    // The prompt Restart shows a pending setup command in; none until the window sets one.
    void setInstallPrompt(InstallPrompt Prompt) { m_installPrompt = std::move(Prompt); }
    // The prompt Restart shows a pending conversion or upgrade in when it names a place outside
    // the shared folder or no run of this tool on this computer wrote it; without one such a
    // line is refused with an error naming it.
    void setPendingPrompt(PendingPrompt Prompt) { m_pendingPrompt = std::move(Prompt); }

    // The server SqlInstall found answering on this computer; "" until then.
    QString LocalServer() const { return m_localServer; }

    // Whether a server name is this computer's: a socket folder ("/..."), or a host equal to
    // ComputerName (letter case aside), "localhost", 127.0.0.1 or ::1, with or without ":port".
    static bool IsLocalServer(const QString& Server);
    // The same for the computer named Computer.
    static bool IsLocalServer(const QString& Server, const QString& Computer);
    // Text with every "@@%%DATABASE_NAME%%" and "@@%%BUILTIN_USERS%%" (letter case aside)
    // replaced.
    static QString ReplacePlaceholders(const QString& Text, const QString& DatabaseName, const QString& BuiltinUsers);

    // The storages (none until set).
    TravinLib::ITravinStoragePtr SourceStorage() const { return m_source; }
    TravinLib::ITravinStoragePtr DestinationStorage() const { return m_destination; }
    QString TargetName() const { return m_targetName; }
    // The local users' group: the system group "users", a server role name; "" without it.
    QString LocalUsersGroup() const { return m_usersGroup; }

    // The services behind the members, used by the tool's own parts.
    // The system group "users" when it exists, without a domain; "" otherwise.
    static QString BuiltinUsersName();
    // Base + ".yyMMdd.HHmmss" of the tool's clock (local time).
    static QString TimeStampedName(const QString& Base);
    // Every profile write has already replaced the file; kept as the point where writes are done.
    void FlushProfile();
    // The installation's database password (machine setting DatabasePassword); "" without one.
    static QString DatabasePassword();

private:
    void CreateJetDatabase(Velkor::Database& Db, const QString& FileName);
    // Writes a new keyed database from the template into FileName (which must not exist).
    void FillFromTemplate(const QString& FileName);
    // Replaces the placeholders and runs Text in one transaction; a failure rolls back and is
    // raised again.
    void ExecSQL(Velkor::Database& Db, const QString& Text);
    // The script runner's events.
    void OnAfterScript(QString& Name, int32_t& Result) override;
    void OnError(QString& Name, int32_t& Number, QString& Source, QString& Description) override;

    QString m_sharedFolder;
    QString m_localFolder; // its cleaned local path, through which its files are reached
    bool m_madeFromTemplate = false;
    int32_t m_progress = 0;
    win32::clsProfile m_profile;
    TravinLib::ITravinStoragePtr m_source;
    TravinLib::ITravinStoragePtr m_destination;
    QString m_targetName;
    VersionRecord m_version;
    QString m_usersGroup;
    void ConvertInto(const QString& DestString, const std::shared_ptr<PelmoraConvert::_Convert>& Cnv, bool Demo);
    // ConvertInto's run once the destination storage is made: the converter, the old database
    // set aside, the new one named and linked.
    void ConvertStorage(const std::shared_ptr<PelmoraConvert::_Convert>& Cnv, bool Demo,
                        PelmoraData::CopyBeside* Pending);
    // A failed conversion's message: what failed, the state it left and that it can be repeated.
    QString FailureText(const QString& What, bool ServerDestination) const;
    bool m_switchStarted = false;

    std::shared_ptr<clsScripts> m_scripts;
    InstallPrompt m_installPrompt;
    PendingPrompt m_pendingPrompt;
    // Whether the pending line Name=Value may run: one this tool wrote here naming a place in
    // the shared folder runs; any other is confirmed (a line that is not is cleared).
    bool ConfirmPending(const QString& Name, const QString& Value);
    bool InsideSharedFolder(const QString& Name, const QString& Value) const;
    QString m_localServer;
};

} // namespace PelmoraConfig
