// The profile file and the Windows helpers of the main program.
#include "shell/clsProfile.h"
#include "shell/modWin32.h"

#include "platform/com/comerror.h"
#include "platform/registry/settingsstore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace PelmoraShell;

namespace {

// ---- clsProfile

class ProfileTest : public ::testing::Test {
protected:
    QString file() const { return dir.filePath("Pelmora.ini"); }
    // Replaces the whole file. The QFile is closed when it goes out of scope, so the text is on
    // disk before a profile reads it. A failed ASSERT leaves only this helper, not the calling
    // test.
    void write(const QByteArray& text)
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir dir;
};

// Section and key names are found regardless of case, as "start" in "other" shows. A missing key
// or section reads as empty text without an error.
TEST_F(ProfileTest, DefaultSectionIsUsedWhenNoneIsGiven)
{
    write("[WS12]\nStart=PelmoraDlg.EditGroups\n[Other]\nStart=Other.Command\n");
    clsProfile profile;
    profile.Use(file(), QStringLiteral("WS12"));
    EXPECT_EQ(profile.Item("Start"), "PelmoraDlg.EditGroups");
    EXPECT_EQ(profile.Item("start", "other"), "Other.Command");
    EXPECT_EQ(profile.Item("Missing"), "");
    EXPECT_EQ(profile.Item("Start", "NoSuchSection"), "");
}

// The first read happens before any Use call. Reading through a name that does not exist must not
// create the file either.
TEST_F(ProfileTest, MissingFileOrNoFileNameReadsEmpty)
{
    clsProfile profile;
    EXPECT_EQ(profile.Item("Start"), "");
    profile.Use(dir.filePath("absent.ini"), QStringLiteral("WS12"));
    EXPECT_EQ(profile.Item("Start"), "");
    EXPECT_FALSE(QFile::exists(dir.filePath("absent.ini")));
}

TEST_F(ProfileTest, LongValuesAreCutTo511Characters)
{
    // The text starts with "abc" and goes on with x up to 600 characters, so keeping the wrong end
    // would show as well as a wrong length.
    const QString value = QString(600, QLatin1Char('x')).replace(0, 3, "abc");
    write("[WS12]\nLong=" + value.toUtf8() + "\n");
    clsProfile profile;
    profile.Use(file(), "WS12");
    EXPECT_EQ(profile.Item("Long"), value.left(511));
}

TEST_F(ProfileTest, UseSetsBothAndReturnsTheSameObject)
{
    clsProfile profile;
    clsProfile& same = profile.Use(file(), "WS12");
    EXPECT_EQ(&same, &profile);
    EXPECT_EQ(profile.Filename(), file());
    EXPECT_EQ(profile.DefSection(), "WS12");
}

TEST_F(ProfileTest, WritesCreateFileSectionAndKeyAndKeepTheRest)
{
    write("; set by the configuration program\n[Other]\nKey=1\n");
    clsProfile profile;
    profile.Use(file(), "WS12");
    // The two-argument form writes to the default section, WS12 here; in the three-argument form
    // the section comes between the key and the value.
    profile.setItem("Start", "PelmoraDlg.EditNames");
    profile.setItem("Key", "Other", "2");
    profile.Commit();
    // A second profile object does the reading, so the check rests on what Commit wrote to the
    // file and not on what the first object holds.
    clsProfile reader;
    reader.Use(file(), "Other");
    EXPECT_EQ(reader.Item("Key"), "2");
    EXPECT_EQ(reader.Item("Start", "WS12"), "PelmoraDlg.EditNames");
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("; set by the configuration program\n"));
}

// ---- Registry values

class EnumRegValueTest : public ::testing::Test {
protected:
    // Points the machine settings at a file in the temporary directory. It has to be set before
    // open(), so that the key is looked up in the same file that store() writes.
    void SetUp() override { qputenv("PELMORA_MACHINE_SETTINGS", path().toLocal8Bit()); }
    void TearDown() override
    {
        // A missing key opens as zero, and then there is nothing to close.
        if (key)
            CloseRegKey(key);
        qunsetenv("PELMORA_MACHINE_SETTINGS");
    }
    QString path() const { return dir.filePath("machine.ini"); }
    registry::SettingsStore store() const { return registry::SettingsStore(path()); }
    // Keeps the handle in the fixture so that TearDown can close it even when an ASSERT ends the
    // test early. The tests write their values first and open the key afterwards.
    RegKey open()
    {
        key = OpenRegKey(HKEY_LOCAL_MACHINE, kKey, false);
        return key;
    }
    const QString kKey = QStringLiteral("SOFTWARE\\Travin Software\\Pelmora\\Extensions");
    QTemporaryDir dir;
    RegKey key = 0;
};

