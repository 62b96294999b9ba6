// The frame every dialog control shares: caption pass, scaling and kept size, the bridge and its
// trap, the module's errors and keys, and the order of Ready's set-up.
#include "dialogs/frame/DialogControl.h"
#include "dialogs/tests/dlgtesthost.h"
#include "forms/captions.h"
#include "forms/screenmetrics.h"
#include "forms/widgetobject.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using namespace PelmoraDlg;

// A command of the frame's own test class, and one of another class.
class FrameCommand : public TravinLib::IAppCommand {
public:
    QString DialogClass() override { return QStringLiteral("Test.ctlFrame"); }
    bool Granted() override { return true; }
    int32_t Operation() override { return 0; }
    void setOperation(int32_t) override {}
    com::Variant Operand(const QString&) override { return {}; }
    void setOperand(const QString&, const com::Variant&) override {}
    bool Prepare() override { return true; }
    bool Execute() override { return true; }
    bool Undo() override { return false; }
    bool Redo() override { return false; }
    // Null unless a test sets root, so the frame is loaded here without any database.
    std::shared_ptr<PelmoraData::Root> Root() const { return root; }
    std::shared_ptr<PelmoraData::Root> root;
};
// Still a FrameCommand by inheritance, so the control must accept it, while ForeignCommand shares
// only the interface and must be refused.
class OtherCommand : public FrameCommand {};
class ForeignCommand : public TravinLib::IAppCommand {
public:
    QString DialogClass() override { return {}; }
    bool Granted() override { return true; }
    int32_t Operation() override { return 0; }
    void setOperation(int32_t) override {}
    com::Variant Operand(const QString&) override { return {}; }
    void setOperand(const QString&, const com::Variant&) override {}
    bool Prepare() override { return true; }
    bool Execute() override { return true; }
    bool Undo() override { return false; }
    bool Redo() override { return false; }
};

// Chooses how OwnReady ends: with true, with an application error or with a plain C++ exception.
enum class SetUpKind { Answer, Fail, Throw };

// 3000 x 1500 twips: 200 x 100 pixels at 15 twips per pixel.
class FrameControl : public DialogControlOf<FrameCommand> {
public:
    // The height of 1560 twips is 104 pixels at 15 twips per pixel, which is the number the size
    // tests expect.
    explicit FrameControl(SetUpKind setup = SetUpKind::Answer) : DialogControlOf(3000, 1560), m_setup(setup)
    {
        lblStart = Add<QLabel>(QStringLiteral("lblStart"), 150, 150, 1200, 300);
        // Captions made only of digits are numbers of texts. The pass turns 25003 into "Sto&p" and
        // 25002 into "St&art", in tooltips as well.
        lblStart->setText(QStringLiteral("25003"));
        lblStart->setToolTip(QStringLiteral("25002"));
        // The last argument is an index and becomes part of the object name, so this label is
        // found as "lblColor(3)".
        lblDash = Add<QLabel>(QStringLiteral("lblColor"), 150, 600, 600, 300, nullptr, 3);
        lblDash->setText(QStringLiteral("--"));
        lblEmpty = Add<QLabel>(QStringLiteral("lblEmpty"), 900, 600, 600, 300);
        // A number for which no text is found, to show that the label ends up empty and does not
        // keep the digits.
        lblEmpty->setText(QStringLiteral("121"));
        txtName = Add<QLineEdit>(QStringLiteral("txtName"), 1500, 150, 1350, 300);
        txtName->setText(QStringLiteral("25002"));
        lblStart->setBuddy(txtName);
        spnCount = Add<QSpinBox>(QStringLiteral("spnCount"), 1500, 600, 900, 300);
        // The spin box holds an inner line edit whose text is the digit 1. The caption pass must
        // not take that value for a text number.
        spnCount->setValue(1);
        fraBox = Add<QGroupBox>(QStringLiteral("fraBox"), 150, 1000, 2700, 480);
        fraBox->setTitle(QStringLiteral("25002"));
        // Sits inside the group box, so it is reached only if the pass goes down into nested
        // widgets. Its position counts from the box, not from the control.
        chkInside = Add<QCheckBox>(QStringLiteral("chkInside"), 150, 220, 1200, 225, fraBox);
        chkInside->setText(QStringLiteral("25003"));
    }

