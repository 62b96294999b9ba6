// The message window: the text rules, the three kinds with their captions and buttons, the
// answers of the buttons and of the close box, the pointer, and pictures of the error and notice.
#include "shell/startup/frmMessage.h"
#include "shell/modPelmoraShell.h"
#include "forms/tests/modalscript.h"
#include "shell/tests/screenshot.h"
#include "shell/tests/shelltest.h"

#include "platform/com/comerror.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace PelmoraShell;
using com::Variant;

// gtest finds PrintTo through the namespace of its argument, and QString lives in the global one,
// so this has to stand outside the anonymous namespace. It makes failed comparisons show readable
// text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The text used for an error that has neither a description nor a text of its own. The number
// follows straight after the opening quote, as in "65535 (65535)".
const QString kRepeated = QStringLiteral("Repeated error (no., text):  \"");

// ---- The texts

struct ErrorTextCase {
    const char* name;
    // Unsigned so that the table can be written in hex; the test casts it to the signed number the
    // window works with, for example 0x80004005 becomes -2147467259.
    uint32_t number;
    QString description;
    QString text;
};

class ErrorTexts : public ::testing::TestWithParam<ErrorTextCase> {};

TEST_P(ErrorTexts, FollowTheNumberAndDescriptionRules)
{
    const ErrorTextCase& c = GetParam();
    ScopedShellState state;
    EXPECT_EQ(frmMessage::ErrorText(static_cast<int32_t>(c.number), c.description), c.text);
}

