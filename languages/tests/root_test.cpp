// The data layer takes its texts from the pack of the machine's locale setting.
#include "data/Root.h"
#include "data/modPelmoraData.h"
#include "data/tests/sessiontest.h"
#include "platform/com/comerror.h"

#include <gtest/gtest.h>

using namespace PelmoraData;

namespace {

struct LocaleCase {
    int32_t lcid;
    const char* text0;
    const char* error4191;
};

class PackOfTheLocale : public ::testing::TestWithParam<LocaleCase> {
protected:
    datatest::MachineSettings settings;
};

} // namespace

TEST_P(PackOfTheLocale, GivesTheRootsTextsAndErrors)
{
    const LocaleCase c = GetParam();
    settings.store().setValue(datatest::kMachineKey, kSettingLCID, registry::Value::number(c.lcid));
    RootPtr root = Root::create();
    ASSERT_TRUE(root->Resources(0));
    EXPECT_EQ(root->Resources(0)->GetString(0), QString::fromUtf8(c.text0));
    EXPECT_EQ(root->Resources(0)->LocaleID(), c.lcid);
    try {
        RaiseDataError(root.get(), 4191);
        ADD_FAILURE() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.description(), QString::fromUtf8(c.error4191));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Packs, PackOfTheLocale,
    ::testing::Values(LocaleCase{1030, "1030", "Du har ikke rettigheder til at redigere denne gruppe."},
                      LocaleCase{1031, "1031", "Sie haben keine Berechtigung, diese Gruppe zu bearbeiten."},
                      LocaleCase{1033, "1033", "You are not authorized to edit this group."}),
    [](const ::testing::TestParamInfo<LocaleCase>& i) { return "Lcid" + std::to_string(i.param.lcid); });
