/*
 * Runs the main window: it builds the controls in code, fills them from the data collections and
 * time windows, and repaints them after every change. Data arrives as events: an Enumerate call on
 * a collection or on mViews reaches the nested sinks, which turn each row into a menu entry, a
 * label, a block or a scale line. RefreshWindow steers this by level, a lower level meaning more
 * work: Requery, then the scales, then LayoutWindow, then a plain repaint. Executed and undone
 * commands come in through the executor's sink, which selects their blocks and asks for a delayed
 * refresh. Form_Load creates mViews, DragState and the collections that the refresh needs, and
 * Form_Unload disconnects the sinks and releases them.
 */
#include "shell/mainwindow/frmMain.h"
#include "shell/windowplace.h"

#include "common/clock.h"
#include "common/oledatetime.h"
#include "data/Events.h"
#include "data/Groups.h"
#include "data/Messages.h"
#include "data/Names.h"
#include "data/Registry.h"
#include "data/Root.h"
#include "data/Types.h"
#include "interfaces/IAppDialog.h"
#include "platform/com/classregistry.h"
#include "forms/captions.h"
#include "forms/formlist.h"
#include "platform/registry/settingsstore.h"
#include "shell/commands/clsCommands.h"
#include "shell/mainwindow/clsDragState.h"
#include "shell/commands/clsExecutionTrace.h"
#include "shell/mainwindow/clsHollydays.h"
#include "shell/commands/clsNullCommand.h"
#include "shell/mainwindow/mainlayout.h"
#include "shell/mainwindow/mainwindowsettings.h"
#include "shell/modPelmoraShell.h"
#include "shell/mainwindow/timescales.h"
#include "timegrid/datetimeviewctl.h"
#include "timegrid/host/propertybag.h"
#include "timegrid/labellistctl.h"
#include "timegrid/screenmetrics.h"
#include "timegrid/selection.h"
#include "timegrid/varnettactl.h"
#include "tray/systray.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStringBuilder>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace PelmoraShell {

using VarnettaLib::BlockPtr;

namespace {

// In an OLE colour the high bit marks an index into the system colours instead of an RGB value, so
// the labels' text follows the user's colour scheme.
constexpr TravinLib::OleColor kMenuText = 0x80000007u;
// The group's own name on its menu entry, whose text carries the accelerator number.
constexpr const char* kGroupNameProperty = "groupName";

// Multiplying pixels by this gives twips and dividing goes back: at 15 twips per pixel a window
// 800 pixels wide measures 12000. The metrics are asked at each call, so no stale factor is kept
// here.
float twipsX()
{
    return VarnettaLib::ScreenMetrics::current().TwipsPerPixelX;
}

float twipsY()
{
    return VarnettaLib::ScreenMetrics::current().TwipsPerPixelY;
}

QFont qfontOf(const TravinLib::FontObject& f)
{
    QFont q(f.Name());
    // Qt accepts only point sizes above zero, so a font object without a usable size is shown at 8
    // points.
    q.setPointSizeF(f.Size() > 0 ? f.Size() : 8.0);
    q.setBold(f.Bold());
    q.setItalic(f.Italic());
    q.setUnderline(f.Underline());
    return q;
}

// Carries over the name, size, bold and italic; underline stays at the new object's default,
// although qfontOf does read it.
TravinLib::FontObjectPtr fontObjectOf(const QFont& q)
{
    auto f = std::make_shared<TravinLib::FontObject>();
    f->Name(q.family());
    f->Size(q.pointSizeF());
    f->Bold(q.bold());
    f->Italic(q.italic());
    return f;
}

QIcon iconOf(const TravinLib::PicturePtr& p)
{
    // A missing picture, or data that does not load, leaves the pixmap null and gives an empty
    // icon, so the button shows no image and nothing is raised.
    QPixmap pm;
    if (p)
        pm.loadFromData(p->data());
    return QIcon(pm);
}

TravinLib::IResourcesPtr resources()
{
    return State().Resources;
}

// A label shows the accelerator mark of a menu caption as VB's labels do: "&0. Sales" reads
// "0. Sales".
QString withoutMnemonic(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // The character after a mark is copied unseen, so a doubled mark leaves one: "A && B"
        // reads "A & B". A single mark at the very end has nothing to underline and is kept.
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        out += caption[i];
    }
    return out;
}

// The key sink: takes the focus and shows nothing; a typed character never appears (a line edit
// would also take Ctrl+V as paste).
class KeySink final : public QWidget {
public:
    explicit KeySink(QWidget* parent) : QWidget(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_InputMethodEnabled, false);
    }

protected:
    // Accepting ends the key's journey here; the default handler of QWidget would ignore the key
    // and pass it on to the parent window.
    void keyPressEvent(QKeyEvent* e) override { e->accept(); }
    void paintEvent(QPaintEvent*) override {}
};

// A block shows its activity's text with the type's name after it.
QString blockCaption(const QString& Text, const QString& TypeCaption)
{
    // The parts are joined without a space: the text "Visit" of the type "Sales" gives
    // "Visit(Sales)". The brackets mean the result is never empty, which addListedBlock relies on.
    return Text % QLatin1Char('(') % TypeCaption % QLatin1Char(')');
}

} // namespace

// ---- the collections' and time windows' events ---------------------------------------------

class frmMain::Sinks {
public:
    // Each sink keeps a plain reference to the window, so it must be disconnected before the
    // window goes; Form_Unload and the destructor see to that.
    explicit Sinks(frmMain& w) : groups(w), names(w), types(w), events(w), views(w), executor(w) {}

    // Undo and redo are shown exactly like a first execution: the command's activities are
    // selected and a new query is scheduled.
    struct Executor final : ExecutionTraceEvents {
        explicit Executor(frmMain& w) : f(w) {}
        frmMain& f;
        void OnOperands(TravinLib::IAppCommandPtr Cmd) override { f.mAppCmds_OnOperands(Cmd); }
        void OnExecuted(TravinLib::IAppCommandPtr Cmd) override { f.mAppCmds_OnExecuted(Cmd); }
        void OnUndone(TravinLib::IAppCommandPtr Cmd) override { f.mAppCmds_OnExecuted(Cmd); }
        void OnRedone(TravinLib::IAppCommandPtr Cmd) override { f.mAppCmds_OnExecuted(Cmd); }
        void OnTick() override { f.mAppCmds_OnTick(); }
    };

    struct Groups final : PelmoraData::GroupsEvents {
        explicit Groups(frmMain& w) : f(w) {}
        frmMain& f;
        void OnClear() override
        {
            // Requery tests the label for empty text after the listing to learn that no listed
            // group was the current one, so the old caption has to go first.
            f.SetGroupCaption(QString());
            // Entries are hidden and used again, not deleted; GroupMenuCount alone tells how many
            // at the front are in use.
            for (QAction* a : f.mnuGroupItem)
                a->setVisible(false);
            f.GroupMenuCount = 0;
            for (QAction* a : f.mnuGroupStd)
                a->setVisible(false);
        }
        void OnAdd(int32_t Key, const QString& Name, int32_t) override
        {
            // Makes sure that an entry with the index GroupMenuCount exists: with no entries and a
            // count of 0 one is added, and on a later listing the old ones serve again.
            while (static_cast<int32_t>(f.mnuGroupItem.size()) <= f.GroupMenuCount) {
                auto* a = f.mnuGroupS->addAction(QString());
                a->setObjectName(QStringLiteral("mnuGroupItem(%1)").arg(f.mnuGroupItem.size()));
                a->setVisible(false);
                f.mnuGroupItem.push_back(a);
            }
            // The role groups get no entry.
            if (Key < 1 || Key > 3) {
                // The first group listed is the fallback. It stays in ShownGroupID unless the
                // current group turns up below, and Requery then makes ShownGroupID the current
                // group.
                if (f.GroupMenuCount == 0)
                    f.ShownGroupID = Key;
                QAction* a = f.mnuGroupItem[static_cast<size_t>(f.GroupMenuCount)];
                // Only the first ten entries get a digit, 0 to 9, since an accelerator is a single
                // key; the eleventh shows its name alone.
                a->setText(f.GroupMenuCount < 10 ? QStringLiteral("&%1. %2").arg(f.GroupMenuCount).arg(Name) : Name);
                // The heading shows the name alone; the number is the menu's accelerator.
                a->setProperty(kGroupNameProperty, Name);
                a->setVisible(true);
                // The key is kept as text: StepGroup compares it with the current group's number
                // as text, and SelectGroup reads the number back.
                a->setData(QString::number(Key));
                ++f.GroupMenuCount;
            }
            // This stands outside the test for role groups, so a role group that is current still
            // gets its caption although the menu has no entry for it.
            if (Key == f.CurrentGroupID) {
                f.ShownGroupID = Key;
                f.SetGroupCaption(Name);
            }
        }
    } groups;

