#pragma once
// Shared by the suites of the main window's menus, clock and keys: commands and reports as
// recording classes registered under the dialog and report libraries' identifiers, whose dialog
// records what it was handed and answers as the test's script says; pop-ups recorded instead of
// shown; the window loaded active with its tray icon's events on.
#include "shell/tests/mainwindow/mainwindowfixture.h"

#include "common/oledatetime.h"
#include "data/Groups.h"
#include "data/Messages.h"
#include "data/Properties.h"
#include "platform/com/classregistry.h"
#include "forms/formlist.h"
#include "forms/tests/modalscript.h"
#include "forms/widgetobject.h"
#include "printer/printer.h"
#include "platform/registry/settingsstore.h"
#include "shell/mainwindow/clsDragState.h"
#include "shell/commands/clsExecutionTrace.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/mainwindow/mainwindowsettings.h"
#include "shell/popupmenu.h"
#include "shell/tests/screenshot.h"
#include "interfaces/IAppDialog.h"
#include "timegrid/labellistctl.h"
#include "timegrid/varnettactl.h"
#include "tray/systray.h"

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <iomanip>
#include <map>

namespace mainmenustest {

using namespace mainwindowtest;
using PelmoraShell::frmMain;

// ---- recording commands and their dialog -------------------------------------------------------

inline const QString kDialog = QStringLiteral("MenuTest.Dialog");
inline const QString kExtension = QStringLiteral("MenuTest.Extension");

// What a dialog was handed: the command's identifier, operation and operands.
struct Heard {
    QString progId;
    int32_t operation = 0;
    std::map<QString, com::Variant> operands;
    com::Variant operand(const QString& name) const
    {
        const auto it = operands.find(name);
        return it == operands.end() ? com::Variant() : it->second;
    }
};

class MenuCommand : public TravinLib::IAppCommand {
public:
    explicit MenuCommand(QString progId) : m_progId(std::move(progId)) {}
    QString progId() const { return m_progId; }
    std::map<QString, com::Variant> operands;
    int32_t op = 0;

