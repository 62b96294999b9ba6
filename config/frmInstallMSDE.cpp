/*
 * Asks someone to confirm a setup command line in a modal window and hands back the text as it
 * stands at closing. Execute stores the program and its parameters, loads the window, fills the
 * text field, waits, and then reads that field, which alone carries the outcome: cancelling
 * empties it. Browsing replaces the remembered program and rebuilds the field. Captions begin as
 * text numbers and become texts on loading. Failures go through Guarded and leave the result
 * empty.
 */
#include "config/frmInstallMSDE.h"

#include "config/formattext.h"
#include "config/modConfig.h"
#include "platform/com/variant.h"
#include "forms/captions.h"
#include "forms/filedialog.h"
#include "forms/formlist.h"
#include "forms/modal.h"
#include "forms/screenmetrics.h"
#include "platform/win32/process.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStorageInfo>

namespace PelmoraConfig {

namespace {

// The design, in twips.
using Design = forms::TwipsRect;
constexpr int kClientWidth = 4260;
constexpr int kClientHeight = 2580;
constexpr Design kLblPrompt{120, 120, 3975, 615};
constexpr Design kLblPath{120, 840, 1095, 375};
constexpr Design kTxtPath{1200, 840, 3015, 375};
constexpr Design kCmdBrowse{1200, 1200, 975, 375};
constexpr Design kCmdOK{1200, 1920, 975, 375};
constexpr Design kCmdCancel{2400, 1920, 975, 375};

constexpr int32_t kTextCaption = 2400;
constexpr int32_t kTextPrompt = 2401;
constexpr int32_t kTextPath = 2402;
constexpr int32_t kTextBrowse = 2403;
constexpr int32_t kTextOK = 2009;
constexpr int32_t kTextCancel = 2008;
constexpr int32_t kTextDialogTitle = 2500;
constexpr int32_t kTextDialogFilter = 2501;
constexpr int32_t kCannotFindSetup = 2492;

QStringList systemMountPoints()
{
    QStringList points;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        points << volume.rootPath();
    return points;
}

// One list serves the whole process; while it holds no function, LoadCaptions takes the system's
// mounted volumes instead.
frmInstallMSDE::MountList& mountList()
{
    static frmInstallMSDE::MountList list;
    return list;
}

// The text number a design text stands for; the text itself when it is none.
QString textOf(const QString& design)
{
    // Any failure, in the conversion or in the lookup, gives the design text back. "2400" becomes
    // text 2400, while a caption that is already words fails in CLng and stays, so loading twice
    // does no damage.
    try {
        return Texts()->GetString(com::CLng(com::Variant(design)));
    } catch (...) {
        return design;
    }
}

} // namespace

frmInstallMSDE::frmInstallMSDE(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("frmInstallMSDE"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(QString::number(kTextCaption));
    setFixedSize(forms::PixelsX(kClientWidth), forms::PixelsY(kClientHeight));

    lblPrompt = new QLabel(QString::number(kTextPrompt), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setGeometry(forms::Pixels(kLblPrompt));
    lblPrompt->setWordWrap(true);
    lblPrompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    lblPath = new QLabel(QString::number(kTextPath), this);
    lblPath->setObjectName(QStringLiteral("lblPath"));
    lblPath->setGeometry(forms::Pixels(kLblPath));

    txtPath = new QLineEdit(this);
    txtPath->setObjectName(QStringLiteral("txtPath"));
    txtPath->setGeometry(forms::Pixels(kTxtPath));

    cmdBrowse = new QPushButton(QString::number(kTextBrowse), this);
    cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    cmdBrowse->setGeometry(forms::Pixels(kCmdBrowse));
    // Buttons in a Qt dialog are auto-default, so a focused Browse would take Enter for itself;
    // switched off, Enter still reaches OK.
    cmdBrowse->setAutoDefault(false);

    cmdOK = new QPushButton(QString::number(kTextOK), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(forms::Pixels(kCmdOK));
    cmdOK->setDefault(true);

    cmdCancel = new QPushButton(QString::number(kTextCancel), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(forms::Pixels(kCmdCancel));
    cmdCancel->setAutoDefault(false);

    m_dlgTitle = QString::number(kTextDialogTitle);
    m_dlgFilter = QString::number(kTextDialogFilter);

    connect(cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

frmInstallMSDE::~frmInstallMSDE()
{
    // Covers the ways out that skip Execute's own Unload, such as ProgramEnded passing through
    // Guarded.
    forms::Unload(this);
}

QString frmInstallMSDE::DriveName(const QString& Program, const QStringList& MountPoints)
{
    // A relative path has no mount point of its own, so it ends here; the comparison below is on
    // text alone and follows no links.
    if (Program.isEmpty() || QDir::isRelativePath(Program))
        return QString();
    const QString path = QDir::cleanPath(Program);
    QString best;
    for (const QString& point : MountPoints) {
        const QString mount = QDir::cleanPath(point);
        // The added slash keeps "/media/cd" from claiming "/media/cdrom/setup". The root needs its
        // own test, because "/" plus a slash would match no cleaned path. For "/media/cd/setup",
        // both "/" (1 character) and "/media/cd" (9) hold it, and the longer one wins.
        const bool holds = mount == QLatin1String("/") || path == mount || path.startsWith(mount + QLatin1Char('/'));
        if (holds && mount.size() > best.size())
            best = mount;
    }
    return best;
}

frmInstallMSDE::MountList frmInstallMSDE::setMountList(MountList List)
{
    MountList previous = std::move(mountList());
    mountList() = std::move(List);
    // The caller gets the old list so that it can put it back afterwards.
    return previous;
}

void frmInstallMSDE::Form_Load()
{
    forms::Load(this);
    Guarded(48, [this] { LoadCaptions(); });
}

void frmInstallMSDE::LoadCaptions()
{
    // Each step has its own try block, so a text that cannot be loaded leaves that caption as it
    // was and the others still get theirs.
    try {
        setWindowTitle(textOf(windowTitle()));
    } catch (...) {
    }
    try {
        const QStringList mounts = mountList() ? mountList()() : systemMountPoints();
        // DriveName reads m_installer, which must therefore be set before Form_Load; while it is
        // empty, the prompt gets an empty mount point.
        lblPrompt->setText(FormatCharText(DriveName(m_installer, mounts), AppText(kTextPrompt)));
    } catch (...) {
    }
    try {
        forms::LocalizeCaptions(this, *Texts());
    } catch (...) {
    }
    // No try block is needed, since textOf catches its own failures.
    m_dlgTitle = textOf(m_dlgTitle);
    m_dlgFilter = textOf(m_dlgFilter);
}

QString frmInstallMSDE::Execute(const QString& DefInstaller, const QString& DefParms, QWidget* Owner)
{
    QString result;
    frmInstallMSDE window(Owner);
    Guarded(48, [&] {
        window.m_installer = DefInstaller;
        window.m_parms = DefParms;
        window.Form_Load();
        window.txtPath->setText(DefInstaller + QLatin1Char(' ') + DefParms);
        window.txtPath->setCursorPosition(0);
        forms::ShowModal(window);
        // The dialog's result code is not looked at: an empty field means cancelled. The result is
        // assigned last, so an error raised on the way returns "".
        const QString command = window.txtPath->text();
        if (!command.isEmpty()) {
            if (!QFileInfo(window.m_installer).isFile())
                RaiseAppError(kCannotFindSetup);
            result = command;
        }
    });
    // Runs after a reported failure too, because Guarded returns instead of passing the error on.
    window.hide();
    forms::Unload(&window);
    return result;
}

QString frmInstallMSDE::ExecuteCommand(const QString& Command, QWidget* Owner)
{
    const QString text = Command.trimmed();
    qsizetype end = 0;
    // A quoted program ends at its closing quote and may contain blanks: in "/opt/my setup/run" -q
    // the parameters are -q. Without a closing quote the whole text is the program and no
    // parameters remain.
    if (text.startsWith(QLatin1Char('"'))) {
        const qsizetype close = text.indexOf(QLatin1Char('"'), 1);
        end = close < 0 ? text.size() : close + 1;
    } else {
        // An unquoted program ends at the first white space: /mnt/setup -s gives /mnt/setup and
        // -s.
        end = text.indexOf(QRegularExpression(QStringLiteral("\\s")));
        if (end < 0)
            end = text.size();
    }
    const QString program = win32::splitCommandLine(text.left(end)).value(0);
    return Execute(program, text.mid(end).trimmed(), Owner);
}

void frmInstallMSDE::cmdBrowse_Click()
{
    QString chosen;
    try {
        chosen = forms::GetOpenFileName(this, m_dlgTitle, m_installer, forms::QtFileFilter(m_dlgFilter));
    } catch (...) {
        // A dialog that fails is not reported; nothing changes.
        return;
    }
    if (chosen.isEmpty())
        return;
    // The remembered program and the field change together, because Execute checks the remembered
    // one for existence. Whatever was typed into the field, parameters included, gives way to
    // m_parms.
    m_installer = chosen;
    txtPath->setText(chosen + QLatin1Char(' ') + m_parms);
    txtPath->setCursorPosition(0);
}

void frmInstallMSDE::cmdOK_Click()
{
    Guarded(48, [this] {
        // The error leaves before accept, so after the message the window is still open for
        // another try.
        if (txtPath->text().isEmpty())
            RaiseAppError(kCannotFindSetup);
        accept();
    });
}

void frmInstallMSDE::cmdCancel_Click()
{
    reject();
}

void frmInstallMSDE::reject()
{
    // Must come before the dialog closes: Execute reads the field, and without this a cancelled
    // prompt would return its command.
    txtPath->clear();
    QDialog::reject();
}

} // namespace PelmoraConfig
