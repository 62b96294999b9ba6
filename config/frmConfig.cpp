/*
 * Builds and drives the configuration window: two tabs for the shared folder and the server, and a
 * conversion page laid over them. RunConfigWindow creates the window, Form_Load starts the run and
 * resumes pending work, and cmdOK_Click takes the chosen server through installation, upgrade and
 * conversion by way of the shared clsConfig object. The converter reports back through the
 * mConvert_ handlers, which repaint labels and partly let window events through, so m_applying
 * guards the pass. Sizes are worked out in twips and turned into pixels when applied.
 */
#include "config/frmConfig.h"

#include "config/clsConfig.h"
#include "config/frmInstallMSDE.h"
#include "config/modConfig.h"
#include "config/modWin32.h"
#include "config/profilekeys.h"
#include "platform/ado/ado.h"
#include "platform/com/classregistry.h"
#include "platform/com/variant.h"
#include "forms/captions.h"
#include "forms/formlist.h"
#include "forms/msgbox.h"
#include "forms/screenmetrics.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>
#include <QTextEdit>
#include <cmath>

namespace PelmoraConfig {

namespace {

// The design, in twips.
using Design = forms::TwipsRect;
// At 15 twips a pixel the window is 424 by 275 pixels.
constexpr int kClientWidth = 6360;
constexpr int kClientHeight = 4125;
// Only the buttons' sizes last; Form_Resize works out their places anew.
constexpr Design kCmdOK{2040, 3600, 1335, 375};
constexpr Design kCmdCancel{4080, 3600, 1335, 375};
// The shared folder's page.
constexpr Design kLblPrompt{120, 120, 6000, 855};
constexpr Design kLblSharedName0{120, 990, 2055, 375};
constexpr Design kLblSharedValue0{2160, 990, 3900, 375};
constexpr Design kLblSharedName2{120, 1320, 2055, 735};
constexpr Design kTxtSharedValue2{2160, 1320, 3900, 735};
constexpr Design kLblSharedName3{120, 2040, 2055, 735};
constexpr Design kTxtSharedValue3{2160, 2040, 3900, 735};
// The server's page.
constexpr Design kChkUpgrade{240, 930, 2520, 375};
constexpr Design kFraUpgrade{120, 960, 6000, 1785};
constexpr Design kLblServer{240, 480, 1695, 375};
constexpr Design kCboServer{1920, 480, 3735, 360};
constexpr Design kLblStatus{1920, 1080, 3735, 375};
// The conversion page.
constexpr Design kFraConversion{120, 480, 6000, 2880};
constexpr Design kLblAction{360, 840, 1575, 375};
constexpr Design kLblActionData{1920, 840, 3735, 375};
constexpr Design kLblItem{360, 1320, 1575, 375};
constexpr Design kLblItemData{1920, 1320, 3735, 735};
constexpr Design kLblStatusItem{360, 2160, 1575, 375};
constexpr Design kLblStatusText{1920, 2160, 3735, 375};

const QColor kNameBack(0x88, 0x88, 0x88);
const QColor kValueBack(0xCC, 0xCC, 0xCC);
const QColor kRed(255, 0, 0);

// Tabs are found by these keys and not by their captions, which LoadCaptions replaces.
const QString kTabShared = QStringLiteral("SHARED");
const QString kTabServer = QStringLiteral("SERVER");
// Index into fraConfig. Tabs 0 and 1 show the frame of the same index, so the page without a tab
// has to come after them.
constexpr int kConversionPage = 2;

// Sets several palette roles because widgets draw from different ones: a label uses Window and
// WindowText, a text box Base and Text. Without the automatic fill a label would let its parent's
// background show through.
void colour(QWidget* w, const QColor& back, const QColor& text)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, back);
    p.setColor(QPalette::Base, back);
    p.setColor(QPalette::Button, back);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// A label that names a field: white on grey.
QLabel* nameLabel(QWidget* parent, const QString& name, const QString& text, const Design& d)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(forms::Pixels(d));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(true);
    colour(l, kNameBack, Qt::white);
    return l;
}

