/*
 * Shows the messages stored for one name in read-only fields, with buttons to step through and
 * delete them. OwnReady creates the messages collection and subscribes to it, and Init enumerates
 * the name's messages; the collection answers through OnClear and OnAdd, which rebuild m_list and
 * the counts. Fetch then loads one message by its ID into the fields; the step and delete actions
 * settle m_active and m_list first and call Fetch afterwards. m_active is a zero-based index into
 * m_list, while lblActive shows it plus one.
 */
#include "dialogs/messages/ctlShowMessage.h"

#include "common/oledatetime.h"
#include "platform/com/variant.h"
#include "forms/dateformats.h"
#include "forms/screenmetrics.h"

#include <algorithm>

namespace PelmoraDlg {

namespace {
// Design in twips: labels on the left, the message's fields to their right, the position and
// the counts below, the buttons along the bottom.
constexpr double kWidth = 5640;
constexpr double kHeight = 4920;
constexpr double kField = 1500;
constexpr double kFieldWidth = kWidth - kField - 120;

// A field for display only.
void ReadOnly(QLineEdit* edit)
{
    edit->setReadOnly(true);
}
} // namespace

ctlShowMessage::ctlShowMessage() : MessageControl(kWidth, kHeight)
{
    const auto label = [this](const char* name, double left, double top, double width, const char* text) {
        auto* l = Add<QLabel>(QString::fromLatin1(name), left, top, width, 255);
        l->setText(QString::fromLatin1(text));
        return l;
    };
    lblFrom = label("lblFrom", 120, 165, 1320, "22506");
    txtContact = Add<QLineEdit>(QStringLiteral("txtContact"), kField, 120, kFieldWidth, 315);
    ReadOnly(txtContact);
    lblFrom->setBuddy(txtContact);
    lblTlf = label("lblTlf", 120, 525, 1320, "22504");
    txtTlf = Add<QLineEdit>(QStringLiteral("txtTlf"), kField, 480, kFieldWidth, 315);
    ReadOnly(txtTlf);
    lblTlf->setBuddy(txtTlf);
    AddKinds(this, kField, 900, kFieldWidth - 300, 285);
    for (QRadioButton* opt : optType) {
        // The kind is shown, never chosen here.
        opt->setAttribute(Qt::WA_TransparentForMouseEvents);
        opt->setFocusPolicy(Qt::NoFocus);
    }
    lblAbout = label("lblAbout", 120, 2085, 1320, "22505");
    txtAbout = Add<QPlainTextEdit>(QStringLiteral("txtAbout"), kField, 2040, kFieldWidth, 900);
    txtAbout->setReadOnly(true);
    lblAbout->setBuddy(txtAbout);
    lblRecieved = label("lblRecieved", 120, 3105, 1320, "22515");
    txtDtg = Add<QLineEdit>(QStringLiteral("txtDtg"), kField, 3060, 2340, 315);
    ReadOnly(txtDtg);
    lblAf = label("lblAf", 3930, 3105, 330, "22516");
    txtFrom = Add<QLineEdit>(QStringLiteral("txtFrom"), 4320, 3060, kWidth - 4320 - 120, 315);
    ReadOnly(txtFrom);

    lbltxt1 = label("lbltxt1", 120, 3540, 840, "22507");
    lblActive = label("lblActive", 1000, 3540, 360, "--");
    lblActive->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbltxt2 = label("lbltxt2", 1420, 3540, 300, "22508");
    lblAll = label("lblAll", 1740, 3540, 360, "--");
    lblUnread = label("lblUnread", 2400, 3540, 360, "--");
    lblUnread->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbltxt4 = label("lbltxt4", 2820, 3540, 1500, "22510");
    lblRead = label("lblRead", 2400, 3840, 360, "--");
    lblRead->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbltxt5 = label("lbltxt5", 2820, 3840, 1500, "22511");

    // The four buttons share the width less two margins and three gaps of 120: (5640 - 240 - 360)
    // / 4 = 1260. Index 3 then starts at 120 + 3 * 1380 = 4260 and ends at 5520, 120 short of the
    // edge.
    const double buttonWidth = (kWidth - 240 - 3 * 120) / 4;
    const auto button = [&](const char* name, int index, const char* text) {
        auto* b = Add<QPushButton>(QString::fromLatin1(name), 120 + index * (buttonWidth + 120), 4380, buttonWidth, 375);
        b->setText(QString::fromLatin1(text));
        return b;
    };
    cmdPrev = button("cmdPrev", 0, "22512");
    cmdNext = button("cmdNext", 1, "22513");
    cmdDelete = button("cmdDelete", 2, "22514");
    cmdClose = button("cmdClose", 3, "203");
    cmdClose->setShortcut(QKeySequence(Qt::Key_Escape));

    QObject::connect(cmdNext, &QPushButton::clicked, this, [this] { Trapped([this] { next(); }); });
    QObject::connect(cmdPrev, &QPushButton::clicked, this, [this] { Trapped([this] { previous(); }); });
    QObject::connect(cmdDelete, &QPushButton::clicked, this, [this] { Trapped([this] { remove(); }); });
    QObject::connect(cmdClose, &QPushButton::clicked, this, [this] { Trapped([this] { Events().RaiseDone(false); }); });
}

ctlShowMessage::~ctlShowMessage()
{
    // The collection is held by shared pointer and may outlive this control, so it must not keep
    // calling it.
    if (mMessages)
        mMessages->events().disconnect(m_cookie);
}

void ctlShowMessage::LocalizeCaptions()
{
    MessageControl::LocalizeCaptions();
    placeCounts();
}

// "Message 2 by 5   3 new messages / 2 old messages": each word is as wide as its text in the
// pack's language and the font in use (the design's widths fit English only), and what follows
// it moves right; the design's places stay the least.
void ctlShowMessage::placeCounts()
{
    const int gap = forms::PixelsX(40);
    // Taking the larger of the present and the needed value means that a label never moves left or
    // narrows, so a shorter text on a later call does not pull the row back.
    const auto place = [](QLabel* l, int minLeft) {
        const int left = std::max(l->x(), minLeft);
        const int width = std::max(l->width(), l->sizeHint().width());
        l->setGeometry(left, l->y(), width, l->height());
        return left + width;
    };
    int right = place(lbltxt1, 0);
    right = place(lblActive, right + gap);
    right = place(lbltxt2, right + gap);
    right = place(lblAll, right + gap);
    right = place(lblUnread, right + gap);
    // The read count takes the unread count's left edge and width, so the two right-aligned
    // numbers line up in a column.
    lblRead->setGeometry(lblUnread->x(), lblRead->y(), lblUnread->width(), lblRead->height());
    place(lbltxt4, right + gap);
    place(lbltxt5, lbltxt4->x());
}

bool ctlShowMessage::OwnReady()
{
    placeCounts();
    if (!Root())
        com::raiseVb(com::vbeObjectNotSet, QString::fromLatin1(kAppTitle));
    if (mMessages)
        mMessages->events().disconnect(m_cookie);
    mMessages = Root()->CreateMessages();
    m_cookie = mMessages->events().connect(this);
    const int32_t operation = Cmnd()->Operation();
    if (operation == TravinLib::ecoInsert || operation == TravinLib::ecoDelete)
        return Init();
    return false;
}

bool ctlShowMessage::Init()
{
    {
        // The messages arrive through OnClear and OnAdd during Enumerate, so m_list and
        // m_firstUnread are ready right after it. The inner scope lets go of the transaction
        // object before Fetch starts one of its own.
        auto xact = Root()->Database()->StartTransaction(false, QStringLiteral("ctlShowMessage.Init"));
        mMessages->Enumerate(Cmnd()->NameID, true);
        xact->Done(false, false);
    }
    // Without an unread message the first in the list is shown. After OnClear alone the list is
    // {0}, so an empty collection gives 0 here and nothing is fetched.
    const int32_t first = m_firstUnread != 0 ? m_firstUnread : m_list.empty() ? 0 : m_list.front();
    if (first == 0)
        return false;
    return Fetch(first) != 0;
}

void ctlShowMessage::OnClear(const QString&)
{
    // One zero entry stands for an empty list; OnAdd overwrites it with the first message, since
    // m_all is still 0.
    m_list.assign(1, 0);
    m_all = 0;
    m_unread = 0;
    m_firstUnread = 0;
}

void ctlShowMessage::OnAdd(int32_t MsgID, const QString&, double, const QString&, const QString&, const QString&,
                           int32_t Flags)
{
    if (m_list.size() <= static_cast<std::size_t>(m_all))
        m_list.resize(static_cast<std::size_t>(m_all) + 1);
    m_list[static_cast<std::size_t>(m_all)] = MsgID;
    // Follows the added messages up to the first unread one, then stays. With read, unread, read
    // the index goes 0, 1 and stays 1, and lblActive gets 2, because m_all has already been
    // incremented by then.
    if (m_firstUnread == 0)
        m_active = m_all;
    ++m_all;
    if (!PelmoraData::MessageIsRead(Flags)) {
        ++m_unread;
        if (m_firstUnread == 0) {
            m_firstUnread = MsgID;
            lblActive->setText(QString::number(m_all));
        }
    }
    showCounts();
}

void ctlShowMessage::showCounts()
{
    lblUnread->setText(QString::number(m_unread));
    lblAll->setText(QString::number(m_all));
    lblRead->setText(QString::number(m_all - m_unread));
}

int32_t ctlShowMessage::Fetch(int32_t MsgID)
{
    QString toName, fromName, text, tlf, contact;
    double dtg = 0;
    int32_t flags = 0;
    int32_t found = 0;
    {
        auto xact = Root()->Database()->StartTransaction(true, QStringLiteral("ctlShowMessage.Fetch"));
        found = mMessages->Query(MsgID, toName, fromName, dtg, text, tlf, contact, flags);
        xact->Done(true, false);
    }
    // Only the first fetch looks up the position by ID: when all messages are read, OnAdd has left
    // m_active on the last one while Init shows the first. Later calls get m_active from their
    // caller.
    if (!m_positioned) {
        const auto at = std::find(m_list.begin(), m_list.end(), MsgID);
        m_active = static_cast<int>(at - m_list.begin());
        m_positioned = true;
    }
    m_flags = flags;
    txtFrom->setText(fromName);
    txtDtg->setText(forms::GeneralDateText(common::toDateTime(dtg)));
    txtTlf->setText(tlf);
    txtContact->setText(contact);
    txtAbout->setPlainText(text);
    optType[static_cast<std::size_t>(KindIndexOfFlags(flags))]->setChecked(true);
    // A message whose flags still say unread counts as read from now on; m_all stays, so the read
    // count rises by one.
    if (!PelmoraData::MessageIsRead(flags)) {
        --m_unread;
        showCounts();
    }
    // The buttons keep the at() calls in next and previous within range: with three messages Next
    // is off at index 2 and Previous at index 0.
    cmdNext->setEnabled(m_active < m_all - 1);
    cmdPrev->setEnabled(m_active >= 1);
    lblActive->setText(QString::number(m_active + 1));
    return found;
}

void ctlShowMessage::next()
{
    ++m_active;
    Fetch(m_list.at(static_cast<std::size_t>(m_active)));
}

void ctlShowMessage::previous()
{
    --m_active;
    Fetch(m_list.at(static_cast<std::size_t>(m_active)));
}

void ctlShowMessage::remove()
{
    auto cmd = Cmnd();
    cmd->MsgID = m_list.at(static_cast<std::size_t>(m_active));
    cmd->setOperation(TravinLib::ecoDelete);
    Events().Execute(cmd->Command());
    const auto last = static_cast<int>(m_list.size()) - 1;
    // Both branches leave one surplus entry at the end for pop_back below. Deleting index 1 of {7,
    // 8, 9} gives {7, 9, 0}, then {7, 9}, and shows 9; deleting index 2 moves m_active to 1, gives
    // {7, 8} and shows 8.
    if (m_active == last) {
        if (last == 0) {
            Events().RaiseDone(false);
            return;
        }
        --m_active;
    } else {
        m_list.erase(m_list.begin() + m_active);
        m_list.push_back(0);
    }
    if (m_list.size() > 1) {
        m_list.pop_back();
        m_all = static_cast<int>(m_list.size());
        // m_unread needs no change for the deleted message, since Fetch took it off the count when
        // it was shown.
        showCounts();
        Fetch(m_list.at(static_cast<std::size_t>(m_active)));
    }
}

} // namespace PelmoraDlg
