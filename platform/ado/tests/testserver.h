#pragma once
// The PostgreSQL test cluster every suite that needs the server reads (PELMORA_TEST_PG, a libpq
// keyword string such as "host=/tmp/x user=postgres dbname=postgres"), and the one way a case
// that needs it is skipped when none is configured.
//
// The skip is a macro on purpose: GTEST_SKIP only ends the function it is written in, so it must
// stand in the test's own SetUp or body. Written inside a helper the helper returns and the test
// runs on without its database.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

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

} // namespace pelmoratest

// In a test's SetUp or body: when needsServer holds and no cluster is configured, the test ends
// here as skipped, with the reason.
#define PELMORA_SKIP_WITHOUT_SERVER(needsServer)                                                   \
    if ((needsServer) && !::pelmoratest::serverConfigured())                                       \
    GTEST_SKIP() << ::pelmoratest::kNoServerText