// A value field: the system's text colour on light grey.
QLabel* valueLabel(QWidget* parent, const QString& name, const Design& d)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setGeometry(forms::Pixels(d));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    colour(l, kValueBack, QApplication::palette().color(QPalette::WindowText));
    return l;
}

QGroupBox* pageFrame(QWidget* parent, int index)
{
    auto* f = new QGroupBox(parent);
    f->setObjectName(QStringLiteral("fraConfig(%1)").arg(index));
    colour(f, kNameBack, Qt::white);
    return f;
}

// Paints at once. A plain update would wait for the event loop, which a long step on this thread
// holds up.
void repaintNow(QWidget* w)
{
    w->repaint();
}

// Throws instead of returning null, so callers can use the result without a check of their own.
std::shared_ptr<clsConfig> config()
{
    std::shared_ptr<clsConfig> c = Config();
    if (!c)
        throw com::ComError(91, kAppTitle, QStringLiteral("The run has not started."));
    return c;
}

// The hourglass while it lives (once shown); the pointer as it was afterwards.
class Hourglass {
public:
    ~Hourglass() { restore(); }
    void show()
    {
        // Qt keeps override cursors on a stack. The flag makes repeated calls push one cursor and
        // restore pop just that one, so an early restore and the destructor can both run.
        if (!m_shown)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        m_shown = true;
    }
    void restore()
    {
        if (m_shown)
            QApplication::restoreOverrideCursor();
        m_shown = false;
    }

private:
    bool m_shown = false;
};

// Runs f when the scope is left, by a return or an exception as well. As f runs in a destructor,
// an exception that leaves it ends the process.
template <class F>
struct AtExit {
    F f;
    ~AtExit() { f(); }
};
// Lets AtExit name{lambda} deduce F, since a lambda's type cannot be written out.
template <class F>
AtExit(F) -> AtExit<F>;

} // namespace

// Widths are in twips and P is the twips in one pixel. One pixel comes off the whole, the division
// drops the fraction, and one more comes off each tab: 6300 wide, P 15 and 2 tabs give 6285 / 2 =
// 3142, less 15 = 3127. No tabs give 0, which also avoids dividing by zero.
int16_t TabWidth(double ClientWidth, double P, int Tabs)
{
    if (Tabs <= 0)
        return 0;
    const auto rounded = static_cast<int64_t>(std::llround(ClientWidth - P));
    return static_cast<int16_t>(static_cast<double>(rounded / Tabs) - P);
}

// The left edges stand at one and two thirds of the width, and half a button's height stays free
// below. An area of 6360 by 4125 with buttons 375 high gives lefts 2120 and 4240 and top 3562.5.
ButtonPlaces PlaceButtons(double L, double T, double W, double H, double OkHeight, double CancelHeight)
{
    return ButtonPlaces{L + W / 3, T + H - 1.5 * OkHeight, L + 2 * W / 3, T + H - 1.5 * CancelHeight};
}

// Adds 28 pixels, counted in twips, to the caption: P 15 and a caption of 1200 give 1620.
double CheckBoxWidth(double CaptionWidth, double P)
{
    return 28 * P + CaptionWidth;
}

// Builds the combo box's rows. data holds each name's position counted from 1, while 0 marks the
// row that installs a server; cmdOK_Click tells the two apart by it. Names A and B with B local
// give data 1, 2 and selection 1; with neither local the rows are install, A, B with data 0, 1, 2
// and selection 0.
ServerList BuildServerList(const std::optional<QStringList>& Servers,
                           const std::function<bool(const QString&)>& IsLocal, const QString& InstallText)
{
    ServerList list;
    if (Servers) {
        for (const QString& name : *Servers) {
            list.names << name;
            list.data << static_cast<int>(list.names.size());
            // With several local names the last one ends up selected.
            if (IsLocal(name))
                list.selected = static_cast<int>(list.names.size()) - 1;
        }
    }
    // No local server was found, or there was no list at all, so the install row goes in front and
    // is selected.
    if (list.selected < 0) {
        list.names.prepend(InstallText);
        list.data.prepend(0);
        list.selected = 0;
    }
    return list;
}

// --- the tab strip

