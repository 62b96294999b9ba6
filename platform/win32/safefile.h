#pragma once
// Files in a folder that other logins may write (an office's shared folder). What is found there
// may be another user's input, and what is made there can be raced, so:
// - an existing file is opened without following a link, used only when it is a regular file,
//   read with a size bound and never blocking (a FIFO or device is refused, not read);
// - a new file is created new and exclusively (O_EXCL | O_NOFOLLOW, relative to the folder's
//   descriptor), written, synced and renamed into place, so a planted link is replaced, never
//   written through, and a killed run leaves the old file whole;
// - a file made there gets the folder's mode: group-writable in a group-shared folder, private
//   (0600) otherwise, whatever the umask.
// A name read from a file (a journal, a settings line) is a file of the folder only when
// isPlainFileName says so. Failures raise com::ComError 75 ("Path/File access error") with a
// text naming the file. Nothing here is meant for files the user alone may write: it works there
// too, but QFile is fine for those.
#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace win32 {

// What a name is, without following a link.
enum class FileKind { Missing, Regular, Link, Other };
FileKind fileKind(const QString& path);
// "a link", "not a regular file": for messages that say why a file is refused.
QString fileKindText(FileKind kind);

// A bare file name: not empty, no folder separator, not "." or "..", no control character.
bool isPlainFileName(const QString& name);

struct FileRead {
    enum Status { Ok, Missing, Refused };
    Status status = Missing;
    QByteArray bytes;
    QString problem; // why it was refused
};
// The whole file, when it is a regular file (not a link) of at most maxBytes.
FileRead readRegularFile(const QString& path, qint64 maxBytes);

// The mode a new file in folder gets: 0660 when the folder is group-writable, else 0600.
mode_t newFileMode(const QString& folder);

// Replaces path with bytes, or makes it: written under a new name beside it, synced, renamed over
// it. An existing file keeps its mode; a new one gets newFileMode. A path that is a link or not a
// regular file is refused (raises, naming it) and left as it is.
void writeFileReplacing(const QString& path, const QByteArray& bytes);

// Opens a regular file for writing without following a link, creating it (with newFileMode)
// when it is missing; with truncate its old content goes. Raises, naming the file, when it is a
// link, a FIFO, a device, a file with another name (a hard link) or cannot be opened. The caller
// closes the descriptor.
int openRegularForWriting(const QString& path, bool truncate);

// Creates path new and exclusively (O_EXCL | O_NOFOLLOW) with newFileMode; -1 with errno set when
// the name is taken (EEXIST) or the folder refuses it. The caller closes the descriptor.
int createNewFile(const QString& path);

// Gives a regular file that another library made (a database engine, say) the mode of its
// folder; a link or a missing file is left alone. False when it is not a regular file.
bool matchFolderMode(const QString& path);

// The folder part of path ("." for a bare name, "/" for a file of the root).
QString folderOfPath(const QString& path);


// One folder held open: its files are reached by plain name relative to its descriptor, so a
// link or a renamed folder on the way cannot send a read, create, rename or remove elsewhere.
// The folder's own path is the caller's (a setting), not a name found in a file.
class FolderHandle {
public:
    // Raises 75 naming the folder when it cannot be opened (missing, not a folder, no access).
    explicit FolderHandle(const QString& folder);
    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    int fd() const { return m_fd; }
    const QString& path() const { return m_path; }
    QString filePath(const QString& name) const;
    // The folder's path with every link resolved (through the open descriptor).
    QString realPath() const;
    // 0660 when the folder is group-writable, else 0600.
    mode_t newMode() const;

    FileKind kind(const QString& name) const;
    // Whether name (not followed) is the file open as fd.
    bool names(const QString& name, int fd) const;
    FileRead read(const QString& name, qint64 maxBytes) const;
    // Created new and exclusively (O_EXCL | O_NOFOLLOW) with newMode(), open for reading and
    // writing; -1 with errno set when the name is taken or the folder refuses it.
    int createNew(const QString& name) const;
    // Renames within the folder, never following a link; without replace an existing target
    // makes it fail with EEXIST. False with errno set on failure.
    bool rename(const QString& from, const QString& to, bool replace) const;
    // Removes the name (a link itself, never its target); true when it is gone.
    bool remove(const QString& name) const;

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace win32
