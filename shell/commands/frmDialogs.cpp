#include "shell/commands/frmDialogs.h"
#include "shell/windowplace.h"

#include "connection/database.h"
#include "data/Root.h"
#include "platform/com/classregistry.h"
#include "forms/captions.h"
#include "forms/formlist.h"
#include "forms/modal.h"
#include "forms/screenmetrics.h"
#include "printer/printer.h"
#include "platform/registry/usersettings.h"
#include "shell/modPelmoraShell.h"
#include "shell/commands/modPrint.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>
#include <cmath>
#include <optional>

namespace PelmoraShell {

namespace {

// The print dialog's flags the options button passes: no selection, no page numbers, copies in
// the device settings, no print to file.
constexpr int32_t kSetupFlags = 0xC000C;

// The program's texts as the caption pass wants them.
class ProgramTexts : public TravinLib::IResources {
public:
    TravinLib::PicturePtr GetIcon(int32_t) override { return nullptr; }
    TravinLib::PicturePtr GetBitmap(int32_t) override { return nullptr; }
    TravinLib::PicturePtr GetCursor(int32_t) override { return nullptr; }
    QString GetString(int32_t ID) override { return AppText(ID); }
    int32_t LocaleID() override { return State().Resources ? State().Resources->LocaleID() : 1033; }
};

// The hourglass while the control is made; restored on every way out.
class Hourglass {
public:
    Hourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { restore(); }
    void restore()
    {
        if (m_on)
            QGuiApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = true;
};

// The stored text; nothing when the key is missing (told apart from an empty text).
std::optional<QString> storedText(const QString& section, const QString& key)
{
    const QString a = registry::GetSetting(kAppTitle, section, key, QStringLiteral("a"));
    if (a == QLatin1String("a") && registry::GetSetting(kAppTitle, section, key, QStringLiteral("b")) == QLatin1String("b"))
        return std::nullopt;
    return a;
}

// A stored number; nothing when the key is missing or does not hold a number.
std::optional<double> storedNumber(const QString& section, const QString& key)
{
    const QString text = registry::GetSetting(kAppTitle, section, key);
    double d = 0;
    if (text.trimmed().isEmpty() || !com::parseNumber(text, d))
        return std::nullopt;
    return d;
}

// A stored whole number, as CLng reads it; nothing as above, or out of range.
std::optional<int32_t> storedLong(const QString& section, const QString& key)
{
    const auto d = storedNumber(section, key);
    if (!d)
        return std::nullopt;
    try {
        return com::CLng(com::Variant(*d));
    } catch (const com::ComError&) {
        return std::nullopt;
    }
}

// One statement whose failure is passed over.
template <class F>
void ignoringFailure(F f)
{
    try {
        f();
    } catch (const com::ComError&) {
    }
}

QString twipsText(double twips) { return QString::number(std::lround(twips)); }

} // namespace

frmDialogs::frmDialogs(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDialogs"));
    // Design: the printer frame at the window's top left, in twips.
    fraPrint = new QGroupBox(this);
    fraPrint->setObjectName(QStringLiteral("fraPrint"));
    fraPrint->setGeometry(0, 0, forms::PixelsX(5295), forms::PixelsY(615));
    cboPrinters = new QComboBox(fraPrint);
    cboPrinters->setObjectName(QStringLiteral("cboPrinters"));
    cboPrinters->setGeometry(forms::PixelsX(120), forms::PixelsY(120), forms::PixelsX(3855), forms::PixelsY(315));
    cmdSetup = new QPushButton(QStringLiteral("1608"), fraPrint);
    cmdSetup->setObjectName(QStringLiteral("cmdSetup"));
    // The design put the button's left edge 15 twips inside the list; it starts just past it.
    cmdSetup->setGeometry(forms::PixelsX(4005), forms::PixelsY(120), forms::PixelsX(1215), forms::PixelsY(300));
    cmdSetup->setAutoDefault(false);
    fraPrint->hide();
    resize(fraPrint->size());

    connect(cboPrinters, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { cboPrinters_Click(); }); });
    connect(cmdSetup, &QPushButton::clicked, this, [this] { Guarded([this] { cmdSetup_Click(); }); });
}

frmDialogs::~frmDialogs()
{
    if (mExecutor && m_listening)
        mExecutor->Events().disconnect(static_cast<ExecutionTraceEvents*>(this));
    forms::Unload(this);
}

