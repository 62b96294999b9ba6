/*
 * Finds update programs in a shared folder, picks the newest one the machine settings allow and
 * starts a checked copy of it. The three setters feed Rescan, which turns file names into version
 * numbers in m_found; lookups, Recent and Apply work from that set, so a scan has to come first.
 * AllowedPatches reads the list afresh on every call, so Recent and Apply each judge by the
 * settings of that moment. Apply then copies, hashes and starts, in that order, and CheckPatch
 * drives the whole sequence at start-up with the user's consent.
 */
#include "shell/startup/clsPatch.h"

#include "common/oledatetime.h"
#include "data/Root.h"
#include "platform/com/comerror.h"
#include "platform/registry/settingsstore.h"
#include "platform/win32/filetimes.h"
#include "platform/win32/shellopen.h"
#include "forms/msgbox.h"
#include "shell/modPelmoraShell.h"
#include "shell/startup/startup.h"
#include "shell/mainwindow/timescales.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PelmoraShell {

namespace {

constexpr int32_t kPathNotFound = 76;
constexpr int32_t kUnknownVersion = -1;

// Raises when the program has no Root yet. The constructor stores this function without calling
// it, so a clsPatch can be made before Root exists; Recent is what needs it.
QString defaultRunningVersion()
{
    std::shared_ptr<PelmoraData::Root> root = State().Root;
    if (!root)
        com::raiseVb(com::vbeObjectNotSet, kAppTitle);
    return root->Version();
}


// Why the machine settings file may not be trusted with the list; empty when it may.
QString untrustedReason(const QString& file)
{
    struct stat st{};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return QString(); // no file: nothing is listed anyway
    // Compares with the effective user, whose rights the process acts with. The texts returned
    // here complete the sentence "is not used: ..." that AllowedPatches logs.
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return QStringLiteral("it is owned by another user");
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("it is writable by group or others");
    // The folder matters as much as the file: whoever can write to it can replace the file without
    // write access to the file itself.
    const QString folder = QFileInfo(file).absolutePath();
    struct stat dir{};
    if (::stat(QFile::encodeName(folder).constData(), &dir) != 0)
        return QStringLiteral("its folder cannot be examined");
    if (dir.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("its folder %1 is writable by group or others").arg(folder);
    return QString();
}

// Gives the digest as 64 lowercase hex digits, the form AllowedPatches demands of a listed digest.
// An empty result means the file could not be read and *reason says why; it can equal no listed
// digest, so one comparison in Apply catches both cases.
QString sha256Of(const QString& file, QString* reason)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *reason = f.errorString();
        return QString();
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) {
        *reason = f.errorString();
        return QString();
    }
    return QString::fromLatin1(hash.result().toHex());
}

// A patch is a program of some megabytes; the bound keeps a planted endless file from filling
// the disk.
constexpr qint64 kMaxPatchBytes = qint64(1) << 30;

// Copies the found file into the private folder. The shared folder is another user's: the file
// may have been swapped since the scan, so only a regular file is read (a link is not followed,
// a FIFO is not waited on) and never more than the bound. Empty when copied, else why not.
QString copyPatch(const QString& file, const QString& copy)
{
    // O_NOFOLLOW makes open fail with ELOOP when the last path component is a link, which gets its
    // own text below. O_NONBLOCK lets the open of a FIFO return at once, so the type check after
    // it can refuse it.
    const int in = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0)
        return errno == ELOOP ? QStringLiteral("it is a link, which is not followed")
                              : QStringLiteral("it cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    // Examines the open descriptor, not the path, so the file checked is the very one read below
    // even if the name is given to another file meanwhile.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return QStringLiteral("it is not a regular file");
    }
    if (st.st_size > kMaxPatchBytes) {
        ::close(in);
        return QStringLiteral("it is larger than %1 bytes").arg(kMaxPatchBytes);
    }
    // O_EXCL demands that the copy is new, so an existing file or link of that name makes the call
    // fail instead of being written through.
    const int out = ::open(QFile::encodeName(copy).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (out < 0) {
        // Kept before close, which may overwrite errno.
        const int err = errno;
        ::close(in);
        return QStringLiteral("it cannot be copied (%1)").arg(QString::fromLocal8Bit(std::strerror(err)));
    }
    QString why;
    qint64 total = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        // A signal interrupted the call before any data came; nothing is lost by trying again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = QStringLiteral("it cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
            break;
        }
        if (n == 0)
            break;
        // Counted before the block is written, so a block that passes the bound is dropped whole
        // and the copy never exceeds 1073741824 bytes.
        total += n;
        if (total > kMaxPatchBytes) { // it grew while it was read
            why = QStringLiteral("it is larger than %1 bytes").arg(kMaxPatchBytes);
            break;
        }
        // write may take fewer bytes than offered. If 65536 are offered and 40000 taken, the next
        // round offers the remaining 25536 from buffer + 40000.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                why = QStringLiteral("it cannot be copied (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
                break;
            }
            done += w;
        }
        // The break in the write loop leaves only that inner loop; this one ends the copy.
        if (!why.isEmpty())
            break;
    }
    ::close(in);
    // close can report a write error that was held back until now, so its result counts too. An
    // earlier reason is kept, being the first cause.
    if (::close(out) != 0 && why.isEmpty())
        why = QStringLiteral("it cannot be copied (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return why;
}