    // A full query lists the names and types again every time, mostly as they were. Between
    // Collect and Finish their rows are gathered, and the label lists are built again only when
    // what was listed differs from what they show; outside that every event applies at once.
    template <class Row, class Self>
    struct Labels {
        std::vector<Row> shown;
        // Without a value no clear event has come since Collect. Rows then still apply at once,
        // and Finish leaves the lists alone.
        std::optional<std::vector<Row>> incoming;
        bool collecting = false;
        void Collect()
        {
            collecting = true;
            incoming.reset();
        }
        void cleared()
        {
            if (collecting) {
                // A second clear in the same collection drops the rows gathered so far, so the
                // last listing is the one that counts.
                incoming.emplace();
                return;
            }
            self().clear();
        }
        void take(Row row)
        {
            if (collecting && incoming) {
                incoming->push_back(std::move(row));
                return;
            }
            self().add(std::move(row));
        }
        // The lists are built again from the rows gathered, unless they already show them.
        void Finish()
        {
            collecting = false;
            std::optional<std::vector<Row>> rows = std::move(incoming);
            // Moving from an optional leaves it engaged with an emptied vector, so it is reset by
            // hand; a later take would otherwise find a value there.
            incoming.reset();
            // All fields of the rows are compared, and their order too. A name whose session mark
            // alone changed, or two rows that changed places, therefore cause a rebuild.
            if (!rows || *rows == shown)
                return;
            self().clear();
            for (Row& row : *rows)
                self().add(std::move(row));
        }

    private:
        // Calls the clear and add of the derived sink without virtual functions; this is valid
        // only because each sink passes its own type as Self.
        Self& self() { return static_cast<Self&>(*this); }
    };

    struct NameRow {
        int32_t Key;
        QString Name;
        int32_t Color;
        int32_t Mark; // 0: none
        bool operator==(const NameRow&) const = default;
    };
    struct Names final : PelmoraData::NamesEvents, Labels<NameRow, Names> {
        explicit Names(frmMain& w) : f(w) {}
        frmMain& f;
        void OnClear() override { cleared(); }
        void OnAdd(int32_t Key, const QString& Name, int32_t Color, int32_t UserSession, int32_t) override
        {
            // A colour of -1 means that the name has none of its own, and a light grey takes its
            // place.
            if (Color == -1)
                Color = 0xEEEEEE;
            // The root's own user is tested first, so that name is green even while it has a
            // session; another name with a session is red. The colours are in blue-green-red
            // order, so 0xFF00 is green and 0xFF is red.
            int32_t mark = 0;
            if (State().Root && Key == State().Root->UserName())
                mark = 0xFF00;
            else if (UserSession > 0)
                mark = 0xFF;
            take(NameRow{Key, Name, Color, mark});
        }
        void clear()
        {
            // The listing's look-up holds row numbers of the labels about to go. Marked invalid,
            // it makes addListedBlock ask the label lists themselves.
            f.m_listing.Valid = false;
            shown.clear();
            f.vnlMain->Clear();
        }
        void add(NameRow row)
        {
            f.m_listing.Valid = false;
            try {
                const int32_t index = f.vnlMain->AddItem(row.Name, 0, ItemKey(row.Key), kMenuText,
                                                         static_cast<TravinLib::OleColor>(row.Color));
                if (row.Mark != 0)
                    f.vnlMain->Mark(com::Variant(index), 0.1f, static_cast<TravinLib::OleColor>(row.Mark));
            } catch (const com::ComError&) {
                // A label that cannot be added leaves its name without a row.
            }
            // The row is recorded even if its label failed, so shown tells what was listed, and
            // the same listing next time compares equal. The types sink differs: there a failure
            // leaves before the row is recorded.
            shown.push_back(std::move(row));
        }
    } names;

    struct TypeRow {
        int32_t Key;
        QString Name;
        int32_t Color;
        // The list's background at the time of listing is part of the comparison, so a changed
        // background rebuilds the labels even when the types are the same.
        TravinLib::OleColor Back;
        bool operator==(const TypeRow&) const = default;
    };
    struct Types final : PelmoraData::TypesEvents, Labels<TypeRow, Types> {
        explicit Types(frmMain& w) : f(w) {}
        frmMain& f;
        void OnClear() override { cleared(); }
        void OnAdd(int32_t Key, const QString& Name, int32_t Color, int32_t) override
        {
            take(TypeRow{Key, Name, Color, f.llbTypes->BackColor()});
        }
        void clear()
        {
            f.m_listing.Valid = false;
            shown.clear();
            f.llbTypes->Clear();
        }
        void add(TypeRow row)
        {
            f.m_listing.Valid = false;
            // A label that cannot be added stops the listing, as it always has; the rows shown so
            // far are what the list holds.
            const int32_t index = f.llbTypes->AddItem(row.Name, 0, ItemKey(row.Key), kMenuText, row.Back);
            // The mark is also where the grid gets its colours: AddBlock and startListing read it
            // back with MarkColor as the fill of the blocks of this type.
            f.llbTypes->Mark(com::Variant(index), 0.6f, static_cast<TravinLib::OleColor>(row.Color), false);
            shown.push_back(std::move(row));
        }
    } types;

    struct Events final : PelmoraData::EventsEvents {
        explicit Events(frmMain& w) : f(w) {}
        frmMain& f;
        void OnClear() override
        {
            // The grid gets one row per name label, and startListing then copies the labels' rows
            // and colours. The names and types must therefore be complete before the activities
            // are enumerated, which is the order Requery keeps.
            f.vnwMain->Clear();
            f.vnwMain->Rows(f.vnlMain->ItemCount());
            f.startListing();
        }
        void OnAdd(int32_t Key, int32_t Instance, int32_t NameID, int32_t TypeID, double DtgStart, double DtgStop,
                   const QString& Text) override
        {
            try {
                f.addListedBlock(Key, Instance, NameID, TypeID, DtgStart, DtgStop, Text);
            } catch (const com::ComError&) {
                // One activity that cannot be drawn costs only its block.
            }
        }
    } events;

    struct Views final : VarnettaLib::ViewportsEvents {
        explicit Views(frmMain& w) : f(w) {}
        frmMain& f;
        float x(double Dtg) const { return static_cast<float>(Dtg - f.mViews->Start()); }
        // A scale label is drawn centred on its line plus the offset; one whose centre lies
        // outside the span shown has no text, not a sliver of one. The scale itself keeps the
        // texts whole at its edges when it draws them, at the width it then has.
        struct Label {
            QString caption;
            float offset;
        };
        Label inside(float X, double Offset, const QString& Name, bool) const
        {
            const double span = f.mViews->Interval();
            const double centre = X + Offset;
            // In a window of 7 days a line at 6.8 with an offset of 0.5 has its centre at 7.3 and
            // loses its text. A line at -2 with an offset of 3.5 has it at 1.5 and keeps it. The
            // line itself is added in either case.
            if (centre < 0 || centre > span)
                return {QString(), static_cast<float>(Offset)};
            return {Name, static_cast<float>(Offset)};
        }
        void OnClear() override
        {
            // The scale events below add a line to both controls, so both are cleared together;
            // otherwise the lines of the former time window would stay in one of them.
            f.dtvMain->ClearScale();
            f.vnwMain->ClearScale();
        }
        void OnMinor(double Dtg, const QString& Name) override
        {
            const float at = x(Dtg);
            // The grid gets the bare line and the date scale the line with its name, both at the
            // same x in days, so the lines run on from one control into the other.
            f.vnwMain->AddScale(at, com::Variant::missing(), 1, 0, 0xCCCCCC);
            const Label l = inside(at, f.mViews->ScaleOffset(VarnettaLib::vpMinor), Name, false);
            f.dtvMain->AddScale(at, l.caption, 1, l.offset, com::Variant::missing(), 1);
        }
        void OnMajor(double Dtg, const QString& Name) override
        {
            const float at = x(Dtg);
            f.vnwMain->AddScale(at, com::Variant::missing(), 1);
            const Label l = inside(at, f.mViews->ScaleOffset(VarnettaLib::vpMajor), Name, false);
            f.dtvMain->AddScale(at, l.caption, 2, l.offset, com::Variant(int32_t(1)));
        }
        void OnSection(double Dtg, const QString& Name) override
        {
            const float at = x(Dtg);
            f.vnwMain->AddScale(at, com::Variant::missing(), 2);
            const Label l = inside(at, f.mViews->ScaleOffset(VarnettaLib::vpSection), Name, true);
            f.dtvMain->AddScale(at, l.caption, 3, l.offset, com::Variant::missing(), 2);
        }
    } views;
    Executor executor;
};

// ---- construction ---------------------------------------------------------------------------

frmMain::frmMain(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    // Design captions are string numbers. LocaliseControls replaces them by the text of that
    // number, and a caption that is no number stays as it is.
    setWindowTitle(QStringLiteral("100"));
    buildControls();
}

frmMain::~frmMain()
{
    // The collections may outlive the window in a caller's hands: no event may reach it then.
    if (m_sinks) {
        // After Form_Unload these pointers are null and nothing is left to do here; the tests
        // matter for a window destroyed without having been closed, or one whose Form_Load stopped
        // half way.
        if (mGroups)
            mGroups->events().disconnect(&m_sinks->groups);
        if (mNames)
            mNames->events().disconnect(&m_sinks->names);
        if (mTypes)
            mTypes->events().disconnect(&m_sinks->types);
        if (mEvents)
            mEvents->events().disconnect(&m_sinks->events);
        if (mViews)
            mViews->Events().disconnect(&m_sinks->views);
        if (mAppCmds)
            mAppCmds->Events().disconnect(&m_sinks->executor);
    }
}

