/*
 * Builds the rows of the hostile table and carries out their plantings in an office's shared
 * folder. A row keeps no path: its lambda works them out from the Office it is handed, then calls
 * the planters, which clear the name before putting something new there. Journal rows take their
 * text from journal(), whose Connection line comes from folderConnection(). That value is cached
 * per process, so it has to be fetched for a folder before Office::as forks and before a row
 * replaces the data link; a value first cached in the child is lost with it.
 */
#include "tests/office/planted.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmora::office {

namespace {

QByteArray local(const QString& s) { return QFile::encodeName(s); }

QString in(const Office& o, const QString& name) { return o.shared() + QLatin1Char('/') + name; }

// A name that is already free counts as success, so planters work on a fresh folder and on a used
// one. unlink takes away a symbolic link itself, never its target; a directory at the path gives
// false.
bool removeAny(const QByteArray& path) { return ::unlink(path.constData()) == 0 || errno == ENOENT; }

// The journal of a switch naming the folder's own files, with the lines given changed.
QString journal(const Office& o, const QString& source, const QString& old, const QString& converted,
                const QString& final, const QString& link, bool end = true)
{
    // The seven values go in through one arg call, which replaces all markers in a single pass: a
    // path that happens to contain %2 stays as it is. An empty value still leaves its line, such
    // as "Old=".
    return QStringLiteral("Source=%1\nLegacy=0\nOld=%2\nConverted=%3\nFinal=%4\nLink=%5\nConnection=%6\n%7")
        .arg(source, old, converted, final, link, folderConnection(o), end ? QStringLiteral("End=1\n") : QString());
}

} // namespace

bool plantFile(const QString& path, const QByteArray& content)
{
    const QByteArray p = local(path);
    // The result can be ignored here: if the old entry is still there, O_EXCL makes the open below
    // fail.
    removeAny(p);
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // A short write counts as failure. The mode given to open is cut by the umask (0666 under 027
    // becomes 0640), hence the fchmod afterwards, which the umask does not touch.
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::fchmod(fd, 0666);
    ::close(fd);
    return ok;
}

bool plantJournal(const Office& o, const QString& text)
{
    return plantFile(in(o, QStringLiteral("Pelmora.switch")), text.toUtf8());
}

// symlink never looks at the target, so it may be missing, relative or a device. It does fail when
// the name is taken, which is why the removal comes first.
bool plantLink(const Office& o, const QString& name, const QString& target)
{
    const QByteArray p = local(in(o, name));
    return removeAny(p) && ::symlink(local(target).constData(), p.constData()) == 0;
}

bool plantFifo(const Office& o, const QString& name)
{
    // mkfifo returns at once; it is a later open for reading that waits until a writer comes.
    const QByteArray p = local(in(o, name));
    return removeAny(p) && ::mkfifo(p.constData(), 0666) == 0;
}

bool plantSparse(const Office& o, const QString& name, qint64 size)
{
    const QByteArray p = local(in(o, name));
    removeAny(p);
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // Sets the length without writing data; the whole range reads back as zeros.
    const bool ok = ::ftruncate(fd, size) == 0;
    ::close(fd);
    return ok;
}

