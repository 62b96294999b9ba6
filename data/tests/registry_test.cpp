// Registry and the key helpers over a settings store in a temporary folder.
#include "data/Registry.h"
#include "data/modWin32.h"
#include "platform/com/classregistry.h"
#include "platform/com/comerror.h"
#include "platform/registry/settingsstore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace PelmoraData;
using com::Variant;

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\Travin Software\\Pelmora");

// Points the machine settings at a file in a temporary folder, so that Registry, the key helpers
// and store() work on the same data and the real settings stay untouched.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops before the variable is pointed into a folder that could not be made.
        ASSERT_TRUE(dir.isValid());
        m_saved = qgetenv("PELMORA_MACHINE_SETTINGS");
        qputenv("PELMORA_MACHINE_SETTINGS", file().toLocal8Bit());
    }
    void TearDown() override
    {
        // The write check is library-wide. An empty function removes one that a test has
        // installed, which would otherwise refuse writes in later tests.
        SetRegistryWriteCheck({});
        qputenv("PELMORA_MACHINE_SETTINGS", m_saved);
    }
    QString file() const { return dir.filePath(QStringLiteral("machine.ini")); }
    // Builds a new store over the same file on each call, so tests can prepare and check values
    // without going through Registry.
    registry::SettingsStore store() const { return registry::SettingsStore(file()); }

    QTemporaryDir dir;

private:
    QByteArray m_saved;
};

// What is written and what is read may differ in type: an Integer comes back as a Long, and kinds
// that cannot be stored come back as Empty.
struct TypeCase {
    const char* name;
    Variant written;
    Variant read; // Empty: not written
};

class RegistryTypes : public RegistryTest, public ::testing::WithParamInterface<TypeCase> {};

} // namespace

TEST_F(RegistryTest, CreationOpensOrCreatesTheDefaultKey)
{
    Registry reg;
    EXPECT_EQ(reg.Name(), kKey);
    // The object starts out read-only even though it has just created its key.
    EXPECT_FALSE(reg.ReadWrite());
    EXPECT_TRUE(store().keyExists(kKey));
    EXPECT_TRUE(reg.Value(QStringLiteral("SharedFolder")).isEmpty());
}

TEST_F(RegistryTest, CreatedByIdentifier)
{
    auto obj = com::ClassRegistry::instance().create(QStringLiteral("PelmoraData.Registry"));
    auto reg = com::query<Registry>(obj);
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->Name(), kKey);
}

TEST_F(RegistryTest, CreationFailsWhenTheKeyCanNeitherBeOpenedNorCreated)
{
    // There is no settings file yet and writing is refused, so the key can be neither found nor
    // made, and the constructor has to raise.
    SetRegistryWriteCheck([](const QString&) { return false; });
    try {
        Registry reg;
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        // The number has its top bit set, so it needs the cast to compare with the signed 32-bit
        // error number.
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80047D00u));
        EXPECT_EQ(e.source(), QStringLiteral("Registry"));
        EXPECT_FALSE(e.description().isEmpty());
    }
}

TEST_F(RegistryTest, ReadOnlyInstallationStillReads)
{
    // Written before the check is installed: the key then exists and the constructor can open it
    // without creating anything.
    store().setString(kKey, QStringLiteral("SharedFolder"), QStringLiteral("/srv/pelmora"));
    SetRegistryWriteCheck([](const QString&) { return false; });
    Registry reg;
    reg.setReadWrite(true); // refused: the key stays open for reading
    EXPECT_FALSE(reg.ReadWrite());
    EXPECT_EQ(reg.Value(QStringLiteral("SharedFolder")), Variant(QStringLiteral("/srv/pelmora")));
    // The plain setter drops a refused write silently; setValueChecked below raises for the same
    // write.
    reg.setValue(QStringLiteral("SharedFolder"), Variant(QStringLiteral("/elsewhere")));
    EXPECT_EQ(store().text(kKey, QStringLiteral("SharedFolder")), QStringLiteral("/srv/pelmora"));
    try {
        reg.setValueChecked(QStringLiteral("SharedFolder"), QString(), Variant(QStringLiteral("/elsewhere")));
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80047D00u));
        EXPECT_EQ(e.source(), QStringLiteral("Registry"));
    }
}

