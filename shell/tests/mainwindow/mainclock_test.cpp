// The main window's clock, ticked by the test: the pause with the tray icon, the periodic full
// refresh while the window is active, the shared timeout and its default, the message count and
// pop-up while it is not, and a failing database showing one message at a time.
#include "shell/tests/mainwindow/mainmenustest.h"

#include "connection/transaction.h"

using namespace mainmenustest;

namespace {

class Clock : public MenuTest {
protected:
    // The shared setting as another client reads it from the database.
    QString storedTimeout()
    {
        Velkor::TransactionPtr unit = otherClient->StartTransaction(false, QStringLiteral("test"));
        otherClient->Properties()->Query();
        QString value;
        try {
            value = otherClient->Properties()->Item(com::Variant(QStringLiteral("RefreshTimeout")));
        } catch (const com::ComError&) {
            value = QStringLiteral("(missing)");
        }
        unit->Done(false, false);
        return value;
    }
};

} // namespace

TEST_F(Clock, WithTheTrayIconOffTheCountdownAndTheConnectionTickStandStill)
{
    frmMain& w = load();
    w.RefreshCountdown = 5;
    w.trayMain->Enabled(false);
    for (int i = 0; i < 3; ++i)
        w.tim0_Timer();
    EXPECT_EQ(w.RefreshCountdown, 5);
    EXPECT_EQ(ticks.count, 0);
    w.trayMain->Enabled(true);
    w.tim0_Timer();
    EXPECT_EQ(w.RefreshCountdown, 4);
    EXPECT_EQ(ticks.count, 1);
}

TEST_F(Clock, ASharedTimeoutOf30RefreshesEvery31TicksWhileActive)
{
    write([&] { root->Properties()->Add(QStringLiteral("RefreshTimeout"), QStringLiteral("30")); });
    frmMain& w = load();
    std::vector<int> refreshedAt;
    for (int tick = 1; tick <= 64; ++tick) {
        const int before = queries.count;
        w.tim0_Timer();
        if (queries.count > before)
            refreshedAt.push_back(tick);
    }
    // The first tick reads the timeout, the next refreshes at once.
    EXPECT_EQ(refreshedAt, (std::vector<int>{2, 33, 64}));
    EXPECT_EQ(w.RefreshTimeoutSeconds, 30);
    EXPECT_EQ(ticks.count, 64);
    EXPECT_EQ(storedTimeout(), QStringLiteral("30"));
    EXPECT_TRUE(shown.empty());
}

class DefaultTimeout : public Clock, public ::testing::WithParamInterface<const char*> {};

TEST_P(DefaultTimeout, AMissingOrUnreadableTimeoutBecomes90AndIsStored)
{
    if (GetParam())
        write([&] { root->Properties()->Add(QStringLiteral("RefreshTimeout"), QString::fromLatin1(GetParam())); });
    frmMain& w = load();
    w.tim0_Timer();
    EXPECT_EQ(w.RefreshTimeoutSeconds, 90);
    EXPECT_EQ(w.RefreshCountdown, 0);
    EXPECT_EQ(storedTimeout(), QStringLiteral("90"));
    const int before = queries.count;
    w.tim0_Timer();
    EXPECT_EQ(queries.count - before, 1);
    EXPECT_EQ(w.RefreshCountdown, 90);
    EXPECT_TRUE(shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Settings, DefaultTimeout, ::testing::Values(nullptr, "abc", "0"),
                         [](const auto& info) {
                             return std::string(info.param ? (QByteArray(info.param) == "abc" ? "NotANumber" : "Zero")
                                                           : "Missing");
                         });

struct MessageCase {
    const char* name;
    bool popupOption;
    int32_t flags; // of the message that arrives; 0: none arrives
    int32_t state;
    bool popsUp;
};

class InactiveWindow : public Clock, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(InactiveWindow, CountsTheMessagesEachTickAndPopsUpOnlyForUnreadOnesWhenAsked)
{
    const MessageCase c = GetParam();
    frmMain& w = load();
    w.PopupOnMessages = c.popupOption;
    w.ShowMainWindow(false); // in the tray
    active->set(nullptr);
    w.tim0_Timer();
    EXPECT_EQ(w.MessageState, 0);
    if (c.flags != 0) {
        // Bo takes a call for Anna at his workstation.
        Velkor::TransactionPtr unit = otherClient->StartTransaction(true, QStringLiteral("test"));
        otherClient->CreateMessages()->AddNew(key[QStringLiteral("Anna Berg")], 0, QStringLiteral("Please call back"),
                                              QStringLiteral("+45 7012 3456"), QStringLiteral("Jens Lund"), c.flags);
        unit->Done(true, false);
    }
    const int before = queries.count;
    w.tim0_Timer();
    EXPECT_EQ(w.MessageState, c.state);
    // No full query while inactive, but after a viewer that answered.
    EXPECT_EQ(queries.count - before, c.popsUp ? 1 : 0);
    EXPECT_EQ(w.RefreshCountdown, 0) << "never active: the timeout is still unread";
    if (c.popsUp) {
        ASSERT_EQ(script().heard.size(), 1u);
        EXPECT_EQ(lastHeard().progId, QStringLiteral("PelmoraDlg.ShowMessage"));
        EXPECT_EQ(com::CLng(lastHeard().operand(QStringLiteral("NameID"))), key[QStringLiteral("Anna Berg")]);
        EXPECT_TRUE(w.isVisible());
    } else {
        EXPECT_TRUE(script().heard.empty());
        EXPECT_FALSE(w.isVisible());
    }
    EXPECT_EQ(ticks.count, 2);
    EXPECT_TRUE(shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Messages, InactiveWindow,
                         ::testing::Values(MessageCase{"UnreadWithPopUp", true, 1, 2, true},
                                           MessageCase{"UnreadWithoutPopUp", false, 1, 2, false},
                                           MessageCase{"ReadWithPopUp", true, 1 | 32768, 1, false},
                                           MessageCase{"NoneWithPopUp", true, 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Clock, AFailingDatabaseShowsOneMessageAtATimeAndTheNextTickTriesAgain)
{
    frmMain& w = load();
    active->set(nullptr);
    database().exec(QStringLiteral("DROP TABLE \"T_Messages\""));
    int opened = 0;
    PelmoraShell::ScopedErrorDisplay display([&](const com::ComError& e) {
        shown.push_back(e);
        // Ticks that fall while the message is open.
        if (++opened == 1) {
            w.tim0_Timer();
            w.tim0_Timer();
        }
    });
    w.tim0_Timer();
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(ticks.count, 0) << "a failed tick sends no connection tick";
    w.tim0_Timer();
    EXPECT_EQ(shown.size(), 2u) << "the next tick tries again";
}