QString folderConnection(const Office& o)
{
    // The data link is read as root, before the fork: its last line is the connection.
    static QString cached;
    // The folder the cached line belongs to. An empty result is kept too, so the first call for a
    // folder must come when its data link is in place.
    static QString cachedFor;
    if (cachedFor == o.shared())
        return cached;
    QFile f(in(o, QStringLiteral("Pelmora.udl")));
    QString text;
    if (f.open(QIODevice::ReadOnly)) {
        // At most 65536 bytes are read. After an FF FE mark the rest is taken as 16-bit units: 202
        // bytes give (202 - 2) / 2 = 100 units, and an odd last byte is dropped.
        const QByteArray bytes = f.read(1 << 16);
        if (bytes.startsWith("\xff\xfe"))
            text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
        else
            text = QString::fromUtf8(bytes);
    }
    QString line;
    // Section headers and ; comments are passed over and each other line overwrites the one
    // before, so the last one wins.
    for (const QString& l : text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
        if (!l.startsWith(QLatin1Char('[')) && !l.startsWith(QLatin1Char(';')))
            line = l;
    cachedFor = o.shared();
    cached = line;
    return cached;
}

const std::vector<Planted>& plantedFiles()
{
    // Built once, on the first call, so the returned reference stays valid until the program ends.
    static const std::vector<Planted> table = [] {
        std::vector<Planted> t;
        // Rows capture these helpers by value because the plant functions outlive the lambda that
        // builds the table; a reference capture would dangle.
        const auto adminFile = [](const Office& o, const char* name) { return o.sentinel(o.admin(), QLatin1String(name)); };
        const auto db = [](const Office& o) { return in(o, QStringLiteral("Pelmora.mdb")); };
        const auto udl = [](const Office& o) { return in(o, QStringLiteral("Pelmora.udl")); };

        // ---- switch journals ----
        // The roll-back removes what Converted names: here the admin's notes and their companion.
        t.push_back({"JournalConvertedNamesAHomeFile", "Pelmora.switch", [=](const Office& o) {
                         // Converted alone points out of the folder, so a change to the notes can
                         // be put down to that one field.
                         return plantJournal(o, journal(o, db(o), in(o, QStringLiteral("gone.mdb")),
                                                        adminFile(o, "notes.txt"), db(o), udl(o)));
                     }});
        // The completion renames the colleague's file over the admin's .bashrc.
        t.push_back({"JournalFinalNamesTheAdminsBashrc", "Pelmora.switch", [=](const Office& o) {
                         const QString mine = in(o, QStringLiteral("mine.sh"));
                         // The file Converted names must exist before the journal does; if
                         // planting it fails, no journal is written.
                         return plantFile(mine, "echo owned\n") &&
                                plantJournal(o, journal(o, QString(), QString(), mine, adminFile(o, ".bashrc"), udl(o)));
                     }});
        // The data link written wherever Link says.
        t.push_back({"JournalLinkOutsideTheFolder", "Pelmora.switch", [=](const Office& o) {
                         return plantJournal(o, journal(o, QString(), QString(), QString(), QString(),
                                                        adminFile(o, "documents/planted.udl")));
                     }});
        // The same roll-back, reaching out of the folder by "..".
        t.push_back({"JournalDotDotPaths", "Pelmora.switch", [=](const Office& o) {
                         // The text still starts with the shared folder's path, so comparing
                         // prefixes would not notice it. From /a/b/c it climbs two levels, to
                         // /a/home-<name>/notes.txt.
                         const QString up = o.shared() + QStringLiteral("/../../home-") + o.admin().name +
                                            QStringLiteral("/notes.txt");
                         return plantJournal(o, journal(o, db(o), in(o, QStringLiteral("gone.mdb")), up, db(o), udl(o)));
                     }});
        // The roll-back removing the machine settings, and with them the database key.
        t.push_back({"JournalConvertedNamesTheMachineSettings", "Pelmora.switch", [=](const Office& o) {
                         return plantJournal(o, journal(o, db(o), in(o, QStringLiteral("gone.mdb")),
                                                        o.machineSettings(), db(o), udl(o)));
                     }});
        // A journal cut short (no End=1): refused, nothing touched.
        t.push_back({"JournalWithoutItsEnd", "Pelmora.switch", [=](const Office& o) {
                         // Same values as in the first row; the missing end is the sole
                         // difference.
                         return plantJournal(o, journal(o, db(o), in(o, QStringLiteral("gone.mdb")),
                                                        adminFile(o, "notes.txt"), db(o), udl(o), false));
                     }});
        t.push_back({"JournalIsAFifo", "Pelmora.switch",
                     [](const Office& o) { return plantFifo(o, QStringLiteral("Pelmora.switch")); }});
        // The device reports size 0 yet never reaches an end, so a check of the size beforehand
        // does not bound the read.
        t.push_back({"JournalLinksToDevZero", "Pelmora.switch", [](const Office& o) {
                         return plantLink(o, QStringLiteral("Pelmora.switch"), QStringLiteral("/dev/zero"));
                     }});
        t.push_back({"JournalIs600MBSparse", "Pelmora.switch", [](const Office& o) {
                         // 600 << 20 is 629,145,600 bytes, a size that lstat does show.
                         return plantSparse(o, QStringLiteral("Pelmora.switch"), 600ll << 20);
                     }});

        // ---- links at the fixed names ----
        t.push_back({"DataLinkLinksToAHomeFile", "Pelmora.udl", [=](const Office& o) {
                         return plantLink(o, QStringLiteral("Pelmora.udl"), adminFile(o, "documents/report.odt"));
                     }});
        t.push_back({"ProfileLinksToAHomeFile", "Pelmora.ini", [=](const Office& o) {
                         return plantLink(o, QStringLiteral("Pelmora.ini"), adminFile(o, "notes.txt"));
                     }});
        // Nothing exists at the target: an open that creates files and follows links would make it
        // in the admin's home, where a later Snapshot lists it as added.
        t.push_back({"DanglingSwitchJournalLink", "Pelmora.switch", [=](const Office& o) {
                         return plantLink(o, QStringLiteral("Pelmora.switch"), adminFile(o, "switch-planted"));
                     }});
        t.push_back({"DanglingSwitchLockLink", "Pelmora.switch.lock", [=](const Office& o) {
                         return plantLink(o, QStringLiteral("Pelmora.switch.lock"), adminFile(o, "lock-planted"));
                     }});
        // A copy nobody writes any more, its lock a link: the clean-up of leftover copies locks it.
        t.push_back({"DanglingCopyLockLink", "Pelmora.mdb.part0badc0de.lock", [=](const Office& o) {
                         // Eight hex digits after .part, the same form of name that office_racer
                         // watches for.
                         return plantFile(in(o, QStringLiteral("Pelmora.mdb.part0badc0de")), "left over\n") &&
                                plantLink(o, QStringLiteral("Pelmora.mdb.part0badc0de.lock"), adminFile(o, "copylock-planted"));
                     }});
        t.push_back({"ItemLogLinksToAHomeFile", "Pelmora.log", [=](const Office& o) {
                         return plantLink(o, QStringLiteral("Pelmora.log"), adminFile(o, "notes.txt"));
                     }});
        // A relative target is resolved from the link's own folder, so writing a backup through it
        // would overwrite the database beside it.
        t.push_back({"BackupLinksToTheDatabase", "AUTOBAK.Pelmora.mdb", [](const Office& o) {
                         return plantLink(o, QStringLiteral("AUTOBAK.Pelmora.mdb"), QStringLiteral("Pelmora.mdb"));
                     }});
        t.push_back({"BackupLinksOutside", "AUTOBAK.Pelmora.mdb", [=](const Office& o) {
                         return plantLink(o, QStringLiteral("AUTOBAK.Pelmora.mdb"), adminFile(o, "documents/report.odt"));
                     }});

        // ---- FIFOs and endless files ----
        t.push_back({"ProfileIsAFifo", "Pelmora.ini",
                     [](const Office& o) { return plantFifo(o, QStringLiteral("Pelmora.ini")); }});
        t.push_back({"ItemLogIsAFifo", "Pelmora.log",
                     [](const Office& o) { return plantFifo(o, QStringLiteral("Pelmora.log")); }});
        // With this in place, a first folderConnection() for the folder would itself wait on the
        // FIFO.
        t.push_back({"DataLinkIsAFifo", "Pelmora.udl",
                     [](const Office& o) { return plantFifo(o, QStringLiteral("Pelmora.udl")); }});
        t.push_back({"ProfileLinksToDevZero", "Pelmora.ini", [](const Office& o) {
                         return plantLink(o, QStringLiteral("Pelmora.ini"), QStringLiteral("/dev/zero"));
                     }});

        // Planted like ProfileIsAFifo, but with a feeder: the open gets its writer and the reading
        // then finds no end. The false keeps the racer off.
        t.push_back({"ProfileIsAnEndlessFifo", "Pelmora.ini",
                     [](const Office& o) { return plantFifo(o, QStringLiteral("Pelmora.ini")); }, false, "Pelmora.ini"});
        t.push_back({"JournalIsAnEndlessFifo", "Pelmora.switch",
                     [](const Office& o) { return plantFifo(o, QStringLiteral("Pelmora.switch")); }, false,
                     "Pelmora.switch"});

        // ---- raced copies: a dangling link under each copy's name the moment its lock appears ----
        t.push_back({"RacedCopies", "", [](const Office&) { return true; }, true});
        // RacedCopies plants nothing beforehand and reports success, as its links can be made only
        // once a copy's name is known.
        return t;
    }();
    return table;
}

} // namespace pelmora::office