void frmMain::buildControls()
{
    resize(800, 600);

    vnwMain = new VarnettaLib::VarnettaCtl(this);
    vnwMain->setObjectName(QStringLiteral("vnwMain"));
    {
        // The grid's stored properties on the window: solid fill, so every block shows its colour.
        VarnettaLib::host::PropertyBag bag;
        bag.Put(QStringLiteral("FillStyle"), com::Variant(int16_t(0)));
        bag.Put(QStringLiteral("BackColor"), com::Variant(int32_t(0xFFFFFF)));
        vnwMain->InitProperties();
        vnwMain->ReadProperties(bag);
    }
    vnwMain->BorderStyle(1);
    vnwMain->OLEDropMode(1);
    vnwMain->ShowCaption(true);
    vnwMain->TopRow(1);

    // The label lists measure in twips like the window: their first-placement defaults would run
    // the vertical scale from 0 to 1, and a row height in twips would then cover the whole list.
    vnlMain = new VarnettaLib::LabelListCtl(this);
    vnlMain->setObjectName(QStringLiteral("vnlMain"));
    vnlMain->InitProperties();
    vnlMain->Surface().ScaleMode(TravinLib::smTwips);
    vnlMain->Style(2);
    vnlMain->BorderStyle(1);
    vnlMain->BackColor(0xFFFFFF);
    vnlMain->TopLabel(1);

    llbTypes = new VarnettaLib::LabelListCtl(this);
    llbTypes->setObjectName(QStringLiteral("llbTypes"));
    llbTypes->InitProperties();
    llbTypes->Surface().ScaleMode(TravinLib::smTwips);
    llbTypes->Style(3);
    llbTypes->TopLabel(1);

    dtvMain = new VarnettaLib::DateTimeViewCtl(this);
    dtvMain->setObjectName(QStringLiteral("dtvMain"));
    dtvMain->InitProperties();
    dtvMain->BorderStyle(1);

    fraInfo = new QFrame(this);
    fraInfo->setObjectName(QStringLiteral("fraInfo"));
    lblGroup = new QLabel(fraInfo);
    lblGroup->setObjectName(QStringLiteral("lblGroup"));
    lblGroup->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblGroup->setIndent(4);

    tabMenu = new QTabBar(this);
    tabMenu->setObjectName(QStringLiteral("tabMenu"));
    tabMenu->setDrawBase(false);
    tabMenu->setExpanding(false);
    tabMenu->setFocusPolicy(Qt::NoFocus);
    // The first of each pair is the key kept as the tab's data, the second the caption, mostly a
    // string number. The leading tab matters to the layout: LayoutWindow measures where the tab
    // after it begins.
    const std::pair<const char*, const char*> tabs[] = {
        {"NULL", "NULL"}, {"GRPS", "101"}, {"NAMES", "105"}, {"TYPES", "106"}, {"VIEW", "103"}, {"TOOL", "104"}};
    for (const auto& [key, caption] : tabs) {
        const int i = tabMenu->addTab(QString::fromLatin1(caption));
        tabMenu->setTabData(i, QString::fromLatin1(key));
    }

    fraTools = new QFrame(this);
    fraTools->setObjectName(QStringLiteral("fraTools"));
    // The width adds up to 270 pixels: the message button up to 24, the five move buttons from 26
    // to 146, a gap of 4, and the date box from 150 to 270.
    fraTools->setGeometry(0, 0, 26 + 5 * 24 + 4 + 120, 24);
    fraMove = new QFrame(fraTools);
    fraMove->setObjectName(QStringLiteral("fraMove"));
    for (int i = 0; i < 5; ++i) {
        cmdMove[static_cast<size_t>(i)] = new QToolButton(fraMove);
        cmdMove[static_cast<size_t>(i)]->setObjectName(QStringLiteral("cmdMove(%1)").arg(i));
        cmdMove[static_cast<size_t>(i)]->setFocusPolicy(Qt::NoFocus);
        cmdMove[static_cast<size_t>(i)]->setAutoRaise(true);
    }
    // Design places in pixels: the message button, then the move buttons, then the date picker.
    fraMove->setGeometry(26, 0, 5 * 24, 24);
    for (int i = 0; i < 5; ++i)
        cmdMove[static_cast<size_t>(i)]->setGeometry(i * 24, 0, 24, 24);
    cmdMessages = new QToolButton(fraTools);
    cmdMessages->setObjectName(QStringLiteral("cmdMessages"));
    cmdMessages->setFocusPolicy(Qt::NoFocus);
    cmdMessages->setAutoRaise(true);
    cmdMessages->setGeometry(0, 0, 24, 24);
    // Stays hidden until Redraw finds messages for the user.
    cmdMessages->hide();
    dtpMove = new DateBox(fraTools);
    dtpMove->setGeometry(26 + 5 * 24 + 4, 0, 120, 24);
    dtpMove->setObjectName(QStringLiteral("dtpMove"));
    dtpMove->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));

    scrMain = new QScrollBar(Qt::Vertical, this);
    scrMain->setObjectName(QStringLiteral("scrMain"));
    scrMain->setSingleStep(1);
    // The bar's value is the number of the top row, counted from 1. A range of one value means
    // nothing to scroll until LayoutWindow knows the rows.
    scrMain->setRange(1, 1);
    // The layout keeps the bar's own width: start from the style's, not a new widget's 100 pixels.
    scrMain->resize(scrMain->sizeHint().width(), scrMain->height());
    // The signal comes for each change of the value, also when LayoutWindow or SelectGroup sets it
    // in code, so the grid and the names follow in those cases too.
    connect(scrMain, &QScrollBar::valueChanged, this, [this] { Guarded([this] { scrMain_Change(); }); });

    trayMain = new TravinTray::SysTray(this);
    trayMain->setObjectName(QStringLiteral("trayMain"));
    trayMain->InitProperties();
    trayMain->TrayTip(QStringLiteral("300"));
    trayMain->hide();

    txtKeySink = new KeySink(this);
    txtKeySink->setObjectName(QStringLiteral("txtKeySink"));
    // One pixel is enough: the widget has to count as visible to take the keyboard focus, but need
    // not be noticed.
    txtKeySink->setGeometry(0, 0, 1, 1);

    tim0 = new QTimer(this);
    tim0->setObjectName(QStringLiteral("tim0"));
    tim0->setInterval(1000);
    timRefresh = new QTimer(this);
    timRefresh->setObjectName(QStringLiteral("timRefresh"));
    // Each delayed request restarts this timer, so it fires once, after the last request of a
    // burst.
    timRefresh->setSingleShot(true);
    connect(timRefresh, &QTimer::timeout, this, [this] { Guarded([this] { timRefresh_Timer(); }); });

    // Menus: never shown as a bar, only as pop-ups.
    mnuGroupS = new QMenu(this);
    mnuGroupS->setObjectName(QStringLiteral("mnuGroupS"));
    // The first place belongs to the separator and its 0 is never used; LocaliseControls likewise
    // starts with the second entry.
    const int32_t stdTexts[] = {0, 3201, 3202, 3203};
    for (size_t i = 0; i < mnuGroupStd.size(); ++i) {
        QAction* a = i == 0 ? mnuGroupS->addSeparator() : mnuGroupS->addAction(QString::number(stdTexts[i]));
        a->setObjectName(QStringLiteral("mnuGroupStd(%1)").arg(i));
        a->setVisible(false);
        mnuGroupStd[i] = a;
    }
    mnuTools = new QMenu(this);
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    mnuSep40 = mnuTools->addSeparator();
    mnuSep40->setObjectName(QStringLiteral("mnuSep40"));
    mnuSep40->setVisible(false);
    mnuTray = new QMenu(this);
    mnuTray->setObjectName(QStringLiteral("mnuTray"));
    // The index of an entry is the window state it stands for: 0 normal, 1 minimised, 2 maximised.
    // RefreshWindow picks the entry to disable by that index.
    const int32_t stateTexts[] = {195, 194, 193};
    for (size_t i = 0; i < mnuWindowState.size(); ++i) {
        mnuWindowState[i] = mnuTray->addAction(QString::number(stateTexts[i]));
        mnuWindowState[i]->setObjectName(QStringLiteral("mnuWindowState(%1)").arg(i));
    }

    connect(vnwMain, &VarnettaLib::VarnettaCtl::AfterRender, this,
            [this](TravinLib::IRenderTarget* t) { vnwMain_AfterRender(t); });
    connect(dtvMain, &VarnettaLib::DateTimeViewCtl::BeforeRender, this,
            [this](TravinLib::IRenderTarget* t) { dtvMain_BeforeRender(t); });

    connectMouseHandlers();

    buildMenus();
    // The sinks exist from here on but are connected only in Form_Load, so they cannot be called
    // before the collections are there.
    m_sinks = std::make_unique<Sinks>(*this);
}

// ---- measures -------------------------------------------------------------------------------

float frmMain::ScaleWidth() const
{
    return static_cast<float>(width()) * twipsX();
}

float frmMain::ScaleHeight() const
{
    return static_cast<float>(height()) * twipsY();
}

// The height of a line depends on the font alone, so the text passed in has no influence.
float frmMain::TextHeight(const QString& Text) const
{
    (void)Text;
    return static_cast<float>(QFontMetricsF(font()).height()) * twipsY();
}

float frmMain::TextWidth(const QString& Text) const
{
    return static_cast<float>(QFontMetricsF(font()).horizontalAdvance(Text)) * twipsX();
}

