// The office under the Danish and the German language pack (machine setting LCID, each with a new
// start): the main window, its menus and tabs, and the windows the journey opens show no empty
// caption, message or menu entry and no bare text number.
#include "data/Root.h"
#include "platform/forms/formlist.h"
#include "platform/forms/tests/filedialogscript.h"
#include "platform/forms/tests/msgboxscript.h"
#include "platform/printer/printer.h"
#include "platform/registry/settingsstore.h"
#include "shell/clsCommands.h"
#include "shell/clsExecutionTrace.h"
#include "shell/frmCreate.h"
#include "shell/frmMain.h"
#include "shell/frmSetup.h"
#include "tests/endtoend/stepoffice.h"
#include "timegrid/varnettactl.h"
#include "timegrid/viewports.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>

namespace endtoend {
namespace {

using PelmoraShell::State;

// A text that only a missing translation leaves: nothing but a number (with an accelerator mark).
bool bareNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*&?\\d+\\s*$"));
    return number.match(text).hasMatch();
}

// Every fault of one window, as "window: control: what".
class TextWalk {
public:
    explicit TextWalk(QString window) : m_window(std::move(window)) {}

    void text(const QString& where, const QString& text, bool mayBeEmpty)
    {
        ++checked;
        if (bareNumber(text))
            faults << QStringLiteral("%1: %2: bare number \"%3\"").arg(m_window, where, text);
        else if (!mayBeEmpty && text.trimmed().isEmpty())
            faults << QStringLiteral("%1: %2: empty").arg(m_window, where);
    }

    // A text wider (or, wrapped, taller) than its control shows cut off.
    void fits(const QString& where, const QString& text, int needed, int has)
    {
        if (needed > has + 1)
            faults << QStringLiteral("%1: %2: \"%3\" cut off (%4 of %5 pixels)").arg(m_window, where, text).arg(needed).arg(has);
    }

    // A pop-up's own title is never shown (its tab or its entry in the parent menu is).
    void menu(const QString& where, const QMenu& m)
    {
        for (QAction* a : m.actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            const QString name = where + QLatin1Char('/') + (a->objectName().isEmpty() ? a->text() : a->objectName());
            text(name, a->text(), false);
            if (!a->toolTip().isEmpty() && a->toolTip() != a->text())
                text(name + QStringLiteral(" tooltip"), a->toolTip(), true);
            if (a->menu())
                menu(name, *a->menu());
        }
    }

    void widget(QWidget& root)
    {
        if (root.isWindow())
            text(QStringLiteral("window title"), root.windowTitle(), false);
        QList<QWidget*> all = root.findChildren<QWidget*>();
        all.prepend(&root);
        // A control whose caption is a label beside it (the label's buddy) has none of its own.
        QSet<QWidget*> captioned;
        for (QWidget* w : all)
            if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy())
                captioned.insert(l->buddy());
        for (QWidget* w : all) {
            if (!w->isVisibleTo(&root) && w != &root)
                continue;
            const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
            if (!w->toolTip().isEmpty())
                text(name + QStringLiteral(" tooltip"), w->toolTip(), true);
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                text(name, b->text(), !b->icon().isNull() || b->inherits("QToolButton") || captioned.contains(b));
                // A push button's size hint has a floor of its own: its text must fit inside its frame.
                if (!b->text().isEmpty())
                    fits(name, b->text(),
                         qobject_cast<QPushButton*>(b)
                             ? b->fontMetrics().horizontalAdvance(QString(b->text()).remove(QLatin1Char('&'))) + 4
                             : b->sizeHint().width(),
                         b->width());
            } else if (auto* l = qobject_cast<QLabel*>(w)) {
                // A label may be a picture or a place for a value, so only numbers are faults.
                text(name, l->text(), true);
                if (!l->text().isEmpty() && l->textFormat() != Qt::RichText)
                    fits(name, l->text(), l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().width(),
                         l->wordWrap() ? l->height() : l->width());
            } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
                text(name, g->title(), true);
            } else if (auto* t = qobject_cast<QTabBar*>(w)) {
                for (int i = 0; i < t->count(); ++i)
                    if (t->isTabVisible(i))
                        text(QStringLiteral("%1 tab %2").arg(name).arg(i), t->tabText(i), false);
            }
        }
    }

    QStringList faults;
    int checked = 0;

