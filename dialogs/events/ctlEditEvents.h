#pragma once
// ctlEditEvents: the editor of one activity: its text, start and stop, type, the names it is
// shown for (a tree of groups and their names with check boxes) and, for an activity as a whole,
// its repetition. It writes every change into its EditEvents command at once; OK or Delete has
// the host's executor run the command.
#include "data/Events.h"
#include "data/Groups.h"
#include "data/Names.h"
#include "data/Types.h"
#include "dialogs/events/EditEvents.h"
#include "dialogs/frame/DialogControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <array>
#include <vector>

namespace PelmoraDlg {

class ctlEditEvents : public DialogControlOf<EditEvents> {
public:
    ctlEditEvents();
    ~ctlEditEvents() override;

    // Shows or hides the repetition part; the control's height follows.
    void ShowRecurring(bool DoShow);

    // The longest text the description column holds.
    static constexpr int kMaxText = 255;

protected:
    int32_t TitleID() const override { return 25000; }
    bool OwnReady() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct GroupSink;
    struct TypeSink;
    struct NameSink;

    void fillLists();
    void typeSelected();
    void placeSwatch();
    void nodeChecked(QTreeWidgetItem* node);
    void alignCheckMarks();
    void optionClicked(int index);
    void selectOption(int index);
    void textChanged();
    void ok();
    void remove();
    void cancel();
    void release();
    void disconnectAll();

    // Tree nodes.
    QTreeWidgetItem* addGroupNode(int32_t key, const QString& name);

    QLabel* lblPrompt;
    QLabel* lblText;
    QPlainTextEdit* txtText;
    QLabel* lblStart;
    QLabel* lblStop;
    QDateTimeEdit* dtpStart;
    QDateTimeEdit* dtpStop;
    QLabel* lblType;
    QFrame* shpTypes;
    QComboBox* cboTypes;
    QLabel* lblMembers;
    QTreeWidget* tvwNames;
    QFrame* fraRecur;
    std::array<QRadioButton*, 5> optRecur{};
    QFrame* fraRecurStd;
    QLabel* lblRecurIval1;
    QSpinBox* txtRecurIval; // the interval's text box and its up-down
    QLabel* lblRecurIval2;
    QLabel* lblRecurCnt1;
    QSpinBox* txtRecurCnt; // the count's text box and its up-down
    QLabel* lblRecurCnt2;
    QFrame* fraCommands;
    QCheckBox* chkRecurrences;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QPushButton* cmdRemove;

    std::shared_ptr<PelmoraData::Groups> mGroups;
    std::shared_ptr<PelmoraData::Names> mNames;
    std::shared_ptr<PelmoraData::Types> mTypes;
    std::shared_ptr<PelmoraData::Events> mEvents;
    std::unique_ptr<GroupSink> m_groupSink;
    std::unique_ptr<TypeSink> m_typeSink;
    std::unique_ptr<NameSink> m_nameSink;
    int m_groupCookie = 0;
    int m_typeCookie = 0;
    int m_nameCookie = 0;

    std::shared_ptr<EditEvents> m_cmd; // the command while the dialog holds it
    int32_t m_group = 0;
    int32_t m_name = 0;
    int32_t m_type = 0;
    bool m_typeChosen = false;
    bool m_showingRule = false; // the rule's values are being put into the boxes
    QTreeWidgetItem* m_currentGroup = nullptr;
    QTreeWidgetItem* m_nodeN0 = nullptr;
    QHash<QString, QTreeWidgetItem*> m_nodes; // by key
    std::vector<int32_t> m_colors;            // parallel to cboTypes
};

} // namespace PelmoraDlg