    int32_t TitleID() const override { return 25002; }
    // Records whether the host is already bound at this moment, since a control's own set-up may
    // need it. The two failing kinds leave by an exception and never reach the return.
    bool OwnReady() override
    {
        ownReadyRan = true;
        hostSeen = Events().Host() != nullptr;
        if (m_setup == SetUpKind::Fail)
            RaiseAppError(4691, {}, {});
        if (m_setup == SetUpKind::Throw)
            throw std::runtime_error("broken set-up");
        return true;
    }
    using DialogControl::Trapped;

    QLabel* lblStart;
    QLabel* lblDash;
    QLabel* lblEmpty;
    QLineEdit* txtName;
    QSpinBox* spnCount;
    QGroupBox* fraBox;
    QCheckBox* chkInside;
    bool ownReadyRan = false;
    bool hostSeen = false;

private:
    SetUpKind m_setup;
};

class FrameTest : public ::testing::Test {
protected:
    // The library's resources are shared by the whole process. Clearing them before and after
    // keeps one test's setting out of the next.
    void SetUp() override { setLibraryResources(nullptr); }
    void TearDown() override { setLibraryResources(nullptr); }

    // Fixes the scale at 15 twips per pixel in both directions, so the expected pixel sizes do not
    // depend on the screen the tests run on.
    forms::ScopedScreenMetrics metrics{forms::ScreenMetrics{15.0f, 15.0f}};
    dlgtest::TestHost host;
    std::shared_ptr<FrameCommand> cmd = std::make_shared<FrameCommand>();

    // The local pointer to the control ends with this function, so the returned one is good only
    // while the host holds the control. Errors from the set-up pass through Load to the caller.
    FrameControl* load(SetUpKind setup = SetUpKind::Answer)
    {
        auto obj = forms::MakeWidgetObject<FrameControl>(setup);
        auto* c = dynamic_cast<FrameControl*>(obj.get());
        host.Load(obj, cmd);
        return c;
    }
};

// ---- caption pass

struct CaptionCase {
    const char* name;
    const char* control;
    const char* caption; // text after the pass
    const char* tip;
};

class CaptionPass : public FrameTest, public ::testing::WithParamInterface<CaptionCase> {};

// Each case names one widget and the caption and tooltip it must have after loading. The text is
// read according to the widget's type; for a spin box it is that of the inner line edit.
TEST_P(CaptionPass, ReplacesNumbersAndLeavesTheRest)
{
    auto* c = load();
    QWidget* w = c->template findChild<QWidget*>(QString::fromLatin1(GetParam().control));
    ASSERT_NE(w, nullptr) << GetParam().control;
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w))
        text = l->text();
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        text = b->text();
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        text = g->title();
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        text = e->text();
    else if (auto* s = qobject_cast<QSpinBox*>(w))
        text = s->findChild<QLineEdit*>()->text();
    EXPECT_EQ(text, QString::fromUtf8(GetParam().caption));
    EXPECT_EQ(w->toolTip(), QString::fromUtf8(GetParam().tip));
}