TEST_F(RegistryTest, WritesNeedReadWrite)
{
    Registry reg;
    // Both writes are dropped without an error while the object is read-only, and the second must
    // not leave an empty Plugins key behind.
    reg.setValue(QStringLiteral("SharedFolder"), Variant(QStringLiteral("/srv/a")));
    reg.setValue(QStringLiteral("Cmd"), QStringLiteral("Plugins"), Variant(QStringLiteral("x")));
    EXPECT_TRUE(reg.Value(QStringLiteral("SharedFolder")).isEmpty());
    EXPECT_FALSE(store().keyExists(kKey + QStringLiteral("\\Plugins")));
    reg.setReadWrite(true);
    EXPECT_TRUE(reg.ReadWrite());
    reg.setReadWrite(true); // unchanged
    reg.setValue(QStringLiteral("SharedFolder"), Variant(QStringLiteral("/srv/a")));
    EXPECT_EQ(reg.Value(QStringLiteral("SharedFolder")), Variant(QStringLiteral("/srv/a")));
    // Going back to read-only must keep the value that was written.
    reg.setReadWrite(false);
    EXPECT_EQ(reg.Value(QStringLiteral("SharedFolder")), Variant(QStringLiteral("/srv/a")));
}

TEST_F(RegistryTest, SubKeys)
{
    Registry reg;
    // A missing sub-key reads as Empty, just like a missing value.
    EXPECT_TRUE(reg.Value(QStringLiteral("Cmd"), QStringLiteral("Plugins")).isEmpty());
    reg.setReadWrite(true);
    reg.setValue(QStringLiteral("Cmd"), QStringLiteral("Plugins"), Variant(QStringLiteral("PelmoraDlg.ctlEvent")));
    EXPECT_EQ(reg.Value(QStringLiteral("Cmd"), QStringLiteral("Plugins")), Variant(QStringLiteral("PelmoraDlg.ctlEvent")));
    // The value lives in the sub-key alone; the same name directly under the main key is still
    // missing.
    EXPECT_TRUE(reg.Value(QStringLiteral("Cmd")).isEmpty());
    EXPECT_EQ(store().text(kKey + QStringLiteral("\\Plugins"), QStringLiteral("Cmd")), QStringLiteral("PelmoraDlg.ctlEvent"));
}

TEST_F(RegistryTest, OtherNamesBelowSoftware)
{
    Registry reg;
    // The name is given relative to SOFTWARE, and Name() returns it with that prefix. The key is
    // created although the object is read-only.
    reg.setName(QStringLiteral("Travin Software\\Other"));
    EXPECT_EQ(reg.Name(), QStringLiteral("SOFTWARE\\Travin Software\\Other"));
    EXPECT_TRUE(store().keyExists(QStringLiteral("SOFTWARE\\Travin Software\\Other")));
}

TEST_F(RegistryTest, EnvironmentReferencesExpandInBothTextKinds)
{
    qputenv("PELMORA_REG_TEST", "/data");
    // A is stored as plain text and B as expandable text, yet both are expanded:
    // "%PELMORA_REG_TEST%/a" reads as "/data/a". A reference to an unset variable, as in C, stays
    // as written.
    store().setString(kKey, QStringLiteral("A"), QStringLiteral("%PELMORA_REG_TEST%/a"));
    store().setExpandString(kKey, QStringLiteral("B"), QStringLiteral("%PELMORA_REG_TEST%/b"));
    store().setString(kKey, QStringLiteral("C"), QStringLiteral("%PELMORA_REG_UNSET%/c"));
    Registry reg;
    EXPECT_EQ(reg.Value(QStringLiteral("A")), Variant(QStringLiteral("/data/a")));
    EXPECT_EQ(reg.Value(QStringLiteral("B")), Variant(QStringLiteral("/data/b")));
    EXPECT_EQ(reg.Value(QStringLiteral("C")), Variant(QStringLiteral("%PELMORA_REG_UNSET%/c")));
    qunsetenv("PELMORA_REG_TEST");
}

