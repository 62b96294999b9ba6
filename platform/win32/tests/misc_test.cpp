/*
 * Tests the small system lookups and the application log by calling them directly: host and login
 * names, error texts, locale and measurement choices, file times. Much of what they read is shared
 * by the whole process, such as errno, environment variables, the login name override and the log
 * sink. The tests therefore set that state themselves and put it back, by scoped objects or by
 * hand, so that a later test does not start from changed values.
 */
#include "platform/win32/applog.h"
#include "platform/win32/filetimes.h"
#include "platform/win32/localeinfo.h"
#include "platform/win32/names.h"
#include "platform/win32/syserror.h"

#include "platform/com/comerror.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

using namespace win32;

TEST(Names, ComputerNameIsTheShortHostName)
{
    const QString name = computerName();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_FALSE(name.contains('.'));
}

TEST(Names, LoginNameCanBeReplacedForTests)
{
    // The real name differs between machines, so it is read first and serves as the expected value
    // at the end.
    const QString real = loginName();
    EXPECT_FALSE(real.isEmpty());
    {
        ScopedLoginName outer("alice");
        EXPECT_EQ(loginName(), "alice");
        {
            ScopedLoginName inner("bob");
            EXPECT_EQ(loginName(), "bob");
        }
        // Ending the inner scope must bring back the name it covered, not the real one, so the
        // overrides nest like a stack.
        EXPECT_EQ(loginName(), "alice");
    }
    EXPECT_EQ(loginName(), real);
}

TEST(Names, LoginNameIgnoresTheUserVariable)
{
    const QString real = loginName();
    const QByteArray old = qgetenv("USER");
    // A value unlike the real login name: if loginName read USER, the next comparison would fail.
    qputenv("USER", "someone-else");
    EXPECT_EQ(loginName(), real);
    qputenv("USER", old);
}

TEST(SystemError, TextsAndRaising)
{
    EXPECT_EQ(systemErrorText(ENOENT), "No such file or directory");
    // The C library answers an unknown number with "Unknown error 99999", which systemErrorText
    // turns into an empty string.
    EXPECT_EQ(systemErrorText(99999), "");
    // Set directly before the call, because the default code 0 means the current errno and a
    // library call in between could change it.
    errno = EACCES;
    EXPECT_EQ(systemErrorText(), "Permission denied");
    try {
        raiseSystemError(ENOENT);
        FAIL();
    } catch (const com::ComError& e) {
        // ENOENT is 2, so 0x80070000 | 2 gives 0x80070002. As a signed 32-bit number that is
        // negative, hence the cast before comparing.
        EXPECT_EQ(static_cast<uint32_t>(e.number()), 0x80070002u);
        EXPECT_EQ(e.source(), "Win32");
        EXPECT_EQ(e.description(), "No such file or directory");
    }
}

TEST(AppLog, TestSinkSeesEntriesAndIsRestored)
{
    // Catches what is written after the inner scope ends, which shows where the log goes then.
    auto outer = std::make_shared<MemoryLogSink>();
    ScopedAppLogSink scopeOuter(outer);
    {
        auto sink = std::make_shared<MemoryLogSink>();
        ScopedAppLogSink scope(sink);
        writeAppLog(LogLevel::Error, "Pelmora", "Query Failed");
        writeAppLog(LogLevel::Information, "Pelmora", "100% done %s %n"); // no format expansion
        ASSERT_EQ(sink->entries().size(), 2u);
        EXPECT_EQ(sink->entries()[0].level, LogLevel::Error);
        EXPECT_EQ(sink->entries()[0].text, "Query Failed");
        EXPECT_EQ(sink->entries()[1].level, LogLevel::Information);
        EXPECT_EQ(sink->entries()[1].text, "100% done %s %n");
    }
    writeAppLog(LogLevel::Information, "Pelmora", "after");
    // Exactly one entry: the two written under the inner sink were not passed on to this one.
    ASSERT_EQ(outer->entries().size(), 1u);
    EXPECT_EQ(outer->entries()[0].text, "after");
    SyslogSink().write(LogLevel::Information, "platform_win32_tests", "syslog entry %s %n"); // must not crash
}

// A POSIX or hyphenated locale name and the Windows locale identifier expected for it.
struct LocaleCase {
    const char* name;
    int lcid;
};

class LocaleNames : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleNames, MapToIdentifiers)
{
    EXPECT_EQ(lcidFromLocaleName(QString::fromLatin1(GetParam().name)), GetParam().lcid);
}

