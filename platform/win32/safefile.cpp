/*
 * Opens, reads, creates and replaces files through descriptors, so that the checks apply to the
 * very file that is then used. The path functions split a path into folder and name; those that
 * write or create open the folder first and work relative to it, while FolderHandle keeps one
 * folder open across many calls. Existing files are opened without following a link in the last
 * part of the path and then tested with fstat. New files start as 0600 and get their final mode by
 * fchmod. Some functions raise and others return false or -1 with errno, so errno is often saved
 * before a cleanup call can change it.
 */
#include "platform/win32/safefile.h"

#include "platform/com/comerror.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {

namespace {

const QString kSource = QStringLiteral("Win32");
constexpr int32_t kFileAccess = 75; // VB's "Path/File access error"

[[noreturn]] void raise(const QString& path, const QString& why)
{
    throw com::ComError(kFileAccess, kSource, QStringLiteral("%1: %2").arg(path, why));
}

// Takes the number as an argument, so a caller can save errno first and do its cleanup before
// making the text.
QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString nameOf(const QString& path)
{
    const qsizetype cut = path.lastIndexOf(u'/');
    return cut < 0 ? path : path.mid(cut + 1);
}

// A descriptor of the folder that holds path; the folder's own path is the caller's, not a name
// found in a file, so links on the way to it are followed.
class Folder {
public:
    // When the constructor raises, the destructor does not run, which is right, as there is no
    // descriptor to close. Once built, the object closes the folder on each way out, a raise
    // included.
    explicit Folder(const QString& path)
        : m_fd(::open(QFile::encodeName(folderOfPath(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0)
            raise(path, QStringLiteral("its folder cannot be opened (%1)").arg(errnoText(errno)));
    }
    ~Folder() { ::close(m_fd); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd() const { return m_fd; }
    // A folder of mode 0770 gives 0660 and one of 0755 gives 0600. If fstat fails, the private
    // mode is used.
    mode_t newMode() const
    {
        struct stat st {};
        return ::fstat(m_fd, &st) == 0 && (st.st_mode & S_IWGRP) ? 0660 : 0600;
    }

private:
    int m_fd;
};

// Link can only come out when st was filled without following links (lstat, or fstatat with
// AT_SYMLINK_NOFOLLOW); fstat on an open file does not report one.
FileKind kindOf(const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return FileKind::Link;
    return S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Other;
}

// write may take only part of the data: if 4 of 10 bytes go, p moves on by 4 and the loop goes
// round for the other 6. A result of 0 counts as failure, or the loop might not end. On false,
// errno is left for the caller.
bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

// "a/b.ini" gives "a", "/b.ini" gives "/" and "b.ini" gives ".". Only "/" separates here.
QString folderOfPath(const QString& path)
{
    const qsizetype cut = path.lastIndexOf(u'/');
    if (cut < 0)
        return QStringLiteral(".");
    return cut == 0 ? QStringLiteral("/") : path.left(cut);
}

FileKind fileKind(const QString& path)
{
    struct stat st {};
    // Whatever makes lstat fail counts as Missing, a folder that may not be searched included.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return FileKind::Missing;
    return kindOf(st);
}

// The texts are worded to follow "it is" in the messages built below.
QString fileKindText(FileKind kind)
{
    switch (kind) {
    case FileKind::Missing:
        return QStringLiteral("missing");
    case FileKind::Regular:
        return QStringLiteral("a regular file");
    case FileKind::Link:
        return QStringLiteral("a link, which is not followed");
    case FileKind::Other:
        break;
    }
    return QStringLiteral("not a regular file");
}

bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    // The backslash is refused too, although it is an ordinary character in names on this
    // platform.
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

FileRead readRegularFile(const QString& path, qint64 maxBytes)
{
    FileRead r;
    // O_NOFOLLOW makes a link as the last part fail with ELOOP; links among the folders before it
    // are followed. O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO,
    // which the fstat test then refuses.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // Only ENOENT means missing, and the default status of r says so already. Other errors,
        // such as no permission, are refusals with a reason.
        if (err == ENOENT)
            return r;
        r.status = FileRead::Refused;
        r.problem = err == ELOOP ? fileKindText(FileKind::Link) : errnoText(err);
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        r.status = FileRead::Refused;
        r.problem = fileKindText(FileKind::Other);
        return r;
    }
    // This early test spares reading a file known to be too large; the loop guards against one
    // that grows afterwards.
    if (st.st_size > maxBytes) {
        ::close(fd);
        r.status = FileRead::Refused;
        r.problem = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        return r;
    }
    // The size may change while it is read: never more than the bound.
    r.bytes.resize(qsizetype(std::min<qint64>(st.st_size, maxBytes)) + 1);
    // The buffer has one byte more than the file, so the end shows as a read of 0 without growing
    // it. With a bound of 100 and a file of 40 bytes it holds 41. Should the file keep growing, it
    // becomes 41 * 2 + 1 = 83, then min(167, 101) = 101, and a full 101 proves that the bound is
    // passed.
    qint64 got = 0;
    for (;;) {
        if (got == r.bytes.size()) {
            if (got > maxBytes)
                break;
            r.bytes.resize(qsizetype(std::min<qint64>(got * 2 + 1, maxBytes + 1)));
        }
        const ssize_t n = ::read(fd, r.bytes.data() + got, size_t(r.bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            // Starts over with a fresh result, so bytes read before the failure are not handed
            // out.
            r = FileRead{FileRead::Refused, {}, errnoText(err)};
            return r;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got > maxBytes)
        return FileRead{FileRead::Refused, {}, QStringLiteral("larger than %1 bytes").arg(maxBytes)};
    // Cuts off the spare byte and whatever a file that shrank meanwhile left unfilled.
    r.bytes.truncate(qsizetype(got));
    r.status = FileRead::Ok;
    return r;
}

// The same rule as Folder::newMode, but by path and following links, for callers without an open
// folder.
mode_t newFileMode(const QString& folder)
{
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return 0600;
    return (st.st_mode & S_IWGRP) ? 0660 : 0600;
}

void writeFileReplacing(const QString& path, const QByteArray& bytes)
{
    Folder folder(path);
    const QByteArray name = QFile::encodeName(nameOf(path));
    mode_t mode = folder.newMode();
    // -1 stands for "no old file", in which case the group that the system gave the new file is
    // left alone.
    gid_t group = gid_t(-1);
    struct stat st {};
    if (::fstatat(folder.fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (kindOf(st) != FileKind::Regular)
            raise(path, QStringLiteral("it is %1, and is left as it is").arg(fileKindText(kindOf(st))));
        // Only the read and write bits carry over: an old mode of 0755 becomes 0644.
        mode = st.st_mode & 0666;
        group = st.st_gid;
    }
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // For "a.ini" and the number 255 this is ".a.ini.newff". It must be in the same folder,
        // because a rename works only within one file system.
        temp = '.' + name + ".new" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        fd = ::openat(folder.fd(), temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a taken name is worth another try; other errors would come back each time.
        if (fd < 0 && errno != EEXIST)
            raise(path, QStringLiteral("a new file beside it cannot be made (%1)").arg(errnoText(errno)));
    }
    if (fd < 0)
        raise(path, QStringLiteral("no free name beside it"));
    // The umask does not decide who else may write a shared file; the folder (or the old file) does.
    const bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Saved now, because fchown and close below may change errno.
    const int err = errno;
    if (group != gid_t(-1))
        (void)::fchown(fd, uid_t(-1), group); // kept where this login may; else the folder's
    // close stands first so that it runs even when an earlier step failed. Its own result counts
    // as well, since some file systems report a failed write only there.
    if (::close(fd) != 0 || !ok) {
        ::unlinkat(folder.fd(), temp.constData(), 0);
        raise(path, errnoText(ok ? errno : err));
    }
    // The rename comes only after the data is synced, so the name passes from the whole old file
    // to the whole new one. The folder is synced last to make the new name itself durable.
    if (::renameat(folder.fd(), temp.constData(), folder.fd(), name.constData()) != 0) {
        const int renameErr = errno;
        ::unlinkat(folder.fd(), temp.constData(), 0);
        raise(path, errnoText(renameErr));
    }
    ::fsync(folder.fd());
}

int openRegularForWriting(const QString& path, bool truncate)
{
    Folder folder(path);
    const QByteArray name = QFile::encodeName(nameOf(path));
    int fd = ::openat(folder.fd(), name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    bool made = false;
    // Creating is a separate, exclusive step, so made is true only for a file of this call. If
    // someone else makes the name in between, O_EXCL fails and the function raises.
    if (fd < 0 && errno == ENOENT) {
        fd = ::openat(folder.fd(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        made = fd >= 0;
    }
    if (fd < 0)
        raise(path, errno == ELOOP ? fileKindText(FileKind::Link) : errnoText(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        raise(path, QStringLiteral("it is %1, and is left as it is").arg(fileKindText(FileKind::Other)));
    }
    // A file with another name (a hard link) may be a file outside the folder: writing it in
    // place would change that one too.
    if (st.st_nlink > 1) {
        ::close(fd);
        raise(path, QStringLiteral("it has another name (a hard link), and is left as it is"));
    }
    // Only a file made here gets the folder's mode; an existing one keeps its own.
    if (made)
        (void)::fchmod(fd, folder.newMode());
    // Emptying waits until all checks have passed. O_TRUNC in the open would already have wiped a
    // file that is then refused.
    if (truncate && ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        raise(path, errnoText(err));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // O_NONBLOCK was needed only for the open and has been cleared, so the caller gets an ordinary
    // blocking descriptor.
    return fd;
}

int createNewFile(const QString& path)
{
    const int dir = ::open(QFile::encodeName(folderOfPath(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    struct stat st {};
    const mode_t mode = ::fstat(dir, &st) == 0 && (st.st_mode & S_IWGRP) ? 0660 : 0600;
    const int fd = ::openat(dir, QFile::encodeName(nameOf(path)).constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // close and fchmod may change errno, and the caller needs the one from openat to tell a taken
    // name from other failures.
    const int err = errno;
    ::close(dir);
    if (fd >= 0)
        (void)::fchmod(fd, mode);
    errno = err;
    return fd;
}

bool matchFolderMode(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Only the owner (or root) may change a mode, so a file of another login is left as it is. The
    // result is still true: it tells that the file is regular, not that its mode was changed.
    if (regular && st.st_uid == ::geteuid())
        (void)::fchmod(fd, newFileMode(folderOfPath(path)));
    ::close(fd);
    return regular;
}


FolderHandle::FolderHandle(const QString& folder)
    : m_path(folder), m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (m_fd < 0)
        throw com::ComError(kFileAccess, kSource,
                            QStringLiteral("The folder %1 cannot be opened: %2").arg(folder, errnoText(errno)));
}

FolderHandle::~FolderHandle()
{
    ::close(m_fd);
}

// Only joins text. If the folder is renamed while open, this path still has the old name, though
// the descriptor follows the folder.
QString FolderHandle::filePath(const QString& name) const
{
    return m_path.endsWith(u'/') ? m_path + name : m_path + u'/' + name;
}

QString FolderHandle::realPath() const
{
    char buffer[PATH_MAX + 1];
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
    // readlink adds no terminating zero, so the length n is what bounds the text. The result is
    // empty when /proc cannot be read.
    const ssize_t n = ::readlink(self.constData(), buffer, PATH_MAX);
    return n > 0 ? QFile::decodeName(QByteArray(buffer, int(n))) : QString();
}

mode_t FolderHandle::newMode() const
{
    struct stat st {};
    return ::fstat(m_fd, &st) == 0 && (st.st_mode & S_IWGRP) ? 0660 : 0600;
}

FileKind FolderHandle::kind(const QString& name) const
{
    struct stat st {};
    if (::fstatat(m_fd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return FileKind::Missing;
    return kindOf(st);
}

bool FolderHandle::names(const QString& name, int fd) const
{
    struct stat named {}, open {};
    // Inode numbers are unique only within one device, so both must match. A link to the open file
    // does not count, as it is not itself a regular file.
    return ::fstatat(m_fd, QFile::encodeName(name).constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &open) == 0 && S_ISREG(named.st_mode) && named.st_ino == open.st_ino &&
           named.st_dev == open.st_dev;
}

FileRead FolderHandle::read(const QString& name, qint64 maxBytes) const
{
    // Without this test a name such as "../x" would lead out of the folder.
    if (!isPlainFileName(name))
        return FileRead{FileRead::Refused, {}, QStringLiteral("not a file name of the folder")};
    // Going through /proc/self/fd binds the path to the open folder, even if that was renamed. The
    // name is filled in last, so a "%1" inside it is not taken for a placeholder.
    return readRegularFile(QStringLiteral("/proc/self/fd/%1/%2").arg(m_fd).arg(name), maxBytes);
}

int FolderHandle::createNew(const QString& name) const
{
    const int fd = ::openat(m_fd, QFile::encodeName(name).constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd >= 0)
        (void)::fchmod(fd, newMode()); // whatever the umask
    return fd;
}

bool FolderHandle::rename(const QString& from, const QString& to, bool replace) const
{
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (replace)
        return ::renameat(m_fd, a.constData(), m_fd, b.constData()) == 0;
    if (::renameat2(m_fd, a.constData(), m_fd, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL means that the file system does not know the flag, ENOSYS that the kernel lacks the
    // call. Other errors, EEXIST among them, are the real answer and stay in errno.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link fails on an existing name, then the old goes.
    if (::linkat(m_fd, a.constData(), m_fd, b.constData(), 0) != 0)
        return false;
    ::unlinkat(m_fd, a.constData(), 0);
    return true;
}

bool FolderHandle::remove(const QString& name) const
{
    // A name that was already gone counts as success. With flags 0 a folder is not removed.
    return ::unlinkat(m_fd, QFile::encodeName(name).constData(), 0) == 0 || errno == ENOENT;
}

} // namespace win32
