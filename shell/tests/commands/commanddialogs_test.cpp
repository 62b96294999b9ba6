// The program's own dialog controls through the executor's Dialog and the dialog host, on a real
// session of either engine: the composite's control runs its commands in one unit of work, the
// null command's control is never shown.
#include "shell/commands/clsNullCommand.h"
#include "shell/tests/commands/sessioncommands.h"

#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QPointer>

using namespace PelmoraShell;

namespace {

// Every top-level window that is shown while it lives.
class ShownWindows : public QObject {
public:
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    QStringList titles;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && w->isWindow())
                titles << w->windowTitle();
        }
        return false;
    }
};

ctlBulkCommand* runningControl()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = w->findChild<ctlBulkCommand*>(); c && w->isVisible())
            return c;
    return nullptr;
}

// The window as the user sees it: an offscreen grab has no title bar, so one is drawn above it.
QImage withTitleBar(QWidget* window)
{
    const QPixmap body = window->grab();
    QFont bold = window->font();
    bold.setBold(true);
    const int bar = QFontMetrics(bold).height() + 8;
    QImage picture(body.width(), body.height() + bar, QImage::Format_ARGB32);
    picture.fill(window->palette().color(QPalette::Window));
    QPainter p(&picture);
    p.fillRect(0, 0, body.width(), bar, window->palette().color(QPalette::Highlight));
    p.setPen(window->palette().color(QPalette::HighlightedText));
    p.setFont(bold);
    p.drawText(QRect(6, 0, body.width() - 12, bar), Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
    p.drawPixmap(0, bar, body);
    return picture;
}

class CommandDialogs : public shelltest::SessionCommands {};

TEST_P(CommandDialogs, AllSucceedingCommitsEveryRowOutsideTheRing)
{
    auto bulk = composite(3);
    QString title, prompt;
    // The picture, while the composite runs.
    cmds[0]->onExecute = [inner = cmds[0]->onExecute, &title, &prompt] {
        inner();
        ctlBulkCommand* ctl = runningControl();
        ASSERT_TRUE(ctl);
        title = ctl->window()->windowTitle();
        prompt = ctl->findChild<QLabel*>(QStringLiteral("lblPrompt"))->text();
        QDir bin(QApplication::applicationDirPath());
        ASSERT_TRUE(bin.mkpath(QStringLiteral("screens")));
        ASSERT_TRUE(withTitleBar(ctl->window()).save(bin.filePath(QStringLiteral("screens/ctlBulkCommand.png"))));
    };
    QStringList shown;
    ScopedErrorDisplay display([&](const com::ComError& e) { shown << e.description(); });

    EXPECT_TRUE(executor->Dialog(bulk->AsCommand()));
    EXPECT_EQ(shown, QStringList());
    EXPECT_EQ(executes(), (QStringList{"Add1.Execute", "Add2.Execute", "Add3.Execute"}));
    EXPECT_EQ(bulkRows(), 3);
    EXPECT_EQ(executor->Count(), 0);
    EXPECT_EQ(executed.executed, 0);
    EXPECT_EQ(title, "Several activities");
    EXPECT_EQ(prompt, "Please wait while the selected activities are changed.");
    EXPECT_EQ(runningControl(), nullptr);
}

TEST_P(CommandDialogs, AFailureRollsBackEveryCommandAndIsShownOnce)
{
    auto bulk = composite(3);
    cmds[1]->failIn = QStringLiteral("after add");
    QList<int32_t> shown;
    int givenBack = 0;
    // The message takes the focus and gives it back to the control, which shows itself again.
    ScopedErrorDisplay display([&](const com::ComError& e) {
        shown << e.number();
        ctlBulkCommand* ctl = runningControl();
        if (ctl && givenBack == 0) { // once, so a second run shows up as a failure, not a loop
            ++givenBack;
            ctl->hide();
            ctl->show();
            ctl->setFocus();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    });

    EXPECT_FALSE(executor->Dialog(bulk->AsCommand()));
    EXPECT_EQ(shown, QList<int32_t>{shelltest::kRecordedFailure});
    EXPECT_EQ(givenBack, 1);
    EXPECT_EQ(executes(), (QStringList{"Add1.Execute", "Add2.Execute"}));
    EXPECT_EQ(bulkRows(), 0);
    EXPECT_EQ(executor->Count(), 0);
    EXPECT_EQ(executed.executed, 0);
    // The session is free for the next unit of work.
    EXPECT_NO_THROW(f.root->StartTransaction(true, QStringLiteral("Next"))->Done(true, false));
}

TEST_P(CommandDialogs, NullCommandShowsNoWindowAndAnswersTrue)
{
    auto cmd = std::make_shared<clsNullCommand>();
    cmd->Root = f.root;
    cmd->GroupID = datatest::kTeam;
    ShownWindows windows;
    QList<int32_t> shown;
    ScopedErrorDisplay display([&](const com::ComError& e) { shown << e.number(); });
    EXPECT_TRUE(executor->Dialog(cmd->AsCommand()));
    EXPECT_EQ(windows.titles, QStringList());
    EXPECT_EQ(shown, QList<int32_t>());

    // Without a Root the control's Ready fails, and the host shows it.
    auto bare = std::make_shared<clsNullCommand>();
    EXPECT_FALSE(executor->Dialog(bare->AsCommand()));
    EXPECT_EQ(shown, QList<int32_t>{com::vbeObjectNotSet});
    EXPECT_EQ(windows.titles, QStringList());
}

TEST_P(CommandDialogs, CompositeWithoutRootIsRefusedByTheHost)
{
    auto bulk = composite(2);
    bulk->Root.reset();
    QList<int32_t> shown;
    ScopedErrorDisplay display([&](const com::ComError& e) { shown << e.number(); });
    EXPECT_FALSE(executor->Dialog(bulk->AsCommand()));
    EXPECT_EQ(shown, QList<int32_t>{com::vbeObjectNotSet});
    EXPECT_EQ(executes(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Shell, CommandDialogs, datatest::allEngines(), datatest::engineParamName);

} // namespace
