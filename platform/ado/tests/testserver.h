#pragma once
// The PostgreSQL test cluster every suite that needs the server reads (PELMORA_TEST_PG, a libpq
// keyword string such as "host=/tmp/x user=postgres dbname=postgres"), and the one way a case
// that needs it is skipped when none is configured.
//
// The skip is a macro on purpose: GTEST_SKIP only ends the function it is written in, so it must
// stand in the test's own SetUp or body. Written inside a helper the helper returns and the test
// runs on without its database.
#include "platform/ado/ado.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <cstdio>
#include <memory>

namespace pelmoratest {

inline constexpr const char* kNoServerText = "PELMORA_TEST_PG is not set: run scripts/pg-test-cluster start";

// The test cluster's libpq keyword string; empty when none is configured.
inline QString serverConnInfo()
{
    return QString::fromLocal8Bit(qgetenv("PELMORA_TEST_PG"));
}

// One value of a libpq keyword string ("host", "user", "dbname", ...); empty when absent. A value
// may be quoted ('a b', with \' inside).
inline QString connInfoValue(const QString& connInfo, const QString& key)
{
    static const QRegularExpression pair(QStringLiteral(R"((\w+)\s*=\s*('(?:[^'\\]|\\.)*'|\S*))"));
    for (auto it = pair.globalMatch(connInfo); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1) == key) {
            QString v = m.captured(2);
            if (v.startsWith(QLatin1Char('\'')))
                v = v.mid(1, v.size() - 2).replace(QLatin1String("\\'"), QLatin1String("'"));
            return v;
        }
    }
    return QString();
}

inline bool serverConfigured()
{
    return !serverConnInfo().isEmpty();
}

// An open connection to database on the cluster at host, as user.
inline ado::ConnectionPtr openServerDatabase(const QString& host, const QString& user, const QString& database)
{
    auto c = std::make_shared<ado::Connection>();
    c->setProvider(ado::kSqlProvider);
    c->setProperty(QStringLiteral("Data Source"), com::Variant(host));
    c->setProperty(QStringLiteral("Initial Catalog"), com::Variant(database));
    c->setProperty(QStringLiteral("User Id"), com::Variant(user));
    c->Open();
    return c;
}

// A data-link file at path naming database on the cluster at host, as the program's tools write
// it (UTF-16LE with a mark, CRLF lines), written beside and renamed.
inline bool writeServerDataLink(const QString& path, const QString& host, const QString& database, const QString& user)
{
    const QString text = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                                        "Provider=SQLOLEDB.1;Data Source=%1;Initial Catalog=%2;User Id=%3\r\n")
                             .arg(host, database, user);
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    QFile f(path + QStringLiteral(".new"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return std::rename(qPrintable(f.fileName()), qPrintable(path)) == 0;
}

} // namespace pelmoratest

// In a test's SetUp or body: when needsServer holds and no cluster is configured, the test ends
// here as skipped, with the reason.
#define PELMORA_SKIP_WITHOUT_SERVER(needsServer)                                                   \
    if ((needsServer) && !::pelmoratest::serverConfigured())                                       \
    GTEST_SKIP() << ::pelmoratest::kNoServerText