// The edges are rounded, not the width, so rectangles that share an edge in twips meet without a
// gap. At 15 twips per pixel a left of 22 and a width of 22 become the edges 1 and 3, two pixels
// wide; rounding the width itself would give one. A negative size becomes 0.
void frmMain::placeTwips(QWidget* w, const QRectF& r)
{
    const float tx = twipsX(), ty = twipsY();
    const int left = static_cast<int>(std::lround(r.left() / tx));
    const int top = static_cast<int>(std::lround(r.top() / ty));
    const int right = static_cast<int>(std::lround((r.left() + r.width()) / tx));
    const int bottom = static_cast<int>(std::lround((r.top() + r.height()) / ty));
    w->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

int32_t frmMain::WindowState() const
{
    const Qt::WindowStates s = windowState();
    // A window minimised from full size carries both flags, so this one has to be tested first.
    if (s & Qt::WindowMinimized)
        return 1;
    if (s & Qt::WindowMaximized)
        return 2;
    return 0;
}

void frmMain::setWindowState(int32_t State)
{
    switch (State) {
    case 1:
        // The base class is named because this method hides its function of the same name. Only
        // the two flags concerned change and others are kept; a value other than 1 or 2 restores
        // the normal state.
        QWidget::setWindowState((windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
        break;
    case 2:
        QWidget::setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        break;
    default:
        QWidget::setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        break;
    }
}

// ---- loading --------------------------------------------------------------------------------

void frmMain::Form_Load()
{
    forms::Load(this);

    // 1, 2: the time windows and their six scales.
    mViews = com::ClassRegistry::instance().createAs<VarnettaLib::Viewports>(QString::fromLatin1(VarnettaLib::kViewportsProgId));
    mViews->Resources(resources());
    mViews->Add(std::make_shared<clsViewPartDay>());
    mViews->Add(std::make_shared<clsViewDay>());
    mViews->Add(std::make_shared<clsViewWeek>());
    mViews->Add(std::make_shared<clsViewMonth>());
    mViews->Add(std::make_shared<clsViewQuartYear>());
    mViews->Add(std::make_shared<clsViewHalfYear>());
    for (const auto& v : *mViews)
        v->LoadResources(resources());
    // Connected last, so nothing that happens while the scales are added and loaded reaches the
    // controls.
    mViews->Events().connect(&m_sinks->views);

    // 3: the window's own collections.
    const PelmoraData::RootPtr& root = State().Root;
    if (!root)
        com::raiseVb(com::vbeObjectNotSet, kAppTitle);
    mGroups = root->CreateGroups();
    mNames = root->CreateNames();
    mTypes = root->CreateTypes();
    mMessages = root->CreateMessages();
    mEvents = root->CreateEvents();
    mGroups->events().connect(&m_sinks->groups);
    mNames->events().connect(&m_sinks->names);
    mTypes->events().connect(&m_sinks->types);
    mEvents->events().connect(&m_sinks->events);

    // 4: the drag format is a MIME type; its number only marks it as registered.
    ClipboardFormatID = static_cast<int16_t>(0xC000 & 0x7FFF) + 1;

    // 5: the drag state, the executor and the command factory.
    DragState = std::make_unique<clsDragState>();
    DragState->Root = root;
    mAppCmds = State().Executor;
    // Without an executor the window still works, but hears of no commands.
    if (mAppCmds)
        mAppCmds->Events().connect(&m_sinks->executor);
    mCommands = std::make_unique<clsCommands>();

    // 6: extension commands of the tools menu.
    loadExtensions();

    // 7: fonts.
    TextSizeIndex = 1;
    if (!State().MessageFont)
        State().MessageFont = fontObjectOf(font());
    // This is the size before any scaling. LayoutWindow starts from it each time, so repeated
    // layouts do not enlarge the shared font step by step.
    BaseFontSize = static_cast<float>(State().MessageFont->Size());
    State().MessageFont->Size(BaseFontSize * static_cast<float>(TextSizeIndex));

    // 8, 10, 11.
    LocaliseControls();
    HolidayPainter = std::make_unique<clsHollydays>();
    LoadSettings();
    // The amount tells how the window returns, 1 normal and 2 maximised, and a minus sign says
    // that it is hidden now. A window stored as minimised therefore begins at -1.
    WindowStateMemory = WindowState() == 1 ? -1 : (WindowState() == 2 ? 2 : 1);

    // 12.
    const TravinLib::PicturePtr trayIcon = AppIcon(1);
    trayMain->TrayIcon(trayIcon ? trayIcon : TravinTray::SysTray::BuiltinIcon());
    trayMain->InTray(true);
    tim0->start();
    // Until here Form_Resize returns at once, so moving and sizing the window in LoadSettings
    // causes no layout. The refresh below does the first query and layout.
    m_loaded = true;

    // 13.
    RefreshWindow(0, 0);
}

// Each value under the extensions key names a command class. The command is created to learn its
// dialog class, and the dialog to get the text for the menu entry.
void frmMain::loadExtensions()
{
    const registry::SettingsStore machine = registry::SettingsStore::machine();
    const QStringList names = machine.valueNames(kExtensionsKey);
    int32_t next = 0;
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        // Every extension stands alone: one that fails is logged and the loop goes on. The index
        // moves on only after success, so the menu has no gaps.
        try {
            const QString progId = machine.text(kExtensionsKey, name);
            auto cmd = com::ClassRegistry::instance().createAs<TravinLib::IAppCommand>(progId);
            auto dlg = com::ClassRegistry::instance().createAs<TravinLib::IAppDialog>(cmd->DialogClass());
            dlg->setResources(resources());
            while (static_cast<int32_t>(mnuExtension.size()) <= next) {
                QAction* a = mnuTools->addAction(QString());
                a->setObjectName(QStringLiteral("mnuExtension(%1)").arg(mnuExtension.size()));
                mnuExtension.push_back(a);
            }
            QAction* a = mnuExtension[static_cast<size_t>(next)];
            a->setText(dlg->Name());
            // The entry keeps the name of the registry value, not the class it refers to.
            a->setData(name);
            a->setVisible(true);
            a->setEnabled(true);
            ++next;
        } catch (const com::ComError& e) {
            // The cast to unsigned prints a negative error number as its usual eight digits:
            // -2146827859 is logged as 800A01AD.
            Log(0, QStringLiteral("Cannot load extension: %1(%2: %3)")
                       .arg(name, QString::number(static_cast<uint32_t>(e.number()), 16).toUpper(), e.description()));
        }
    }
    mnuSep40->setVisible(!names.isEmpty());
}

// ---- refresh --------------------------------------------------------------------------------

int32_t frmMain::RefreshWindow(int32_t Level, int32_t Delay)
{
    // Holds the lowest level asked for and not yet done. Level 0 queries, 1 rebuilds the scales, 2
    // and 3 lay out, 4 only paints. A request for 4 that follows one for 0 leaves 0 standing, so
    // no work is lost.
    if (Level < PendingLevel)
        PendingLevel = Level;
    if (Delay >= 1) {
        // The wait begins anew with each request, so a burst ends in one refresh. Until then only
        // the level has been noted, and the result is 0.
        timRefresh->stop();
        timRefresh->setInterval(Delay);
        timRefresh->start();
        return 0;
    }
    // A window that follows the present is moved before the query, because the query takes its
    // time span from the start set here.
    if (mViews->IsNow())
        mViews->Move(VarnettaLib::vpNow);
    // If Requery raises, the assignment does not happen: the level stays below 1 and the next
    // refresh queries again.
    if (PendingLevel < 1)
        PendingLevel = Requery(false);
    if (PendingLevel < 5)
        PendingLevel = Redraw(PendingLevel, 5);
    // Set after the query, which may have replaced the current group by another.
    DragState->GroupID = CurrentGroupID;
    const int32_t state = WindowState();
    for (int32_t i : {1, 2, 0})
        mnuWindowState[static_cast<size_t>(i)]->setEnabled(state != i);
    // A minimised window leaves the memory alone, so it still tells whether to come back normal or
    // maximised.
    if (state == 2)
        WindowStateMemory = 2;
    else if (state == 0)
        WindowStateMemory = 1;
    return PendingLevel;
}

// Lists groups, labels and activities anew, or with MessagesOnly just counts the messages. The
// result 1 is the level at which Redraw has to go on.
int32_t frmMain::Requery(bool MessagesOnly)
{
    const PelmoraData::RootPtr& root = State().Root;
    Velkor::TransactionPtr xact = root->StartTransaction(false, QStringLiteral("Trigger"));
    if (!MessagesOnly) {
        root->LogVerify(CurrentGroupID);
        // The selection is kept as keys, not as blocks, because listing the activities clears the
        // grid. SelectionLoad finds or draws the blocks again afterwards.
        const com::Variant kept = SelectionStore();
        mGroups->Enumerate();
        // An empty label means that the current group was not listed. The caption then comes from
        // the first menu entry, the same one that the groups sink chose as the fallback when it
        // listed any.
        if (lblGroup->text().isEmpty() && !mnuGroupItem.empty())
            SetGroupCaption(QStringLiteral("\n") + mnuGroupItem.front()->property(kGroupNameProperty).toString());
        // From here on the names, types and activities are asked for the group really shown, which
        // can differ from the one the refresh began with.
        CurrentGroupID = ShownGroupID;
        {
            // Whatever the listings end with, even a failure, is what the label lists then show.
            struct LabelsListed {
                Sinks& s;
                bool ended = false;
                void end()
                {
                    // Set before the work, so that a failure in Finish is not followed by a second
                    // attempt from the destructor.
                    ended = true;
                    s.names.Finish();
                    s.types.Finish();
                }
                ~LabelsListed()
                {
                    if (!ended) {
                        // The destructor acts only when a listing has raised. A further failure is
                        // swallowed, since an exception leaving a destructor during unwinding
                        // would end the program.
                        try {
                            end();
                        } catch (const com::ComError&) {
                        }
                    }
                }
            } listed{*m_sinks};
            m_sinks->names.Collect();
            m_sinks->types.Collect();
            mNames->Enumerate(CurrentGroupID);
            mTypes->Enumerate(CurrentGroupID);
            // Ended by hand on the normal path, so that a failure reaches the caller, and before
            // the activities are listed, since their blocks need the finished labels.
            listed.end();
        }
        {
            // The look-up is good for this one listing only. The guard ends it also when the
            // listing raises, so that a later block is not placed by old rows.
            struct ListingEnds {
                ListingLookup& l;
                ~ListingEnds() { l.Valid = false; }
            } ends{m_listing};
            mEvents->Enumerate(CurrentGroupID, mViews->Start(), mViews->Start() + mViews->Interval());
        }
        SelectionLoad(kept);

        QString name, account;
        int32_t color = 0, session = 0, owner = 0;
        // A result of 0 means that the user is not among the names; the title then shows only the
        // login in brackets, without a name before it.
        if (mNames->Query(root->UserName(), name, color, session, account, owner) != 0)
            setWindowTitle(AppText(100) + QStringLiteral(" (") + name + QStringLiteral(" - ") + root->User() +
                           QStringLiteral(")"));
        else
            setWindowTitle(AppText(100) + QStringLiteral(" (") + root->User() + QStringLiteral(")"));
    }
    const int32_t all = mMessages->Enumerate(root->UserName(), true);
    const int32_t unreceived = mMessages->Enumerate(root->UserName(), false);
    // 0 stands for no messages, 1 for messages that have all been received, 2 for at least one
    // that has not: counts of 5 and 2 give 2. Redraw chooses the icons by it.
    MessageState = all == 0 ? 0 : (unreceived > 0 ? 2 : 1);
    xact->Done(false, false);
    return 1;
}

int32_t frmMain::Redraw(int32_t FromLevel, int32_t ToLevel)
{
    // The level counted as done is one below the first to do, and each stage runs only while it is
    // below ToLevel. Redraw(2, 3) begins at 1, skips the scales, lays out to 3 and stops before
    // painting; Redraw(4, 5) begins at 3 and only paints.
    int32_t reached = FromLevel - 1;
    if (reached < ToLevel && FromLevel < 2) {
        const float interval = static_cast<float>(mViews->Interval());
        // From 0 to the interval, the horizontal unit is one day. This comes before Enumerate,
        // whose events add their lines in that unit.
        vnwMain->ScaleLeft(0);
        vnwMain->ScaleWidth(interval);
        dtvMain->ScaleLeft(0);
        dtvMain->ScaleWidth(interval);
        mViews->Enumerate();
        dtvMain->Refresh();
        const QDateTime start = common::toDateTime(mViews->Start());
        // DateBox emits dateTimeChanged for a start set here just as for a date the user typed or
        // picked; the signal does not tell them apart.
        if (dtpMove->dateTime() != start)
            dtpMove->setDateTime(start);
        // The tray icon differs only for messages not yet received; the button appears for all
        // messages and changes its picture.
        switch (MessageState) {
        case 0:
            trayMain->TrayIcon(AppIcon(1));
            cmdMessages->hide();
            break;
        case 1:
            trayMain->TrayIcon(AppIcon(1));
            cmdMessages->setIcon(iconOf(AppBitmap(109)));
            cmdMessages->show();
            break;
        default:
            trayMain->TrayIcon(AppIcon(102));
            cmdMessages->setIcon(iconOf(AppBitmap(110)));
            cmdMessages->show();
            break;
        }
        reached = 2;
    }
    if (reached < ToLevel && reached < 3)
        reached = LayoutWindow();
    if (reached < ToLevel && reached < 4) {
        vnwMain->Refresh();
        // The start has to be set before the drag state is refreshed, because the outlines of a
        // running drag are computed against the start shown now. That keeps them under the pointer
        // while the window scrolls.
        DragState->Start = mViews->Start();
        DragState->Refresh();
        vnlMain->Refresh();
        llbTypes->Refresh();
        update();
        reached = 4;
    }
    return reached;
}

// ---- blocks and selection -------------------------------------------------------------------

BlockPtr frmMain::AddBlock(int32_t EventID, int32_t Instance, int32_t NameID, int32_t TypeID, double DtgStart,
                           double DtgStop, const QString& Text)
{
    int32_t row = -1, typeIndex = 0;
    try {
        row = vnlMain->RowIndex(ItemKey(NameID));
        typeIndex = llbTypes->RowIndex(ItemKey(TypeID));
    } catch (const com::ComError&) {
        // The row may already be found when the type fails, so it is taken back: an activity
        // without a label for its name or its type gets no block.
        row = -1;
    }
    if (row < 0)
        return nullptr;

    const com::Variant typeAt(typeIndex);
    const auto fill = static_cast<int32_t>(llbTypes->MarkColor(typeAt));
    return placeBlock(EventKey(EventID, Instance), row, fill, BlockTextColor(fill),
                      blockCaption(Text, llbTypes->Caption(typeAt)), mViews->Start(), DtgStart, DtgStop);
}

// Copies what blocks need from the label lists, rows by name and colours and captions by type, so
// that the controls are not asked again for each activity. It must run when the labels are
// complete.
void frmMain::startListing()
{
    m_listing.Rows.clear();
    m_listing.Types.clear();
    m_listing.Start = mViews->Start();
    m_listing.Valid = true;
    // The texts of the former listing are set aside to be taken over by the new one. A moved
    // vector may hold anything, so it is cleared, and the cursor starts at the front because the
    // order is mostly the same.
    m_listing.Last = std::move(m_listing.Texts);
    m_listing.Texts.clear();
    m_listing.Texts.reserve(m_listing.Last.size());
    m_listing.Cursor = 0;
    // Its positions refer to the former list of texts; listedTexts builds it again when it is
    // needed.
    m_listing.LastIndex.clear();
    // A label whose key or values do not read is left out: its look-up then fails in AddBlock
    // exactly as it would have.
    for (int32_t i = 1; i <= vnlMain->ItemCount(); ++i) {
        try {
            const QString key = vnlMain->ItemKey(i);
            const int32_t id = KeyID(key);
            // A key counts only if its number gives back the same key, so the copied row is the
            // one that AddBlock would find for this ID.
            if (ItemKey(id) == key)
                m_listing.Rows.insert(id, vnlMain->RowIndex(key));
        } catch (const com::ComError&) {
        }
    }
    for (int32_t i = 1; i <= llbTypes->ItemCount(); ++i) {
        try {
            const QString key = llbTypes->ItemKey(i);
            const int32_t id = KeyID(key);
            if (ItemKey(id) != key)
                continue;
            const com::Variant typeAt(llbTypes->RowIndex(key));
            const auto fill = static_cast<int32_t>(llbTypes->MarkColor(typeAt));
            m_listing.Types.insert(id, ListedType{fill, BlockTextColor(fill), llbTypes->Caption(typeAt)});
        } catch (const com::ComError&) {
        }
    }
}

BlockPtr frmMain::addListedBlock(int32_t EventID, int32_t Instance, int32_t NameID, int32_t TypeID, double DtgStart,
                                 double DtgStop, const QString& Text)
{
    const auto row = m_listing.Rows.constFind(NameID);
    const auto type = m_listing.Types.constFind(TypeID);
    // A miss is not the end: AddBlock asks the controls themselves and decides whether the
    // activity can be drawn.
    if (!m_listing.Valid || row == m_listing.Rows.constEnd() || type == m_listing.Types.constEnd())
        return AddBlock(EventID, Instance, NameID, TypeID, DtgStart, DtgStop, Text);
    ListedTexts& texts = listedTexts(EventID, Instance);
    // The caption is joined again only for a new entry, which has an empty one, or when the text
    // or the type's caption has changed. Otherwise the string of the last listing serves again.
    if (texts.Caption.isEmpty() || texts.Text != Text || texts.TypeCaption != type->Caption) {
        texts.Text = Text;
        texts.TypeCaption = type->Caption;
        texts.Caption = blockCaption(Text, type->Caption);
    }
    return placeBlock(texts.Key, *row, type->Fill, type->Fore, texts.Caption, m_listing.Start, DtgStart, DtgStop);
}

// Finds the texts the last listing had for this activity. Say that one held A, B, C, D and this
// one brings A, C, D: A matches at the cursor, C is found through the index, which sets the cursor
// behind it, and D matches directly again. An activity not found leaves the cursor where it is, so
// those after it still match.
frmMain::ListedTexts& frmMain::listedTexts(int32_t EventID, int32_t Instance)
{
    auto& l = m_listing;
    ListedTexts* last = nullptr;
    if (l.Cursor < l.Last.size() && l.Last[l.Cursor].EventID == EventID && l.Last[l.Cursor].Instance == Instance) {
        last = &l.Last[l.Cursor++];
        // The next activity's text is compared a listing row later; its characters are fetched now.
        if (l.Cursor < l.Last.size())
            __builtin_prefetch(l.Last[l.Cursor].Text.constData());
    } else if (!l.Last.empty()) {
        // The index is built only at the first activity out of order. It is filled from the back,
        // so of two entries with the same key the first in the list remains.
        if (l.LastIndex.isEmpty())
            for (size_t i = l.Last.size(); i-- > 0;)
                l.LastIndex.insert({l.Last[i].EventID, l.Last[i].Instance}, i);
        const auto it = l.LastIndex.constFind({EventID, Instance});
        if (it != l.LastIndex.constEnd()) {
            last = &l.Last[*it];
            l.Cursor = *it + 1;
        }
    }
    // An entry taken before (an activity listed twice) has given its texts away: its key is empty.
    if (last && !last->Key.isEmpty())
        l.Texts.push_back(std::move(*last));
    else
        l.Texts.push_back(ListedTexts{EventID, Instance, EventKey(EventID, Instance), {}, {}, {}});
    return l.Texts.back();
}

BlockPtr frmMain::placeBlock(const QString& Key, int32_t Row, int32_t Fill, int32_t Fore, const QString& Caption,
                             double Start, double DtgStart, double DtgStop)
{
    // A block's time is its Left plus the start it was positioned against, whatever the window
    // shows when an edit of it becomes a command.
    DragState->BlockStart = Start;
    // The difference is taken in double precision before it is narrowed. A date near 45000 held as
    // a float would move in steps of 1/256 day, more than five minutes.
    const float left = static_cast<float>(DtgStart - Start);
    const float width = static_cast<float>(DtgStop - DtgStart);
    // A block not there yet is the normal case while the grid fills: one look-up finds or adds.
    const auto [block, added] = vnwMain->FindOrAddItem(Key, Row, left, width, Caption, Fore, Fill);
    // A block that was there already gets every value again, since its activity may have changed
    // row, time, type or text.
    if (!added) {
        block->Row(Row);
        block->Left(left);
        block->Width(width);
        block->FillColor(static_cast<VarnettaLib::OleColor>(Fill));
        block->ForeColor(static_cast<VarnettaLib::OleColor>(Fore));
        block->Caption(Caption);
    }
    return block;
}

// Gives an array of keys counted from 1, or an empty value when nothing is selected; SelectionLoad
// takes whatever is no array as nothing to do.
com::Variant frmMain::SelectionStore()
{
    const auto selection = vnwMain->SelectedItems();
    const int32_t n = selection->Count();
    if (n == 0)
        return com::Variant();
    com::SafeArray keys = com::SafeArray::vector(1, n);
    for (int32_t i = 1; i <= n; ++i)
        keys.at(i) = com::Variant(selection->Item(com::Variant(i))->Key());
    return com::Variant(std::move(keys));
}

void frmMain::SelectionLoad(const com::Variant& Keys)
{
    if (DragState->Mode() == edmNew) {
        // A new activity is being drawn: its placeholder comes back at the press, selected.
        DragState->Start = mViews->Start();
        // The left edge is the time of the press measured from the present start. Pressed at day 2
        // of a window that began at 100, the time is 102; after scrolling to 101 the block stands
        // at 1. It has no width and no key, and the stored keys are not used in this mode.
        const BlockPtr placeholder = vnwMain->AddItem(
            QString(), DragState->R0, static_cast<float>(DragState->T0() - mViews->Start()), 0.0f);
        placeholder->Selected(true);
        return;
    }
    if (!Keys.isArray())
        return;
    const com::SafeArray& keys = Keys.array();
    for (int32_t i = keys.lbound(1); i <= keys.ubound(1); ++i) {
        try {
            const QString key = com::CStr(keys.at(i));
            BlockPtr block = vnwMain->FindItem(key);
            const int32_t id = KeyID(key);
            const int32_t instance = KeyInstance(key);
            // The activity may lie outside the listing that filled the grid. It is then asked for
            // by its ID and drawn, so that a selection can also hold activities beyond the span
            // shown.
            if (!block && id >= 1) {
                int32_t name = 0, type = 0;
                double t0 = 0, t1 = 0;
                QString text;
                if (mEvents->Query(id, instance, name, type, t0, t1, text) != 0)
                    block = AddBlock(id, instance, name, type, t0, t1, text);
            }
            if (block)
                block->Selected(true);
        } catch (const com::ComError&) {
            // A key that no longer reads, or a block that cannot be drawn, is left unselected.
        }
    }
}

// Replaces the selection by the command's activities and moves the time window to them if needed.
// The result is true when the window moved, which tells the caller that the data must be queried
// again.
bool frmMain::SelectCommandBlocks(const TravinLib::IAppCommandPtr& Cmd)
{
    const auto selection = vnwMain->SelectedItems();
    // The selection shrinks with each block deselected, and the loop ends by that; taking the last
    // one leaves the places of the others as they are.
    while (selection->Count() >= 1)
        selection->Item(com::Variant(selection->Count()))->Selected(false);

    const com::Variant events = Cmd->Operand(QStringLiteral("Events"));
    if (events.isArray()) {
        try {
            const std::vector<TravinLib::EventRef> refs = TravinLib::EventsFromOperand(events);
            if (!refs.empty()) {
                com::SafeArray keys = com::SafeArray::vector(1, static_cast<int32_t>(refs.size()));
                for (size_t i = 0; i < refs.size(); ++i)
                    keys.at(static_cast<int32_t>(i) + 1) = com::Variant(EventKey(refs[i].EventID, refs[i].Instance));
                SelectionLoad(com::Variant(keys));
                // SelectionLoad selects none of these while a new activity is being drawn, so the
                // blocks found in the grid are selected here in any case.
                for (const auto& r : refs)
                    if (BlockPtr b = vnwMain->FindItem(EventKey(r.EventID, r.Instance)))
                        b->Selected(true);
            }
        } catch (const com::ComError&) {
            // An operand that does not read as activities selects nothing.
        }
    }

    // 0 stands for no move. The command's start is preferred, its end is used only without one,
    // and a command with neither leaves the window where it is.
    double target = 0;
    const com::Variant start = Cmd->Operand(QStringLiteral("DtgStart"));
    const com::Variant stop = Cmd->Operand(QStringLiteral("DtgStop"));
    if (!start.isEmpty())
        target = com::CDate(start);
    else if (!stop.isEmpty())
        target = com::CDate(stop);
    // A time on either edge counts as shown, and the window then stays.
    if (mViews->Start() <= target && target <= mViews->Start() + mViews->Interval())
        target = 0;
    if (target != 0) {
        // The target comes to the middle: with 7 days shown and a target of 110 the window begins
        // at 106.5.
        mViews->Start(target - mViews->Interval() / 2);
        return true;
    }
    return false;
}

// Finds the block under the pointer and also sets the mode and block of DragState, since HitMode
// keeps what it finds. The resolution and start must be fresh before that. The current block is
// tried first, so where blocks overlap it stays the one addressed.
BlockPtr frmMain::HitTest(float X, float Y)
{
    DragState->Resolution = mViews->Resolution();
    DragState->Start = mViews->Start();
    BlockPtr candidate = vnwMain->CurrentItem();
    // Rows count from 1 and positions from 0, so 2.4 lies in row 3. Rounding down instead of
    // cutting off gives -0.2 the row 0, not 1.
    const auto row = static_cast<int32_t>(std::floor(Y)) + 1;
    if (DragState->HitMode(candidate, X, row) == edmNone)
        candidate.reset();
    if (!candidate) {
        float y = Y;
        const VarnettaLib::BlockCollection under = vnwMain->HitItems(X, y);
        if (under.Count() >= 1) {
            candidate = under.Item(1);
            if (DragState->HitMode(candidate, X, row) == edmNone)
                candidate.reset();
        }
    }
    return candidate;
}

// ---- groups ---------------------------------------------------------------------------------

int32_t frmMain::StepGroup(int32_t Steps)
{
    // Only the entries in use count: left-over entries keep keys of groups that are gone.
    const int32_t count = GroupMenuCount;
    const QString current = QString::number(CurrentGroupID);
    // Stepping on from the last entry wraps to the first. Stepping back from the first gives -1,
    // since the remainder keeps the sign, and SelectGroup turns an index below the range into the
    // last entry.
    for (int32_t i = 0; i < count; ++i)
        if (mnuGroupItem[static_cast<size_t>(i)]->data().toString() == current)
            return ((i + Steps) % count) + groupLowerBound();
    // The current group has no entry: one past the end makes SelectGroup begin with the first.
    return groupUpperBound() + 1;
}

void frmMain::SelectGroup(int32_t Index)
{
    // The scale is stored for the group being left before another one's is set; 0 means that no
    // group was chosen yet.
    if (LastGroupID != 0)
        MainWindowSettings::SetGroupScale(LastGroupID, mViews->View());
    if (GroupMenuCount < 1) {
        CurrentGroupID = 0;
        return;
    }
    if (Index < groupLowerBound())
        Index = groupUpperBound();
    if (Index > groupUpperBound())
        Index = groupLowerBound();
    const QAction* entry = mnuGroupItem[static_cast<size_t>(Index)];
    SetGroupCaption(entry->property(kGroupNameProperty).toString());
    const QString tag = entry->data().toString();
    const int32_t group = tag.isEmpty() ? 0 : tag.toInt();
    mViews->View(MainWindowSettings::GroupScale(group, mViews->View()));
    CurrentGroupID = group;
    // Only a real change scrolls back to the first row; choosing the same group again keeps the
    // place.
    if (LastGroupID != CurrentGroupID) {
        scrMain->setValue(scrMain->minimum());
        LastGroupID = CurrentGroupID;
    }
}

// ---- showing and hiding ---------------------------------------------------------------------

void frmMain::ShowMainWindow(bool Show)
{
    // Without a notification area the window would have no way back: it only minimises.
    if (!Show && !trayMain->TrayAvailable()) {
        setWindowState(1);
        return;
    }
    setVisible(Show);
    const bool visible = isVisible();
    // Brings the sign in line with what is visible now. A maximised window goes from 2 to -2 when
    // hidden and back to 2 when shown, which restores it maximised below.
    if ((visible && WindowStateMemory < 1) || (!visible && WindowStateMemory >= 1))
        WindowStateMemory = -WindowStateMemory;
    if (WindowStateMemory < 0)
        return;
    raise();
    setFocus();
    setWindowState(WindowStateMemory == 2 ? 2 : 0);
    if (Show)
        activateWindow();
    // The new query is left to the timer, so the window can appear before it runs.
    RefreshWindow(0, 50);
}

void frmMain::Form_Resize()
{
    // A resize can come before Form_Load has created what the layout needs, or after Form_Unload
    // has released it.
    if (!m_loaded || m_unloaded)
        return;
    // Minimising a window that is on show hides it, leaving the tray icon as the way back.
    if (WindowState() == 1 && WindowStateMemory >= 1)
        ShowMainWindow(false);
    // Only the layout runs at once, so the controls keep up with the frame. The repaint waits
    // until no resize has come for 250 milliseconds.
    Redraw(2, 3);
    RefreshWindow(2, 250);
}

void frmMain::Form_QueryUnload()
{
    trayMain->InTray(false);
    SaveSettings();
}

void frmMain::Form_Unload()
{
    // Set first, so that events arriving during the rest of the unloading find the window closed.
    m_unloaded = true;
    // Both timers stop before anything is released, because the refresh would use mViews and
    // DragState.
    timRefresh->stop();
    tim0->stop();
    DragState.reset();
    // Each source is disconnected before the window lets go of it: others may hold it too, and
    // would otherwise go on calling the sinks.
    if (mAppCmds)
        mAppCmds->Events().disconnect(&m_sinks->executor);
    mAppCmds.reset();
    if (mEvents)
        mEvents->events().disconnect(&m_sinks->events);
    mEvents.reset();
    if (mTypes)
        mTypes->events().disconnect(&m_sinks->types);
    mTypes.reset();
    if (mNames)
        mNames->events().disconnect(&m_sinks->names);
    mNames.reset();
    if (mGroups)
        mGroups->events().disconnect(&m_sinks->groups);
    mGroups.reset();
    mMessages.reset();
    if (mViews)
        mViews->Events().disconnect(&m_sinks->views);
    mViews.reset();
    forms::Unload(this);
    AppStop(false);
}

void frmMain::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Guarded([this] { Form_Resize(); });
}

void frmMain::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // A change of state, such as minimising, need not bring a resize event, so it is handled here
    // as well.
    if (e->type() == QEvent::WindowStateChange)
        Guarded([this] { Form_Resize(); });
}

