#pragma once
// frmInstallMSDE: the setup prompt. It shows the command that installs this computer's database
// server (the setup program, one blank, its parameters) and returns the command the
// administrator confirmed, or "" when there is none.
//
// The window is always shown, also when the default program exists: the default comes from the
// shared profile, which other users of the share can write, and the command runs with
// administrator rights, so it runs only as someone confirmed it.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace PelmoraConfig {

class frmInstallMSDE : public QDialog {
public:
    // The mount points of the system, longest match wins; tests replace the list.
    using MountList = std::function<QStringList()>;

    explicit frmInstallMSDE(QWidget* Owner = nullptr);
    ~frmInstallMSDE() override;

    // Shows DefInstaller & " " & DefParms for confirmation; the confirmed command line, or "".
    // A confirmed command whose remembered setup program does not exist gives 2492 and "".
    static QString Execute(const QString& DefInstaller, const QString& DefParms, QWidget* Owner = nullptr);

    // The prompt of a pending command line: its program, the rest as parameters.
    static QString ExecuteCommand(const QString& Command, QWidget* Owner = nullptr);

    // The mount point holding Program ("" for a relative path, or when no mount point holds it).
    static QString DriveName(const QString& Program, const QStringList& MountPoints);

    // Replaces the mount list (nullptr: the system's); returns the previous one.
    static MountList setMountList(MountList List);

    void Form_Load();
    void LoadCaptions();
    void cmdBrowse_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    // Closing the window (Escape, the title bar) is Cancel.
    void reject() override;

    QLabel* lblPrompt = nullptr;
    QLabel* lblPath = nullptr;
    QLineEdit* txtPath = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    QString SetupProgram() const { return m_installer; }
    QString DialogTitle() const { return m_dlgTitle; }
    QString DialogFilter() const { return m_dlgFilter; }

private:
    QString m_installer; // the remembered setup program
    QString m_parms;     // the remembered parameters
    QString m_dlgTitle;  // dlgPath's title and filter (text numbers until loading)
    QString m_dlgFilter;
};

} // namespace PelmoraConfig
