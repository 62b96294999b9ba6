#pragma once
// What the collection suites share on top of CollectionFixture: readable failure messages for
// the system's texts and values, application error numbers, the error number of a call, the keys of an array form, the
// three seeded sessions by name, and the gtest plumbing that runs a suite on each engine, alone
// or with a table of cases.
//
// A suite writes its state and helpers as a class deriving from CollectionFixture (its "parts")
// with attach() (make and connect its collections after the database is ready) and detach()
// (drop them before it goes), then derives its test classes from SuiteTest<Engine, Parts> and
// SuiteTest<std::tuple<Engine, Case>, Parts>.
#include "data/modPelmoraData.h"
#include "data/tests/fixture.h"
#include "platform/com/comerror.h"
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace com {
inline void PrintTo(const Variant& v, std::ostream* os)
{
    *os << v.debugText().toStdString();
}
} // namespace com

namespace datatest {

// The number a caller sees for the data layer's error n.
inline int32_t err(int32_t n)
{
    return com::appErrorNumber(n);
}

// The error number a call raises (0 when it raises none); its description goes to *text.
inline int32_t errorOf(const std::function<void()>& fn, QString* text = nullptr)
{
    try {
        fn();
    } catch (const com::ComError& e) {
        if (text)
            *text = e.description();
        return e.number();
    }
    return 0;
}

// The keys of an array form, in order.
inline std::vector<int32_t> keysOf(const com::Variant& v)
{
    std::vector<int32_t> out;
    const com::SafeArray& a = v.array();
    for (int32_t i = a.lbound(); i <= a.ubound(); ++i)
        out.push_back(a.at(i).longValue());
    return out;
}

// For each call in turn: the first line it writes to the log, without its "(id/name)" ending.
inline QStringList firstLogLines(PelmoraData::LogCapture& log, const std::vector<std::function<void()>>& calls)
{
    QStringList out;
    for (const std::function<void()>& call : calls) {
        log.clear();
        call();
        const QStringList lines = log.lines();
        out << (lines.isEmpty() ? QString() : lines.first().left(lines.first().lastIndexOf(QLatin1Char('('))));
    }
    return out;
}

// The seeded sessions, for tables of cases.
enum class Sess { Admin, Manager, User };

inline TestSession sessionOf(Sess s)
{
    switch (s) {
    case Sess::Admin:
        return adminSession();
    case Sess::Manager:
        return managerSession();
    case Sess::User:
        break;
    }
    return userSession();
}

// One test of a suite: Param is the Engine, or a (Engine, Case) pair for a table of cases.
// The log level is 2 while the test runs.
template <class Param, class Parts>
class SuiteTest : public ::testing::TestWithParam<Param>, protected Parts {
protected:
    void SetUp() override
    {
        PELMORA_SKIP_WITHOUT_SERVER(engineParam() == Engine::Postgres);
        const std::string skip = this->start(engineParam());
        if (!skip.empty())
            GTEST_SKIP() << skip;
        PelmoraData::logState().level = 2;
        this->attach();
    }
    void TearDown() override
    {
        this->detach();
        this->stop();
        PelmoraData::logState().level = 0;
    }

    Engine engineParam() const
    {
        if constexpr (std::is_same_v<Param, Engine>)
            return this->GetParam();
        else
            return std::get<0>(this->GetParam());
    }
    // The case of a table.
    const auto& param() const { return std::get<1>(this->GetParam()); }
};

// Test names of a table of cases: the engine, then the case's name.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<std::tuple<Engine, Case>>& info)
{
    return std::string(std::get<0>(info.param) == Engine::Sqlite ? "SQLCipher_" : "PostgreSQL_") +
           std::get<1>(info.param).name;
}

} // namespace datatest