// Numbers from 0x80040000 to 0x8004FFFF are shown by their low 16 bits, so 0x80040000 + 4090 gives
// 4090 and 0x8004FFFF gives 65535. One step further, 0x80050000 keeps its full signed value. A
// given description is used as it is; without one the text is looked up by number, as 1002 gives
// "OK".
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorTexts,
    ::testing::Values(
        ErrorTextCase{"ApplicationWithoutDescription", 0x80040000u + 4090, "", "Unknown username - cannot login. (4090)"},
        ErrorTextCase{"ApplicationWithDescription", 0x80040000u + 4090, "Not here", "Not here (4090)"},
        ErrorTextCase{"PositiveWithDescriptionNoLookUp", 1002, "Disk full", "Disk full (1002)"},
        ErrorTextCase{"PositiveWithoutDescription", 1002, "", "OK (1002)"},
        ErrorTextCase{"ForeignNegativeBare", 0x80004005u, "", kRepeated + "-2147467259 (-2147467259)"},
        ErrorTextCase{"ForeignNegativeWithDescription", 0x80004005u, "Unspecified", "Unspecified (-2147467259)"},
        ErrorTextCase{"ApplicationZero", 0x80040000u, "internal abort", "internal abort (0)"},
        ErrorTextCase{"ApplicationTopWithoutText", 0x8004FFFFu, "", kRepeated + "65535 (65535)"},
        ErrorTextCase{"JustBeyondApplications", 0x80050000u, "", kRepeated + "-2147155968 (-2147155968)"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TextOfCase {
    const char* name;
    Variant value;
    QString text;
};

class TextOf : public ::testing::TestWithParam<TextOfCase> {};

// A number, also one written as text or as a double, is looked up in the texts, and other text
// passes through unchanged. Zero and an unknown number such as 77777 both give an empty text, not
// the "Repeated error" wording that ErrorText falls back to.
TEST_P(TextOf, NumbersAreStringNumbers)
{
    ScopedShellState state;
    EXPECT_EQ(frmMessage::TextOf(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextOf,
    ::testing::Values(TextOfCase{"Empty", Variant(), ""}, TextOfCase{"Zero", Variant(int32_t(0)), ""},
                      TextOfCase{"ZeroText", Variant("0"), ""}, TextOfCase{"Long", Variant(int32_t(1000)), "Error"},
                      TextOfCase{"NumericText", Variant("1001"), "Error in:"},
                      TextOfCase{"Double", Variant(1002.0), "OK"}, TextOfCase{"PlainText", Variant("abc"), "abc"},
                      TextOfCase{"EmptyText", Variant(""), ""}, TextOfCase{"NoSuchText", Variant(int32_t(77777)), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The window

class MessageWindow : public ::testing::Test {
protected:
    // Qt widgets need an application object, so it is made before a test can open a window.
    MessageWindow() { shelltest::app(); }
    // Default gives one shared object, so a notice left open here would still be there in the next
    // test. This body runs before the members are destroyed, while the shell state and the script
    // still exist.
    ~MessageWindow() override { frmMessage::Default().Unload(); }

    // Reads the text of a control by its object name, trying an edit box, then a label, then a
    // button. The last lookup is not checked, so the name must belong to one of these three.
    static QString text(QDialog& w, const char* name)
    {
        if (auto* t = w.findChild<QPlainTextEdit*>(name))
            return t->toPlainText();
        if (auto* l = w.findChild<QLabel*>(name))
            return l->text();
        return w.findChild<QPushButton*>(name)->text();
    }
    // A child of a hidden window counts as invisible too, so this says something about a button
    // only while the window is open, which is why it is called from inside the scripted answers
    // for modal windows.
    static bool visible(QDialog& w, const char* name) { return w.findChild<QWidget*>(name)->isVisible(); }
    // Puts a failure where Error looks for it. Error takes it away again, so each call of Error
    // that should show something needs its own fail before it.
    static void fail(uint32_t number, const QString& description = QString())
    {
        State().PendingError = com::ComError(static_cast<int32_t>(number), kAppTitle, description);
    }

    ScopedShellState state;
    forms::ScriptedModal windows;
    frmMessage& msg = frmMessage::Default();
};

TEST_F(MessageWindow, WithoutAPendingFailureErrorShowsNothing)
{
    // Nothing failed, so the answer is True at once, even though a prompt was given that would
    // otherwise ask the user.
    EXPECT_TRUE(msg.Error(Variant("frmMain.Load"), Variant("Go on?")));
    EXPECT_EQ(static_cast<int>(windows.shown().size()), 0);
    EXPECT_EQ(msg.Window(), nullptr);
}

// The locus decides the caption and the prompt decides both the prompt line and whether Cancel is
// shown. The action says how the user leaves the window.
struct ErrorCase {
    const char* name;
    Variant locus;
    Variant prompt;
    const char* action; // "cmdOK", "cmdCancel" or "close"
    QString caption;
    QString promptLine;
    bool cancelShown;
    bool result;
};

class ErrorKind : public MessageWindow, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorKind, ShowsTheFailureAndAnswersByItsButtons)
{
    const ErrorCase& c = GetParam();
    fail(0x80040000u + 4290);
    msg.setTrace(QStringLiteral("trace 7"));
    // The checks run while the window is open, because Window is null again once Error has
    // returned.
    windows.answer([&](QDialog& w) {
        EXPECT_EQ(w.windowTitle(), c.caption);
        EXPECT_EQ(text(w, "txtError"), "You are not authorized to add new ressources. (4290)");
        EXPECT_EQ(text(w, "lblPrompt"), c.promptLine);
        EXPECT_EQ(text(w, "lblTrace"), "trace 7");
        EXPECT_EQ(text(w, "cmdOK"), "OK");
        EXPECT_EQ(text(w, "cmdCancel"), "Cancel");
        EXPECT_TRUE(visible(w, "cmdOK"));
        EXPECT_EQ(visible(w, "cmdCancel"), c.cancelShown);
        EXPECT_FALSE(w.findChild<QLabel*>("imgError")->pixmap().isNull());
        if (QString(c.action) == "close")
            w.close();
        else
            w.findChild<QPushButton*>(c.action)->click();
    });
    EXPECT_EQ(msg.Error(c.locus, c.prompt), c.result);
    EXPECT_EQ(static_cast<int>(windows.shown().size()), 1);
    // The failure is used up by showing it, so a second Error would show nothing. The trace, in
    // contrast, stays set after the window is gone.
    EXPECT_FALSE(State().PendingError.has_value());
    EXPECT_EQ(msg.Window(), nullptr);
    EXPECT_EQ(msg.Trace(), "trace 7");
}

// No locus gives "Error", but the number 0 gives "Error in:" with nothing after it. An empty
// prompt text counts as no prompt. Closing the window means OK when Cancel is hidden and Cancel
// when it is shown. PromptNumber has the standard line and still shows Cancel, so it is the giving
// of a prompt that brings the button, not its wording.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorKind,
    ::testing::Values(
        ErrorCase{"Standard", Variant(), Variant(), "cmdOK", "Error", "Click on 'OK' to continue", false, true},
        ErrorCase{"StandardClosed", Variant(), Variant(), "close", "Error", "Click on 'OK' to continue", false, true},
        ErrorCase{"LocusZero", Variant(int32_t(0)), Variant(), "cmdOK", "Error in:", "Click on 'OK' to continue", false,
                  true},
        ErrorCase{"LocusText", Variant("frmMain.Form_Load"), Variant(""), "cmdOK", "Error in:frmMain.Form_Load",
                  "Click on 'OK' to continue", false, true},
        ErrorCase{"LocusNumber", Variant(int32_t(601)), Variant(), "cmdOK",
                  "Error in:Executing dayly backup routine...", "Click on 'OK' to continue", false, true},
        ErrorCase{"PromptCancelled", Variant(), Variant("Try again?"), "cmdCancel", "Error", "Try again?", true, false},
        ErrorCase{"PromptClosed", Variant(), Variant("Try again?"), "close", "Error", "Try again?", true, false},
        ErrorCase{"PromptConfirmed", Variant(), Variant("Try again?"), "cmdOK", "Error", "Try again?", true, true},
        ErrorCase{"PromptNumber", Variant(), Variant(int32_t(1005)), "cmdCancel", "Error", "Click on 'OK' to continue",
                  true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageWindow, ErrorShowsTheNormalPointerAndPutsTheCallersBack)
{
    fail(0x80040000u + 4290);
    // Stands for a caller that is busy when the failure comes. Override cursors form a stack, and
    // the window has to put its arrow on top of this one and take it off again.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    windows.answer([](QDialog& w) {
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
        w.findChild<QPushButton*>("cmdOK")->click();
    });
    msg.Error();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // A single restore must empty the stack. If the window left a cursor of its own behind, the
    // last check would find it.
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MessageWindow, AFailingStepIsPassedOverAndTheFailureStillShown)
{
    fail(0x80040000u + 4090);
    // The caption is not checked, since making it is the step that fails here. The failure text
    // and the prompt line must still be filled in.
    windows.answer([](QDialog& w) {
        EXPECT_EQ(text(w, "txtError"), "Unknown username - cannot login. (4090)");
        EXPECT_EQ(text(w, "lblPrompt"), "Click on 'OK' to continue");
        w.findChild<QPushButton*>("cmdOK")->click();
    });
    EXPECT_TRUE(msg.Error(Variant::null())); // the caption's text cannot be made of Null
    EXPECT_EQ(static_cast<int>(windows.shown().size()), 1);
    EXPECT_FALSE(State().PendingError.has_value());
}

TEST_F(MessageWindow, ThePictureOfARealFailure)
{
    fail(0x80040000u + 4290);
    msg.setTrace(QStringLiteral("mnuNames.NewName"));
    windows.answer([](QDialog& w) {
        shelltest::SaveScreen(w, QStringLiteral("frmMessage"));
        w.findChild<QPushButton*>("cmdOK")->click();
    });
    msg.Error(Variant("frmMain.mnuNewName_Click"));
}

struct ConfirmCase {
    const char* name;
    const char* action;
    bool result;
};

class ConfirmKind : public MessageWindow, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(ConfirmKind, AsksYesOrNo)
{
    windows.answer([&](QDialog& w) {
        EXPECT_EQ(w.windowTitle(), "Pel Mora Update");
        EXPECT_EQ(text(w, "txtError"), "Delete the group?");
        EXPECT_EQ(text(w, "lblPrompt"), "");
        // The trace is set just before Confirm is called, so an empty label shows that a question
        // leaves it out and not that there was none.
        EXPECT_EQ(text(w, "lblTrace"), "");
        EXPECT_EQ(text(w, "cmdOK"), "Yes");
        EXPECT_EQ(text(w, "cmdCancel"), "No");
        EXPECT_TRUE(visible(w, "cmdOK"));
        EXPECT_TRUE(visible(w, "cmdCancel"));
        if (QString(GetParam().action) == "close")
            w.close();
        else
            w.findChild<QPushButton*>(GetParam().action)->click();
    });
    msg.setTrace(QStringLiteral("not shown here"));
    EXPECT_EQ(msg.Confirm(Variant("Delete the group?"), Variant(int32_t(1900))), GetParam().result);
    EXPECT_EQ(msg.Window(), nullptr);
}

// A question closed without an answer counts as No, so nothing is confirmed by accident.
INSTANTIATE_TEST_SUITE_P(Table, ConfirmKind,
                         ::testing::Values(ConfirmCase{"Yes", "cmdOK", true}, ConfirmCase{"No", "cmdCancel", false},
                                           ConfirmCase{"Closed", "close", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Four windows in a row on the one shared object. A Cancel kept from the first would turn the
// second answer to False, and an OK kept from the third would turn the last one to True.
TEST_F(MessageWindow, AnEarlierAnswerNeverLeaksIntoALaterCall)
{
    windows.answer([](QDialog& w) { w.findChild<QPushButton*>("cmdCancel")->click(); });
    EXPECT_FALSE(msg.Confirm(Variant("Sure?")));
    fail(0x80040000u + 4290);
    windows.answer([](QDialog& w) { w.close(); });
    EXPECT_TRUE(msg.Error()); // closed without Cancel shown: OK
    windows.answer([](QDialog& w) { w.findChild<QPushButton*>("cmdOK")->click(); });
    EXPECT_TRUE(msg.Confirm(Variant("Sure?")));
    windows.answer([](QDialog& w) { w.close(); });
    EXPECT_FALSE(msg.Confirm(Variant("Sure?"))); // closed: No
}

// Null cannot be made into a text. Error passes over such a step and shows its window anyway, but
// here the message itself is lost, so both give False without opening anything.
TEST_F(MessageWindow, ConfirmAndInformAnswerFalseOnAFailureAndShowNothing)
{
    EXPECT_FALSE(msg.Confirm(Variant::null()));
    EXPECT_FALSE(msg.Inform(Variant::null(), true));
    EXPECT_EQ(static_cast<int>(windows.shown().size()), 0);
    EXPECT_EQ(msg.Window(), nullptr);
}

TEST_F(MessageWindow, AModalNoticeWaitsForOK)
{
    windows.answer([](QDialog& w) {
        EXPECT_EQ(w.windowTitle(), "");
        EXPECT_EQ(text(w, "txtError"), "Another user is logged on using Your account. Pel Mora will be terminated now.");
        EXPECT_TRUE(visible(w, "cmdOK"));
        EXPECT_EQ(text(w, "cmdOK"), "OK");
        EXPECT_FALSE(visible(w, "cmdCancel"));
        w.findChild<QPushButton*>("cmdOK")->click();
    });
    // Inform answers False even after OK is pressed; its result carries no choice of the user's.
    EXPECT_FALSE(msg.Inform(Variant(int32_t(95)), true));
    EXPECT_EQ(static_cast<int>(windows.shown().size()), 1);
    EXPECT_EQ(msg.Window(), nullptr);
}

TEST_F(MessageWindow, AModelessNoticeReturnsAtOnceVisibleWithoutButtons)
{
    EXPECT_FALSE(msg.Inform(Variant(int32_t(601)), false, Variant()));
    // The script sees modal windows only, so its list stays empty and the notice has to be reached
    // through Window. It stays open until Unload, after which Window is null.
    EXPECT_EQ(static_cast<int>(windows.shown().size()), 0);
    QDialog* w = msg.Window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(text(*w, "txtError"), "Executing dayly backup routine...");
    EXPECT_FALSE(visible(*w, "cmdOK"));
    EXPECT_FALSE(visible(*w, "cmdCancel"));
    shelltest::SaveScreen(*w, QStringLiteral("frmMessage-inform"));
    msg.Unload();
    EXPECT_EQ(msg.Window(), nullptr);
}

} // namespace