TEST_F(RegistryTest, LongTextReadsWhole)
{
    // This makes 405 characters; reading must return them all and not cut the text at some buffer
    // length.
    const QString path = QStringLiteral("/srv/") + QString(400, QLatin1Char('p'));
    store().setString(kKey, QStringLiteral("SharedFolder"), path);
    Registry reg;
    EXPECT_EQ(reg.Value(QStringLiteral("SharedFolder")), Variant(path));
}

TEST_P(RegistryTypes, WrittenAndReadBack)
{
    const TypeCase& c = GetParam();
    Registry reg;
    reg.setReadWrite(true);
    reg.setValue(QStringLiteral("V"), c.written); // never raises
    EXPECT_EQ(reg.Value(QStringLiteral("V")), c.read) << reg.Value(QStringLiteral("V")).debugText().toStdString();
    // Empty is not the same as empty text: EmptyText must leave a stored value, while a kind that
    // cannot be stored must leave no value at all.
    EXPECT_EQ(store().value(kKey, QStringLiteral("V")).has_value(), !c.read.isEmpty());
}

// Text and whole numbers are stored, with Integer widened to Long. Floating-point numbers,
// Boolean, Null and Date are ignored without an error.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RegistryTypes,
    ::testing::Values(TypeCase{"Text", Variant(QStringLiteral("C:\\x y")), Variant(QStringLiteral("C:\\x y"))},
                      TypeCase{"EmptyText", Variant(QString()), Variant(QString())},
                      TypeCase{"Integer", Variant(int16_t(-5)), Variant(int32_t(-5))},
                      TypeCase{"Long", Variant(int32_t(70000)), Variant(int32_t(70000))},
                      TypeCase{"Double", Variant(1.5), Variant()}, TypeCase{"Single", Variant(1.5f), Variant()},
                      TypeCase{"Boolean", Variant(true), Variant()}, TypeCase{"Null", Variant::null(), Variant()},
                      TypeCase{"Date", Variant(com::OleDate{45000.0}), Variant()}),
    [](const ::testing::TestParamInfo<TypeCase>& i) { return std::string(i.param.name); });

TEST_F(RegistryTest, HelperKeysAndTypes)
{
    RegKey key = CreateRegKey(HKEY_LOCAL_MACHINE, kKey, true);
    ASSERT_NE(key, 0u);
    EXPECT_TRUE(RegKeyWritable(key));
    EXPECT_TRUE(WriteRegValue(key, QStringLiteral("Logging"), Variant(int32_t(2))));
    EXPECT_EQ(ReadRegLong(key, QStringLiteral("Logging")), 2);
    // The typed readers do not convert: a stored number read as text gives empty text, not "2".
    EXPECT_EQ(ReadRegString(key, QStringLiteral("Logging")), QString());
    EXPECT_EQ(ReadRegValue(key, QStringLiteral("Logging")), Variant(int32_t(2)));
    EXPECT_TRUE(ReadRegValue(key, QStringLiteral("Missing")).isEmpty());
    // The helper raises for a Double, whereas Registry::setValue ignores the same kind quietly.
    try {
        WriteRegValue(key, QStringLiteral("D"), Variant(2.5));
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80047D00u));
        EXPECT_EQ(e.source(), QStringLiteral("Win32"));
        EXPECT_EQ(e.description(), QStringLiteral("Bad registry data type"));
    }
    // Opening does not create a missing key; it returns 0, the value for no key.
    EXPECT_EQ(OpenRegKey(key, QStringLiteral("Missing"), false), 0u);
    // CloseRegKey also sets the caller's handle to 0, and a read through that handle then gives 0
    // where it gave 2 before.
    CloseRegKey(key);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(ReadRegLong(key, QStringLiteral("Logging")), 0);

    RegKey readOnly = OpenRegKey(HKEY_LOCAL_MACHINE, kKey, false);
    ASSERT_NE(readOnly, 0u);
    // On a key opened for reading, a write returns false without raising, so the stored 2 is still
    // there below.
    EXPECT_FALSE(WriteRegValue(readOnly, QStringLiteral("Logging"), Variant(int32_t(3))));
    EXPECT_EQ(CreateRegKey(readOnly, QStringLiteral("Sub"), false), 0u); // creating needs write access
    EXPECT_EQ(ReadRegLong(readOnly, QStringLiteral("Logging")), 2);
    CloseRegKey(readOnly);
}
