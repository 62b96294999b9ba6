/*
 * Keeps two size boxes and a report command in step and sends the command to the printer. OwnReady
 * prepares the command, binds the hidden chart controls to it and picks the unit; through that
 * binding the command can have ShowSize fill the boxes. In the other direction an edit goes
 * through sizeChanged to the command, whose answer decides what the box finally shows. The command
 * counts in twips and the boxes in the unit of m_unitMode, so sizes cross between them through
 * toUnit and toTwips. The destructor undoes the binding.
 */
#include "reports/ctlRepGraphic.h"

#include "common/olecolor.h"
#include "forms/captions.h"
#include "printer/printer.h"
#include "platform/win32/localeinfo.h"
#include "reports/modPelmoraReport.h"
#include "timegrid/datetimeviewctl.h"
#include "timegrid/labellistctl.h"
#include "timegrid/varnettactl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QShortcut>
#include <cmath>

namespace PelmoraRpt {

namespace {

constexpr double kTwipsPerInch = 1440;
constexpr double kTwipsPerCm = 1440 / 2.54;

// With no resources set on this thread, the call first fills the slot with the built-in table, so
// there is an object to ask.
QString text(int32_t id) { return EnsureLibraryResources()->GetString(id); }

// A system colour as the screen shows it: the hidden controls print with it.
TravinLib::OleColor resolved(TravinLib::OleColor c) { return common::fromQColor(common::toQColor(c)); }

} // namespace

// Returns a reference to one function shared by all instances, so a caller can replace it or empty
// it; sizeChanged tests it before the call.
std::function<void()>& ctlRepGraphic::BeepHook()
{
    static std::function<void()> hook = [] { QApplication::beep(); };
    return hook;
}

ctlRepGraphic::ctlRepGraphic() : DialogControlOf(5295, 1095, Sizing::Fixed)
{
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    lblWidth = Add<QLabel>(QStringLiteral("lblWidth"), 120, 150, 1095, 255);
    // The captions start as numbers, these two from the same range as the string ids that Name()
    // and OwnReady look up. LocalizeCaptions later hands the whole control to the caption
    // localizer.
    lblWidth->setText(QStringLiteral("26201"));
    txtWidth = Add<QLineEdit>(QStringLiteral("txtWidth"), 1200, 120, 600, 285);
    lblHeight = Add<QLabel>(QStringLiteral("lblHeight"), 120, 630, 1095, 255);
    lblHeight->setText(QStringLiteral("26202"));
    txtHeight = Add<QLineEdit>(QStringLiteral("txtHeight"), 1200, 600, 600, 285);
    cmdPrint = Add<QPushButton>(QStringLiteral("cmdPrint"), 4080, 120, 1140, 300);
    cmdPrint->setText(QStringLiteral("210"));
    cmdPrint->setDefault(true);
    cmdClose = Add<QPushButton>(QStringLiteral("cmdClose"), 4080, 600, 1140, 300);
    cmdClose->setText(QStringLiteral("202"));

    // Below the visible frame: the chart model the report fills and prints.
    vnwData = Add<VarnettaLib::VarnettaCtl>(QStringLiteral("vnwData"), 120, 1200, 975, 375);
    llbNames = Add<VarnettaLib::LabelListCtl>(QStringLiteral("llbNames"), 1080, 1200, 975, 375);
    llbTypes = Add<VarnettaLib::LabelListCtl>(QStringLiteral("llbTypes"), 2160, 1200, 975, 375);
    fraDialog = Add<QFrame>(QStringLiteral("fraDialog"), 0, 0, 5295, 1095);
    // The two unit labels share one name and differ by the index in the last argument; the first
    // is found as "lblUnit(0)".
    lblUnit0 = Add<QLabel>(QStringLiteral("lblUnit"), 1920, 150, 735, 255, nullptr, 0);
    lblUnit1 = Add<QLabel>(QStringLiteral("lblUnit"), 1920, 630, 735, 255, nullptr, 1);
    dtvViewport = Add<VarnettaLib::DateTimeViewCtl>(QStringLiteral("dtvViewport"), 3240, 1200, 1935, 375);
    // A widget created later is stacked above its earlier siblings, so without this the frame
    // would cover the labels, boxes and buttons.
    fraDialog->lower();
    lblWidth->setBuddy(txtWidth);
    lblHeight->setBuddy(txtHeight);
    setTabOrder(txtWidth, txtHeight);
    setTabOrder(txtHeight, cmdPrint);
    setTabOrder(cmdPrint, cmdClose);

    {
        // The grid's stored properties: solid fill, so every block shows its type's colour. Set
        // on the surface alone, the fill would be lost at the grid's next paint.
        VarnettaLib::host::PropertyBag bag;
        bag.Put(QStringLiteral("FillStyle"), com::Variant(int16_t(TravinLib::fsSolid)));
        bag.Put(QStringLiteral("ForeColor"), com::Variant(int32_t(0)));
        bag.Put(QStringLiteral("FillColor"), com::Variant(int32_t(0xFFFFFF)));
        vnwData->InitProperties();
        vnwData->ReadProperties(bag);
    }
    vnwData->BorderStyle(1);
    vnwData->Font(std::make_shared<TravinLib::FontObject>(QStringLiteral("MS Sans Serif"), 8.25));
    // The top bit, 0x80000000, marks an OLE system colour and the low digits its index. Both are
    // turned into plain colours once, here, so this dialog does not follow a later change of the
    // desktop's colours.
    for (VarnettaLib::LabelListCtl* l : {llbNames, llbTypes}) {
        l->InitProperties();
        l->ForeColor(resolved(0x80000007u));
        l->BackColor(resolved(0x80000004u));
        l->BorderStyle(1);
    }
    llbNames->Style(2);
    llbTypes->Style(3);
    dtvViewport->InitProperties();
    dtvViewport->ForeColor(0);
    dtvViewport->BackColor(0xFFFFFF);
    dtvViewport->BorderStyle(1);
    for (QWidget* w : {static_cast<QWidget*>(vnwData), static_cast<QWidget*>(llbNames),
                       static_cast<QWidget*>(llbTypes), static_cast<QWidget*>(dtvViewport)}) {
        w->setFocusPolicy(Qt::NoFocus);
        // Never shown: a shown control lays itself out again for the screen at every resize the
        // printing layout gives it, and would print that instead.
        w->hide();
    }

    // The filter sees key presses only. Pasted text gets past it, so sizeChanged must cope with
    // any content.
    for (QLineEdit* box : {txtWidth, txtHeight})
        box->installEventFilter(this);
    QObject::connect(txtWidth, &QLineEdit::textChanged, this, [this] { sizeChanged(txtWidth, true); });
    QObject::connect(txtHeight, &QLineEdit::textChanged, this, [this] { sizeChanged(txtHeight, false); });
    QObject::connect(cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
    QObject::connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    // Enter and Esc reach Print and Close wherever the focus is inside the control.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Return and the keypad's Enter are separate keys in Qt, so each needs its own shortcut.
        // The control is the parent and deletes them with itself.
        auto* enter = new QShortcut(QKeySequence(key), this);
        enter->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(enter, &QShortcut::activated, this, [this] { cmdPrint_Click(); });
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, this, [this] { cmdClose_Click(); });
}

// The counterpart of BindControls in OwnReady, which gave the command raw pointers and a callback
// holding this. The controls still exist at this point: Qt deletes child widgets in the base
// destructor, after this body.
ctlRepGraphic::~ctlRepGraphic()
{
    // The report outlives the dialog: it must not keep the controls that go with it.
    if (auto cmd = Cmnd())
        cmd->UnbindControls();
}

QString ctlRepGraphic::Name() { return text(26200); }

// Writes the slot of the whole thread, so the library's other users on it get the new resources
// too.
void ctlRepGraphic::setResources(TravinLib::IResourcesPtr NewResources) { setLibraryResources(std::move(NewResources)); }

TravinLib::IResourcesPtr ctlRepGraphic::Resources() { return LibraryResources(); }

void ctlRepGraphic::LocalizeCaptions()
{
    PelmoraDlg::TrapIgnore([this] { forms::LocalizeCaptions(this, *EnsureLibraryResources()); });
    Events().clearPending();
}

// Returns false without a command or without a printer, and then nothing is prepared or bound.
// Prepare comes before BindControls.
bool ctlRepGraphic::OwnReady()
{
    const auto cmd = Cmnd();
    if (!cmd)
        return false;
    if (printer::Printers().empty()) {
        cmd->setOperand(QStringLiteral("Views"), com::Variant(com::ObjectPtr()));
        return false;
    }
    {
        auto xact = Root()->StartTransaction(false, QStringLiteral("RepDefault.Prepare"));
        cmd->Prepare();
        xact->Done(false, false);
    }
    // The command gets the callback instead of a direct ShowSize call here, so it can refresh the
    // boxes whenever its own size changes.
    cmd->BindControls([this] { ShowSize(); }, llbNames, llbTypes, vnwData, dtvViewport);
    // In the Windows locale setting 1 means the U.S. system. The mode is also the offset of the
    // unit's text: inches use string 26205, centimetres 26207.
    m_unitMode = win32::userMeasurementSystem() == 1 ? 5 : 7;
    const QString unit = text(26200 + m_unitMode);
    lblUnit0->setText(unit);
    lblUnit1->setText(unit);
    return true;
}

// 2880 twips are 2 inches or 5.08 centimetres.
double ctlRepGraphic::toUnit(float twips) const
{
    return twips / (m_unitMode == 5 ? kTwipsPerInch : kTwipsPerCm);
}

// The inverse of toUnit, narrowed to float: 10 cm give about 5669.29 twips. The way back can
// differ in the last digits, which the tolerance in sizeChanged absorbs.
float ctlRepGraphic::toTwips(double v) const
{
    return static_cast<float>(v * (m_unitMode == 5 ? kTwipsPerInch : kTwipsPerCm));
}

// The number is written with the locale's decimal sign, so 5669.29 twips show as "10.0" or "10,0";
// sizeChanged reads both.
void ctlRepGraphic::ShowSize()
{
    const auto cmd = Cmnd();
    if (!cmd)
        return;
    const QLocale locale;
    txtWidth->setText(locale.toString(toUnit(cmd->ChartWidth()), 'f', 1));
    txtHeight->setText(locale.toString(toUnit(cmd->ChartHeight()), 'f', 1));
}

// Runs at each change of a box's text, so half-typed numbers reach the command too.
void ctlRepGraphic::sizeChanged(QLineEdit* box, bool width)
{
    // setText emits textChanged at once, so the correction below would re-enter this method
    // without the flag.
    if (m_showing)
        return;
    PelmoraDlg::TrapIgnore([&] {
        const auto cmd = Cmnd();
        if (!cmd)
            return;
        // "," and "." are both the decimal sign, whatever the locale's.
        QString t = box->text().trimmed();
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        double v = t.toDouble(&ok);
        if (!ok)
            v = 0;
        if (width)
            cmd->ChartWidth(toTwips(v));
        else
            cmd->ChartHeight(toTwips(v));
        // Read back because the command may keep another size than the one given. 0.05 is half of
        // the one decimal shown: if 100 was typed and the command holds 19, the box changes to
        // 19.0 and the hook sounds.
        const double b = toUnit(width ? cmd->ChartWidth() : cmd->ChartHeight());
        if (std::fabs(b - v) > 0.05) {
            m_showing = true;
            box->setText(QLocale().toString(b, 'f', 1));
            m_showing = false;
            if (BeepHook())
                BeepHook()();
        }
    });
    Events().clearPending();
}

// Returning true swallows the key. Keys without text, such as the arrows, pass, and so do control
// characters below 32, such as Backspace (8) or Ctrl+V (22). Letters, signs and spaces stop here.
bool ctlRepGraphic::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == txtWidth || watched == txtHeight)) {
        const QString t = static_cast<QKeyEvent*>(event)->text();
        if (!t.isEmpty()) {
            const QChar c = t.at(0);
            const bool passes = c.unicode() < 32 || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                                c == QLatin1Char('.') || c == QLatin1Char(',');
            if (!passes)
                return true;
        }
    }
    return DialogControlOf::eventFilter(watched, event);
}

// Reached from the button and from both Enter shortcuts. RaiseDone comes after Execute, so a
// failed print throws past it and the dialog is not reported as done.
void ctlRepGraphic::cmdPrint_Click()
{
    Trapped([this] {
        const auto cmd = Cmnd();
        if (!cmd)
            com::raiseVb(com::vbeObjectNotSet, QString::fromLatin1(kAppTitle));
        // An empty Target sends the output to the printer and not to a window such as the preview,
        // which sets itself as Target.
        cmd->Target = nullptr;
        cmd->Execute();
        Events().RaiseDone(true);
    });
}

// Raises the same Done(true) as a successful print, so the argument does not tell a listener which
// of the two happened.
void ctlRepGraphic::cmdClose_Click()
{
    Trapped([this] { Events().RaiseDone(true); });
}

} // namespace PelmoraRpt
