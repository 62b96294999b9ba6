// PelmoraJetReader FILE: reads the Jet database FILE, open on file descriptor 4 (its caller opened
// it without following a link), into a SQLite database written through the file descriptor 3 (a
// memory file its caller made), then ends. It is started by the file
// provider with limits on time and memory; libmdb runs here, apart from the user's data.
//
// Ends with 0 when the snapshot is complete; otherwise writes one line saying why to standard
// error and ends with kUnreadable (the file) or kFailed (the snapshot or the reader itself).
#include "platform/ado/jetimport.h"

#include <QString>

#include <cstdio>
#include <new>
#include <sys/stat.h>

namespace {

constexpr int kUnreadable = 2;
constexpr int kFailed = 3;
constexpr int kSnapshotFd = 3;
constexpr int kDatabaseFd = 4;

int say(int code, const QString& why)
{
    std::fputs(why.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return say(kFailed, QStringLiteral("usage: PelmoraJetReader FILE (FILE open on descriptor 4, the snapshot goes to descriptor 3)"));
    struct stat st {};
    if (::fstat(kSnapshotFd, &st) != 0 || !S_ISREG(st.st_mode))
        return say(kFailed, QStringLiteral("no snapshot file on descriptor 3"));
    if (::fstat(kDatabaseFd, &st) != 0)
        return say(kFailed, QStringLiteral("no database file on descriptor 4"));
    try {
        ado::jet::importJet(kDatabaseFd, QStringLiteral("/proc/self/fd/%1").arg(kSnapshotFd));
    } catch (const ado::jet::Unreadable& e) {
        return say(kUnreadable, e.why);
    } catch (const ado::jet::SnapshotFailed& e) {
        return say(kFailed, QStringLiteral("its snapshot could not be written: ") + e.why);
    } catch (const std::bad_alloc&) {
        return say(kFailed, QStringLiteral("reading it needs more memory than the reader may use"));
    }
    return 0;
}