void frmMain::closeEvent(QCloseEvent* e)
{
    // A second close after the unloading must not save or unload again.
    if (m_unloaded) {
        e->accept();
        return;
    }
    // The settings are read from mViews and the controls, so they are saved before Form_Unload
    // releases mViews.
    Guarded([this] { Form_QueryUnload(); });
    e->accept();
    Form_Unload();
}

// ---- layout and texts -----------------------------------------------------------------------

int32_t frmMain::LayoutWindow()
{
    update();
    const float tx = twipsX(), ty = twipsY();
    // This is the program's shared font, not a copy: the size set below holds for whoever else
    // uses it.
    TravinLib::FontObject& message = *State().MessageFont;
    const MainFonts sizes = MainFontSizes(BaseFontSize, TextSizeIndex);
    message.Size(sizes.Message);
    const QFont windowFont = qfontOf(message);
    setFont(windowFont);
    vnwMain->Font(State().MessageFont);
    vnlMain->Font(State().MessageFont->Clone());
    dtvMain->Font(State().MessageFont->Clone());

    QFont group = windowFont;
    group.setPointSizeF(sizes.Group);
    group.setBold(true);
    lblGroup->setFont(group);
    // A clone, because the legend's own size and weight must not reach the shared font.
    auto legend = State().MessageFont->Clone();
    legend->Size(sizes.Legend);
    legend->Bold(false);
    llbTypes->Font(legend);

    // Runs before the measuring, because the width and height of the tools read below are its
    // result.
    LayoutTools();

    MainLayoutInput in;
    in.ScaleWidth = ScaleWidth();
    in.ScaleHeight = ScaleHeight();
    in.TextHeight = TextHeight(QStringLiteral("gM"));
    in.ScrollWidth = static_cast<float>(scrMain->width()) * tx;
    in.OnePixel = tx;
    in.ToolsWidth = static_cast<float>(fraTools->width()) * tx;
    in.ToolsHeight = static_cast<float>(fraTools->height()) * ty;
    in.SecondTabOffset = static_cast<float>(tabMenu->tabRect(1).left()) * tx;
    in.TabTop = static_cast<float>(tabMenu->y()) * ty;
    in.TabHeight = static_cast<float>(tabMenu->height()) * ty;
    in.LegendRows = llbTypes->Rows();
    in.ShowTypeLegend = ShowTypeLegend;
    in.GridRows = vnwMain->Rows();
    in.TopRow = vnwMain->TopRow();
    in.GridHeight = vnwMain->Height();
    // Works on the numbers alone, all in twips. A rectangle left empty means that the control
    // keeps its place.
    const MainLayout L = ComputeMainLayout(in);

    if (L.tabMenu)
        placeTwips(tabMenu, *L.tabMenu);
    if (L.vnwMain) {
        // The grid and the name list get the same row height, which keeps each name beside its
        // row. ComputeMainLayout has to supply the list's rectangle whenever it supplies the
        // grid's, since only the latter is tested; the same holds for fraInfo and dtvMain below.
        vnwMain->RowHeight(L.RowH);
        placeTwips(vnwMain, *L.vnwMain);
        vnlMain->RowHeight(L.RowH);
        placeTwips(vnlMain, *L.vnlMain);
        vnlMain->ColWidth(L.LabelW);
    }
    // A child follows its window's visibility by itself; the legend only follows the option.
    llbTypes->setVisible(ShowTypeLegend);
    if (L.llbTypes) {
        llbTypes->RowHeight(L.RowH);
        placeTwips(llbTypes, *L.llbTypes);
        llbTypes->ColWidth(L.LegendColWidth);
        llbTypes->TopLabel(1);
    }
    if (L.dtvMain) {
        placeTwips(dtvMain, *L.dtvMain);
        placeTwips(fraInfo, *L.fraInfo);
        lblGroup->setGeometry(0, 0, fraInfo->width(), fraInfo->height());
    }
    placeTwips(fraTools, L.fraTools);
    if (L.scrMain)
        placeTwips(scrMain, *L.scrMain);
    const int32_t visible = VisibleRows(vnwMain->Height(), vnwMain->RowHeight());
    scrMain->setMinimum(1);
    // The last value puts the last row at the bottom: 30 rows with 12 visible give 19, showing
    // rows 19 to 30. With 8 rows the maximum is 1 and the bar cannot move.
    scrMain->setMaximum(std::max(0, vnwMain->Rows() - visible) + 1);
    scrMain->setPageStep(std::max(1, visible));
    // The bar keeps the value within its range, so a top row that is now too far down is drawn
    // back, and the change signal passes the new one to the grid and the names.
    scrMain->setValue(vnwMain->TopRow());
    return 3;
}