// A new private folder below $XDG_CACHE_HOME/pelmora; empty with the reason when none can be made.
QString newPrivateFolder(QString* reason)
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) // the XDG rule: relative values are ignored
        base = QDir::homePath() + QStringLiteral("/.cache");
    base += QStringLiteral("/pelmora");
    if (!QDir().mkpath(base)) {
        *reason = QStringLiteral("the folder %1 cannot be made").arg(base);
        return QString();
    }
    QTemporaryDir dir(base + QStringLiteral("/patch-XXXXXX")); // made with mode 0700
    if (!dir.isValid()) {
        *reason = dir.errorString();
        return QString();
    }
    // The folder must outlive this object, because the patch is started from it. Removal thereby
    // falls to the caller: Apply deletes it when the copy or the digest fails.
    dir.setAutoRemove(false);
    return dir.path();
}

} // namespace

clsPatch::clsPatch() : m_starter(win32::ShellOpen), m_version(defaultRunningVersion) {}

void clsPatch::setPath(const QString& NewPath)
{
    // The value is stored before the scan, so it stays set even when Rescan throws. The same holds
    // for the other two setters.
    m_path = NewPath;
    Rescan();
}

void clsPatch::setBaseName(const QString& NewBaseName)
{
    m_baseName = NewBaseName;
    Rescan();
}

void clsPatch::setExtension(const QString& NewExtension)
{
    m_extension = NewExtension;
    Rescan();
}

void clsPatch::Rescan()
{
    // Emptied first and filled only at the very end from a local list, so a throw halfway leaves
    // no partial set behind.
    m_found.clear();
    if (m_path.isEmpty() || m_baseName.isEmpty() || m_extension.isEmpty())
        return;
    const QDir dir(m_path);
    if (!dir.exists())
        throw com::ComError(kPathNotFound, kAppTitle, QStringLiteral("Path not found: %1").arg(m_path));
    std::vector<Found> found;
    // The sort order fixed here is the order of NewEnum and of the positions Item accepts.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : files) {
        // completeBaseName cuts at the last dot only. "Pelmora Patch.4.01.597.run" gives the base
        // "Pelmora Patch.4.01.597" and the suffix "run"; without the 14 characters of the stem
        // "4.01.597" is left for Parse. The extension is therefore set without a dot.
        const QString base = info.completeBaseName();
        if (info.suffix().compare(m_extension, Qt::CaseInsensitive) != 0 ||
            !base.startsWith(m_baseName, Qt::CaseInsensitive))
            continue;
        const int32_t number = Parse(base.mid(m_baseName.size()));
        if (number < 0)
            continue;
        // Compares numbers, not names: "4.1" and "4.01" both parse to 401000, so two files named
        // that way collide here.
        for (const Found& f : found) {
            if (f.number == number)
                throw com::ComError(com::vbeKeyExists, kAppTitle,
                                    com::vbErrorText(com::vbeKeyExists) + QStringLiteral(": ") + f.file +
                                        QStringLiteral(", ") + info.absoluteFilePath());
        }
        found.push_back({number, info.absoluteFilePath()});
    }
    m_found = std::move(found);
}

