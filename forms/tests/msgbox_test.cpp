/*
 * Checks the message boxes at three depths: the functions that turn a button number into answers,
 * the scripted service that stands in for a user, and the real Qt box. MsgBox reaches whichever
 * service is installed, so the scripted tests install one for their scope and read back what it
 * recorded. The Qt test calls its service directly and clicks from a timer queued beforehand.
 */
#include "forms/msgbox.h"
#include "forms/tests/msgboxscript.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace forms;

namespace {

// QApplication keeps a reference to argc and uses argv for its whole life, so these stand at
// namespace scope.
int argc = 1;
char arg0[] = "forms_msgbox_tests";
char* argv[] = {arg0, nullptr};

// Built on the first call and kept until the process ends; a QWidget needs it to exist first.
QApplication& app()
{
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

struct SetCase {
    const char* name;
    int32_t buttons;
    QList<int32_t> answers;
    int32_t escape;
};

class ButtonSets : public ::testing::TestWithParam<SetCase> {};

TEST_P(ButtonSets, AnswersAndEscapeFollowTheButtonNumbers)
{
    const SetCase& c = GetParam();
    EXPECT_EQ(msgBoxAnswers(c.buttons), c.answers);
    EXPECT_EQ(msgBoxEscapeAnswer(c.buttons), c.escape);
}

INSTANTIATE_TEST_SUITE_P(MsgBox, ButtonSets,
                         ::testing::Values(SetCase{"OKOnly", vbOKOnly, {vbOK}, vbOK},
                                           SetCase{"OKCancel", vbOKCancel, {vbOK, vbCancel}, vbCancel},
                                           SetCase{"AbortRetryIgnore", vbAbortRetryIgnore, {vbAbort, vbRetry, vbIgnore}, vbAbort},
                                           SetCase{"YesNoCancel", vbYesNoCancel, {vbYes, vbNo, vbCancel}, vbCancel},
                                           SetCase{"YesNo", vbYesNo, {vbYes, vbNo}, vbNo},
                                           SetCase{"RetryCancel", vbRetryCancel, {vbRetry, vbCancel}, vbCancel}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MsgBox, ScriptedServiceAnswersInOrderAndRecordsTheQuestion)
{
    app();
    ScriptedMessageBoxes boxes;
    boxes.answer(vbNo);
    boxes.answer(vbYes);
    QWidget owner;
    EXPECT_EQ(MsgBox("Replace?", vbYesNo + vbQuestion + vbDefaultButton2, "Pel Mora Update", &owner), vbNo);
    EXPECT_EQ(MsgBox("Again?", vbYesNo), vbYes);
    // ASSERT, because front() on an empty vector is undefined.
    ASSERT_EQ(boxes.requests().size(), 2u);
    const MsgBoxRequest& r = boxes.requests().front();
    EXPECT_EQ(r.prompt, "Replace?");
    EXPECT_EQ(r.title, "Pel Mora Update");
    EXPECT_EQ(r.owner, &owner);
    EXPECT_EQ(r.buttonSet(), vbYesNo);
    EXPECT_EQ(r.icon(), vbQuestion);
    // The default index counts from 0, so vbDefaultButton2 gives 1.
    EXPECT_EQ(r.defaultIndex(), 1);
}

// EXPECT_NONFATAL_FAILURE wants exactly one failure, so the escape answer must match here: a wrong
// one would add a second failure and fail the outer test.
void askUnscripted()
{
    ScriptedMessageBoxes boxes;
    EXPECT_EQ(MsgBox("Nobody answers", vbYesNoCancel), vbCancel);
}

TEST(MsgBox, UnscriptedQuestionFailsTheTestInsteadOfWaiting)
{
    EXPECT_NONFATAL_FAILURE(askUnscripted(), "unscripted message box");
}

TEST(MsgBox, ScopedServiceIsRemovedAfterwards)
{
    auto outer = std::make_shared<ScriptedMessageBoxes>();
    outer->answer(vbRetry);
    {
        ScriptedMessageBoxes inner;
        inner.answer(vbIgnore);
        EXPECT_EQ(MsgBox("inner", vbAbortRetryIgnore), vbIgnore);
    }
    // The inner service went with its block, so this question reaches the outer script again.
    EXPECT_EQ(MsgBox("outer", vbRetryCancel), vbRetry);
    EXPECT_EQ(outer->requests().size(), 1u);
}

// The Qt box itself: its buttons, default, icon and title, answered by a click from a timer
// (the only way to reach a modal QMessageBox; it runs offscreen).
TEST(MsgBox, QtServiceShowsTheButtonsOfTheSetAndReturnsTheClickedOne)
{
    app();
    QApplication::setApplicationDisplayName(QStringLiteral("Pelmora"));
    QString title;
    QStringList texts;
    bool defaultIsNo = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Queued before show() blocks; the box's own event loop runs it. The captured locals are still
    // alive then, because show() has not returned yet.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            texts << b->text();
        defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
        QDir().mkpath(QApplication::applicationDirPath() + QStringLiteral("/screens"));
        box->adjustSize();
        box->grab().save(QApplication::applicationDirPath() + QStringLiteral("/screens/MsgBox-question.png"));
        box->button(QMessageBox::No)->click();
    });
    QtMessageBoxService qt;
    MsgBoxRequest r;
    r.prompt = QStringLiteral("Start the old version?");
    r.buttons = vbYesNo + vbQuestion + vbDefaultButton2;
    EXPECT_EQ(qt.show(r), vbNo);
    // The request sets no title, so the box is expected to show the application's display name.
    EXPECT_EQ(title, "Pelmora");
    EXPECT_EQ(icon, QMessageBox::Question);
    EXPECT_EQ(texts.size(), 2);
    EXPECT_TRUE(defaultIsNo);
}

} // namespace
