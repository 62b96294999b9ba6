// Every picture the program reads, read through the program's resources as start-up installs
// them: the language pack of the locale. A pack carries texts and holidays but no pictures, so
// each must come from the built-in pictures of the same number.
#include "data/Root.h"
#include "interfaces/IResources.h"
#include "platform/com/classregistry.h"
#include "shell/modPelmoraShell.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// The tray (1, and 102 for unread messages) and the message window's icons (error, question,
// information); the tool frame's five move buttons and the message button's two states.
constexpr int32_t kIcons[] = {1, 102, 1001, 1011, 1012};
constexpr int32_t kBitmaps[] = {101, 102, 103, 104, 105, 109, 110};

bool drawable(const TravinLib::PicturePtr& p)
{
    QImage image;
    return p && image.loadFromData(p->data()) && !image.isNull();
}

TEST(ProgramPictures, EveryPictureTheProgramReadsIsThereUnderEachLanguagePack)
{
    for (const int32_t lcid : {1030, 1031, 1033}) {
        SCOPED_TRACE(lcid);
        const auto pack = com::query<TravinLib::IResources>(
            com::ClassRegistry::instance().tryCreate(PelmoraData::ResourcesProgId(lcid)));
        ASSERT_TRUE(pack) << "the language pack " << lcid << " is not found";
        PelmoraShell::ScopedShellState state;
        PelmoraShell::State().Resources = pack;
        for (const int32_t id : kIcons)
            EXPECT_TRUE(drawable(PelmoraShell::AppIcon(id))) << "icon " << id;
        for (const int32_t id : kBitmaps)
            EXPECT_TRUE(drawable(PelmoraShell::AppBitmap(id))) << "bitmap " << id;
    }
}

TEST(ProgramPictures, ANumberThatNoResourcesHoldGivesNoPicture)
{
    PelmoraShell::ScopedShellState state;
    EXPECT_FALSE(PelmoraShell::AppIcon(4242));
    EXPECT_FALSE(PelmoraShell::AppBitmap(4242));
}

} // namespace