private:
    QString m_window;
};

class Languages : public StepOffice {
protected:
    void walk(QWidget& w, const QString& window, const QString& pictureName)
    {
        TextWalk walk(window);
        walk.widget(w);
        EXPECT_GT(walk.checked, 3) << window.toStdString();
        faults << walk.faults;
        picture(w, pictureName);
    }

    // The main window with every menu it pops, and the windows the journey opens from it.
    void walkProgram(int32_t lcid)
    {
        const QString tag = QString::number(lcid);
        PelmoraShell::frmMain& w = *mainWindow();
        w.RefreshWindow(0, 0);
        QApplication::processEvents();
        walk(w, QStringLiteral("main window"), QStringLiteral("08-main-window-%1").arg(tag));
        {
            TextWalk menus(QStringLiteral("main window menus"));
            w.GroupsPopup();
            w.NamesPopup();
            w.TypesPopup();
            w.ViewPopup();
            w.ToolsPopup();
            for (QMenu* m : {w.mnuGroupS, w.mnuNames, w.mnuTypes, w.mnuView, w.mnuTools, w.mnuTray})
                menus.menu(m->objectName(), *m);
            EXPECT_GT(menus.checked, 30);
            faults << menus.faults;
        }

        PelmoraShell::clsCommands commands;
        // The group editor, modal through the executor's host.
        modal.answer([&](QDialog& host) { walk(host, QStringLiteral("group editor"), QStringLiteral("08-group-editor-%1").arg(tag)); });
        State().Executor->Dialog(commands.InsertGroup());
        // The name editor, modeless.
        State().Executor->Dialog(commands.InsertName(key[QStringLiteral("Salg")]));
        if (QPointer<QWidget> names = forms::FindByTag(QStringLiteral("PelmoraDlg.ctlEditNames"))) {
            walk(*names, QStringLiteral("name editor"), QStringLiteral("08-name-editor-%1").arg(tag));
            names->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            ADD_FAILURE() << "no name editor";
        }
        // The type editor, modeless like the name editor.
        State().Executor->Dialog(commands.InsertType(key[QStringLiteral("Salg")]));
        if (QPointer<QWidget> types = forms::FindByTag(QStringLiteral("PelmoraDlg.ctlEditTypes"))) {
            walk(*types, QStringLiteral("type editor"), QStringLiteral("08-type-editor-%1").arg(tag));
            types->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            ADD_FAILURE() << "no type editor";
        }
        // The arrange dialog of the names and the phone-message windows, modal.
        modal.answer([&](QDialog& host) { walk(host, QStringLiteral("arrange names"), QStringLiteral("08-arrange-names-%1").arg(tag)); });
        State().Executor->Dialog(commands.ArrangeNames(key[QStringLiteral("Salg")]));
        modal.answer([&](QDialog& host) { walk(host, QStringLiteral("new message"), QStringLiteral("08-new-message-%1").arg(tag)); });
        State().Executor->Dialog(commands.InfoMessage(key[QStringLiteral("Anna Berg")], QStringLiteral("Anna Berg")));
        // The activity editor, as a double click on the fair's block opens it.
        showWeek();
        bool edited = false;
        modal.answer([&](QDialog& host) {
            edited = true;
            walk(host, QStringLiteral("activity editor"), QStringLiteral("08-activity-editor-%1").arg(tag));
        });
        doubleClickInGrid(weekStart + 2 + 12.0 / 24, rowLabels().indexOf(QStringLiteral("Anna Berg")) + 0.5);
        EXPECT_TRUE(edited) << "no activity editor";
        // The search report.
        modal.answer([&](QDialog& host) {
            walk(host, QStringLiteral("search report"), QStringLiteral("08-search-report-%1").arg(tag));
            // Its preview window draws its pages: only its title is a text of its own.
            modal.answer([&](QDialog& preview) {
                TextWalk title(QStringLiteral("preview"));
                title.text(QStringLiteral("window title"), preview.windowTitle(), false);
                faults << title.faults;
            });
            host.findChild<QPushButton*>(QStringLiteral("cmdPreview"))->click();
        });
        w.mnuFind->trigger();
        // The setup window, logged in, and the question before a restore (answered No).
        const size_t asked = boxes.requests().size();
        boxes.answer(forms::vbNo);
        modal.answer([&](QDialog& d) {
            auto& f = dynamic_cast<PelmoraShell::frmSetup&>(d);
            f.txtPassword[0]->setText(QString());
            walk(d, QStringLiteral("setup window"), QStringLiteral("08-setup-password-%1").arg(tag));
            f.cmdLogin->click();
            walk(d, QStringLiteral("setup window"), QStringLiteral("08-setup-database-%1").arg(tag));
            f.SelectTab(QStringLiteral("CLEANUP"));
            walk(d, QStringLiteral("setup window"), QStringLiteral("08-setup-cleanup-%1").arg(tag));
            f.SelectTab(QStringLiteral("DATABASE"));
            f.cmdRestore->click();
            f.cmdClose->click();
        });
        w.mnuSetup->trigger();
        ASSERT_EQ(boxes.requests().size(), asked + 1);
        TextWalk question(QStringLiteral("restore question"));
        question.text(QStringLiteral("title"), boxes.requests()[asked].title, false);
        // A title shows its text as it stands: an accelerator mark there would show.
        if (boxes.requests()[asked].title.contains(QRegularExpression(QStringLiteral("&(?!&)"))))
            question.faults << QStringLiteral("restore question: title: \"%1\" shows its accelerator mark").arg(boxes.requests()[asked].title);
        question.text(QStringLiteral("prompt"), boxes.requests()[asked].prompt, false);
        faults << question.faults;
        EXPECT_EQ(modal.unanswered(), 0u);
        EXPECT_EQ(firstError().toStdString(), "");
    }