int32_t clsPatch::Parse(const QString& Version)
{
    // At most nine digits per part keeps toLongLong and the product below well inside 64 bits. An
    // empty part, as in "4..1", fails the match as well.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const QStringList parts = Version.split(QLatin1Char('.'));
    if (parts.size() < 2 || parts.size() > 3)
        return kUnknownVersion;
    for (const QString& p : parts) {
        if (!digits.match(p).hasMatch())
            return kUnknownVersion;
    }
    const int64_t major = parts[0].toLongLong();
    const int64_t minor = parts[1].toLongLong();
    const int64_t revision = parts.size() == 3 ? parts[2].toLongLong() : 0;
    if (minor > 99 || revision > 999)
        return kUnknownVersion;
    // "4.01.597" becomes (4 × 100 + 1) × 1000 + 597 = 401597. The limits on minor and revision
    // stop one part from spilling into the next, so numeric order is version order. "21474.83.647"
    // is the highest version that fits in int32_t.
    const int64_t number = (major * 100 + minor) * 1000 + revision;
    return number > INT32_MAX ? kUnknownVersion : static_cast<int32_t>(number);
}

QString clsPatch::PatchID(int32_t VerNo)
{
    // Takes Parse's number apart again: 401597 / 100000 = 4, 401597 / 1000 = 401 and 401 % 100 =
    // 1, 401597 % 1000 = 597. Padding gives "4.01.597".
    const int32_t major = VerNo / 100000;
    const int32_t minor = (VerNo / 1000) % 100;
    const int32_t revision = VerNo % 1000;
    QString text = QStringLiteral("%1.%2").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
    if (revision > 0)
        text += QStringLiteral(".%1").arg(revision, 3, 10, QLatin1Char('0'));
    return text;
}

// The pointer leads into m_found and is good only until the next Rescan.
const clsPatch::Found* clsPatch::find(int32_t VerNo) const
{
    for (const Found& f : m_found) {
        if (f.number == VerNo)
            return &f;
    }
    return nullptr;
}

QString clsPatch::FileOf(int32_t VerNo) const
{
    const Found* f = find(VerNo);
    return f ? f->file : QString();
}

int32_t clsPatch::Item(const com::Variant& Index) const
{
    if (Index.isString()) {
        for (const Found& f : m_found) {
            // Compares with the padded text PatchID writes, so "4.01" finds version 401000 but
            // "4.1" does not.
            if (PatchID(f.number) == Index.stringValue())
                return f.number;
        }
        com::raiseVb(com::vbeInvalidCall, kAppTitle);
    }
    const int32_t i = com::CLng(Index);
    if (i < 1 || i > Count())
        com::raiseVb(com::vbeSubscript, kAppTitle);
    return m_found[static_cast<size_t>(i - 1)].number;
}

std::vector<int32_t> clsPatch::NewEnum() const
{
    std::vector<int32_t> numbers;
    for (const Found& f : m_found)
        numbers.push_back(f.number);
    return numbers;
}

std::map<int32_t, QString> clsPatch::AllowedPatches()
{
    std::map<int32_t, QString> allowed;
    const QString file = registry::machineSettingsPath();
    const QString reason = untrustedReason(file);
    if (!reason.isEmpty()) {
        Log(0, QStringLiteral("The list of patches in %1 is not used: %2.").arg(file, reason));
        return allowed;
    }
    // Lowercase only, because Apply compares the text exactly with what sha256Of returns.
    static const QRegularExpression sha256(QStringLiteral("^[0-9a-f]{64}$"));
    const registry::SettingsStore store(file);
    for (const QString& name : store.valueNames(kPatchesKey)) {
        const int32_t number = Parse(name);
        const std::optional<registry::Value> value = store.value(kPatchesKey, name);
        if (number < 0) {
            Log(0, QStringLiteral("The listed patch %1 is not used: the name is no version.").arg(name));
            continue;
        }
        if (!value || value->type != registry::ValueType::String || !sha256.match(value->text).hasMatch()) {
            Log(0, QStringLiteral("The listed patch %1 is not used: its digest is no lowercase hex SHA-256.").arg(name));
            continue;
        }
        // Names are keyed by number, so "4.1" and "4.01" share one entry and the later one in the
        // store's order wins.
        allowed[number] = value->text;
    }
    return allowed;
}

int32_t clsPatch::Recent() const
{
    const int32_t current = Parse(m_version());
    const std::map<int32_t, QString> allowed = AllowedPatches();
    int32_t best = 0;
    for (const Found& f : m_found) {
        // Dividing by 100000 leaves the major release. Running 4.01.500 (401500) with 4.02
        // (402000) and 5.00 (500000) found and listed, 402000 is chosen, since 5 differs from 4.
        if (f.number > best && f.number / 100000 == current / 100000 && allowed.count(f.number))
            best = f.number;
    }
    return best > current ? best : 0;
}