bool frmDialogs::Execute(TravinLib::IAppCommandPtr AppCmd, clsExecutionTracePtr Executor)
{
    std::optional<com::ComError> failure;
    bool ready = false;
    bool result = false;
    QPointer<frmDialogs> self(this);
    {
        std::optional<Hourglass> hourglass;
        try {
            if (!AppCmd)
                com::raiseVb(com::vbeObjectNotSet);
            mExecutor = std::move(Executor);
            if (mExecutor) {
                mExecutor->Events().connect(static_cast<ExecutionTraceEvents*>(this));
                m_listening = true;
            }
            mCommand = AppCmd;
            mHasPrinter = !AppCmd->Operand(QStringLiteral("Printer")).isEmpty();

            const QString dialogClass = AppCmd->DialogClass();
            forms::SetTag(this, dialogClass);
            if (!m_loaded)
                LoadWindow();
            if (const auto& font = State().MessageFont)
                setFont(forms::FontOf(*font));

            if (m_editorObject) {
                m_editorObject.reset();
                m_dialog.reset();
                m_editor = nullptr;
            }

            hourglass.emplace();
            com::ObjectPtr object = com::ClassRegistry::instance().create(dialogClass);
            hourglass->restore();
            m_dialog = com::query<TravinLib::IAppDialog>(object);
            m_editor = dynamic_cast<QWidget*>(object.get());
            if (!m_dialog || !m_editor)
                throw com::ComError(com::vbeTypeMismatch, dialogClass, com::vbErrorText(com::vbeTypeMismatch));
            m_editorObject = object;
            // Parented first, so its Ready finds its host and the host's font.
            m_editor->setParent(this);
            m_editor->setObjectName(QStringLiteral("ctlEditor"));
            m_editor->move(0, 0);
            m_dialog->setCommand(AppCmd);
            m_dialog->setResources(State().Resources);

            mSizable = CanResize();
            setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, !mSizable);

            if (com::Object* notifier = m_dialog->Notifier()) {
                mNotifier = dynamic_cast<PelmoraInterfaces::IXtExecuteEvents*>(notifier);
                if (!mNotifier)
                    throw com::ComError(com::vbeTypeMismatch, dialogClass, com::vbErrorText(com::vbeTypeMismatch));
            }
            mHasNotifier = mNotifier != nullptr;

            ready = m_dialog->Ready();
            if (ready) {
                mCanceled = true;
                m_editor->show();
                setWindowTitle(m_dialog->Name());
                fraPrint->setVisible(mHasPrinter);
                FitToControl();
                LoadWindowSettings();
                FitToControl();
                TakeControlsKeys();
                m_shown = true;
                if (mHasNotifier) {
                    show();
                    raise();
                    activateWindow();
                } else {
                    // Ends when OnDone hides the window (or the user closes it).
                    forms::ShowModal(*this);
                }
            } else {
                mCanceled = false;
            }
            if (self)
                result = !mCanceled;
        } catch (const com::ComError& e) {
            failure = e;
        } catch (const std::exception& e) {
            failure = com::ComError(kUnexpectedError, kAppTitle, QString::fromLocal8Bit(e.what()));
        }
    }
    if (!self)
        return result;
    // A dialog that is not shown, or was modal, leaves no window behind: a hidden window left
    // loaded would keep its tag and block its class.
    if (failure || !mHasNotifier || !ready)
        Unload();
    if (failure) {
        ShowError(*failure);
        return false;
    }
    return result;
}

void frmDialogs::TakeControlsKeys()
{
    // The control chose its default button before it sat in this window, so the window never
    // learnt of it and would make the first button of its focus chain the default: Return
    // pressed "More colors..." instead of OK. Chosen again here, the window knows it.
    for (QPushButton* button : m_editor->findChildren<QPushButton*>()) {
        if (button->isDefault()) {
            button->setDefault(false);
            button->setDefault(true);
            break;
        }
    }
    // The cursor starts in the control's first field (a tab strip or a button is no field),
    // unless the control put it elsewhere.
    QWidget* focus = focusWidget();
    if (focus && focus != m_editor && m_editor->isAncestorOf(focus))
        return;
    QWidget* first = nullptr;
    for (QWidget* w = m_editor->nextInFocusChain(); w && w != m_editor; w = w->nextInFocusChain()) {
        if (!m_editor->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(this))
            continue;
        if (!first)
            first = w;
        if (!qobject_cast<QTabBar*>(w) && !qobject_cast<QPushButton*>(w) && !qobject_cast<QToolButton*>(w)) {
            first = w;
            break;
        }
    }
    (first ? first : m_editor)->setFocus(Qt::TabFocusReason);
}

