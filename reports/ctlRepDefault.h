#pragma once
// ctlRepDefault: the dialog of the search report. The user chooses a group, a name, a period and
// a search text (each choice goes into the command at once), searches into the result grid,
// prints or previews the result, and picks one found activity, which ends the dialog so the main
// program can move its calendar there. The grid is a view over the command's result table; the
// widths of its columns are the user's, kept in the per-user settings.
#include "data/Groups.h"
#include "data/Names.h"
#include "dialogs/frame/DialogControl.h"
#include "reports/RepDefault.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <memory>

namespace PelmoraRpt {

// The result table as the grid shows it: one row per found occurrence, the titles as the header.
class ResultModel : public QAbstractTableModel {
public:
    void setCommand(std::shared_ptr<RepDefault> command);
    // The table changed: the grid reads it again.
    void refresh();
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::shared_ptr<RepDefault> m_command;
    QString m_format;
};

class ctlRepDefault : public PelmoraDlg::DialogControlOf<RepDefault> {
public:
    ctlRepDefault();
    ~ctlRepDefault() override;

    // IAppDialog: texts and resources are the report library's.
    QString Name() override;
    bool Changed() override { return false; }
    void setResources(TravinLib::IResourcesPtr NewResources) override;
    TravinLib::IResourcesPtr Resources() override;
    void LocalizeCaptions() override;
    // The control is sizable: it wants the size it has.
    QSize sizeHint() const override { return size(); }

    // The handlers, as the controls raise them.
    void cmdFind_Click();
    void grdReport_DblClick(int row);
    void cmdPrint_Click();
    void cmdPreview_Click();
    void cmdClear_Click();
    void cmdClose_Click();
    // Saves the width of every grid column, ignoring failures.
    void SaveColumnWidths();
    // The columns' widths together, in pixels.
    int ColumnsWidth() const;

protected:
    int32_t TitleID() const override { return 26000; }
    bool OwnReady() override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct GroupSink;
    struct NameSink;
    void groupsClear();
    void groupsAdd(int32_t Key, const QString& Name);
    void namesClear();
    void namesAdd(int32_t Key, const QString& Name);
    void cboGroups_Click();
    void cboNames_Click();
    void fillGrid(bool search);
    bool pickRow();
    void arrange();
    // Widens the control to show every column, within the screen.
    void fitColumns();
    void restoreColumnWidths();

    QFrame* fraSelect;
    QLabel* lblSelect;
    QLineEdit* txtSelect;
    QLabel* lblGroups;
    QComboBox* cboGroups;
    QLabel* lblNames;
    QComboBox* cboNames;
    QFrame* fraPeriod;
    QLabel* lblFrom;
    QDateTimeEdit* dtpFrom;
    QLabel* lblTo;
    QDateTimeEdit* dtpTo;
    QTableView* grdReport;
    QFrame* fraCommands;
    QPushButton* cmdFind;
    QPushButton* cmdPrint;
    QPushButton* cmdPreview;
    QPushButton* cmdClear;
    QPushButton* cmdClose;

    ResultModel m_model;
    std::unique_ptr<GroupSink> m_groupSink;
    std::unique_ptr<NameSink> m_nameSink;
    std::shared_ptr<PelmoraData::Groups> mGroups;
    std::shared_ptr<PelmoraData::Names> mNames;
    int m_groupCookie = 0;
    int m_nameCookie = 0;
    int16_t m_groupIndex = 0;
    int16_t m_nameIndex = 0;
    bool m_filling = false; // the lists are being filled by code, not clicked
    bool m_ready = false;
    QMetaObject::Connection m_focusWatch;
};

} // namespace PelmoraRpt