int32_t clsPatch::Apply(int32_t VerNo)
{
    // Cleared before the lookup, so a reason from an earlier call does not remain when this one
    // returns -1.
    m_lastReason.clear();
    const Found* found = find(VerNo);
    if (!found)
        return kUnknownVersion;
    const QString file = found->file;
    const QString version = PatchID(VerNo);
    auto refuse = [&](const QString& why) {
        m_lastReason = QStringLiteral("The patch %1 (version %2) is not started: %3.").arg(file, version, why);
        Log(0, m_lastReason);
        return kRefused;
    };
    // Looked up before anything is copied, so a file whose version is not listed is not even
    // opened. The list is read again here because it may have changed since Recent.
    const std::map<int32_t, QString> allowed = AllowedPatches();
    const auto listed = allowed.find(VerNo);
    if (listed == allowed.end())
        return refuse(QStringLiteral("it is not listed"));

    QString reason;
    const QString folder = newPrivateFolder(&reason);
    if (folder.isEmpty())
        return refuse(reason);
    const QString copy = folder + QLatin1Char('/') + QFileInfo(file).fileName();
    if (const QString why = copyPatch(file, copy); !why.isEmpty()) {
        QDir(folder).removeRecursively();
        return refuse(why);
    }
    // The copy is hashed, not the file in the shared folder. Another user could exchange that file
    // between the check and the start; the copy lies in a folder with mode 0700.
    const QString digest = sha256Of(copy, &reason);
    if (digest != listed->second) {
        QDir(folder).removeRecursively();
        return refuse(digest.isEmpty() ? QStringLiteral("its copy cannot be read (%1)").arg(reason)
                                       : QStringLiteral("its SHA-256 %1 is not the listed %2").arg(digest, listed->second));
    }
    // The mode given to open was subject to the umask; this sets the owner's execute right
    // regardless of it.
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const int32_t result = m_starter(copy, QStringLiteral("/"));
    // Up to 32 means the starter failed. kRefused (5) and -1 also lie below that bound, so callers
    // need just one test, above 32.
    if (result <= 32) {
        m_lastReason = QStringLiteral("The patch %1 (version %2) could not be started (%3).").arg(file, version).arg(result);
        Log(0, m_lastReason);
    }
    return result;
}

double clsPatch::PatchDate(int32_t VerNo) const
{
    const Found* found = find(VerNo);
    if (!found)
        return 0.0;
    // The date is only shown in the question, so a failure to read it yields the zero date and the
    // patch can still be offered.
    try {
        const std::optional<win32::FileTimes> times = win32::fileTimes(found->file);
        if (!times || !times->created.isValid())
            return 0.0;
        return common::fromDateTime(times->created);
    } catch (const com::ComError&) {
        return 0.0;
    }
}

} // namespace PelmoraShell

namespace PelmoraShell {

void CheckPatch(const QString& Folder)
{
    clsPatch patch;
    int32_t recent = 0;
    try {
        // The folder is set last: the first two calls return early from Rescan because a value is
        // still empty, so the folder is scanned once.
        patch.setBaseName(kPatchBaseName);
        patch.setExtension(kPatchExtension);
        patch.setPath(Folder);
        recent = patch.Recent();
    } catch (const std::exception& e) {
        // A stray file in the shared folder must not keep the program from its database.
        Log(0, QStringLiteral("No patch is offered from %1: %2").arg(Folder, QString::fromUtf8(e.what())));
        return;
    }
    if (recent <= 0)
        return;
    const QString message = AppText(1901) + QStringLiteral(" (") + clsPatch::PatchID(recent) + QStringLiteral(" - ") +
                            ShortDateText(patch.PatchDate(recent)) + QStringLiteral(")\n") + AppText(1902) +
                            QStringLiteral("\n") + AppText(1903);
    if (forms::MsgBox(message, forms::vbYesNo + forms::vbQuestion, AppText(1900)) != forms::vbYes)
        return;
    if (patch.Apply(recent) > 32) {
        EndProgram(0);
        return;
    }
    // LastReason has text here: the version came from the found set, so Apply got past its lookup
    // and either refused or failed to start the copy.
    forms::MsgBox(patch.LastReason(), forms::vbOKOnly + forms::vbExclamation, AppText(1900));
}

} // namespace PelmoraShell
