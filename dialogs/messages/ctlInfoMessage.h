#pragma once
// ctlInfoMessage: one name, two tabs. MESSAGE takes a phone message for the name (only for a
// name with a login); INFO edits the name's information tags in a grid with an edit box laid
// over the cell being edited, rows moved by Alt+Home/Up/Down/End or the order buttons.
#include "dialogs/messages/InfoMessage.h"
#include "dialogs/messages/messagekinds.h"

#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>

namespace PelmoraDlg {

class ctlInfoMessage : public MessageControl<InfoMessage> {
public:
    ctlInfoMessage();

    QString Name() override;
    // The caption pass, then the tabs' captions and the order buttons' bitmaps.
    void LocalizeCaptions() override;

    // The INFO tab's routines.
    void StartEdit(QChar KeyAscii);
    void EndEdit(bool Cancel);
    int MoveRow(int NewRow);
    bool Editing() const { return !txtEdit->isHidden(); }

protected:
    int32_t TitleID() const override { return 22509; }
    bool OwnReady() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString selectedKey() const;
    void selectTab(const QString& key);
    void tabClicked();
    void showInfo();
    void FillGrid();
    void setRowHeight(int row);
    void sizeColumns();
    int textHeight(const QString& text) const;
    void editTextChanged();
    bool gridKey(QKeyEvent* key);
    bool editKey(QKeyEvent* key);
    void orderButton(int target);
    void ok();
    void cancel();

    QTabBar* tabInfoMsg;
    QFrame* fraInsertMessage;
    QLabel* lblHeader;
    QLabel* lblFrom;
    QLineEdit* txtContact;
    QLabel* lblTlf;
    QLineEdit* txtTlf;
    QLabel* lblAbout;
    QPlainTextEdit* txtAbout;
    QFrame* fraEditInfo;
    QTableWidget* grdEditInfo;
    QPlainTextEdit* txtEdit;
    QFrame* fraArrangeInfo;
    QPushButton* cmdUpUp;
    QPushButton* cmdUp;
    QPushButton* cmdDown;
    QPushButton* cmdDownDown;
    QFrame* fraCommands;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;

    bool m_noLogin = false;
    bool m_gridFilled = false;
    int m_editRow = -1;
    int m_editCol = -1;
};

} // namespace PelmoraDlg
