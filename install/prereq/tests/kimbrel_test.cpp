// The prerequisite checks: the code of each export with the loader's search, the loaded
// libraries and the machine store put in place by the test, and a real connection for TestMDAC.
#include "install/prereq/kimbrel.h"
#include "platform/ado/ado.h"
#include "platform/registry/settingsstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

using namespace kimbrel;

// Points the machine store at a file in a temporary folder. The framework builds a new fixture for
// each test, so no test sees the settings another one wrote.
class Kimbrel : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = qgetenv("PELMORA_MACHINE_SETTINGS");
        // An unset variable and one set to nothing both read as an empty array; the flag tells
        // them apart so that TearDown can restore the right state.
        m_hadSetting = qEnvironmentVariableIsSet("PELMORA_MACHINE_SETTINGS");
        qputenv("PELMORA_MACHINE_SETTINGS", m_dir.filePath(QStringLiteral("machine.reg")).toLocal8Bit());
    }
    void TearDown() override
    {
        // The replacements outlive the test body, while the lambdas installed there hold
        // references to its locals. Clearing them here keeps later calls from reaching dead
        // variables.
        setLibrarySearch({});
        setLoadedLibrary({});
        if (m_hadSetting)
            qputenv("PELMORA_MACHINE_SETTINGS", m_saved);
        else
            qunsetenv("PELMORA_MACHINE_SETTINGS");
    }
    registry::SettingsStore store() const { return registry::SettingsStore::machine(); }

    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_hadSetting = false;
};

TEST_F(Kimbrel, FindDcomAndMdacAnswerPartOfTheSystemAndLeaveTheBufferAlone)
{
    char buffer[256];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(FindDCOM(buffer), 11);
    EXPECT_EQ(FindMDAC(buffer), 12);
    // The first and last bytes stand for the whole buffer: a text written from the start would
    // change the first, a fill over the full length the last.
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(buffer[255], 'x');
}

TEST_F(Kimbrel, FindOledbAsksTheLoadersSearchForTheFileEngine)
{
    QString asked;
    setLibrarySearch([&](const QString& name) {
        asked = name;
        return QStringLiteral("/usr/lib/engine.so");
    });
    EXPECT_EQ(FindOLEDB(7), 0);
    EXPECT_EQ(asked, QStringLiteral("libsqlcipher.so.0"));
    setLibrarySearch([](const QString&) { return QString(); });
    EXPECT_EQ(FindOLEDB(0), -4);
    // The real search finds the engine this program itself runs with.
    setLibrarySearch({});
    EXPECT_EQ(FindOLEDB(0), 0);
    EXPECT_FALSE(FindLibrary(QStringLiteral("libsqlcipher.so.0")).isEmpty());
    EXPECT_TRUE(FindLibrary(QStringLiteral("libnothing-of-that-name.so.9")).isEmpty());
}

// TestDCOM by the loaded library and the "EnableDCOM" value.
struct DcomCase {
    // Also serves as the last part of the test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* label;
    bool loaded;
    bool key;
    // No value at all and an empty text are different cases: nullopt writes nothing and expects
    // -5, while an engaged empty string is stored and expects 0.
    std::optional<QString> value;
    int32_t code;
};

// The test framework finds this by argument lookup and prints the label in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const DcomCase& c, std::ostream* os)
{
    *os << c.label;
}

class KimbrelDcom : public Kimbrel, public ::testing::WithParamInterface<DcomCase> {};

TEST_P(KimbrelDcom, AnswersFromTheLibraryAndTheSetting)
{
    const DcomCase& c = GetParam();
    setLoadedLibrary([&](const QString& stem) {
        EXPECT_EQ(stem, QStringLiteral("libPlatformCom"));
        return c.loaded ? QStringLiteral("/opt/pelmora/libPlatformCom.so") : QString();
    });
    registry::SettingsStore s = store();
    if (c.key)
        s.createKey(QStringLiteral("SOFTWARE\\Microsoft\\Ole"));
    if (c.value)
        s.setString(QStringLiteral("SOFTWARE\\Microsoft\\Ole"), QStringLiteral("EnableDCOM"), *c.value);
    EXPECT_EQ(TestDCOM(), c.code);
}

// Each row fails at one step with the earlier steps satisfied. NotLoaded carries a valid key and a
// Y, so its -41 shows that the library is asked about before the store is read.
INSTANTIATE_TEST_SUITE_P(
    Codes, KimbrelDcom,
    ::testing::Values(DcomCase{"NotLoaded", false, true, QStringLiteral("Y"), -41},
                      DcomCase{"NoKey", true, false, std::nullopt, -4},
                      DcomCase{"NoValue", true, true, std::nullopt, -5},
                      DcomCase{"Yes", true, true, QStringLiteral("Y"), 0},
                      DcomCase{"LowerN", true, true, QStringLiteral("n"), -42},
                      DcomCase{"UpperN", true, true, QStringLiteral("N"), -42},
                      DcomCase{"TooLong", true, true, QStringLiteral("Yes"), -5},
                      DcomCase{"Empty", true, true, QString(), 0}),
    [](const auto& info) { return std::string(info.param.label); });

// In this process the object-model library is loaded and has its creation entry.
TEST_F(Kimbrel, TestDcomFindsTheObjectModelLoadedHere)
{
    // No replacement for the loaded library is set here, so the walk over loaded objects and the
    // look at its exports both run for real.
    store().setString(QStringLiteral("SOFTWARE\\Microsoft\\Ole"), QStringLiteral("EnableDCOM"), QStringLiteral("Y"));
    EXPECT_EQ(TestDCOM(), 0);
}

TEST_F(Kimbrel, TestMdacOpensAndClosesAConnection)
{
    const QString missing = m_dir.filePath(QStringLiteral("missing/none.db"));
    EXPECT_EQ(TestMDAC(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + missing).toLocal8Bit().constData()), -52);
    const QString absent = m_dir.filePath(QStringLiteral("absent.db"));
    EXPECT_EQ(TestMDAC(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + absent).toLocal8Bit().constData()), -52);
    // A failed open must not leave a new database behind, or the next check would find a file that
    // the check itself had made.
    EXPECT_FALSE(QFile::exists(absent));
    EXPECT_EQ(TestMDAC("Provider=No.Such.Provider;Data Source=x"), -52);
    EXPECT_EQ(TestMDAC(nullptr), -52);

    const QString file = m_dir.filePath(QStringLiteral("present.db"));
    // The same connection string form now names a real database, which shows that the -52 answers
    // above come from the missing files and not from the provider name.
    ado::createDatabaseFile(file, QString());
    EXPECT_EQ(TestMDAC(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file).toLocal8Bit().constData()), 0);
}

TEST(KimbrelException, FormatsItsPatternWithTheInserts)
{
    EXPECT_EQ(CException::noInfo().Code(), 0xC0000000u);
    EXPECT_EQ(CException::noInfo().Format(), QStringLiteral("No info"));
    const CException at = CException::unknownAt("kimbrel.cpp", 42);
    EXPECT_EQ(at.Code(), 0xC0000001u);
    EXPECT_EQ(at.Format(), QStringLiteral("Unknown error at kimbrel.cpp(42)"));
    // Traced: %2 gives b, %1 gives a, %3 has no insert and gives nothing, and the last % has no
    // digit after it and is copied, hence b-a-%.
    EXPECT_EQ(CException(1, QStringLiteral("%2-%1-%3%"), {QStringLiteral("a"), QStringLiteral("b")}).Format(),
              QStringLiteral("b-a-%"));
}

} // namespace