void frmDialogs::LoadWindow()
{
    m_loaded = true;
    forms::Load(this);
    if (const auto& messageFont = State().MessageFont) {
        const QFont newFont = forms::FontOf(*messageFont);
        const forms::FontRatio ratio = forms::GMRatio(font(), newFont);
        setFont(newFont);
        resize(static_cast<int>(std::lround(width() * ratio.fx)), static_cast<int>(std::lround(height() * ratio.fy)));
        forms::ScaleChildren(this, ratio);
    }
    ProgramTexts texts;
    forms::LocalizeCaptions(this, texts);

    if (mHasPrinter) {
        mMinWidth = fraPrint->width();
        mMinHeight = fraPrint->height();
        const auto printers = printer::Printers();
        const QSignalBlocker block(cboPrinters);
        cboPrinters->clear();
        for (const auto& p : printers)
            cboPrinters->addItem(p->DeviceName());
        cboPrinters->setCurrentIndex(-1);
        cboPrinters->setEnabled(false);
        cmdSetup->setEnabled(!printers.empty());
    } else {
        mMinWidth = 0;
        mMinHeight = 0;
    }
}

bool frmDialogs::CanResize()
{
    const QSize kept = m_editor->size();
    m_editor->resize(static_cast<int>(std::lround(kept.width() * 1.1)), static_cast<int>(std::lround(kept.height() * 1.1)));
    const QSize probed = m_editor->size();
    m_editor->resize(kept);
    const auto grew = [](int before, int after) {
        return after > 0 && static_cast<double>(after - before) / after > 0.01;
    };
    return grew(kept.width(), probed.width()) || grew(kept.height(), probed.height());
}

void frmDialogs::SetWindowGeometry(int left, int top, int width, int height)
{
    move(left, top);
    // A fixed size is let go while the window takes its new one, and set again by the layout.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(std::max(1, width), std::max(1, height));
    LayoutWindow();
}

void frmDialogs::FitToControl()
{
    if (!m_editor)
        return;
    // The printer frame sits below the control, so it is part of the window's height; leaving it
    // out would take its height off a sizable control at every opening.
    const int frame = mHasPrinter ? fraPrint->height() : 0;
    SetWindowGeometry(x(), y(), m_editor->width(), m_editor->height() + frame);
}

void frmDialogs::LayoutWindow()
{
    if (!m_loaded || m_layingOut)
        return;
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QScopedValueRollback<bool> busy(m_layingOut, true);
    QSize inner = size();
    const QSize minInner(mMinWidth, mMinHeight);
    // A window below its minimum only grows back to it (the next pass lays it out).
    for (int pass = 0; pass < 3; ++pass) {
        inner = inner.expandedTo(minInner);
        if (!m_editor)
            break;
        const int frame = mHasPrinter ? fraPrint->height() : 0;
        const int freeHeight = std::max(0, inner.height() - frame);
        m_editor->setGeometry(0, 0, inner.width(), freeHeight);
        const QSize e = m_editor->size();
        QSize wanted = inner;
        // A control that did not take the size decides the window's.
        if (e.height() > 0 && std::abs(static_cast<double>(e.height() - freeHeight) / e.height()) > 0.01)
            wanted.setHeight(std::max(minInner.height(), e.height() + frame));
        if (e.width() > 0 && std::abs(static_cast<double>(e.width() - inner.width()) / e.width()) > 0.01)
            wanted.setWidth(std::max(minInner.width(), e.width()));
        if (wanted == inner)
            break;
        inner = wanted;
    }
    if (m_editor && mHasPrinter)
        fraPrint->setGeometry(0, m_editor->y() + m_editor->height(), std::max(inner.width(), mMinWidth),
                              fraPrint->height());
    if (!mSizable && m_editor) {
        // A window manager learns that a window cannot be resized only from equal smallest and
        // largest sizes: without them it draws a resize handle under a fixed dialog.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (inner != size())
            resize(inner);
        setFixedSize(inner);
        return;
    }
    if (inner != size())
        resize(inner);
}

