/*
 * Gathers the tool's operating-system work in one table of functions that can be swapped as a
 * whole. The table is filled on first use with the real probes and launchers defined here, and
 * callers fetch it through services() at the moment of each call, so a replacement takes effect at
 * once. Sharing a folder and starting a new run of the tool are built from table entries, while
 * registry text is written directly through the data layer.
 */
#include "config/modWin32.h"

#include "config/modConfig.h"
#include "connection/datalinkbinding.h"
#include "platform/ado/ado.h"
#include "platform/com/variant.h"

#include <QCoreApplication>
#include <QDir>
#include <QVersionNumber>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>
#include <sys/statfs.h>
#include <sys/utsname.h>

namespace PelmoraConfig {

namespace {

// File-system magic numbers of statfs.
constexpr unsigned long kNfs = 0x6969;
constexpr unsigned long kSmb = 0x517B;
constexpr unsigned long kCifs = 0xFF534D42;
constexpr unsigned long kSmb2 = 0xFE534D42;
constexpr unsigned long kAfs = 0x5346414F;
constexpr unsigned long kKafs = 0x6B414653;
constexpr unsigned long kCeph = 0x00C36400;
constexpr unsigned long kFuse = 0x65735546;
constexpr unsigned long kIso9660 = 0x9660;
constexpr unsigned long kUdf = 0x15013346;
constexpr unsigned long kTmpfs = 0x01021994;
constexpr unsigned long kRamfs = 0x858458F6;

// How long one call of `net` may take.
constexpr int kNetTimeoutMs = 60 * 1000;

// Built on the first call and then kept for the life of the process. The reference stays the same
// while ScopedServices exchanges what it holds, so a reference kept by a caller sees the
// replacement too.
Services& current()
{
    static Services s = systemServices();
    return s;
}

// Trimming also drops a carriage return: "\n  failed\r\n" gives "failed". Blank output gives an
// empty string, which ShareFolder uses to decide whether to look at the other stream.
QString firstLine(const QByteArray& bytes)
{
    for (const QString& line : QString::fromLocal8Bit(bytes).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            return t;
    }
    return QString();
}

} // namespace

Services& services()
{
    return current();
}

Services systemServices()
{
    Services s;
    s.version = &SystemVersion;
    s.driveType = &SystemDriveType;
    s.findProgram = [](const QString& name) { return QStandardPaths::findExecutable(name); };
    s.runProcess = &win32::runProcess;
    s.shellOpen = &win32::ShellOpen;
    s.getServers = [] { return Velkor::DataLinkLibrary::instance().getServers(); };
    s.serverPrograms = &InstalledServerPrograms;
    s.pingServer = &ado::pingServer;
    s.exit = [](int status) {
        // _Exit runs no exit handlers or static destructors and need not flush C streams, so
        // pending output is written out first.
        std::fflush(nullptr);
        std::_Exit(status);
    };
    return s;
}

// The table in use is copied before the body overwrites it. Nested scopes must end in reverse
// order, or an older table would be put back over a newer one.
ScopedServices::ScopedServices(Services replacement) : m_previous(current())
{
    current() = std::move(replacement);
}

ScopedServices::~ScopedServices()
{
    current() = std::move(m_previous);
}

std::optional<VersionRecord> SystemVersion()
{
    utsname u{};
    if (::uname(&u) != 0)
        return std::nullopt;
    // "6.1.0-13-amd64" gives "6", "1" and "0-13-amd64", hence 6, 1 and build 0. A missing part
    // reads as an empty string and becomes 0.
    const QStringList parts = QString::fromLocal8Bit(u.release).split(QLatin1Char('.'));
    VersionRecord v;
    v.platformId = 2;
    v.major = parts.value(0).toInt();
    // The part after the minor starts with the patch level ("0-13-amd64").
    v.minor = parts.value(1).toInt();
    QString build = parts.value(2);
    qsizetype digits = 0;
    while (digits < build.size() && build.at(digits).isDigit())
        ++digits;
    v.build = build.left(digits).toInt();
    // Only the major is raised: kernel 3.10 is reported as 4.10.
    if (v.major < 4)
        v.major = 4;
    v.servicePack = QString::fromLocal8Bit(u.version).left(127);
    return v;
}

int32_t SystemDriveType(const QString& path)
{
    struct statfs st {};
    if (::statfs(QFile::encodeName(path).constData(), &st) != 0)
        return DriveUnknown;
    // The width and sign of f_type depend on the platform. Keeping the low 32 bits lets a
    // sign-extended value such as that of CIFS still match its constant.
    switch (static_cast<unsigned long>(st.f_type) & 0xFFFFFFFFul) {
    case kNfs:
    case kSmb:
    case kCifs:
    case kSmb2:
    case kAfs:
    case kKafs:
    case kCeph:
    // FUSE reports one type whatever lies behind it, so a local disk mounted through FUSE counts
    // as remote as well.
    case kFuse:
        return DriveRemote;
    case kIso9660:
    case kUdf:
    case kTmpfs:
    case kRamfs:
        return DriveRemovable;
    default:
        return DriveFixed;
    }
}

QStringList InstalledServerPrograms()
{
    QStringList versions;
    // A missing folder has no entries, so the result is then an empty list.
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    for (const QString& version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFileInfo(root.filePath(version + QStringLiteral("/bin/postgres"))).isExecutable())
            versions << version;
    // Versions are compared as numbers: "9.6" comes before "10", which plain text order would
    // reverse.
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) {
        return QVersionNumber::fromString(a) < QVersionNumber::fromString(b);
    });
    return versions;
}