    // A double click at a date and a row position of the main window's grid.
    void doubleClickInGrid(double dtg, double rowY)
    {
        PelmoraShell::frmMain& w = *mainWindow();
        VarnettaLib::VarnettaCtl& g = *w.vnwMain;
        const double visible = static_cast<double>(g.Height()) / g.RowHeight();
        const QPointF p((dtg - w.mViews->Start()) / w.mViews->Interval() * g.width(),
                        (rowY - (g.TopRow() - 1)) / visible * g.height());
        const auto mouse = [&](QEvent::Type kind, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent e(kind, p, g.mapToGlobal(p), button, held, Qt::NoModifier);
            QCoreApplication::sendEvent(&g, &e);
        };
        mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        QCoreApplication::processEvents();
    }

    // A fresh machine set to the pack: the first start's first-use window speaks it.
    void firstUseIn(int32_t lcid)
    {
        prepareMachine();
        if (HasFatalFailure())
            return;
        registry::SettingsStore::machine().setString(datatest::kMachineKey, PelmoraData::kSettingLCID, QString::number(lcid));
        modal.answer([&](QDialog& d) {
            walk(d, QStringLiteral("first-use window"), QStringLiteral("08-first-use-%1").arg(lcid));
            dynamic_cast<PelmoraShell::frmCreate&>(d).cmdOK->click();
        });
        start(false);
        EXPECT_EQ(modal.unanswered(), 0u);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }

    void restartIn(int32_t lcid)
    {
        stop();
        if (HasFatalFailure())
            return;
        registry::SettingsStore::machine().setString(datatest::kMachineKey, PelmoraData::kSettingLCID, QString::number(lcid));
        start(false);
    }

    printer::TestPrinterBackend backend;
    printer::ScopedPrinterBackend scope{backend};
    forms::ScriptedMessageBoxes boxes;
    QStringList faults;
};

TEST_P(Languages, DanishThenGermanShowEveryText)
{
    openOffice();
    if (HasFatalFailure())
        return;
    const QString englishFind = mainWindow()->mnuFind->text();
    for (const int32_t lcid : {1030, 1031}) {
        SCOPED_TRACE(lcid);
        restartIn(lcid);
        if (HasFatalFailure())
            return;
        // The pack is in use: the texts are not the English ones.
        EXPECT_NE(mainWindow()->mnuFind->text(), englishFind);
        walkProgram(lcid);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        faults.clear();
    }
}

TEST_P(Languages, FirstUseWindowInDanish)
{
    firstUseIn(1030);
}

TEST_P(Languages, FirstUseWindowInGerman)
{
    firstUseIn(1031);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Languages, ::testing::Values(Engine::Sqlite), engineName);

} // namespace
} // namespace endtoend
