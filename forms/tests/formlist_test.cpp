// The loaded windows, their tags and the active window.
#include "forms/formlist.h"
#include "forms/tests/formstesting.h"

#include <QDialog>
#include <gtest/gtest.h>
#include <memory>

namespace {

class FormListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { forms::testing::EnsureApplication(); }
    // The list outlasts a single test, so windows still loaded are taken off it here. The test
    // body's local dialogs are already destroyed by this point.
    void TearDown() override
    {
        for (QWidget* w : forms::Forms())
            forms::Unload(w);
    }
};

TEST_F(FormListTest, WindowsAreListedInLoadOrderUntilUnloadedOrDestroyed)
{
    QDialog a, b;
    // On the heap so that it can be destroyed in mid-test: c.reset() must take it off the list
    // without a call to Unload.
    auto c = std::make_unique<QDialog>();
    forms::Load(&b);
    forms::Load(&a);
    forms::Load(c.get());
    forms::Load(&b); // a second load keeps the first place
    EXPECT_EQ(forms::Forms(), (QList<QWidget*>{&b, &a, c.get()}));

    forms::Unload(&a);
    EXPECT_FALSE(forms::IsLoaded(&a));
    c.reset();
    EXPECT_EQ(forms::Forms(), (QList<QWidget*>{&b}));
}

// Of two loaded windows with the same tag the one loaded first is found, and the second takes over
// once the first is unloaded. Case counts, an empty tag finds nothing, and a tagged window that
// was never loaded is not found.
TEST_F(FormListTest, TagsAreFoundExactlyAndInLoadOrder)
{
    QDialog first, second, other;
    forms::SetTag(&first, QStringLiteral("PelmoraDlg.ctlEditNames"));
    forms::SetTag(&second, QStringLiteral("PelmoraDlg.ctlEditNames"));
    forms::SetTag(&other, QStringLiteral("PelmoraDlg.ctlEditTypes"));
    forms::Load(&first);
    forms::Load(&second);
    forms::Load(&other);
    EXPECT_EQ(forms::FindByTag(QStringLiteral("PelmoraDlg.ctlEditNames")), &first);
    EXPECT_EQ(forms::FindByTag(QStringLiteral("pelmoradlg.ctleditnames")), nullptr);
    EXPECT_EQ(forms::FindByTag(QString()), nullptr);
    forms::Unload(&first);
    EXPECT_EQ(forms::FindByTag(QStringLiteral("PelmoraDlg.ctlEditNames")), &second);
    QDialog unloaded;
    forms::SetTag(&unloaded, QStringLiteral("x"));
    EXPECT_EQ(forms::FindByTag(QStringLiteral("x")), nullptr);
}

TEST_F(FormListTest, ActiveFormIsTheTestsChoiceAndOnlyALoadedWindow)
{
    QDialog a, b;
    forms::Load(&a);
    {
        forms::ScopedActiveForm active(&a);
        EXPECT_EQ(forms::ActiveForm(), &a);
        {
            // A null choice means that no window is active; it does not lift the outer choice,
            // which returns when this scope ends.
            forms::ScopedActiveForm none(nullptr);
            EXPECT_EQ(forms::ActiveForm(), nullptr);
        }
        EXPECT_EQ(forms::ActiveForm(), &a);
        active.set(&b); // b is not loaded
        EXPECT_EQ(forms::ActiveForm(), nullptr);
    }
}

} // namespace
