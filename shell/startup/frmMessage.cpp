/*
 * Shows the program's message window in three forms: a pending error, a yes/no question and a
 * notice. Error, Confirm and Inform each obtain the window through Load, set its texts, icon and
 * buttons, show it, and take the answer from m_cancel. The window writes to that flag through a
 * pointer when a button is clicked and otherwise leaves it alone, so its value before showing
 * decides what the close box means. Unload then drops the window, except after a non-modal notice,
 * which stays up until a later call unloads it.
 */
#include "shell/startup/frmMessage.h"

#include "forms/captions.h"
#include "forms/formlist.h"
#include "forms/modal.h"
#include "forms/screenmetrics.h"
#include "shell/modPelmoraShell.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>

namespace PelmoraShell {

namespace {

// The design, in twips.
struct Design {
    int left, top, width, height;
};
// Lengths are twips, 1440 to the inch, and px turns them into pixels; at 96 dpi the 480 twips of
// the icon are 32 pixels.
constexpr int kInnerWidth = 6240;
constexpr int kInnerHeight = 2700;
constexpr Design kImgError{240, 240, 480, 480};
constexpr Design kTxtError{960, 240, 5040, 1335};
constexpr Design kLblPrompt{960, 1695, 5040, 300};
constexpr Design kLblTrace{240, 2220, 2700, 285};
constexpr int kButtonTop = 2160;
constexpr int kButtonWidth = 1215;
constexpr int kButtonHeight = 375;
constexpr int kButtonGap = 120;
constexpr int kRightEdge = 6000;

// The icons of the three kinds, and the texts.
constexpr int32_t kIconError = 1001;
constexpr int32_t kIconConfirm = 1011;
constexpr int32_t kIconInform = 1012;
constexpr int32_t kTextError = 1000;
constexpr int32_t kTextErrorIn = 1001;
constexpr int32_t kTextOK = 1002;
constexpr int32_t kTextCancel = 1003;
constexpr int32_t kTextPrompt = 1005;
constexpr int32_t kTextRepeated = 1009;
constexpr int32_t kTextYes = 1012;
constexpr int32_t kTextNo = 1013;

// The axis matters because horizontal and vertical resolution can differ.
int px(int twips, bool vertical = false)
{
    return vertical ? forms::PixelsY(twips) : forms::PixelsX(twips);
}

QRect rectOf(const Design& d)
{
    return QRect(px(d.left), px(d.top, true), px(d.width), px(d.height, true));
}

bool isEmptyValue(const com::Variant& v)
{
    return v.isNothingLike() || (v.isString() && v.stringValue().isEmpty());
}

// Runs a step whose failure is passed over.
void passOver(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception&) {
        // the window shows whatever texts could be set
    }
}

} // namespace

