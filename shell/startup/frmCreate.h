#pragma once
// frmCreate: the first-use window. It attaches the program's login, which the database does not
// know yet, to a name of the calendar: a listed name that has no login, or a new name typed in.
// On a database without a group of its own it also makes the first group and activity type, so
// the main window has something to show, and it writes the user's group into the per-user
// settings. The window lives for one Execute.
#include "data/Groups.h"
#include "data/Names.h"

#include <QDialog>
#include <cstdint>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace PelmoraData {
class Types;
}

namespace PelmoraShell {

// The defaults of a database without a group above the three standard ones.
inline const QString kFirstGroupName = QStringLiteral("Personale");
inline const QString kFirstTypeName = QStringLiteral("Aktivitet 1");
inline constexpr int32_t kFirstTypeColor = 255; // pure red
inline constexpr int32_t kFirstOwner = 3;       // the standard group Users
inline constexpr int32_t kFirstPosition = 1;

class frmCreate : public QDialog {
public:
    // Loads the window: texts from the program's resources, the program's message font.
    explicit frmCreate(QWidget* parent = nullptr);
    ~frmCreate() override;

    // Lists the free names, shows the window modally and, on OK, logs in attached to the chosen
    // or typed name (the store step). True only when OK was pressed and the login gave a name;
    // a failure anywhere is shown, its unit of work rolled back, and the answer is False.
    bool Execute(int32_t Tag);

    // The NameID of the item the edit field shows exactly; 0 when the text is no item's.
    int32_t ChosenNameID() const;
    // The group the store step found or made (0 while none).
    int32_t DefaultGroup() const { return m_defaultGroup; }

    QLabel* lblPrompt = nullptr;
    QLabel* lblGroup = nullptr;
    QComboBox* cboNames = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    int32_t StoreName();
    void updateActions();

    // The handlers of mNames' and mGroups' events.
    struct NamesSink : PelmoraData::NamesEvents {
        frmCreate* form;
        explicit NamesSink(frmCreate* f) : form(f) {}
        void OnClear() override;
        void OnAdd(int32_t Key, const QString& Name, int32_t Color, int32_t UserSession, int32_t OwnerKey) override;
    };
    struct GroupsSink : PelmoraData::GroupsEvents {
        frmCreate* form;
        explicit GroupsSink(frmCreate* f) : form(f) {}
        void OnClear() override;
        void OnAdd(int32_t Key, const QString& Name, int32_t OwnerKey) override;
    };

    void bindNames(std::shared_ptr<PelmoraData::Names> names);
    void bindGroups(std::shared_ptr<PelmoraData::Groups> groups);
    void release();

    NamesSink m_namesSink{this};
    GroupsSink m_groupsSink{this};

    bool m_cancel = true;
    int32_t m_defaultGroup = 0;
    int32_t m_tag = 0;
    std::shared_ptr<PelmoraData::Groups> mGroups;
    std::shared_ptr<PelmoraData::Names> mNames;
    std::shared_ptr<PelmoraData::Types> mTypes;
};

} // namespace PelmoraShell