void frmDialogs::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Guarded([this] { LayoutWindow(); });
}

void frmDialogs::LoadWindowSettings()
{
    const QString section = mCommand->DialogClass();
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 800, 600);
    const QSize outer = size();
    const int centredLeft = area.x() + (area.width() - outer.width()) / 2;
    const int centredTop = area.y() + (area.height() - outer.height()) / 2;

    // Stored in twips: the frame's corner (pos()) and, for a sizable dialog, the client's size.
    const auto stored = [&](const QString& key, bool across) -> std::optional<double> {
        const auto twips = storedNumber(section, key);
        if (!twips)
            return std::nullopt;
        return *twips / (across ? forms::TwipsX(1.0) : forms::TwipsY(1.0));
    };
    StoredPlace place{stored(QStringLiteral("Left"), true), stored(QStringLiteral("Top"), false), std::nullopt,
                      std::nullopt};
    if (mSizable) {
        place.width = stored(QStringLiteral("Width"), true);
        place.height = stored(QStringLiteral("Height"), false);
    }
    // A place that lies off every screen (a screen since removed) comes back onto one; sizes
    // no screen can show are clamped. A window with no stored place opens centred.
    const WindowPlace checked = PlaceOnScreens(place, WindowPlace{QPoint(centredLeft, centredTop), outer},
                                               ExpectedFrame(*this), AvailableScreenAreas(), QSize(1, 1));
    if (mSizable)
        SetWindowGeometry(checked.frame.x(), checked.frame.y(), checked.client.width(), checked.client.height());
    else
        move(checked.frame);

    if (mHasPrinter) {
        LoadPrinterSettings(QString());
        cboPrinters->setEnabled(cboPrinters->count() > 0);
        if (const auto inUse = printer::CurrentPrinter()) {
            const int i = cboPrinters->findText(inUse->DeviceName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (i >= 0)
                cboPrinters->setCurrentIndex(i);
        }
    }
}

void frmDialogs::SaveWindowSettings()
{
    const QString section = mCommand->DialogClass();
    if (mHasPrinter)
        SavePrinterSettings(QString());
    const QPoint place = pos();
    const QSize extent = isMaximized() ? normalGeometry().size() : size();
    registry::SaveSetting(kAppTitle, section, QStringLiteral("Left"), twipsText(forms::TwipsX(place.x())));
    registry::SaveSetting(kAppTitle, section, QStringLiteral("Top"), twipsText(forms::TwipsY(place.y())));
    if (mSizable) {
        registry::SaveSetting(kAppTitle, section, QStringLiteral("Width"), twipsText(forms::TwipsX(extent.width())));
        registry::SaveSetting(kAppTitle, section, QStringLiteral("Height"), twipsText(forms::TwipsY(extent.height())));
    }
}

std::shared_ptr<printer::Printer> frmDialogs::CommandPrinter() const
{
    return mCommand ? mCommand->Operand(QStringLiteral("Printer")).object<printer::Printer>() : nullptr;
}

QString frmDialogs::PrinterSection(const QString& device) const
{
    return mCommand->DialogClass() + QLatin1Char('\\') + QString(device).replace(QLatin1Char('\\'), QLatin1Char('!'));
}

