#pragma once
// ctlShowMessage: the messages left for a name, one at a time, starting with the first unread
// one; showing a message marks it read. Previous, Next, Delete (through the executor) and Close.
#include "data/Messages.h"
#include "dialogs/messages/ShowMessage.h"
#include "dialogs/messages/messagekinds.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <vector>

namespace PelmoraDlg {

class ctlShowMessage : public MessageControl<ShowMessage>, public PelmoraData::MessagesEvents {
public:
    ctlShowMessage();
    ~ctlShowMessage() override;

    // MessagesEvents: the message list follows the collection.
    void OnClear(const QString& ToNameID) override;
    void OnAdd(int32_t MsgID, const QString& FromName, double Dtg, const QString& Text, const QString& Tlf,
               const QString& Contact, int32_t Flags) override;

    // The shown message's index in the list, and the counts.
    int Active() const { return m_active; }
    int AllCount() const { return m_all; }
    int UnreadCount() const { return m_unread; }

    // The caption pass, then the counts' row laid out from its texts.
    void LocalizeCaptions() override;

protected:
    int32_t TitleID() const override { return 22509; }
    bool OwnReady() override;

private:
    bool Init();
    void placeCounts();
    int32_t Fetch(int32_t MsgID);
    void showCounts();
    void next();
    void previous();
    void remove();

    QLabel* lblFrom;
    QLineEdit* txtContact;
    QLabel* lblTlf;
    QLineEdit* txtTlf;
    QLabel* lblAbout;
    QPlainTextEdit* txtAbout;
    QLabel* lblRecieved;
    QLineEdit* txtDtg;
    QLabel* lblAf;
    QLineEdit* txtFrom;
    QLabel* lbltxt1;
    QLabel* lblActive;
    QLabel* lbltxt2;
    QLabel* lblAll;
    QLabel* lblUnread;
    QLabel* lbltxt4;
    QLabel* lblRead;
    QLabel* lbltxt5;
    QPushButton* cmdPrev;
    QPushButton* cmdNext;
    QPushButton* cmdDelete;
    QPushButton* cmdClose;

    std::shared_ptr<PelmoraData::Messages> mMessages;
    int m_cookie = 0;
    std::vector<int32_t> m_list;
    int m_all = 0;
    int m_unread = 0;
    int32_t m_firstUnread = 0;
    int m_active = 0;
    int32_t m_flags = 0;
    bool m_positioned = false;
};

} // namespace PelmoraDlg