TabStrip::TabStrip(QWidget* parent) : QWidget(parent), m_bar(new QTabBar(this))
{
    m_bar->setObjectName(QStringLiteral("tabConfigTabs"));
    // paintEvent draws the frame below the tabs, so the bar draws no base line of its own.
    m_bar->setDrawBase(false);
    m_bar->setExpanding(false);
    m_bar->setUsesScrollButtons(false);
}

// The area inside the frame, in the strip's own coordinates, two pixels clear on each side. A
// strip of 424 by 275 with tabs 25 high gives left 2, top 27, width 420, height 246. The lower
// bound of 0 covers a strip smaller than its borders.
QRect TabStrip::clientRect() const
{
    const int top = m_bar->sizeHint().height();
    return QRect(2, top + 2, std::max(0, width() - 4), std::max(0, height() - top - 4));
}

int TabStrip::count() const
{
    return m_bar->count();
}

// An index outside the bar, such as the current index -1 of an empty bar, gives an empty text.
QString TabStrip::key(int index) const
{
    return m_bar->tabData(index).toString();
}

QString TabStrip::selectedKey() const
{
    return key(m_bar->currentIndex());
}

// Compares exactly, case included, and returns -1 for an unknown key.
int TabStrip::indexOf(const QString& key) const
{
    for (int i = 0; i < m_bar->count(); ++i)
        if (this->key(i) == key)
            return i;
    return -1;
}

void TabStrip::addTab(const QString& key, const QString& caption)
{
    const int i = m_bar->addTab(caption);
    m_bar->setTabData(i, key);
}

void TabStrip::setTabWidth(int pixels)
{
    // The new sheet replaces the previous one and can change the bar's size hint, so the geometry
    // is set again after it.
    m_bar->setStyleSheet(QStringLiteral("QTabBar::tab { width: %1px; }").arg(std::max(0, pixels)));
    m_bar->setGeometry(0, 0, width(), m_bar->sizeHint().height());
}

void TabStrip::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    // The frame starts one pixel above the tabs' lower edge so that the two join: tabs 25 high in
    // a strip of 275 give top 24 and height 251.
    option.rect = QRect(0, m_bar->sizeHint().height() - 1, width(), height() - m_bar->sizeHint().height() + 1);
    option.shape = QTabBar::RoundedNorth;
    option.tabBarSize = m_bar->sizeHint();
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, option);
}

void TabStrip::resizeEvent(QResizeEvent*)
{
    m_bar->setGeometry(0, 0, width(), m_bar->sizeHint().height());
}

// --- the window

