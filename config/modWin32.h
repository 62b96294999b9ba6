#pragma once
// modWin32 of the configuration tool: the shared helpers of the main program (registry keys,
// ShellOpen, ComputerName) plus the operating-system services only this tool uses: sharing the
// shared folder, the restart, writing a registry string and the probes behind the installation
// settings (system version, drive type).
//
// Every effect on the system goes through Services, which tests replace while a ScopedServices
// lives: the version record, the drive probe, the program look-up, the process runner (Samba's
// `net`), ShellOpen, the server list of the data-link library, the tool's own path and the way
// the process ends.
#include "connection/datalink/ostrel.h"
#include "data/modWin32.h"
#include "platform/win32/names.h"
#include "platform/win32/process.h"
#include "platform/win32/shellopen.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace PelmoraConfig {

using PelmoraData::HKEY_CURRENT_USER;
using PelmoraData::HKEY_LOCAL_MACHINE;
using PelmoraData::RegKey;

using PelmoraData::CloseRegKey;
using PelmoraData::CreateRegKey;
using PelmoraData::OpenRegKey;
using PelmoraData::ReadRegString;
using PelmoraData::Win32ErrorText;

// The computer's name: the host name up to its first dot.
inline QString ComputerName()
{
    return win32::computerName();
}

// The system's version as the platform's version record gives it.
struct VersionRecord {
    int32_t size = 148;
    int32_t major = 0;
    int32_t minor = 0;
    int32_t build = 0;
    int32_t platformId = 0; // 1 the Windows 95 family, 2 the NT family
    QString servicePack;
};

// Drive types of the shared folder's file system.
enum DriveType : int32_t {
    DriveUnknown = 0,
    DriveRemovable = 1, // a CD, DVD or a file system kept in memory
    DriveFixed = 2,
    DriveRemote = 3,
};

struct Services {
    // The version record; nothing when the system will not tell.
    std::function<std::optional<VersionRecord>()> version;
    // The drive type of the file system holding an existing path.
    std::function<int32_t(const QString& path)> driveType;
    // The full path of a program found in PATH; "" when there is none.
    std::function<QString(const QString& name)> findProgram;
    // Runs a program and waits for it (win32::runProcess).
    std::function<win32::ProcessResult(const win32::ProcessOptions&)> runProcess;
    // Opens a file or starts a program without waiting (win32::ShellOpen).
    std::function<int32_t(const QString& File, const QString& Directory)> shellOpen;
    // The data-link library's GetServers, bound by name; a library that will not load raises.
    std::function<GetServersFn()> getServers;
    // The versions of the PostgreSQL server programs installed on this computer, oldest first.
    std::function<QStringList()> serverPrograms;
    // Whether the database server at a "Data Source" answers.
    std::function<bool(const QString& server)> pingServer;
    // Ends the process with a status; never returns in the program.
    std::function<void(int status)> exit;
    // The tool's own program file; empty: the running program.
    QString toolPath;
    // The tool's log file; empty: config.log in $XDG_STATE_HOME/pelmora.
    QString logFile;
};

// The services in use (the system's unless a test installed others).
Services& services();
// The system's services.
Services systemServices();

// Installs the given services while it lives, then puts the previous ones back.
class ScopedServices {
public:
    explicit ScopedServices(Services replacement);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    Services m_previous;
};

// The system version from uname: platform id 2, the kernel's major and minor (a major below 4
// is read as 4); nothing when uname fails.
std::optional<VersionRecord> SystemVersion();
// The drive type from statfs: network file systems (NFS, SMB/CIFS, AFS, Ceph, FUSE) are remote,
// ISO 9660, UDF and file systems in memory (tmpfs, ramfs) removable, everything else fixed;
// unknown when statfs fails.
int32_t SystemDriveType(const QString& path);

// The versions of /usr/lib/postgresql/<version>/bin/postgres, oldest first.
QStringList InstalledServerPrograms();

// The tool's program file and folder.
QString ToolPath();
QString ToolFolder();

// Nothing is shut down on this platform, so there is no privilege to ask for: 0.
int32_t EnablePrivilege(const QString& Privilege, int32_t Attributes);

// The machine is never restarted (a database server here runs without it). What the restart is
// for, running the pending steps in a new run, is kept: it starts a new run of the tool, on its
// own, and returns 0, or the failure's code.
int32_t RestartWindows(int32_t Flags);

// Writes a text value (an empty text is stored as an empty text); true when it was written.
bool WriteRegString(RegKey Key, const QString& Name, const QString& Value);

// Shares Path as Name through a Samba user share: removes any share of that name, then adds it
// with remark text 2240, full access for everyone who logs in, and no guest access. Returns
// `net`'s exit code (0 shared), or -1 when `net` is not installed; ErrorText, when given,
// receives `net`'s first error line (or why there was no `net`). Logs the removal's code.
int32_t ShareFolder(const QString& Path, const QString& Name, QString* ErrorText = nullptr);

// The text that stands for the system's when `net` is missing.
inline const QString kNoNetText = QStringLiteral("Samba's net program is not installed");

} // namespace PelmoraConfig