void frmMain::LayoutTools()
{
    const float tx = twipsX(), ty = twipsY();
    const int buttonPx = cmdMove[0]->height();
    cmdMessages->resize(cmdMessages->width(), buttonPx);
    // Six times the width of a sample text, so the box grows with the font: a sample of 20 pixels
    // gives 120.
    dtpMove->resize(static_cast<int>(std::lround(6 * TextWidth(QStringLiteral("gM")) / tx)), buttonPx);
    if (ShowDatePicker) {
        if (mViews)
            dtpMove->setDateTime(common::toDateTime(mViews->Start()));
        dtpMove->setVisible(true);
        dtpMove->raise();
    } else {
        dtpMove->setVisible(false);
    }
    // The right edge of the last tool shown is the width needed: without the date box that is 26 +
    // 120 = 146 pixels.
    const QWidget* last = ShowDatePicker ? static_cast<QWidget*>(dtpMove) : static_cast<QWidget*>(fraMove);
    const float toolWidth = static_cast<float>(last->x() + last->width()) * tx;
    const QRectF r = ToolsRect(0, ScaleWidth(), toolWidth, static_cast<float>(tabMenu->y()) * ty,
                               static_cast<float>(tabMenu->height()) * ty, static_cast<float>(fraTools->height()) * ty,
                               static_cast<float>(buttonPx) * ty);
    placeTwips(fraTools, r);
}