frmConfig::frmConfig()
{
    setObjectName(QStringLiteral("frmConfig"));
    // The title and tab texts start as resource numbers, which LoadCaptions exchanges for the
    // texts.
    setWindowTitle(QStringLiteral("2000"));

    tabConfig = new TabStrip(this);
    tabConfig->setObjectName(QStringLiteral("tabConfig"));
    tabConfig->addTab(kTabShared, QStringLiteral("2002"));
    tabConfig->addTab(kTabServer, QStringLiteral("2003"));

    // The pages are children of the window, not of the tab strip, so their visibility and stacking
    // order are handled by hand in tabConfig_Click and ShowConversionPage.
    for (int i = 0; i < 3; ++i)
        fraConfig[i] = pageFrame(this, i);

    // The shared folder's page.
    QWidget* shared = fraConfig[0];
    lblPrompt[0] = nameLabel(shared, QStringLiteral("lblPrompt"), QStringLiteral("2201"), kLblPrompt);
    lblSharedName[0] = nameLabel(shared, QStringLiteral("lblSharedName(0)"), QStringLiteral("2202"), kLblSharedName0);
    lblSharedValue0 = valueLabel(shared, QStringLiteral("lblSharedValue(0)"), kLblSharedValue0);
    lblSharedName[2] = nameLabel(shared, QStringLiteral("lblSharedName(2)"), QStringLiteral("2204"), kLblSharedName2);
    lblSharedName[3] = nameLabel(shared, QStringLiteral("lblSharedName(3)"), QStringLiteral("2205"), kLblSharedName3);
    for (int i : {2, 3}) {
        auto* t = new QTextEdit(shared);
        t->setObjectName(QStringLiteral("txtSharedValue(%1)").arg(i));
        t->setGeometry(forms::Pixels(i == 2 ? kTxtSharedValue2 : kTxtSharedValue3));
        // Pasted text loses its formatting.
        t->setAcceptRichText(false);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        colour(t, kValueBack, QApplication::palette().color(QPalette::Text));
        txtSharedValue[i] = t;
    }

    // The server's page.
    QWidget* server = fraConfig[1];
    lblPrompt[1] = nameLabel(server, QStringLiteral("lblPrompt"), QStringLiteral("2301"), kLblPrompt);
    fraUpgrade = new QGroupBox(server);
    fraUpgrade->setObjectName(QStringLiteral("fraUpgrade"));
    fraUpgrade->setGeometry(forms::Pixels(kFraUpgrade));
    colour(fraUpgrade, kNameBack, Qt::white);
    lblServer = nameLabel(fraUpgrade, QStringLiteral("lblServer"), QStringLiteral("2303"), kLblServer);
    cboServer = new QComboBox(fraUpgrade);
    cboServer->setObjectName(QStringLiteral("cboServer"));
    cboServer->setGeometry(forms::Pixels(kCboServer));
    // A server missing from the list can be typed. NoInsert keeps typed names out of the rows, so
    // the row data set by chkUpgrade_Click stays in step.
    cboServer->setEditable(true);
    cboServer->setInsertPolicy(QComboBox::NoInsert);
    lblServer->setBuddy(cboServer);
    // A child takes over its parent's palette, so without this the box would get the frame's white
    // on grey.
    cboServer->setPalette(QApplication::palette());
    lblStatus = new QLabel(fraUpgrade);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(forms::Pixels(kLblStatus));
    lblStatus->setTextFormat(Qt::PlainText);
    colour(lblStatus, kNameBack, Qt::white);
    chkUpgrade = new QCheckBox(QStringLiteral("2302"), server);
    chkUpgrade->setObjectName(QStringLiteral("chkUpgrade"));
    chkUpgrade->setGeometry(forms::Pixels(kChkUpgrade));
    colour(chkUpgrade, kNameBack, Qt::white);
    // Starts half checked so that Form_Load's switch to Unchecked is a real change. stateChanged
    // fires only on a change, and that first run of chkUpgrade_Click is what disables the server's
    // controls.
    chkUpgrade->setTristate(true);
    chkUpgrade->setCheckState(Qt::PartiallyChecked);
    // The box covers the frame's upper edge (930 against 960 twips). It is the frame's sibling,
    // not its child, so it stays usable while the frame is disabled.
    chkUpgrade->raise();

    // The conversion page, on no tab.
    QGroupBox* conversion = fraConfig[kConversionPage];
    conversion->setTitle(QStringLiteral("2600"));
    // Holds until Form_Resize gives all three pages the strip's client area.
    conversion->setGeometry(forms::Pixels(kFraConversion));
    conversion->hide();
    lblAction = nameLabel(conversion, QStringLiteral("lblAction"), QStringLiteral("2601"), kLblAction);
    lblItem = nameLabel(conversion, QStringLiteral("lblItem"), QStringLiteral("2602"), kLblItem);
    // Replaces the grey that nameLabel has just set.
    colour(lblAction, kValueBack, Qt::white);
    colour(lblItem, kValueBack, Qt::white);
    lblActionData = valueLabel(conversion, QStringLiteral("lblActionData"), kLblActionData);
    lblItemData = valueLabel(conversion, QStringLiteral("lblItemData"), kLblItemData);
    lblStatusItem = nameLabel(conversion, QStringLiteral("lblStatusItem"), QString(), kLblStatusItem);
    colour(lblStatusItem, kNameBack, kRed);
    // Both status labels stay hidden until the converter reports a status or an error.
    lblStatusItem->hide();
    lblStatusText = valueLabel(conversion, QStringLiteral("lblStatusText"), kLblStatusText);
    lblStatusText->hide();

    cmdOK = new QPushButton(QStringLiteral("2009"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(forms::Pixels(kCmdOK));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("2008"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(forms::Pixels(kCmdCancel));
    cmdCancel->setShortcut(QKeySequence(Qt::Key_Escape));

    resize(forms::PixelsX(kClientWidth), forms::PixelsY(kClientHeight));

    // Connected last: adding the first tab and setting the check state above already emit these
    // signals, and the handlers must not run on a half-built window.
    connect(tabConfig->bar(), &QTabBar::currentChanged, this, [this] { tabConfig_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(chkUpgrade, &QCheckBox::stateChanged, this, [this] { chkUpgrade_Click(); });
}

frmConfig::~frmConfig()
{
    ReleaseConverter();
    forms::Unload(this);
}

// Disconnects before letting go, because another holder of the converter could keep it alive and
// its events would then reach a destroyed window. Does nothing when there is no converter.
void frmConfig::ReleaseConverter()
{
    if (mConvert)
        mConvert->events().disconnect(static_cast<PelmoraConvert::ConvertEvents*>(this));
    mConvert.reset();
}

void frmConfig::LoadCaptions()
{
    TravinLib::IResourcesPtr texts = Texts();
    // A text that is no number or has no resource gives nullopt, and the caller then leaves that
    // caption as it is.
    const auto lookup = [&](const QString& text) -> std::optional<QString> {
        try {
            return texts->GetString(com::CLng(com::Variant(text)));
        } catch (...) {
            return std::nullopt;
        }
    };
    if (auto s = lookup(windowTitle()))
        setWindowTitle(*s);
    try {
        forms::LocalizeCaptions(this, *texts);
    } catch (...) {
    }
    QTabBar* bar = tabConfig->bar();
    for (int i = 0; i < bar->count(); ++i) {
        if (auto s = lookup(bar->tabText(i)))
            bar->setTabText(i, *s);
        if (auto s = lookup(bar->tabToolTip(i)))
            bar->setTabToolTip(i, *s);
    }
}

// Works in two guarded parts. The first starts the run, sets the prompts and shows the window; the
// second creates the converter and resumes pending steps with the window visible. The prompts have
// to be in place before Restart, which may need them, and StartUp comes first because config()
// throws until the run has started.
void frmConfig::Form_Load()
{
    forms::Load(this);
    Guarded(forms::vbCritical, [this] {
        StartUp();
        // A pending setup command runs only as it is confirmed in the setup prompt.
        config()->setInstallPrompt([this](const QString& command) { return frmInstallMSDE::ExecuteCommand(command, this); });
        // A pending conversion or upgrade that this tool did not leave here is shown and asked.
        config()->setPendingPrompt([](const QString& line) {
            return forms::MsgBox(QStringLiteral("The shared profile asks for this step, which was not confirmed on this "
                                                "computer:\n\n%1\n\nCarry it out now? No removes the line.")
                                     .arg(line),
                                 forms::vbYesNo | forms::vbQuestion, kAppTitle) == forms::vbYes;
        });
        LoadCaptions();
        config()->setSharedFolder(MachineSharedFolder());
        LogInfo(QStringLiteral("SharedFolder: done"));
        show();
    });

    Guarded(forms::vbCritical, [this] {
        ShowConversionPage(true);
        LogInfo(QStringLiteral("Creating converter"));
        try {
            mConvert = com::ClassRegistry::instance().createAs<PelmoraConvert::_Convert>(PelmoraConvert::kConvertProgId);
            mConvert->events().connect(this);
            m_convertError.reset();
        } catch (const com::ComError& e) {
            // Shown now, with its own text; a step that needs the converter raises it again.
            mConvert.reset();
            m_convertError = e;
            ShowError(forms::vbCritical, e);
        }
        // Logs whether the converter is missing, so "False" means it was created.
        LogInfo(QStringLiteral("Restart: ... (") + (mConvert ? QStringLiteral("False") : QStringLiteral("True")) +
                QLatin1Char(')'));
        config()->setProfile(kKeyState, QString(), kStateDone);
        // mConvert may be null here, after a failed creation. A true result ends the program
        // without offering the pages.
        if (config()->Restart(mConvert))
            EndProgram();
        LogInfo(QStringLiteral("Restart: Done"));
        ShowConversionPage(false);
        // The change of state runs chkUpgrade_Click. Tristate goes off afterwards, so the user's
        // clicks switch between on and off only.
        chkUpgrade->setCheckState(Qt::Unchecked);
        chkUpgrade->setTristate(false);
        LogInfo(QStringLiteral("CheckState: ..."));
        config()->Valid(config()->Source());
        LogInfo(QStringLiteral("CheckState: Done"));
        // The first tab is already current, so SelectTab calls the click handler itself, and that
        // fills the page.
        SelectTab(kTabShared);
    });
}

void frmConfig::resizeEvent(QResizeEvent*)
{
    Guarded(forms::vbExclamation, [this] { Form_Resize(); });
}

void frmConfig::Form_Resize()
{
    const double W = forms::TwipsX(width());
    const double H = forms::TwipsY(height());
    const ButtonPlaces places =
        PlaceButtons(0, 0, W, H, forms::TwipsY(cmdOK->height()), forms::TwipsY(cmdCancel->height()));
    cmdOK->move(forms::PixelsX(places.okLeft), forms::PixelsY(places.okTop));
    cmdCancel->move(forms::PixelsX(places.cancelLeft), forms::PixelsY(places.cancelTop));
    tabConfig->setGeometry(0, 0, width(), height());
    // clientRect is relative to the strip while the frames are placed relative to the window.
    const QRect client = tabConfig->clientRect().translated(tabConfig->pos());
    for (QGroupBox* frame : fraConfig)
        frame->setGeometry(client);
    const double P = forms::ScreenMetrics::current().TwipsPerPixelX;
    tabConfig->setTabWidth(forms::PixelsX(TabWidth(forms::TwipsX(client.width()), P, tabConfig->count())));
    QString caption = chkUpgrade->text();
    // Drops the mark of the access key but keeps one of a doubled "&", as the box displays it:
    // "&Save && Exit" becomes "Save & Exit". Otherwise the marks would count in the measured
    // width.
    caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    const double captionWidth = forms::TwipsX(QFontMetricsF(chkUpgrade->font()).horizontalAdvance(caption));
    chkUpgrade->resize(forms::PixelsX(CheckBoxWidth(captionWidth, P)), chkUpgrade->height());
    // The frames cover the whole client area, the buttons' places included.
    cmdOK->raise();
    cmdCancel->raise();
}

// Makes sure the click handler runs once in either case. The tab bar emits nothing when the index
// stays the same, so the handler is then called directly; an unknown key just refreshes the
// current tab.
void frmConfig::SelectTab(const QString& key)
{
    const int index = tabConfig->indexOf(key);
    if (index >= 0 && index != tabConfig->bar()->currentIndex())
        tabConfig->bar()->setCurrentIndex(index); // its click runs
    else
        tabConfig_Click();
}

void frmConfig::tabConfig_Click()
{
    Guarded(forms::vbExclamation, [this] {
        const int selected = tabConfig->bar()->currentIndex();
        for (int i = 0; i < 3; ++i)
            fraConfig[i]->setVisible(i == selected && i != kConversionPage);
        // The strip fills the whole window, so it has to lie beneath the pages and buttons.
        tabConfig->lower();
        cmdOK->raise();
        cmdCancel->raise();
        LogInfo(QStringLiteral("Tabstrip: ") + tabConfig->bar()->tabText(selected));
        if (tabConfig->key(selected) == kTabShared) {
            const QString machine = config()->Profile(kKeyMachine, kServerSection);
            lblSharedValue0->setText(machine);
            // The server's own local folder only on the server itself (exact comparison).
            txtSharedValue[2]->setPlainText(machine == ComputerName() ? config()->Profile(kKeyLocalFolder, kServerSection)
                                                                     : config()->Profile(kKeySharedFolder));
            txtSharedValue[3]->setPlainText(config()->Profile(kKeySharedFolder, kServerSection));
        }
    });
}

void frmConfig::cmdCancel_Click()
{
    Guarded(forms::vbExclamation, [] { EndProgram(); });
}

// Refuses the close event in each case; the program is left through EndProgram, by way of
// cmdCancel_Click.
void frmConfig::closeEvent(QCloseEvent* event)
{
    // Closing the window is Cancel; while OK's pass runs it waits for the pass.
    event->ignore();
    if (!m_applying)
        cmdCancel_Click();
}

void frmConfig::ShowConversionPage(bool visible)
{
    // The page shares its rectangle with the tab pages, so raising it covers the current one and
    // hiding it uncovers that again.
    fraConfig[kConversionPage]->setVisible(visible);
    if (visible)
        fraConfig[kConversionPage]->raise();
}

void frmConfig::SetStatus(const QString& text)
{
    lblStatus->setText(text);
    // The steps that follow a status text can block, so it is painted before they start.
    repaintNow(lblStatus);
}

// Typing in the box does not move its current index, so the row counts only while its text still
// matches. With row "B" current and "C" typed the result is -1, and cmdOK_Click takes the typed
// text as the server.
int frmConfig::SelectedServer() const
{
    const int index = cboServer->currentIndex();
    return index >= 0 && cboServer->itemText(index) == cboServer->currentText() ? index : -1;
}

void frmConfig::chkUpgrade_Click()
{
    // Declared outside the guarded part, so its destructor restores the pointer after the early
    // return too.
    Hourglass pointer;
    Guarded(forms::vbExclamation, [&] {
        // Half checked counts as off.
        const bool on = chkUpgrade->checkState() == Qt::Checked;
        fraUpgrade->setEnabled(on);
        for (QWidget* w : forms::OwnControls(fraUpgrade))
            w->setEnabled(on);
        pointer.show();
        if (!on)
            return;
        // Each switch to on asks for the servers again, and without clearing, the old rows would
        // stay in front.
        cboServer->clear();
        const std::optional<QStringList> servers = config()->Servers();
        if (servers && !servers->isEmpty())
            QCoreApplication::processEvents();
        const ServerList list = BuildServerList(
            servers, [](const QString& name) { return clsConfig::IsLocalServer(name); }, AppText(2310));
        for (int i = 0; i < list.names.size(); ++i)
            cboServer->addItem(list.names[i], list.data[i]);
        // The first row added becomes current by itself, so the wanted one is set explicitly.
        cboServer->setCurrentIndex(list.selected);
    });
}

// Runs the whole pass: an optional installation, an optional upgrade, then the conversion, which
// ends the program. A refusal or an error leaves the guarded part early, and cleanUp makes the
// window usable again.
void frmConfig::cmdOK_Click()
{
    if (m_applying)
        return;
    // While the pass runs the converter's events let window events through: nothing may start
    // a second pass or change the choices under it.
    m_applying = true;
    // Remembered because the box is disabled for the pass and must not come back enabled if it was
    // not so before.
    const bool upgradeEnabled = chkUpgrade->isEnabled();
    bool upgradeDisabledByPass = false;
    for (QWidget* w : {static_cast<QWidget*>(cmdOK), static_cast<QWidget*>(cmdCancel),
                       static_cast<QWidget*>(tabConfig), static_cast<QWidget*>(chkUpgrade)})
        w->setEnabled(false);
    Hourglass pointer;
    // Declared after the variables it captures by reference, so it is destroyed, and runs, before
    // they go.
    AtExit cleanUp{[&] {
        pointer.restore();
        SetStatus(QString());
        ShowConversionPage(false);
        cmdOK->setEnabled(true);
        cmdCancel->setEnabled(true);
        tabConfig->setEnabled(true);
        chkUpgrade->setEnabled(upgradeEnabled && !upgradeDisabledByPass);
        m_applying = false;
    }};

    Guarded(forms::vbCritical, [&] {
        // Changing the tab in code works although the strip is disabled for the user.
        SelectTab(kTabServer);
        QCoreApplication::processEvents();
        pointer.show();

        QString server;
        if (chkUpgrade->checkState() == Qt::Checked) {
            const int selected = SelectedServer();
            // A typed name (-1) or a row with data other than 0 is a server to use as it stands;
            // data 0 is the install row.
            if (selected < 0 || cboServer->itemData(selected).toInt() != 0) {
                server = cboServer->currentText();
            } else {
                // Answering No leaves only the lambda: nothing has been installed or converted,
                // and the user can choose again.
                if (forms::MsgBox(AppText(2511), forms::vbYesNo | forms::vbQuestion, kAppTitle, this) != forms::vbYes)
                    return;
                const QString command = frmInstallMSDE::Execute(config()->Profile(kKeyMsdeInst, kServerSection),
                                                                config()->Profile(kKeyMsdeParm, kServerSection), this);
                // An empty command skips the installation, but the pass goes on with this
                // computer's server.
                if (!command.isEmpty()) {
                    SetStatus(AppText(2311));
                    config()->SqlInstall(command);
                    SetStatus(QString());
                }
                // The server's socket folder when the installation found it: the computer's name
                // goes over TCP, where the server may not listen.
                server = config()->LocalServer().isEmpty() ? ComputerName() : config()->LocalServer();
            }
        }

        SetStatus(AppText(2312) + QLatin1Char('(') + server + QLatin1Char(')'));
        // With the box unchecked server is still empty, so the upgrade is skipped and only the
        // conversion runs.
        if (!server.isEmpty())
            config()->SqlUpgrade(server);

        // From here on the upgrade is behind the pass, so if the conversion fails, cleanUp leaves
        // the check box disabled and OK can be pressed again.
        upgradeDisabledByPass = true;
        ShowConversionPage(true);
        QCoreApplication::processEvents();
        // Raises the error kept by Form_Load when creation failed, so the user sees the real cause
        // at the step that needs the converter.
        if (!mConvert)
            throw m_convertError.value_or(com::ComError(91, kAppTitle, QStringLiteral("There is no converter.")));
        // A destination that names no database (no server database was made) is none: the
        // conversion then makes a new file database.
        const ado::ConnectionPtr destination = config()->Destination();
        const bool named = !com::CStr(destination->Property(QStringLiteral("Data Source"))).isEmpty();
        config()->Convert(named ? destination->ConnectionString() : QString(), mConvert);
        EndProgram();
    });
}

void frmConfig::mConvert_OnAction(const QString& ActionText)
{
    Guarded(forms::vbExclamation, [&] {
        lblActionData->setText(ActionText);
        repaintNow(lblActionData);
    });
}

void frmConfig::mConvert_OnItem(const QString& ItemType, const QString& ItemName)
{
    Guarded(forms::vbExclamation, [&] {
        // The type often stays the same from item to item, so its label is repainted only on a
        // change.
        if (lblItem->text() != ItemType) {
            lblItem->setText(ItemType);
            repaintNow(lblItem);
        }
        lblItemData->setText(ItemName);
        repaintNow(lblItemData);
        // Lets the window react during a long conversion. User input can get in here too, which is
        // why cmdOK_Click disables the controls and closeEvent checks m_applying.
        QCoreApplication::processEvents();
    });
}

void frmConfig::mConvert_OnStatus(const QString& StatusItem, const QString& StatusText)
{
    Guarded(forms::vbExclamation, [&] {
        // Shows the label on the first status; later calls change just the text.
        lblStatusItem->setVisible(true);
        lblStatusItem->setText(StatusItem);
        repaintNow(lblStatusItem);
        lblStatusText->setVisible(true);
        lblStatusText->setText(StatusText);
        repaintNow(lblStatusText);
        QCoreApplication::processEvents();
    });
}

void frmConfig::mConvert_OnError(const QString& ItemType, const QString& ItemName)
{
    Guarded(forms::vbExclamation, [&] {
        for (QLabel* l : {lblStatusItem, lblStatusText}) {
            // Changes the text colour on a copy of the label's own palette, so the background set
            // by colour() stays. The labels are shown here as well, because an error can come
            // before any status.
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, kRed);
            l->setPalette(p);
            l->setVisible(true);
        }
        lblStatusItem->setText(ItemType);
        repaintNow(lblStatusItem);
        lblStatusText->setText(ItemName);
        repaintNow(lblStatusText);
        QCoreApplication::processEvents();
    });
}

int RunConfigWindow()
{
    // The window lives as long as the process: EndProgram ends both.
    auto* window = new frmConfig;
    window->Form_Load();
    // Has no effect on a window that Form_Load has already shown; it counts when that step was not
    // reached.
    window->show();
    return QApplication::exec();
}

} // namespace PelmoraConfig
