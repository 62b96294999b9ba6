#pragma once
// For the configuration tool's suites on the test cluster.
#include "platform/ado/tests/testserver.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace configtest {

// A value of the cluster's libpq connection text ("host", "user", ...), empty when it names none.
inline QString clusterValue(const char* keyword)
{
    for (const QString& part : pelmoratest::serverConnInfo().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (part.startsWith(QLatin1String(keyword) + QLatin1Char('=')))
            return part.mid(int(qstrlen(keyword)) + 1);
    return QString();
}

// Copies the folder tree `from` into `to`.
inline void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QString& f : source.entryList(QDir::Files))
        QFile::copy(source.filePath(f), QDir(to).filePath(f));
    for (const QString& d : source.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        copyTree(source.filePath(d), QDir(to).filePath(d));
}

} // namespace configtest