// Encoding and modifier do not matter, nor does the territory: de_AT gives 1031 just as de-DE
// does. French, C, POSIX and an empty name all end at 1033.
INSTANTIATE_TEST_SUITE_P(Names, LocaleNames,
                         ::testing::Values(LocaleCase{"da_DK.UTF-8", 1030}, LocaleCase{"da_DK@euro", 1030},
                                           LocaleCase{"da", 1030}, LocaleCase{"de_AT", 1031},
                                           LocaleCase{"de-DE", 1031}, LocaleCase{"en_GB.UTF-8", 1033},
                                           LocaleCase{"fr_FR", 1033}, LocaleCase{"C", 1033},
                                           LocaleCase{"POSIX", 1033}, LocaleCase{"", 1033}));

TEST(Locale, EnvironmentInPosixOrder)
{
    const QByteArray all = qgetenv("LC_ALL"), messages = qgetenv("LC_MESSAGES"), lang = qgetenv("LANG");
    qputenv("LC_ALL", "da_DK.UTF-8");
    qputenv("LC_MESSAGES", "de_DE.UTF-8");
    qputenv("LANG", "en_US.UTF-8");
    EXPECT_EQ(userDefaultLCID(), 1030);
    // An empty LC_ALL counts as not set, so LC_MESSAGES decides next and German gives 1031.
    qputenv("LC_ALL", "");
    EXPECT_EQ(userDefaultLCID(), 1031);
    qunsetenv("LC_MESSAGES");
    EXPECT_EQ(userDefaultLCID(), 1033);
    // The 1033 before is also what an unknown name gives; only a change to 1031 proves that LANG
    // is read.
    qputenv("LANG", "de_CH");
    EXPECT_EQ(userDefaultLCID(), 1031);
    // qgetenv returns a null array for a variable that was not set and an empty one for a variable
    // set to nothing, so isNull keeps the two apart.
    auto restore = [](const char* n, const QByteArray& v) {
        if (v.isNull())
            qunsetenv(n);
        else
            qputenv(n, v);
    };
    restore("LC_ALL", all);
    restore("LC_MESSAGES", messages);
    restore("LANG", lang);
    EXPECT_EQ(localeFromLCID(1030).language(), QLocale::Danish);
    EXPECT_EQ(localeFromLCID(1031).language(), QLocale::German);
    // An identifier that is neither the Danish nor the German one used above falls back to
    // English.
    EXPECT_EQ(localeFromLCID(7).language(), QLocale::English);
}

TEST(Locale, MeasurementSystemInPosixOrder)
{
    const QByteArray all = qgetenv("LC_ALL"), measurement = qgetenv("LC_MEASUREMENT"), lang = qgetenv("LANG");
    qputenv("LC_ALL", "en_US.UTF-8");
    qputenv("LC_MEASUREMENT", "da_DK.UTF-8");
    qputenv("LANG", "en_US.UTF-8");
    EXPECT_EQ(userMeasurementSystem(), kMeasureUS);
    qputenv("LC_ALL", "");
    EXPECT_EQ(userMeasurementSystem(), kMeasureMetric);
    qunsetenv("LC_MEASUREMENT");
    EXPECT_EQ(userMeasurementSystem(), kMeasureUS);
    // Same language as en_US but metric, so the territory decides and not the language.
    qputenv("LANG", "en_GB.UTF-8");
    EXPECT_EQ(userMeasurementSystem(), kMeasureMetric);
    qputenv("LANG", "C");
    EXPECT_EQ(userMeasurementSystem(), kMeasureMetric);
    auto restore = [](const char* n, const QByteArray& v) {
        if (v.isNull())
            qunsetenv(n);
        else
            qputenv(n, v);
    };
    restore("LC_ALL", all);
    restore("LC_MEASUREMENT", measurement);
    restore("LANG", lang);
    // The modifier after @ must not hide the US territory.
    EXPECT_EQ(measurementSystemOfLocaleName(QStringLiteral("en_US@x")), kMeasureUS);
    EXPECT_EQ(measurementSystemOfLocaleName(QStringLiteral("de_DE")), kMeasureMetric);
}

TEST(FileTimes, ReadsTheTimes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.flush(); // a later flush would set the time again
    // The 250 milliseconds make the comparison below fail if the time is cut to whole seconds.
    const QDateTime when(QDate(2002, 3, 14), QTime(9, 5, 7, 250));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();
    const auto t = fileTimes(path);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->modified, when);
    EXPECT_TRUE(t->created.isValid());
    EXPECT_TRUE(t->accessed.isValid());
    // A missing file gives no value at all, not a set of invalid times.
    EXPECT_FALSE(fileTimes(dir.filePath("missing")).has_value());
}