void frmMain::SetGroupCaption(const QString& Text)
{
    const QFontMetricsF fm(lblGroup->font());
    const float margin = static_cast<float>(fm.horizontalAdvance(QStringLiteral("gM"))) * twipsX();
    // Measured without the mark, since that is what the label shows. GroupCaption gets the raw
    // text and widths in twips, so its result is stripped once more.
    const float width = static_cast<float>(fm.horizontalAdvance(withoutMnemonic(Text))) * twipsX();
    const float labelWidth = static_cast<float>(lblGroup->width()) * twipsX();
    lblGroup->setText(withoutMnemonic(GroupCaption(Text, labelWidth, margin, width)));
}

namespace {

// The text of the string number a design caption holds; anything else stays as it is.
void numbered(QString& text)
{
    // Blanks around the number are allowed, but nothing else: " 101 " is replaced, while "NULL"
    // and an empty tool tip stay.
    bool ok = false;
    const int32_t id = text.trimmed().toInt(&ok);
    if (ok)
        text = AppText(id);
}

// Every statement on its own: one that fails leaves its control as designed.
void step(const std::function<void()>& fn)
{
    // Only errors of the COM kind are held back; any other exception still ends the whole
    // localising.
    try {
        fn();
    } catch (const com::ComError&) {
    }
}

} // namespace