void frmDialogs::LoadPrinterSettings(QString Device)
{
    const auto printers = printer::Printers();
    if (printers.empty())
        return;
    const QString section = mCommand->DialogClass();
    if (Device.isEmpty())
        Device = registry::GetSetting(kAppTitle, section, QStringLiteral("Device"), printers.front()->DeviceName());
    for (const auto& p : printers) {
        if (p->DeviceName().compare(Device, Qt::CaseInsensitive) == 0) {
            printer::SetCurrentPrinter(p);
            break;
        }
    }
    const auto inUse = printer::CurrentPrinter();
    if (!inUse)
        return;
    Device = inUse->DeviceName();
    const auto commandPrinter = CommandPrinter();
    if (!commandPrinter || commandPrinter->DeviceName() != Device)
        mCommand->setOperand(QStringLiteral("Printer"), com::Variant(inUse));

    const QString sub = PrinterSection(Device);
    // A key missing takes its default; one that does not hold a number is passed over.
    const auto stored = [&](const QString& key, int32_t fallback) -> std::optional<int32_t> {
        if (!storedText(sub, key))
            return fallback;
        return storedLong(sub, key);
    };
    printer::Printer& p = *inUse;
    // Without a stored size the command keeps the one it gave itself for this printer. Passing the
    // page's size instead is harmless only where the page is larger than its printable area (the
    // command refuses a size beyond it); on a device that prints the whole page (the "PDF file"
    // device, CUPS PDF queues) it would take the chart's margins away.
    for (const QString& key : {QStringLiteral("Width"), QStringLiteral("Height")})
        ignoringFailure([&] {
            if (!storedText(sub, key))
                return;
            if (auto v = storedLong(sub, key))
                mCommand->setOperand(key, com::Variant(*v));
        });
    ignoringFailure([&] { if (auto v = stored(QStringLiteral("Orientation"), 2)) p.Orientation(*v); });
    ignoringFailure([&] { if (auto v = stored(QStringLiteral("Duplex"), 1)) p.Duplex(*v); });
    ignoringFailure([&] { if (auto v = stored(QStringLiteral("ColorMode"), 1)) p.ColorMode(*v); });
    ignoringFailure([&] { if (auto v = stored(QStringLiteral("PaperBin"), 7)) p.PaperBin(*v); });
    ignoringFailure([&] { if (auto v = stored(QStringLiteral("PaperSize"), p.PaperSize())) p.PaperSize(*v); });
}

void frmDialogs::SavePrinterSettings(QString Device)
{
    const auto printers = printer::Printers();
    if (printers.empty())
        return;
    if (Device.isEmpty()) {
        if (const auto p = CommandPrinter())
            Device = p->DeviceName();
        if (Device.isEmpty())
            Device = printers.front()->DeviceName();
    }
    registry::SaveSetting(kAppTitle, mCommand->DialogClass(), QStringLiteral("Device"), Device);

    std::shared_ptr<printer::Printer> p = CommandPrinter();
    if (!p || p->DeviceName() != Device) {
        if (auto same = printer::FindPrinter(Device))
            p = same;
    }
    if (!p)
        return;
    const QString sub = PrinterSection(Device);
    // A setting the printer cannot report is left out.
    const auto save = [&](const char* key, const std::function<int32_t()>& read) {
        std::optional<int32_t> value;
        try {
            value = read();
        } catch (const com::ComError&) {
        }
        if (value)
            registry::SaveSetting(kAppTitle, sub, QString::fromLatin1(key), QString::number(*value));
    };
    save("Orientation", [&] { return p->Orientation(); });
    save("Duplex", [&] { return p->Duplex(); });
    save("ColorMode", [&] { return p->ColorMode(); });
    save("PaperBin", [&] { return p->PaperBin(); });
    save("PaperSize", [&] { return p->PaperSize(); });
    for (const char* key : {"Width", "Height"}) {
        const com::Variant v = mCommand->Operand(QString::fromLatin1(key));
        registry::SaveSetting(kAppTitle, sub, QString::fromLatin1(key), v.isEmpty() ? QString() : com::CStr(v));
    }
}

void frmDialogs::cboPrinters_Click()
{
    if (!mCommand || cboPrinters->currentIndex() < 0)
        return;
    mCommand->setOperand(QStringLiteral("Printer"), com::Variant(printer::CurrentPrinter()));
    const bool hasPrinter = CommandPrinter() != nullptr;
    cboPrinters->setEnabled(hasPrinter);
    cmdSetup->setEnabled(hasPrinter);
    LoadPrinterSettings(cboPrinters->currentText());
}

void frmDialogs::cmdSetup_Click()
{
    if (!mCommand)
        return;
    const auto remembered = CommandPrinter();
    if (!ChoosePrinter(this, kSetupFlags))
        return;
    const auto inUse = printer::CurrentPrinter();
    if (inUse && remembered && inUse != remembered) {
        // Another device was chosen: it becomes the command's printer with the settings chosen
        // for it, and they are kept under its own name.
        mCommand->setOperand(QStringLiteral("Printer"), com::Variant(inUse));
        {
            const QSignalBlocker block(cboPrinters);
            cboPrinters->setCurrentIndex(cboPrinters->findText(inUse->DeviceName(), Qt::MatchExactly | Qt::MatchCaseSensitive));
        }
        SavePrinterSettings(inUse->DeviceName());
        return;
    }
    if (inUse) {
        const int i = cboPrinters->findText(inUse->DeviceName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i != cboPrinters->currentIndex())
            cboPrinters->setCurrentIndex(i);
    }
    mCommand->setOperand(QStringLiteral("Printer"), com::Variant(remembered));
    SavePrinterSettings(remembered ? remembered->DeviceName() : QString());
}