    QString DialogClass() override { return kDialog; }
    bool Granted() override { return true; }
    int32_t Operation() override { return op; }
    void setOperation(int32_t NewOp) override { op = NewOp; }
    com::Variant Operand(const QString& OpName) override
    {
        const auto it = operands.find(OpName);
        return it == operands.end() ? com::Variant() : it->second;
    }
    void setOperand(const QString& OpName, const com::Variant& RHS) override { operands[OpName] = RHS; }
    bool Prepare() override { return true; }
    bool Execute() override { return true; }
    bool Undo() override { return false; }
    bool Redo() override { return false; }

private:
    QString m_progId;
};

// The test's script of the dialogs: every dialog is recorded, then the answer fills the command;
// a cancelled dialog is shown (and closed by the modal script), any other answers at once.
struct Script {
    std::vector<Heard> heard;
    std::function<void(MenuCommand&)> answer;
    bool cancel = false;
};

inline Script& script()
{
    static Script s;
    return s;
}

class MenuDialog : public QWidget, public TravinLib::IAppDialog {
public:
    QString Name() override { return QStringLiteral("Shift plan"); }
    bool Ready() override
    {
        auto cmd = std::dynamic_pointer_cast<MenuCommand>(m_command);
        if (cmd) {
            script().heard.push_back(Heard{cmd->progId(), cmd->op, cmd->operands});
            if (script().answer)
                script().answer(*cmd);
        }
        // Shown means modal: the modal script closes it, which cancels it.
        return script().cancel;
    }
    bool Changed() override { return false; }
    void setCommand(TravinLib::IAppCommandPtr NewCommand) override { m_command = std::move(NewCommand); }
    TravinLib::IAppCommandPtr Command() override { return m_command; }
    com::Object* Notifier() override { return nullptr; }
    void setResources(TravinLib::IResourcesPtr NewResources) override { m_resources = std::move(NewResources); }
    TravinLib::IResourcesPtr Resources() override { return m_resources; }

private:
    TravinLib::IAppCommandPtr m_command;
    TravinLib::IResourcesPtr m_resources;
};

inline const char* const kRecorded[] = {"PelmoraDlg.EditGroups",  "PelmoraDlg.ArrangeGroups", "PelmoraDlg.EditNames",
                                 "PelmoraDlg.ArrangeNames", "PelmoraDlg.EditTypes",     "PelmoraDlg.ArrangeTypes",
                                 "PelmoraDlg.ShowMessage", "PelmoraRpt.RepDefault",    "PelmoraRpt.RepGraphic"};

inline void registerRecordingClasses()
{
    auto& reg = com::ClassRegistry::instance();
    for (const char* id : kRecorded) {
        const QString progId = QString::fromLatin1(id);
        reg.registerClass(progId, QString(), [progId] { return std::make_shared<MenuCommand>(progId); });
    }
    reg.registerClass(kExtension, QString(), [] { return std::make_shared<MenuCommand>(kExtension); });
    reg.registerClass(kDialog, QString(), [] { return forms::MakeWidgetObject<MenuDialog>(); });
}

// ---- observers ---------------------------------------------------------------------------------

// Full queries of the group, counted by the group list's clearing.
struct GroupQueries final : PelmoraData::GroupsEvents {
    int count = 0;
    void OnClear() override { ++count; }
};

struct Ticks final : PelmoraShell::ExecutionTraceEvents {
    int count = 0;
    void OnTick() override { ++count; }
};

// A pop-up shown: which menu, where.
struct Popup {
    QString menu;
    QPoint at;
};

class MenuTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        registerRecordingClasses();
        script() = Script{};
        m_popups = std::make_unique<PelmoraShell::ScopedPopupMenuHandler>([this](QMenu& menu, const QPoint& at) {
            popups.push_back(Popup{menu.objectName(), at});
            if (onPopup)
                onPopup(menu, at);
        });
    }
    void TearDown() override
    {
        if (window && window->mGroups)
            window->mGroups->events().disconnect(&queries);
        PelmoraShell::State().Executor->Events().disconnect(&ticks);
        m_popups.reset();
        script() = Script{};
        MainWindowTest::TearDown();
    }

    // The window loaded, shown, active, its tray icon's events on; full queries and executor
    // ticks counted from here.
    frmMain& load()
    {
        frmMain& w = loadWindow(true);
        active = std::make_unique<forms::ScopedActiveForm>(&w);
        w.activateWindow();
        QApplication::setActiveWindow(&w);
        w.trayMain->Enabled(true);
        w.mGroups->events().connect(&queries);
        PelmoraShell::State().Executor->Events().connect(&ticks);
        w.timRefresh->stop();
        return w;
    }

    const Heard& lastHeard()
    {
        static const Heard none;
        return script().heard.empty() ? none : script().heard.back();
    }

    // The window's picture with a menu drawn where it popped up.
    void savePopup(frmMain& w, QMenu& menu, const QPoint& at, const QString& name)
    {
        QPixmap picture = w.grab();
        menu.setStyle(w.style());
        menu.ensurePolished();
        menu.resize(menu.sizeHint());
        const QPixmap face = menu.grab();
        QPainter p(&picture);
        p.drawPixmap(w.mapFromGlobal(at), face);
        p.end();
        const QDir bin(QCoreApplication::applicationDirPath());
        ASSERT_TRUE(bin.mkpath(QStringLiteral("screens")));
        ASSERT_TRUE(picture.save(bin.filePath(QStringLiteral("screens/%1.png").arg(name))));
    }

    std::vector<Popup> popups;
    std::function<void(QMenu&, const QPoint&)> onPopup;
    GroupQueries queries;
    Ticks ticks;
    std::unique_ptr<forms::ScopedActiveForm> active;

private:
    std::unique_ptr<PelmoraShell::ScopedPopupMenuHandler> m_popups;
};

inline int tabOf(const frmMain& w, const QString& key)
{
    for (int i = 0; i < w.tabMenu->count(); ++i)
        if (w.tabMenu->tabData(i).toString() == key)
            return i;
    return -1;
}

inline QStringList visibleTexts(const QMenu& menu)
{
    QStringList out;
    for (const QAction* a : menu.actions())
        if (a->isVisible())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace mainmenustest
