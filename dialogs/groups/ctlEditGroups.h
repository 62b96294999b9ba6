#pragma once
// ctlEditGroups: the modal editor of EditGroups: a new group's text, or a group picked from the
// list of groups the user may edit, to change its text or delete it.
#include "data/Groups.h"
#include "dialogs/frame/DialogControl.h"
#include "dialogs/groups/EditGroups.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <utility>
#include <vector>

namespace PelmoraDlg {

class ctlEditGroups : public DialogControlOf<EditGroups>, public PelmoraData::GroupsEvents {
public:
    ctlEditGroups();
    ~ctlEditGroups() override;

    // GroupsEvents: the list follows the collection.
    void OnClear() override;
    void OnAdd(int32_t Key, const QString& Name, int32_t OwnerKey) override;

protected:
    int32_t TitleID() const override { return 21000; }
    bool OwnReady() override;

private:
    void fillList();
    void listClick();
    void listDoubleClick();
    void ok();
    void cancel();

    QFrame* fraEdit;
    QLabel* lblName;
    QLineEdit* txtName;
    QFrame* fraGroups;
    QLabel* lblGroups;
    QListWidget* lstGroups;
    QFrame* fraCommands;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    std::shared_ptr<PelmoraData::Groups> mGroups;
    int m_cookie = 0;
    std::vector<std::pair<int32_t, QString>> m_pending; // announced, not yet listed
};

} // namespace PelmoraDlg
