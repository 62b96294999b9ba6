// The colour dialog seam: a script answers in order, a cancel gives no colour, an unscripted
// question fails the test, and the Qt dialog closed without choosing gives no colour.
#include "forms/tests/colordialogscript.h"
#include "forms/tests/formstesting.h"

#include <QApplication>
#include <QColorDialog>
#include <QTimer>
#include <gtest/gtest-spi.h>

namespace {

TEST(ColorDialogs, AScriptAnswersInOrderAndRecordsTheQuestions)
{
    forms::ScriptedColorDialog script;
    script.choose(QColor(255, 0, 0));
    script.cancel();
    EXPECT_EQ(forms::ChooseColor(nullptr, QColor(0, 0, 255)), QColor(255, 0, 0));
    EXPECT_EQ(forms::ChooseColor(nullptr, QColor(0, 255, 0)), std::nullopt);
    ASSERT_EQ(script.asked().size(), 2u);
    EXPECT_EQ(script.asked()[0], QColor(0, 0, 255));
    EXPECT_EQ(script.asked()[1], QColor(0, 255, 0));
}

TEST(ColorDialogs, AnUnscriptedQuestionFailsAndCancels)
{
    forms::ScriptedColorDialog script;
    std::optional<QColor> answer = QColor(1, 2, 3);
    EXPECT_NONFATAL_FAILURE(answer = forms::ChooseColor(nullptr, Qt::white), "unscripted colour dialog");
    EXPECT_EQ(answer, std::nullopt);
}

TEST(ColorDialogs, TheQtDialogCancelledGivesNoColour)
{
    forms::testing::EnsureApplication();
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    EXPECT_EQ(forms::ChooseColor(nullptr, Qt::white), std::nullopt);
}

} // namespace
