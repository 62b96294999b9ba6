#pragma once
// frmSetup: the setup window, modal. In its start-up form (Execute(0): no shared folder, or its
// database does not open) it has only the DATABASE tab and reports whether a working shared
// folder was applied. From the main window it has three tabs: PASSWORD (log in as the calendar's
// administrator, change the administrator password), DATABASE (choose, test and apply the shared
// folder, edit its data-link file, back up and restore the database) and CLEANUP (delete unused
// names and activity types, login accounts, or the activities that ended before a date); the
// last two open only while the administrator session AdminSession is open.
//
// Restore overwrites the shared database: it is offered only inside an administrator session and
// asks first. Applying a folder changes nothing unless the machine settings can be written, and
// the folder is saved only once the login on its database succeeded.
#include "data/Accounts.h"
#include "data/Names.h"
#include "data/Types.h"
#include "connection/database.h"

#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>

class QDateTimeEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTimer;
class QToolButton;

namespace PelmoraShell {

// The backup the setup window makes and restores, beside the shared database.
inline const QString kSetupBackupName = QStringLiteral("AUTOBAK.Pelmora");
// The data-link file of a shared folder.
inline const QString kDataLinkFile = QStringLiteral("Pelmora.udl");

class frmSetup : public QDialog {
public:
    // Form_Load: texts, font and layout.
    explicit frmSetup(QWidget* parent = nullptr);
    ~frmSetup() override;

    // Shows the window modally in the form LoginTag asks for; True when a shared folder was
    // applied (and logged in to).
    bool Execute(int32_t LoginTag);

    // Opens the database of Folder's data-link file with the installation's database password in
    // a unit of work "DatabaseConnection", and returns it. Raises 900 naming the folder when the
    // folder, the file or its connection is missing, and the engine's error when it does not open.
    static Velkor::DatabasePtr TestOpen(const QString& Folder);

    // The key of the tab shown ("PASSWORD", "DATABASE", "CLEANUP").
    QString CurrentTab() const;
    // Selects the tab of Key (raising the tab change as a click does).
    void SelectTab(const QString& Key);
    bool Applied() const { return m_applied; }

    QTabBar* tabSetup = nullptr;
    QFrame* fraPassword = nullptr;
    QFrame* fraDatabase = nullptr;
    QFrame* fraCleanup = nullptr;
    std::array<QLabel*, 5> lblPrompt{};
    std::array<QLabel*, 3> lblPassword{};
    std::array<QLineEdit*, 3> txtPassword{};
    QFrame* fraNewPassword = nullptr;
    QPushButton* cmdLogin = nullptr;
    QPushButton* cmdLoginChange = nullptr;
    QLabel* lblDatabase = nullptr;
    QLineEdit* txtShared = nullptr;
    QToolButton* cmdSharedBrowse = nullptr;
    QPushButton* cmdSharedOpen = nullptr;
    QPushButton* cmdSharedApply = nullptr;
    QPushButton* cmdBackup = nullptr;
    QPushButton* cmdRestore = nullptr;
    std::array<QRadioButton*, 4> optItems{};
    QListWidget* lstItems = nullptr;
    QFrame* fraEvents = nullptr;
    QLabel* lblCleanupEvents = nullptr;
    QDateTimeEdit* dtpCleanupEvents = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdClose = nullptr;
    QTimer* tim0 = nullptr;

    // The handlers, as the controls call them.
    void tabSetup_Click();
    void cmdLogin_Click();
    void cmdLoginChange_Click();
    void cmdSharedApply_Click();
    void cmdSharedBrowse_Click();
    void cmdSharedOpen_Click();
    void cmdBackup_Click();
    void cmdRestore_Click();
    void optItems_Click(int Index);
    void cmdDelete_Click();
    void tim0_Timer();

private:
    struct ListSink : PelmoraData::NamesEvents, PelmoraData::TypesEvents, PelmoraData::AccountsEvents {
        frmSetup* form;
        explicit ListSink(frmSetup* f) : form(f) {}
        void OnClear() override;
        void OnAdd(int32_t Key, const QString& Name, int32_t Color, int32_t UserSession, int32_t OwnerKey) override;
        void OnAdd(int32_t Key, const QString& Name, int32_t Color, int32_t OwnerKey) override;
        void OnAdd(int32_t UserKey, const QString& UserName, int32_t Session, const com::Variant& NameKey) override;
        void add(int32_t key, const QString& text);
    };

    void build();
    void layoutTabs();
    bool adminOpen() const;
    void showStorageButtons();
    void fillItems(int Index);
    void releaseLists();
    void backupOrRestore(bool restore);
    int optionIndex() const;

    int32_t m_loginTag = 0;
    bool m_applied = false;
    ListSink m_sink{this};
    std::shared_ptr<PelmoraData::Names> mNames;
    std::shared_ptr<PelmoraData::Types> mTypes;
    std::shared_ptr<PelmoraData::Accounts> mAccounts;
};

} // namespace PelmoraShell