// The flag belongs to the frmMessage that made the window. The pointer is not owned and has to
// stay good for as long as the window can be clicked.
frmMessageWindow::frmMessageWindow(bool* cancelFlag) : m_cancel(cancelFlag)
{
    setObjectName(QStringLiteral("frmMessage"));
    setFont(QFont(QStringLiteral("Arial"), 9));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Design-time texts are string numbers, which loading replaces.
    setWindowTitle(QString::number(kTextError));

    imgError = new QLabel(this);
    imgError->setObjectName(QStringLiteral("imgError"));
    imgError->setGeometry(rectOf(kImgError));
    imgError->setAlignment(Qt::AlignCenter);

    txtError = new QPlainTextEdit(this);
    txtError->setObjectName(QStringLiteral("txtError"));
    txtError->setGeometry(rectOf(kTxtError));
    txtError->setReadOnly(true);
    txtError->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtError->setPlainText(QStringLiteral("Error message"));

    lblPrompt = new QLabel(this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setGeometry(rectOf(kLblPrompt));

    lblTrace = new QLabel(this);
    lblTrace->setObjectName(QStringLiteral("lblTrace"));
    lblTrace->setGeometry(rectOf(kLblTrace));

    cmdOK = new QPushButton(QString::number(kTextOK), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QString::number(kTextCancel), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    placeButtons();

    connect(cmdOK, &QPushButton::clicked, this, [this] {
        *m_cancel = false;
        // Hidden, not destroyed: the caller still reads the answer and then unloads the window
        // itself.
        hide();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        *m_cancel = true;
        hide();
    });
    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, txtError);
    setFixedSize(px(kInnerWidth), px(kInnerHeight, true));
}

void frmMessageWindow::setPicture(int32_t IconID)
{
    TravinLib::PicturePtr picture = AppIcon(IconID);
    QPixmap pixmap;
    // When there is no picture, or its data cannot be decoded, the pixmap stays null and the label
    // is emptied, so an icon from an earlier message does not remain.
    if (picture)
        pixmap.loadFromData(picture->data());
    const QRect r = rectOf(kImgError);
    imgError->setPixmap(pixmap.isNull() ? QPixmap() : pixmap.scaled(r.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Lays the buttons out from the right edge, Cancel first. In twips Cancel starts at 6000 - 1215 =
// 4785 and OK at 4785 - 120 - 1215 = 3450; with Cancel hidden, OK moves to 4785. Call it after
// each change of visibility.
void frmMessageWindow::placeButtons()
{
    int right = px(kRightEdge);
    for (QPushButton* b : {cmdCancel, cmdOK}) {
        // isHidden tells whether the button itself was hidden. isVisible would be false for both
        // as long as the window is not shown.
        if (b->isHidden())
            continue;
        const QRect r(0, px(kButtonTop, true), px(kButtonWidth), px(kButtonHeight, true));
        b->setGeometry(r.translated(right - r.width(), 0));
        right -= r.width() + px(kButtonGap);
    }
}

void frmMessageWindow::reject()
{
    // Leaves *m_cancel untouched, so dismissing the window gives the answer the caller set
    // beforehand.
    hide();
}

frmMessage& frmMessage::Default()
{
    static frmMessage instance;
    return instance;
}

frmMessageWindow& frmMessage::Load()
{
    // A window still loaded, such as one left by a non-modal Inform, is used again. Callers
    // therefore set the texts, icon and button visibility anew each time.
    if (!m_window) {
        m_window = new frmMessageWindow(&m_cancel);
        forms::Load(m_window);
        forms::LocalizeCaptions(m_window, *AppResources());
        // The pass covers the controls; the window's own caption is a string number too.
        passOver([this] { m_window->setWindowTitle(TextOf(com::Variant(m_window->windowTitle()))); });
    }
    return *m_window;
}

void frmMessage::Unload()
{
    if (!m_window)
        return;
    frmMessageWindow* window = m_window.data();
    // Cleared before the window is unloaded, so code that runs during the unloading finds no
    // window and a nested Unload returns at once.
    m_window.clear();
    forms::Unload(window);
    window->hide();
    // Deferred to the event loop, because the call can come while one of the window's own events
    // is still being handled.
    window->deleteLater();
}

QString frmMessage::TextOf(const com::Variant& Value)
{
    if (Value.isEmpty())
        return QString();
    // A number, or a text that reads as one, is a string number: both 1002 and "1002" fetch that
    // string. A message made up of digits alone is therefore looked up, not shown as it stands; 0
    // gives an empty text.
    if (Value.isNumber() || (Value.isString() && com::IsNumeric(Value))) {
        const int32_t id = com::CLng(Value);
        return id == 0 ? QString() : AppText(id);
    }
    return com::CStr(Value);
}

QString frmMessage::ErrorText(int32_t Number, const QString& Description)
{
    const uint32_t raw = static_cast<uint32_t>(Number);
    // Codes from 0x80040000 to 0x8004FFFF carry an application's own number in the low 16 bits:
    // 0x8004004C is shown as 76. Other negative codes keep their signed value, so 0x80070005
    // appears as -2147024891.
    const bool application = raw >= 0x80040000u && raw <= 0x8004FFFFu;
    const int32_t number = application ? static_cast<int32_t>(raw - 0x80040000u) : Number;
    // The description comes first for application and positive numbers. For the rest the program's
    // own string is tried first and the description serves only when there is none; with neither,
    // the text is built from the number.
    QString text = (application || number > 0) ? Description : QString();
    if (text.isEmpty())
        text = AppText(number);
    if (text.isEmpty())
        text = Description.isEmpty() ? AppText(kTextRepeated) + QString::number(number) : Description;
    return text + QStringLiteral(" (%1)").arg(number);
}

bool frmMessage::Error(const com::Variant& Locus, const com::Variant& Prompt)
{
    // Nothing is pending, so nothing is shown and the caller may go on, the same answer as OK.
    if (!State().PendingError)
        return true;
    // A copy, since events handled while the window is open could change or clear the pending
    // error.
    const com::ComError failure = *State().PendingError;

    frmMessageWindow& w = Load();
    w.cmdOK->setText(AppText(kTextOK));
    w.cmdCancel->setText(AppText(kTextCancel));
    w.setPicture(kIconError);

    // Each group of settings is guarded by itself, so one text that cannot be fetched does not
    // keep the error from being shown.
    passOver([&] {
        w.setWindowTitle(isEmptyValue(Locus) ? AppText(kTextError) : AppText(kTextErrorIn) + TextOf(Locus));
    });
    passOver([&] {
        const bool prompted = !isEmptyValue(Prompt);
        // Cancel appears only when the caller asks something. Without a prompt just OK remains and
        // Error answers true.
        w.cmdCancel->setVisible(prompted);
        w.lblPrompt->setText(prompted ? TextOf(Prompt) : AppText(kTextPrompt));
    });
    passOver([&] { w.txtError->setPlainText(ErrorText(failure.number(), failure.description())); });
    passOver([&] {
        w.cmdOK->setVisible(true);
        w.placeButtons();
        w.lblTrace->setText(m_trace);
        // isVisibleTo tells whether the button will be seen once the window is shown; isVisible
        // would still be false here.
        m_cancel = w.cmdCancel->isVisibleTo(&w); // the close box answers Cancel when it is shown
        // The normal pointer while the user reads; the caller's pointer comes back after.
        struct NormalPointer {
            // A guard object, so the override is taken back even when ShowModal throws; otherwise
            // the cursor stack would stay one entry too deep.
            NormalPointer() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
            ~NormalPointer() { QApplication::restoreOverrideCursor(); }
        } pointer;
        forms::ShowModal(w);
    });
    const bool result = !m_cancel;
    // Cleared after display, so the next call does not report the same error again.
    State().PendingError.reset();
    Unload();
    return result;
}

bool frmMessage::Confirm(const com::Variant& Question, const com::Variant& Title)
{
    try {
        frmMessageWindow& w = Load();
        w.cmdOK->setText(AppText(kTextYes));
        w.cmdCancel->setText(AppText(kTextNo));
        w.setPicture(kIconConfirm);
        w.setWindowTitle(TextOf(Title));
        w.txtError->setPlainText(TextOf(Question));
        w.lblPrompt->clear();
        w.lblTrace->clear();
        w.cmdOK->setVisible(true);
        w.cmdCancel->setVisible(true);
        w.placeButtons();
        m_cancel = true; // closing the window answers No
        forms::ShowModal(w);
        // Taken before Unload, so nothing that runs while the window is dismantled can alter the
        // answer.
        const bool yes = !m_cancel;
        Unload();
        return yes;
    } catch (const std::exception& e) {
        // A question that could not be put counts as No, so the caller does not act without
        // consent.
        Log(1, QStringLiteral("frmMessage.Confirm: ") + QString::fromUtf8(e.what()));
        Unload();
        return false;
    }
}

bool frmMessage::Inform(const com::Variant& Question, bool Modal, const com::Variant& Title)
{
    try {
        frmMessageWindow& w = Load();
        w.cmdOK->setText(AppText(kTextOK));
        // A non-modal notice has no buttons: nobody waits for an answer, and the code that showed
        // it takes it down.
        w.cmdOK->setVisible(Modal);
        w.cmdCancel->setVisible(false);
        w.setPicture(kIconInform);
        w.setWindowTitle(TextOf(Title));
        w.txtError->setPlainText(TextOf(Question));
        w.lblPrompt->clear();
        w.lblTrace->clear();
        w.placeButtons();
        m_cancel = false;
        if (Modal) {
            forms::ShowModal(w);
            Unload();
        } else {
            // The caller goes on working without returning to the event loop, so the window is
            // painted here at once. User input is held back, so no click or key can start other
            // code in the middle of the caller's work.
            w.show();
            w.repaint();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    } catch (const std::exception& e) {
        Log(1, QStringLiteral("frmMessage.Inform: ") + QString::fromUtf8(e.what()));
        // Only the modal form cleans up here.
        if (Modal)
            Unload();
    }
    // False in every case: a notice has no answer, so callers cannot learn from the result whether
    // it was shown.
    return false;
}

} // namespace PelmoraShell
