// Every picture the program reads, read through the program's resources as start-up installs
// them: the language pack of the locale. A pack carries texts and holidays but no pictures, so
// each must come from the built-in pictures of the same number.
#include "data/Root.h"
#include "interfaces/IResources.h"
#include "platform/com/classregistry.h"
#include "shell/modPelmoraShell.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPoint>
#include <algorithm>
#include <iterator>
#include <cmath>
#include <vector>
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

// The relative luminance of a colour and the contrast of two (1 to 21).
double luminance(QRgb c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The picture's pixel drawn over the face.
QRgb over(QRgb pixel, QRgb face)
{
    const int a = qAlpha(pixel);
    const auto mix = [a](int p, int f) { return (p * a + f * (255 - a)) / 255; };
    return qRgb(mix(qRed(pixel), qRed(face)), mix(qGreen(pixel), qGreen(face)), mix(qBlue(pixel), qBlue(face)));
}

// The button of read messages shows its envelope on the button's face of every colour scheme
// (light, classic, dark, high-contrast white and black): of the envelope's outer two rings of
// pixels, at least a third stand out from the face as any mark on a control must (3:1).
TEST(ProgramPictures, TheEnvelopeOfReadMessagesShowsOnEveryButtonFace)
{
    const struct {
        const char* scheme;
        QRgb face;
    } faces[] = {{"light", qRgb(0xef, 0xef, 0xef)}, {"classic", qRgb(0xd4, 0xd0, 0xc8)}, {"dark", qRgb(0x35, 0x35, 0x35)},
                 {"white", qRgb(0xff, 0xff, 0xff)}, {"black", qRgb(0, 0, 0)}};
    for (const int32_t lcid : {1030, 1031, 1033}) {
        SCOPED_TRACE(lcid);
        PelmoraShell::ScopedShellState state;
        PelmoraShell::State().Resources = com::query<TravinLib::IResources>(
            com::ClassRegistry::instance().tryCreate(PelmoraData::ResourcesProgId(lcid)));
        ASSERT_TRUE(PelmoraShell::State().Resources);
        const TravinLib::PicturePtr p = PelmoraShell::AppBitmap(109);
        ASSERT_TRUE(drawable(p));
        const QImage image = QImage::fromData(p->data()).convertToFormat(QImage::Format_ARGB32);
        const auto opaque = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qAlpha(image.pixel(x, y)) > 0;
        };
        // The outer two rings: opaque pixels beside a see-through one (or the picture's edge),
        // and those two steps from one in a straight line.
        std::vector<QPoint> rim;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                bool edge = !opaque(x - 2, y) || !opaque(x + 2, y) || !opaque(x, y - 2) || !opaque(x, y + 2);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        edge = edge || !opaque(x + dx, y + dy);
                if (opaque(x, y) && edge)
                    rim.emplace_back(x, y);
            }
        ASSERT_GT(rim.size(), 20u);
        // The picture on each face, four times its size, side by side.
        const int zoom = 4;
        QImage seen(static_cast<int>(std::size(faces)) * image.width() * zoom, image.height() * zoom, QImage::Format_RGB32);
        for (size_t i = 0; i < std::size(faces); ++i) {
            const auto& f = faces[i];
            size_t standing = 0;
            for (const QPoint& at : rim)
                if (contrast(over(image.pixel(at), f.face), f.face) >= 3)
                    ++standing;
            EXPECT_GE(3 * standing, rim.size()) << f.scheme << ": " << standing << " of " << rim.size() << " rim pixels show";
            for (int y = 0; y < seen.height(); ++y)
                for (int x = 0; x < image.width() * zoom; ++x)
                    seen.setPixel(static_cast<int>(i) * image.width() * zoom + x, y, over(image.pixel(x / zoom, y / zoom), f.face));
        }
        // The program's folder is known once an application object is made.
        static int argc = 1;
        static char arg0[] = "shell_pictures_tests";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        const QDir bin(QCoreApplication::applicationDirPath());
        ASSERT_TRUE(bin.mkpath(QStringLiteral("screens")));
        EXPECT_TRUE(seen.save(bin.filePath(QStringLiteral("screens/cmdMessages-read-%1.png").arg(lcid))));
    }
}

// A pack that answers every picture with one of no bytes.
class EmptyPictures : public TravinLib::IResources {
public:
    TravinLib::PicturePtr GetIcon(int32_t ID) override { return empty(TravinLib::Picture::Kind::Icon, ID); }
    TravinLib::PicturePtr GetBitmap(int32_t ID) override { return empty(TravinLib::Picture::Kind::Bitmap, ID); }
    TravinLib::PicturePtr GetCursor(int32_t ID) override { return empty(TravinLib::Picture::Kind::Cursor, ID); }
    QString GetString(int32_t) override { return {}; }
    int32_t LocaleID() override { return 1030; }

private:
    static TravinLib::PicturePtr empty(TravinLib::Picture::Kind kind, int32_t id)
    {
        return std::make_shared<TravinLib::Picture>(kind, id, QByteArray());
    }
};

TEST(ProgramPictures, APictureWithoutBytesGivesTheBuiltInOne)
{
    PelmoraShell::ScopedShellState state;
    PelmoraShell::State().Resources = std::make_shared<EmptyPictures>();
    EXPECT_TRUE(drawable(PelmoraShell::AppIcon(1)));
    EXPECT_TRUE(drawable(PelmoraShell::AppBitmap(109)));
}

TEST(ProgramPictures, ANumberThatNoResourcesHoldGivesNoPicture)
{
    PelmoraShell::ScopedShellState state;
    EXPECT_FALSE(PelmoraShell::AppIcon(4242));
    EXPECT_FALSE(PelmoraShell::AppBitmap(4242));
}

} // namespace