void frmDialogs::OnDone(bool Canceled)
{
    mCanceled = Canceled;
    if (mHasNotifier)
        Unload();
    else
        hide();
}

void frmDialogs::OnError(int32_t Number, const QString& Source, const QString& Description)
{
    ShowError(com::ComError(Number, Source, Description));
}

void frmDialogs::OnRefresh()
{
    FitToControl();
    if (m_dialog)
        setWindowTitle(m_dialog->Name());
    update();
}

void frmDialogs::Operands(TravinLib::IAppCommandPtr AppCmd)
{
    if (!mExecutor)
        com::raiseVb(com::vbeObjectNotSet);
    mExecutor->Operands(std::move(AppCmd));
}

bool frmDialogs::Dialog(TravinLib::IAppCommandPtr AppCmd)
{
    if (!mExecutor)
        com::raiseVb(com::vbeObjectNotSet);
    return mExecutor->Dialog(std::move(AppCmd), false);
}

bool frmDialogs::Execute(TravinLib::IAppCommandPtr AppCmd)
{
    if (!mExecutor)
        com::raiseVb(com::vbeObjectNotSet);
    return mExecutor->Execute(std::move(AppCmd));
}

bool frmDialogs::Undo()
{
    if (!mExecutor)
        com::raiseVb(com::vbeObjectNotSet);
    return mExecutor->Undo().value_or(false);
}

bool frmDialogs::Redo()
{
    if (!mExecutor)
        com::raiseVb(com::vbeObjectNotSet);
    return mExecutor->Redo().value_or(false);
}

void frmDialogs::OnOperands(TravinLib::IAppCommandPtr Cmd)
{
    if (mNotifier)
        mNotifier->OnOperands(std::move(Cmd));
}

void frmDialogs::OnExecuted(TravinLib::IAppCommandPtr Cmd)
{
    if (mNotifier)
        mNotifier->OnExecuted(std::move(Cmd));
}

void frmDialogs::OnUndone(TravinLib::IAppCommandPtr Cmd)
{
    if (mNotifier)
        mNotifier->OnUndone(std::move(Cmd));
}

void frmDialogs::OnRedone(TravinLib::IAppCommandPtr Cmd)
{
    if (mNotifier)
        mNotifier->OnRedone(std::move(Cmd));
}

void frmDialogs::OnTick()
{
    if (forms::ActiveForm() != this)
        return;
    if (mNotifier) {
        mNotifier->OnTick();
        return;
    }
    const auto& root = State().Root;
    if (!root || !root->Database())
        com::raiseVb(com::vbeObjectNotSet);
    root->Database()->Tick();
}

void frmDialogs::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier) {
        const QList<QWidget*> windows = forms::Forms();
        const qsizetype here = windows.indexOf(this);
        if (!windows.isEmpty()) {
            QWidget* next = windows.at((here + 1) % windows.size());
            // A window that cannot take the focus (a hidden one) is passed over silently.
            if (next->isVisible()) {
                next->raise();
                next->activateWindow();
            }
        }
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmDialogs::closeEvent(QCloseEvent* event)
{
    if (mHasNotifier) {
        event->accept();
        Unload();
        return;
    }
    QDialog::closeEvent(event);
}

void frmDialogs::reject()
{
    if (mHasNotifier)
        Unload();
    else
        QDialog::reject();
}

void frmDialogs::Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    forms::Unload(this);
    if (mExecutor && m_listening)
        mExecutor->Events().disconnect(static_cast<ExecutionTraceEvents*>(this));
    m_listening = false;
    mExecutor.reset();
    // A window that was never shown has no place of its own to keep.
    if (m_shown && mCommand) {
        try {
            SaveWindowSettings();
        } catch (const com::ComError& e) {
            ShowError(e);
        }
    }
    mNotifier = nullptr;
    m_dialog.reset();
    mCommand.reset();
    if (m_editor)
        m_editor->hide();
    m_editor = nullptr;
    m_editorObject.reset();
    hide();
    deleteLater();
}

} // namespace PelmoraShell
