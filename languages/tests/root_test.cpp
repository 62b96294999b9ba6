// The data layer takes its texts from the pack of the machine's locale setting.
#include "connection/database.h"
#include "data/Root.h"
#include "data/StgMSJET.h"
#include "data/modPelmoraData.h"
#include "data/tests/sessiontest.h"
#include "platform/com/comerror.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace PelmoraData;

namespace {

// What one locale setting must lead to. Text number 0 is the pack's own locale number written as
// text, which shows directly which pack answered.
struct LocaleCase {
    int32_t lcid;
    const char* text0;
    const char* error4191;
    const char* fileNotFound;
};

class PackOfTheLocale : public ::testing::TestWithParam<LocaleCase> {
protected:
    // Gives each test its own settings object, through which the locale number is written.
    datatest::MachineSettings settings;
};

} // namespace

TEST_P(PackOfTheLocale, GivesTheRootsTextsAndErrors)
{
    const LocaleCase c = GetParam();
    // The setting is written before the root is created, so that the root finds it when it looks
    // for its texts.
    settings.store().setValue(datatest::kMachineKey, kSettingLCID, registry::Value::number(c.lcid));
    RootPtr root = Root::create();
    ASSERT_TRUE(root->Resources(0));
    EXPECT_EQ(root->Resources(0)->GetString(0), QString::fromUtf8(c.text0));
    EXPECT_EQ(root->Resources(0)->LocaleID(), c.lcid);
    try {
        // The call must throw; the line after it is reached only if it returns.
        RaiseDataError(root.get(), 4191);
        ADD_FAILURE() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.description(), QString::fromUtf8(c.error4191));
    }
}

// A restore whose backup is missing says so in the setting's language, naming the file.
TEST_P(PackOfTheLocale, ARestoreFromAMissingBackupSaysSoInTheLanguage)
{
    // No root is created here, so the storage has only the machine setting to tell it the
    // language.
    const LocaleCase c = GetParam();
    settings.store().setValue(datatest::kMachineKey, kSettingLCID, registry::Value::number(c.lcid));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto database = std::make_shared<Velkor::Database>();
    // No such file is created. The name only gives the storage a folder, in which it looks for the
    // backup.
    database->setName(dir.filePath(QStringLiteral("Pelmora.mdb")));
    StgMSJET storage;
    storage.setDatabase(database);
    try {
        storage.Restore(QStringLiteral("AUTOBAK.Pelmora"));
        ADD_FAILURE() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), 53);
        // Restore got a bare name, yet the message must show the full path beside the database.
        EXPECT_EQ(e.description(), QString::fromUtf8(c.fileNotFound) + dir.filePath(QStringLiteral("AUTOBAK.Pelmora")));
    }
}

// The texts are UTF-8 literals, one case for each language.
INSTANTIATE_TEST_SUITE_P(
    Packs, PackOfTheLocale,
    ::testing::Values(LocaleCase{1030, "1030", "Du har ikke rettigheder til at redigere denne gruppe.", "Filen findes ikke: "},
                      LocaleCase{1031, "1031", "Sie haben keine Berechtigung, diese Gruppe zu bearbeiten.",
                                 "Datei nicht gefunden: "},
                      LocaleCase{1033, "1033", "You are not authorized to edit this group.", "File not found: "}),
    [](const ::testing::TestParamInfo<LocaleCase>& i) { return "Lcid" + std::to_string(i.param.lcid); });