QString ToolPath()
{
    if (!services().toolPath.isEmpty())
        return services().toolPath;
    return QCoreApplication::applicationFilePath();
}

QString ToolFolder()
{
    return QFileInfo(ToolPath()).absolutePath();
}

int32_t EnablePrivilege(const QString& /*Privilege*/, int32_t /*Attributes*/)
{
    return 0;
}

int32_t RestartWindows(int32_t /*Flags*/)
{
    int32_t result = EnablePrivilege(QStringLiteral("SeShutdownPrivilege"), 2);
    if (result != 0)
        return result;
    const int32_t opened = services().shellOpen(ToolPath(), ToolFolder());
    // As with ShellExecute, a value above 32 means the start succeeded: 33 becomes 0, while 2 is
    // returned unchanged.
    return opened > 32 ? 0 : opened;
}

bool WriteRegString(RegKey Key, const QString& Name, const QString& Value)
{
    // A null string is replaced by an empty one before the variant is built.
    return PelmoraData::WriteRegValue(Key, Name, com::Variant(Value.isNull() ? QStringLiteral("") : Value));
}

int32_t ShareFolder(const QString& Path, const QString& Name, QString* ErrorText)
{
    const QString net = services().findProgram(QStringLiteral("net"));
    if (net.isEmpty()) {
        if (ErrorText)
            *ErrorText = kNoNetText;
        return -1;
    }
    win32::ProcessOptions remove;
    remove.program = net;
    remove.arguments = {QStringLiteral("usershare"), QStringLiteral("delete"), Name};
    remove.timeoutMs = kNetTimeoutMs;
    // The removal's exit code is only logged. A failed removal, for instance because no such share
    // exists, does not stop the add.
    const int32_t removed = services().runProcess(remove).exitCode;

    win32::ProcessOptions add;
    add.program = net;
    add.arguments = {QStringLiteral("usershare"), QStringLiteral("add"), Name, Path, AppText(2240),
                     QStringLiteral("Everyone:F"), QStringLiteral("guest_ok=n")};
    add.timeoutMs = kNetTimeoutMs;
    win32::ProcessResult added;
    try {
        added = services().runProcess(add);
    } catch (const com::ComError& e) {
        if (ErrorText)
            *ErrorText = e.description();
        return -1;
    }
    LogInfo(QStringLiteral("Remove share %1(rc = %2)").arg(Name).arg(removed));
    // ErrorText is left untouched on success. On failure standard output is read only when
    // standard error has no text.
    if (added.exitCode != 0 && ErrorText) {
        *ErrorText = firstLine(added.standardError);
        if (ErrorText->isEmpty())
            *ErrorText = firstLine(added.standardOutput);
    }
    return added.exitCode;
}

} // namespace PelmoraConfig
