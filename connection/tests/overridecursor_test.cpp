// The GUI side of the busy pointer: one override-cursor level, whatever order units end in.
#include "connection/overridecursor.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

using namespace Velkor;

int overrideDepth()
{
    // Pop every level to count them, then push them back.
    std::vector<QCursor> levels;
    while (QGuiApplication::overrideCursor()) {
        levels.push_back(*QGuiApplication::overrideCursor());
        QGuiApplication::restoreOverrideCursor();
    }
    for (auto it = levels.rbegin(); it != levels.rend(); ++it)
        QGuiApplication::setOverrideCursor(*it);
    return static_cast<int>(levels.size());
}

TEST(OverrideCursorPointer, KeepsToOneLevel)
{
    int argc = 1;
    char name[] = "overridecursor_test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    installOverrideCursorPointer();

    setMousePointer(vbHourglass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(MousePointer(), vbHourglass);
    // A second unit of work shows the hourglass again: still one level.
    setMousePointer(vbHourglass);
    setMousePointer(13);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    EXPECT_EQ(overrideDepth(), 1);
    setMousePointer(vbDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(MousePointer(), vbDefault);
    // Showing the default again does not pop anything of someone else's.
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    setMousePointer(vbDefault);
    EXPECT_EQ(overrideDepth(), 1);
    QGuiApplication::restoreOverrideCursor();
    setMousePointerHook({});
}

} // namespace