void frmMain::LocaliseControls()
{
    const TravinLib::IResourcesPtr res = resources();
    step([&] {
        QString title = windowTitle();
        numbered(title);
        setWindowTitle(title);
    });
    step([&] { setFont(qfontOf(*State().MessageFont)); });
    // The controls' own captions, texts and tool tips; the tabs, the menus' fixed entries and the
    // tray tip are not controls and follow.
    if (res)
        forms::LocalizeCaptions(this, *res);
    for (int i = 0; i < tabMenu->count(); ++i) {
        step([&] {
            QString caption = tabMenu->tabText(i);
            numbered(caption);
            tabMenu->setTabText(i, caption);
            QString tip = tabMenu->tabToolTip(i);
            numbered(tip);
            tabMenu->setTabToolTip(i, tip);
        });
    }
    for (QAction* a : {mnuGroupStd[1], mnuGroupStd[2], mnuGroupStd[3], mnuWindowState[0], mnuWindowState[1],
                       mnuWindowState[2]}) {
        step([&] {
            QString text = a->text();
            numbered(text);
            a->setText(text);
        });
    }
    localiseMenus();
    for (int i = 0; i < 5; ++i)
        step([&] {
            QToolButton* b = cmdMove[static_cast<size_t>(i)];
            // The bitmaps are numbered in the order of the buttons, 101 for the first to 105 for
            // the fifth.
            b->setIcon(iconOf(AppBitmap(101 + i)));
        });
    step([&] { cmdMessages->setIcon(iconOf(AppBitmap(109))); });
    step([&] {
        QString tip = trayMain->TrayTip();
        numbered(tip);
        trayMain->TrayTip(tip);
    });
    step([&] {
        const QString letters = AppText(200);
        // The letters are read before the array is emptied, so a failing text keeps the former
        // keys. At most eight are taken, the low byte of each, and places without a letter stay 0.
        KeyLetters.fill(0);
        for (int i = 0; i < 8 && i < letters.size(); ++i)
            KeyLetters[static_cast<size_t>(i)] = static_cast<uint8_t>(letters[i].unicode() & 0xFF);
    });
}

// ---- settings -------------------------------------------------------------------------------

void frmMain::LoadSettings()
{
    MainWindowSettings s;
    s.Load();
    const float tx = twipsX(), ty = twipsY();
    mViews->View(s.ViewScale);
    mViews->Move(VarnettaLib::vpNow);
    // The stored left and top are the frame's corner (SaveSettings stores x() and y()), so they
    // go back through move(), which places the frame; the size is the client's. Places off every
    // screen and sizes no screen can show are checked here.
    const auto pixels = [](const std::optional<float>& twips, float perPixel) -> std::optional<double> {
        // A value that was never stored stays absent instead of becoming 0, which would be a real
        // place on the screen.
        if (!twips)
            return std::nullopt;
        return static_cast<double>(*twips) / perPixel;
    };
    const StoredPlace stored{pixels(s.FormLeft, tx), pixels(s.FormTop, ty), pixels(s.FormWidth, tx),
                             pixels(s.FormHeight, ty)};
    const WindowPlace place = PlaceOnScreens(stored, WindowPlace{pos(), size()}, ExpectedFrame(*this), AvailableScreenAreas());
    move(place.frame);
    resize(place.client);
    // Comes after the move and the resize, so that the stored place is the one a maximised window
    // returns to.
    setWindowState(s.FormState);
    vnwMain->ShowCaption(s.CalendarShowText);
    ShowTypeLegend = s.TypesVisible;
    PopupOnMessages = s.MessagesPopup;
    ShowDatePicker = s.ViewShowDate;
    mnuDate->setChecked(ShowDatePicker);
    mnuShowCaption->setChecked(s.CalendarShowText);
    dtpMove->setVisible(ShowDatePicker);
    TextSizeIndex = s.FontSize;
    // Only a wish: if this group is no longer listed, the first query replaces it by the first one
    // that is.
    CurrentGroupID = s.Group;
    trayMain->Hotkey(s.HotkeyShift, s.HotkeyKeycode);
}

void frmMain::SaveSettings()
{
    MainWindowSettings s;
    const float tx = twipsX(), ty = twipsY();
    s.FormLeft = static_cast<float>(x()) * tx;
    s.FormTop = static_cast<float>(y()) * ty;
    s.FormWidth = static_cast<float>(width()) * tx;
    s.FormHeight = static_cast<float>(height()) * ty;
    s.FormState = WindowState();
    s.CalendarShowText = vnwMain->ShowCaption();
    s.TypesVisible = ShowTypeLegend;
    s.MessagesPopup = PopupOnMessages;
    s.FontSize = TextSizeIndex;
    s.ViewShowDate = ShowDatePicker;
    s.ViewScale = mViews->View();
    s.Save(WindowStateMemory, mViews->IsNow(), mViews->Start());
    // Choosing the current group again stores its scale, as leaving it would. It can also change
    // the current group, to the first entry or to 0 without any, so the group is saved afterwards.
    SelectGroup(StepGroup(0));
    MainWindowSettings::SaveGroup(CurrentGroupID);
}

// ---- handlers -------------------------------------------------------------------------------

void frmMain::scrMain_Change()
{
    // The grid and the name list take the same top row, which keeps the names beside their rows.
    vnwMain->TopRow(scrMain->value());
    vnwMain->Refresh();
    vnlMain->TopLabel(scrMain->value());
    vnlMain->Refresh();
}

void frmMain::timRefresh_Timer()
{
    timRefresh->stop();
    // Level 5 asks for nothing of its own: the work done is the lowest level that the delayed
    // requests have left.
    RefreshWindow(5, 0);
}

void frmMain::vnwMain_AfterRender(TravinLib::IRenderTarget* Target)
{
    // Painting can happen before Form_Load has created the time windows and after Form_Unload has
    // released them.
    if (!isVisible() || !mViews)
        return;
    // The present as days from the start of the window: noon of the first day is 0.5.
    const float x = static_cast<float>(common::Now() - mViews->Start());
    Target->ForeColor(255);
    const float top = Target->ScaleTop();
    // The vertical unit is one row, and the line ends with the last row: 30 rows with row 19 on
    // top make it 12 long.
    Target->Line(x, top, x, top + static_cast<float>(vnwMain->Rows() - vnwMain->TopRow() + 1));
}

void frmMain::dtvMain_BeforeRender(TravinLib::IRenderTarget* Target)
{
    if (!mViews)
        return;
    const float L = Target->ScaleLeft(), T = Target->ScaleTop(), W = Target->ScaleWidth(), H = Target->ScaleHeight();
    Target->FillColor(0xFFFFDD);
    // The upper half gets a plain band; the lower half holds the line of the present and the
    // holiday bands, which the holiday painter also draws there.
    Target->Box(L, T, L + W, T + H / 2, true);
    Target->DrawStyle(0);
    Target->ForeColor(255);
    const float x = static_cast<float>(common::Now() - mViews->Start());
    Target->Line(x, T + H / 2, x, T + H);
    if (HolidayPainter)
        HolidayPainter->Render(*Target, *mViews->SelectedItem());
}

void frmMain::mAppCmds_OnTick()
{
    State().Root->Database()->Tick();
}

// Whether the window moved does not matter here, since an executed command changes data and the
// refresh begins with a query in any case.
void frmMain::mAppCmds_OnExecuted(const TravinLib::IAppCommandPtr& Cmd)
{
    SelectCommandBlocks(Cmd);
    RefreshWindow(0, 250);
}

void frmMain::mAppCmds_OnOperands(const TravinLib::IAppCommandPtr& Cmd)
{
    // The program's null command only publishes a selection: nothing to show.
    if (std::dynamic_pointer_cast<clsNullCommand>(Cmd))
        return;
    const bool moved = SelectCommandBlocks(Cmd);
    // A moved window shows another time span and needs a new query; otherwise repainting the
    // changed selection is enough.
    RefreshWindow(moved ? 0 : 4, 250);
}

} // namespace PelmoraShell
