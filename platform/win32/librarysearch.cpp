/*
 * Looks for a library file by building a list of folders in search order and returning the first
 * hit as an absolute path. configuredFolders adds the loader configuration's folders to the same
 * list, calling itself for included files. The result tells only that a regular file, or a link to
 * one, has that name; its contents are not looked at.
 */
#include "platform/win32/librarysearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace win32 {

namespace {

// The folders a loader configuration file names, following its include lines.
void configuredFolders(const QString& file, QStringList& out, int depth)
{
    // Depths 0 to 8 are read, so files that include each other cannot recurse for ever.
    if (depth > 8)
        return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    while (!f.atEnd()) {
        QString line = QString::fromLocal8Bit(f.readLine());
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QStringLiteral("include "))) {
            const QFileInfo pattern(QFileInfo(file).dir(), line.mid(8).trimmed());
            const QDir dir = pattern.dir();
            for (const QString& m : dir.entryList(QStringList{pattern.fileName()}, QDir::Files, QDir::Name))
                configuredFolders(dir.filePath(m), out, depth + 1);
        } else {
            out << line;
        }
    }
}

} // namespace

QString findLibrary(const QString& name, const QStringList& extraFolders)
{
    if (name.isEmpty())
        return QString();
    if (name.contains(QLatin1Char('/'))) {
        const QFileInfo direct(name);
        return direct.isFile() ? direct.absoluteFilePath() : QString();
    }
    // Empty parts are skipped, since QDir would take an empty path as the current folder.
    QStringList folders = qEnvironmentVariable("LD_LIBRARY_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders << extraFolders;
    configuredFolders(QStringLiteral("/etc/ld.so.conf"), folders, 0);
    folders << QStringLiteral("/lib/x86_64-linux-gnu") << QStringLiteral("/usr/lib/x86_64-linux-gnu")
            << QStringLiteral("/lib64") << QStringLiteral("/usr/lib64") << QStringLiteral("/lib")
            << QStringLiteral("/usr/lib");
    for (const QString& d : folders) {
        const QFileInfo candidate(QDir(d), name);
        if (candidate.isFile())
            return candidate.absoluteFilePath();
    }
    return QString();
}

} // namespace win32