// Each successful call moves index on by one, so the caller passes the same variable back: 0
// becomes 1, 2 and then 3. The fourth call answers false and leaves it at 3. Values come in the
// order they were written, and %PELMORA_TEST_TOOLS%/x arrives expanded as /opt/tools/x.
TEST_F(EnumRegValueTest, ThreeTextValuesThenFalse)
{
    qputenv("PELMORA_TEST_TOOLS", "/opt/tools");
    store().setString(kKey, "Report", "PelmoraRpt.RepDefault");
    store().setExpandString(kKey, "Tools", "%PELMORA_TEST_TOOLS%/x");
    store().setString(kKey, "Chart", "PelmoraRpt.RepGraphic");
    ASSERT_NE(open(), 0u);
    QString name;
    com::Variant value;
    int32_t index = 0;
    QStringList seen;
    for (int32_t expected = 1; expected <= 3; ++expected) {
        ASSERT_TRUE(EnumRegValue(key, name, value, index));
        EXPECT_EQ(index, expected);
        seen << name + "=" + value.stringValue();
    }
    EXPECT_EQ(seen, QStringList({"Report=PelmoraRpt.RepDefault", "Tools=/opt/tools/x", "Chart=PelmoraRpt.RepGraphic"}));
    EXPECT_FALSE(EnumRegValue(key, name, value, index));
    EXPECT_EQ(index, 3);
    qunsetenv("PELMORA_TEST_TOOLS");
}

TEST_F(EnumRegValueTest, NumberIsALong)
{
    store().setNumber(kKey, "Count", 1);
    ASSERT_NE(open(), 0u);
    QString name;
    com::Variant value;
    int32_t index = 0;
    ASSERT_TRUE(EnumRegValue(key, name, value, index));
    EXPECT_EQ(name, "Count");
    EXPECT_EQ(value, com::Variant(int32_t(1)));
}

TEST_F(EnumRegValueTest, BinaryValueIsRefusedAndIndexStays)
{
    store().setString(kKey, "First", "a");
    store().setValue(kKey, "Blob", registry::Value::binary(QByteArray("\x01\x02", 2)));
    ASSERT_NE(open(), 0u);
    QString name;
    com::Variant value;
    // Starting at 1 passes over "First", so this call meets the binary value. As it raises, index
    // must not move on.
    int32_t index = 1;
    try {
        EnumRegValue(key, name, value, index);
        FAIL() << "a binary value must raise";
    } catch (const com::ComError& e) {
        // The code is above the largest signed 32-bit number, so it is written as unsigned and
        // cast; the error number is therefore negative.
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80047D00u));
        EXPECT_EQ(e.source(), "Win32");
        EXPECT_EQ(e.description(), "Bad registry data type");
    }
    EXPECT_EQ(index, 1);
}

// A value of 300 characters must neither be cut nor end the enumeration, so the next call still
// has to reach "After".
TEST_F(EnumRegValueTest, LongValueIsReadWholeAndTheWalkGoesOn)
{
    const QString longText = QString(300, QLatin1Char('y'));
    store().setString(kKey, "Long", longText);
    store().setString(kKey, "After", "z");
    ASSERT_NE(open(), 0u);
    QString name;
    com::Variant value;
    int32_t index = 0;
    ASSERT_TRUE(EnumRegValue(key, name, value, index));
    EXPECT_EQ(value.stringValue(), longText);
    ASSERT_TRUE(EnumRegValue(key, name, value, index));
    EXPECT_EQ(name, "After");
    EXPECT_FALSE(EnumRegValue(key, name, value, index));
}

// Callers may pass the zero handle on without checking it: enumeration answers false at once with
// index unchanged, and reading a string answers empty.
TEST_F(EnumRegValueTest, MissingKeyOpensAsZeroAndEnumeratesNothing)
{
    EXPECT_EQ(open(), 0u);
    QString name;
    com::Variant value;
    int32_t index = 0;
    EXPECT_FALSE(EnumRegValue(key, name, value, index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(ReadRegString(key, "x").isEmpty());
}

// The real name depends on the machine running the test, so only its form is checked: not empty,
// and without a dot.
TEST(ComputerName, IsTheHostNameWithoutItsDomain)
{
    EXPECT_FALSE(ComputerName().isEmpty());
    EXPECT_FALSE(ComputerName().contains(QLatin1Char('.')));
}

} // namespace