// The ampersands are Qt's shortcut marks and must survive the replacement. A widget without a
// tooltip must still have none afterwards.
INSTANTIATE_TEST_SUITE_P(
    Frame, CaptionPass,
    ::testing::Values(CaptionCase{"NumberGivesText", "lblStart", "Sto&p", "St&art"},
                      CaptionCase{"DashesStay", "lblColor(3)", "--", ""},
                      CaptionCase{"MissingTextGivesEmpty", "lblEmpty", "", ""},
                      CaptionCase{"LineEditText", "txtName", "St&art", ""},
                      CaptionCase{"FrameTitle", "fraBox", "St&art", ""},
                      CaptionCase{"InsideAFrame", "chkInside", "Sto&p", ""},
                      CaptionCase{"SpinBoxInnerTextUntouched", "spnCount", "1", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- scaling and kept size

TEST_F(FrameTest, SameFontMovesNothing)
{
    auto obj = forms::MakeWidgetObject<FrameControl>();
    auto* c = dynamic_cast<FrameControl*>(obj.get());
    // The host gets the control's own font before loading, so the ratio is 1 and no position may
    // change, not even by rounding.
    host.setFont(c->font());
    const QRect before = c->lblStart->geometry();
    host.Load(obj, cmd);
    EXPECT_EQ(c->size(), QSize(200, 104));
    EXPECT_EQ(c->lblStart->geometry(), before);
}

TEST_F(FrameTest, WiderFontScalesLeftsWidthsAndTheControl)
{
    auto obj = forms::MakeWidgetObject<FrameControl>();
    auto* c = dynamic_cast<FrameControl*>(obj.get());
    QFont base = c->font();
    // Both fonts get a set pixel size, 12 and 24, so the ratio does not hang on the default font
    // of the machine.
    base.setPixelSize(12);
    c->setFont(base);
    QFont wide = base;
    wide.setPixelSize(24);
    const forms::FontRatio r = forms::GMRatio(base, wide);
    // Guards the test itself: with a ratio near 1 the checks below would pass even if nothing were
    // scaled.
    ASSERT_GT(r.fx, 1.5);
    const QRect before = c->txtName->geometry();
    host.setFont(wide);
    host.Load(obj, cmd);
    // Scaled positions are rounded to whole pixels, hence the tolerance of one.
    EXPECT_NEAR(c->txtName->x(), before.x() * r.fx, 1.0);
    EXPECT_NEAR(c->txtName->width(), before.width() * r.fx, 1.0);
    EXPECT_NEAR(c->width(), 200 * r.fx, 1.0);
    EXPECT_NEAR(c->height(), 104 * r.fy, 1.0);
    // The kept size must be the scaled one. With the unscaled size the control would snap back to
    // 200 x 104 at the next resize.
    EXPECT_EQ(c->keptSize(), c->size());
    EXPECT_EQ(c->txtName->font().pixelSize(), 24);
}

// Tries a larger width and a smaller height at once, so neither growing nor shrinking by the host
// may stick.
TEST_F(FrameTest, HostResizeSnapsBack)
{
    auto* c = load();
    const QSize kept = c->size();
    c->resize(kept.width() + 80, kept.height() - 30);
    EXPECT_EQ(c->size(), kept);
}

// ---- bridge, trap, module

TEST_F(FrameTest, RaiseErrorReportsOnceAndOnlyWhenPending)
{
    auto* c = load();
    EXPECT_TRUE(c->hostSeen);
    // Nothing is pending yet, so this call must stay silent.
    c->Events().RaiseError();
    EXPECT_TRUE(host.errors.empty());
    c->Trapped([] { RaiseAppError(4691, {}, {}); });
    ASSERT_EQ(host.errors.size(), 1u);
    // The trap has already reported the error, which used it up. A second call must not show the
    // user the same message again.
    c->Events().RaiseError();
    EXPECT_EQ(host.errors.size(), 1u);
}

// A ComError keeps its number, source and text. Another exception has only its text to give and
// gets the general COM failure number, 0x80004005.
TEST_F(FrameTest, TrapKeepsComErrorsAndWrapsOthers)
{
    auto* c = load();
    c->Trapped([] { throw com::ComError(4192, QStringLiteral("PelmoraData"), QStringLiteral("no")); });
    c->Trapped([] { throw std::runtime_error("out of range"); });
    bool ran = false;
    // The trap must still run work normally after it has caught errors.
    c->Trapped([&] { ran = true; });
    // TrapIgnore neither rethrows nor reports, so the count below stays at two.
    TrapIgnore([] { throw std::runtime_error("swallowed"); });
    ASSERT_EQ(host.errors.size(), 2u);
    EXPECT_EQ(host.errors[0].number, 4192);
    EXPECT_EQ(host.errors[0].source, QStringLiteral("PelmoraData"));
    EXPECT_EQ(host.errors[0].description, QStringLiteral("no"));
    EXPECT_EQ(host.errors[1].number, static_cast<int32_t>(0x80004005u));
    EXPECT_EQ(host.errors[1].description, QStringLiteral("out of range"));
    EXPECT_TRUE(ran);
}

TEST_F(FrameTest, RaiseAppErrorFillsSourceAndText)
{
    try {
        RaiseAppError(4691, {}, {});
        FAIL() << "no error raised";
    } catch (const com::ComError& e) {
        // Application numbers are added to 0x80040000: 4691 is 0x1253, which gives 0x80041253.
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80041253u));
        EXPECT_EQ(e.source(), QStringLiteral("PelmoraDlg"));
        EXPECT_EQ(e.description(),
                  QStringLiteral("You are not authorized to edit activity-bars for other ressources."));
    }
    try {
        // A source or text that is given wins over the module's name and the text looked up by
        // number.
        RaiseAppError(4691, QStringLiteral("Mine"), QStringLiteral("own text"));
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.source(), QStringLiteral("Mine"));
        EXPECT_EQ(e.description(), QStringLiteral("own text"));
    }
}

// A key is the id followed by a tilde, and IdOfKey undoes KeyText up to the largest 32-bit value.
TEST(FrameKeys, KeyTextAndIdOfKey)
{
    EXPECT_EQ(KeyText(17), QStringLiteral("17~"));
    EXPECT_EQ(KeyText(0), QStringLiteral("0~"));
    EXPECT_EQ(KeyText(-4), QStringLiteral("-4~"));
    EXPECT_EQ(IdOfKey(QStringLiteral("42~")), 42);
    EXPECT_EQ(IdOfKey(KeyText(2147483647)), 2147483647);
    // None of these has a number in front of the tilde, so each must fail with 13, the type
    // mismatch error of Visual Basic.
    for (const char* bad : {"~17", "x~", "~", ""}) {
        try {
            IdOfKey(QString::fromLatin1(bad));
            ADD_FAILURE() << bad;
        } catch (const com::ComError& e) {
            EXPECT_EQ(e.number(), 13) << bad;
        }
    }
    try {
        // This one is a proper number but too large for 32 bits, so it must give 6, overflow, and
        // not 13.
        IdOfKey(QStringLiteral("99999999999~"));
        ADD_FAILURE() << "no overflow";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), 6);
    }
}

// A control can exist before a host is bound, so calls on the bridge must then be harmless:
// questions answer false or null, and notices go nowhere.
TEST(FrameBridge, WithoutHostAnswersFalseAndDoesNothing)
{
    AppDialogEvents events;
    auto cmd = std::make_shared<FrameCommand>();
    EXPECT_FALSE(events.Dialog(cmd));
    EXPECT_FALSE(events.Execute(cmd));
    EXPECT_EQ(events.Executive(), nullptr);
    events.RaiseDone(false);
    events.RaiseResize();
    events.setPending(5, QStringLiteral("x"), QStringLiteral("y"));
    events.RaiseError();
    // With no host to take the report, the error stays pending and is not lost.
    EXPECT_TRUE(events.hasPending());
}

TEST_F(FrameTest, BridgeReachesTheHostAndItsExecutor)
{
    auto* c = load();
    c->Events().RaiseDone(true);
    c->Events().RaiseResize();
    // The argument of RaiseDone tells whether the dialog was cancelled, so true arrives at the
    // host as "Cancel".
    EXPECT_EQ(host.done, QStringList{QStringLiteral("Cancel")});
    EXPECT_EQ(host.refreshes, 1);
    // The test host is its own executor. The cast picks its IXtExecute part, so that two pointers
    // of the same type are compared.
    EXPECT_EQ(c->Events().Executive(), static_cast<PelmoraInterfaces::IXtExecute*>(&host));
}

// ---- Ready and Command

TEST_F(FrameTest, ReadyRunsTheOwnSetUpAfterBindingTheHost)
{
    auto* c = load();
    EXPECT_TRUE(c->ownReadyRan);
    EXPECT_TRUE(c->hostSeen);
    EXPECT_NE(c->Resources(), nullptr);
    // The name is the text for TitleID, 25002, and needs the resources that Ready has bound.
    EXPECT_EQ(c->Name(), QStringLiteral("St&art"));
    EXPECT_TRUE(c->Changed());
    EXPECT_EQ(c->Notifier(), nullptr);
    c->txtName->setText(QStringLiteral("Team Nord"));
    EXPECT_FALSE(dlgtest::SaveScreen(&host, QStringLiteral("dialogs_frame")).isEmpty());
}

// A failing set-up is not trapped: it reaches the caller with its type unchanged, so the
// runtime_error is not wrapped as it would be by Trapped.
TEST_F(FrameTest, OwnSetUpFailureReachesReadysCaller)
{
    try {
        load(SetUpKind::Fail);
        FAIL() << "Ready did not fail";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), com::appErrorNumber(4691));
    }
    EXPECT_THROW(load(SetUpKind::Throw), std::runtime_error);
}

TEST_F(FrameTest, CommandOfAnotherClassFailsWith13)
{
    FrameControl c;
    c.setCommand(std::make_shared<OtherCommand>());
    try {
        c.setCommand(std::make_shared<ForeignCommand>());
        FAIL() << "accepted";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), 13);
    }
    // The refused command must leave the earlier one in place, so the type is checked before
    // anything is replaced.
    EXPECT_NE(std::dynamic_pointer_cast<OtherCommand>(c.Command()), nullptr);
}

} // namespace
