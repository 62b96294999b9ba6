// The configuration window: loading, its pages, the converter's events, the layout, the server
// list and OK's pass, on a test installation with the real installation settings.
#include "config/clsConfig.h"
#include "config/frmConfig.h"
#include "config/modWin32.h"
#include "config/profilekeys.h"
#include "config/tests/configtest.h"
#include "convert/Converter.h"
#include "platform/com/classregistry.h"
#include "forms/screenmetrics.h"
#include "forms/tests/formstesting.h"
#include "forms/tests/modalscript.h"
#include "platform/win32/profile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTextEdit>

using namespace PelmoraConfig;

namespace {

using configtest::RecordingConverter;

// Makes "PelmoraConvert.Convert" with Factory while it lives; the real converter afterwards.
class ScopedConverterClass {
public:
    // The class registry is shared by the whole process, so the object has to live until the last
    // load or click that should get this factory.
    explicit ScopedConverterClass(com::ClassRegistry::Factory factory)
    {
        com::ClassRegistry::instance().registerClass(PelmoraConvert::kConvertProgId, PelmoraConvert::kConvertClsid,
                                                     std::move(factory));
    }
    // Puts back the real converter and not whatever was registered before, so two of these objects
    // must not be nested.
    ~ScopedConverterClass()
    {
        com::ClassRegistry::instance().registerClass(PelmoraConvert::kConvertProgId, PelmoraConvert::kConvertClsid,
                                                     [] { return std::make_shared<PelmoraConvert::Converter>(); });
    }
};

// The data-link library's server lists the tests choose from.
QStringList g_servers;
// Reads g_servers at the moment of the call, so a test can change the list between two listings.
// Each name's UTF-16 text belongs to the string in g_servers and is not copied here.
int32_t listedServers(const OstrelServers* s)
{
    for (const QString& name : g_servers)
        s->Add(s->context, reinterpret_cast<const char16_t*>(name.utf16()));
    return OSTREL_S_OK;
}

// Cuts the first two tab-separated fields from each log line and keeps the rest, further tabs
// included: "a, tab, b, tab, Restart: done" becomes "Restart: done". A line with fewer than three
// fields becomes an empty string.
QStringList logLines(const QString& log)
{
    QStringList lines;
    for (const QString& line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.section(QLatin1Char('\t'), 2);
    return lines;
}

// The constructor prepares a test installation, earlierRun leaves state in its shared folder, and
// load opens the window on it. Answers to message boxes and dialogs are queued before the step
// that opens them; afterwards the tests read the boxes, the recorded runs and exits, the log and
// the profile file.
class WindowTest : public ::testing::Test {
protected:
    WindowTest()
    {
        // Qt needs its application object before the first widget is made, and the tests make the
        // window only after this.
        forms::testing::EnsureApplication();
        inst.machine().setString(configtest::kInstallationKey, kSettingSharedFolder, inst.shared());
        inst.serverList = &listedServers;
        // The list is global, so names from the test before would otherwise still be offered.
        g_servers.clear();
    }
    // The window goes while the installation, the scripted dialogs and the screen metrics still
    // exist. Being the last field it would go first anyway; keep that order when adding fields.
    ~WindowTest() override { window.reset(); }

    // Prepares the shared folder once, as an earlier run would have, and sets profile keys.
    void earlierRun(const std::function<void(clsConfig&)>& then = nullptr)
    {
        auto config = std::make_shared<clsConfig>();
        config->setSharedFolder(inst.shared());
        // Runs after the shared folder is set, because the profile that the keys go into lies in
        // that folder.
        if (then)
            then(*config);
    }
    void load()
    {
        // The window is stored in the field before Form_Load runs, so a dialog answer or a later
        // check can reach it even when loading throws.
        window = std::make_unique<frmConfig>();
        window->Form_Load();
    }
    // A key of the shared profile as the file holds it (also after the tool ended).
    QString profile(const QString& key, const QString& section) const
    {
        // Opens the file anew on each call, since Config() is null once OK has ended the tool.
        win32::clsProfile p;
        p.setFilename(file(kProfileFile));
        return p.Item(key, section);
    }
    QString server(const QString& key) const { return profile(key, kServerSection); }
    QString file(const QString& name) const { return QDir(inst.shared()).filePath(name); }
    // An existing setup program.
    QString setupProgram()
    {
        // The script does nothing; the tests need only a file that exists, and look for its path
        // in inst.record.runs.
        const QString path = inst.path(QStringLiteral("media/pg-setup"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n");
        return path;
    }
    void check(bool on)
    {
        // Qt reports a check box's state only when it changes, so check(false) on a box that is
        // already clear sets off nothing.
        window->chkUpgrade->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

    // Fixes 15 twips to the pixel both ways, so the sizes expected below do not depend on the
    // screen the tests run on.
    forms::ScopedScreenMetrics metrics{forms::ScreenMetrics{15.0f, 15.0f}};
    configtest::Installation inst;
    forms::ScriptedModal modal;
    std::unique_ptr<frmConfig> window;
};

TEST_F(WindowTest, LoadingWithNothingPendingShowsTheSharedPage)
{
    // The page shows the machine stored in the server section, so it has to be set for the label
    // to read this computer's name.
    earlierRun([](clsConfig& c) { c.setProfile(kKeyMachine, kServerSection, ComputerName()); });
    load();
    EXPECT_TRUE(inst.boxes.requests().empty());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Pel Mora Configuration"));
    EXPECT_EQ(window->tabConfig->bar()->tabText(0), QStringLiteral("&Shared Folder"));
    EXPECT_EQ(window->tabConfig->bar()->tabText(1), QStringLiteral("&Database"));
    EXPECT_EQ(window->tabConfig->selectedKey(), QStringLiteral("SHARED"));
    EXPECT_TRUE(window->fraConfig[0]->isVisible());
    EXPECT_FALSE(window->fraConfig[1]->isVisible());
    // The third page shows a running conversion. It has no tab of its own and stays hidden until
    // OK starts a pass.
    EXPECT_FALSE(window->fraConfig[2]->isVisible());
    EXPECT_EQ(window->chkUpgrade->checkState(), Qt::Unchecked);
    EXPECT_FALSE(window->fraUpgrade->isEnabled());
    EXPECT_FALSE(window->cboServer->isEnabled());
    EXPECT_EQ(window->lblSharedValue0->text(), ComputerName());
    EXPECT_EQ(window->txtSharedValue[2]->toPlainText(), inst.shared());
    EXPECT_EQ(window->txtSharedValue[3]->toPlainText(), server(kKeySharedFolder));
    EXPECT_EQ(Config()->Profile(kKeyState), QStringLiteral("Done"));
    // The converter is made during loading already, not first when OK is clicked.
    EXPECT_TRUE(window->mConvert);

    const QStringList lines = logLines(inst.log());
    const QStringList expected{QStringLiteral("SharedFolder: done"),   QStringLiteral("Creating converter"),
                               QStringLiteral("Restart: ... (False)"), QStringLiteral("Restart:"),
                               QStringLiteral("Restart: done"),        QStringLiteral("Restart: Done"),
                               QStringLiteral("CheckState: ..."),      QStringLiteral("CheckState: Done"),
                               QStringLiteral("Tabstrip: &Shared Folder")};
    // The expected lines must come in this order, but others may stand between them. The search is
    // case-sensitive, so "Restart: done" and "Restart: Done" are two different lines.
    qsizetype at = 0;
    for (const QString& line : expected) {
        const qsizetype found = lines.indexOf(line, at);
        EXPECT_GE(found, at) << line.toStdString();
        // A missing line gives -1; the maximum then keeps the last good position, so the lines
        // after it are still checked from there.
        at = std::max(at, found);
    }
    forms::testing::SavePicture(window.get(), QStringLiteral("frmConfig"));
}

TEST_F(WindowTest, LoadingRunsWhatIsPendingAndEnds)
{
    earlierRun([](clsConfig& c) { c.setProfile(kKeyConvert, kServerSection, QStringLiteral("DEMO")); });
    inst.boxes.answer(forms::vbOK); // the installation is complete
    window = std::make_unique<frmConfig>();
    // ProgramEnded stands for the end of the process. It leaves Form_Load midway, which is why the
    // log must not hold the closing "Restart: Done".
    EXPECT_THROW(window->Form_Load(), ProgramEnded);
    EXPECT_EQ(inst.record.exits, std::vector<int>{0});
    ASSERT_EQ(inst.boxes.requests().size(), 1u);
    EXPECT_EQ(inst.boxes.requests()[0].icon(), forms::vbInformation);
    // The name carries the installation's clock, which this test leaves alone: 021017.143005 is 17
    // October 2002, 14:30:05.
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("Old.Pelmora.021017.143005.mdb"))));
    EXPECT_FALSE(inst.log().contains(QStringLiteral("Restart: Done")));
}

TEST_F(WindowTest, APendingConversionAnotherWriterLeftIsAskedAndNoDropsIt)
{
    // Makes the shared folder and its profile first, so that the key written next is the one thing
    // that did not come from the tool's own run.
    earlierRun();
    {
        // Written into the shared profile by someone else, not by a run of this tool here.
        win32::clsProfile other;
        other.setFilename(file(kProfileFile));
        other.setItem(kKeyConvert, kServerSection, QStringLiteral("DEMO"));
        other.Commit();
    }
    inst.boxes.answer(forms::vbNo);
    load();
    ASSERT_GE(inst.boxes.requests().size(), 1u);
    const forms::MsgBoxRequest asked = inst.boxes.requests()[0];
    EXPECT_EQ(asked.icon(), forms::vbQuestion);
    EXPECT_TRUE(asked.prompt.contains(QStringLiteral("[SERVER] Convert=DEMO"))) << asked.prompt.toStdString();
    EXPECT_TRUE(inst.record.exits.empty()); // nothing ran: the window stays
    // A conversion would have left the old database under this name, so its absence shows that
    // none took place.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Old.Pelmora.021017.143005.mdb"))));
    win32::clsProfile profile;
    profile.setFilename(file(kProfileFile));
    // The answer No also removes the key, so the next start does not ask again.
    EXPECT_EQ(profile.Item(kKeyConvert, kServerSection), QString());
}

TEST_F(WindowTest, APendingSetupCommandIsShownInThePromptAndCancelDropsIt)
{
    const QString program = setupProgram();
    earlierRun([&](clsConfig& c) { c.setProfile(kKeyInstall, kServerSection, program + QStringLiteral(" -q")); });
    QString shown;
    // Queued before load, because the dialog opens inside it and load returns only after the
    // dialog is closed. The text is copied out here, as the dialog may be gone afterwards.
    modal.answer([&](QDialog& d) {
        shown = d.findChild<QLineEdit*>(QStringLiteral("txtPath"))->text();
        d.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    });
    load();
    EXPECT_EQ(shown, program + QStringLiteral(" -q"));
    EXPECT_EQ(server(kKeyInstall), QString());
    // Compares each recorded run with the setup program and does not demand an empty list, since
    // other programs that loading runs are no concern of this test.
    for (const auto& run : inst.record.runs)
        EXPECT_NE(run.program, program);
    EXPECT_TRUE(inst.record.exits.empty());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowTest, ADatabaseThatCannotBeReadIsShownAsCriticalAndTheWindowStaysOpen)
{
    earlierRun();
    {
        QFile db(file(QStringLiteral("Pelmora.mdb")));
        ASSERT_TRUE(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file exists and has a size but is no database, so loading fails on reading it and
        // not on finding nothing.
        db.write(QByteArray(4096, 'x'));
    }
    inst.boxes.answer(forms::vbOK);
    load();
    ASSERT_EQ(inst.boxes.requests().size(), 1u);
    EXPECT_EQ(inst.boxes.requests()[0].icon(), forms::vbCritical);
    EXPECT_EQ(inst.boxes.requests()[0].buttonSet(), forms::vbOKCancel);
    EXPECT_TRUE(inst.boxes.requests()[0].prompt.startsWith(QStringLiteral("Cannot read from database connection: ")))
        << inst.boxes.requests()[0].prompt.toStdString();
    EXPECT_TRUE(inst.record.exits.empty());
    EXPECT_TRUE(window->isVisible());
    // The error breaks off the state check before its last log line, yet the window is left open
    // and the tool does not end.
    EXPECT_FALSE(inst.log().contains(QStringLiteral("CheckState: Done")));
}

TEST_F(WindowTest, AConverterThatCannotBeMadeShowsItsOwnErrorAtOnceAndAgainOnOK)
{
    // Stays registered to the end of the test, so loading and the later click on OK both meet the
    // failure.
    ScopedConverterClass failing([]() -> com::ObjectPtr {
        throw com::ComError(429, QStringLiteral("PelmoraConvert.Convert"),
                            QStringLiteral("libPelmoraConvert.so: cannot open shared object file"));
    });
    inst.boxes.answer(forms::vbOK);
    load();
    ASSERT_EQ(inst.boxes.requests().size(), 1u);
    EXPECT_EQ(inst.boxes.requests()[0].prompt, QStringLiteral("libPelmoraConvert.so: cannot open shared object file"));
    EXPECT_EQ(inst.boxes.requests()[0].icon(), forms::vbCritical);
    // The log shows True here, where the first test, with a converter that could be made, shows
    // False.
    EXPECT_TRUE(inst.log().contains(QStringLiteral("Restart: ... (True)")));
    // Unlike an unreadable database, a missing converter does not stop the state check: loading
    // runs to its end.
    EXPECT_TRUE(inst.log().contains(QStringLiteral("CheckState: Done")));

    inst.boxes.answer(forms::vbOK);
    window->cmdOK->click();
    ASSERT_EQ(inst.boxes.requests().size(), 2u);
    // OK reports the same text again and converts nothing: the database keeps its name, the tool
    // does not end, and the button can be used again.
    EXPECT_EQ(inst.boxes.requests()[1].prompt, QStringLiteral("libPelmoraConvert.so: cannot open shared object file"));
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("Pelmora.mdb"))));
    EXPECT_TRUE(inst.record.exits.empty());
    EXPECT_TRUE(window->cmdOK->isEnabled());
}

// How the machine name in the profile relates to this computer's: the same, the same but for upper
// and lower case, not there, or another one.
enum class MachineValue { ThisComputer, OtherCase, Missing, Other };

class SharedPageTest : public WindowTest, public ::testing::WithParamInterface<MachineValue> {};

TEST_P(SharedPageTest, TheLocalFolderIsTheServersOnlyOnTheServerItself)
{
    load();
    QString machine;
    switch (GetParam()) {
    case MachineValue::ThisComputer: machine = ComputerName(); break;
    case MachineValue::OtherCase:
        // A name all in capitals is turned to small letters and every other name to capitals:
        // "PC1" gives "pc1", and "Pc1" gives "PC1".
        machine = ComputerName().toUpper() == ComputerName() ? ComputerName().toLower() : ComputerName().toUpper();
        break;
    case MachineValue::Missing: break;
    case MachineValue::Other: machine = QStringLiteral("fileserver"); break;
    }
    // A name such as "1234" is the same in both cases and could not test the difference, so the
    // test fails here instead of passing without meaning.
    ASSERT_TRUE(GetParam() != MachineValue::OtherCase || machine != ComputerName()) << "a name without letters";
    Config()->setProfile(kKeyMachine, kServerSection, machine);
    Config()->setProfile(kKeyLocalFolder, kServerSection, QStringLiteral("/srv/pelmora"));
    Config()->setProfile(kKeySharedFolder, QString(), QStringLiteral("/mnt/pelmora"));
    // The profile was changed after loading, so the page has to be filled again before its fields
    // are read.
    window->tabConfig_Click();
    EXPECT_EQ(window->lblSharedValue0->text(), machine);
    // Only the exact spelling counts as this computer: on "PC1" a stored "pc1" shows /mnt/pelmora,
    // as do a missing name and another machine's.
    EXPECT_EQ(window->txtSharedValue[2]->toPlainText(),
              GetParam() == MachineValue::ThisComputer ? QStringLiteral("/srv/pelmora") : QStringLiteral("/mnt/pelmora"));
}

INSTANTIATE_TEST_SUITE_P(Machine, SharedPageTest,
                         ::testing::Values(MachineValue::ThisComputer, MachineValue::OtherCase, MachineValue::Missing,
                                           MachineValue::Other));

TEST_F(WindowTest, CaptionsTakeTheirNumbersTextsAndLeaveOtherTexts)
{
    window = std::make_unique<frmConfig>();
    // Three kinds of caption are set up here: a number that has a text, a text that is no number
    // and must stay, and a number without a text, which must end up empty.
    window->lblSharedName[0]->setText(QStringLiteral("2205"));
    window->lblServer->setText(QStringLiteral("Server name"));
    window->lblAction->setText(QStringLiteral("2999"));
    window->cmdOK->setToolTip(QStringLiteral("2009"));
    window->tabConfig->bar()->setTabToolTip(1, QStringLiteral("2303"));
    // Called directly on a window that was never loaded, so the results come from the captions
    // alone and not from a profile.
    window->LoadCaptions();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Pel Mora Configuration"));
    EXPECT_EQ(window->lblSharedName[0]->text(), QStringLiteral("Network name"));
    EXPECT_EQ(window->lblServer->text(), QStringLiteral("Server name"));
    EXPECT_EQ(window->lblAction->text(), QString());
    EXPECT_EQ(window->cmdOK->toolTip(), QStringLiteral("OK"));
    EXPECT_EQ(window->tabConfig->bar()->tabText(1), QStringLiteral("&Database"));
    EXPECT_EQ(window->tabConfig->bar()->tabToolTip(1), QStringLiteral("&Server"));
    // A tab without a tooltip keeps none: an empty caption is not treated as a number.
    EXPECT_EQ(window->tabConfig->bar()->tabToolTip(0), QString());
    EXPECT_EQ(window->fraConfig[2]->title(), QStringLiteral("Database conversion"));
    EXPECT_EQ(window->chkUpgrade->text(), QStringLiteral("&Upgrade to SQL Server/MSDE"));
}

TEST_F(WindowTest, TheConvertersEventsFillTheConversionPageAndAnErrorStaysRed)
{
    window = std::make_unique<frmConfig>();
    const QColor plain = window->lblStatusText->palette().color(QPalette::WindowText);
    // Red marks an error below, so the test would prove nothing if the normal text colour were red
    // already.
    ASSERT_NE(plain, QColor(255, 0, 0));
    window->mConvert_OnAction(QStringLiteral("Converting groups"));
    window->mConvert_OnItem(QStringLiteral("Groups"), QStringLiteral("Sales"));
    // A second item replaces the first one, so the page shows the latest and keeps no list.
    window->mConvert_OnItem(QStringLiteral("Groups"), QStringLiteral("Support"));
    EXPECT_EQ(window->lblActionData->text(), QStringLiteral("Converting groups"));
    EXPECT_EQ(window->lblItem->text(), QStringLiteral("Groups"));
    EXPECT_EQ(window->lblItemData->text(), QStringLiteral("Support"));

    window->mConvert_OnStatus(QStringLiteral("Status"), QStringLiteral("Reading"));
    // The window is not shown in this test, so isVisible would be false for every label; isHidden
    // tells whether the label itself was hidden.
    EXPECT_FALSE(window->lblStatusItem->isHidden());
    EXPECT_FALSE(window->lblStatusText->isHidden());
    EXPECT_EQ(window->lblStatusText->palette().color(QPalette::WindowText), plain);

    window->mConvert_OnError(QStringLiteral("Names"), QStringLiteral("Jensen"));
    // A status that follows an error changes the text but not the colour, so the user can still
    // see at the end that something went wrong.
    window->mConvert_OnStatus(QStringLiteral("Status"), QStringLiteral("Reading activities"));
    for (QLabel* l : {window->lblStatusItem, window->lblStatusText})
        EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(255, 0, 0)) << l->objectName().toStdString();
    EXPECT_EQ(window->lblStatusText->text(), QStringLiteral("Reading activities"));
}

TEST(WindowLayout, TabsShareTheClientWidthAndTheButtonsSitAtThirds)
{
    // The figures leave one pixel of 15 twips for each tab and one more: (6240 - 3 * 15) / 2 =
    // 3097.5, cut to 3097, and (6240 - 4 * 15) / 3 = 2060.
    EXPECT_EQ(TabWidth(6240, 15, 2), 3097);
    EXPECT_EQ(TabWidth(6240, 15, 3), 2060);
    // No tabs gives a width of 0 and must not lead to a division by zero.
    EXPECT_EQ(TabWidth(6240, 15, 0), 0);
    // The buttons start at one and two thirds of the width, 6360 / 3 = 2120 and twice that. Their
    // top lies one and a half times 375 above the bottom, which is 562.5.
    const ButtonPlaces p = PlaceButtons(0, 0, 6360, 4125, 375, 375);
    EXPECT_DOUBLE_EQ(p.okLeft, 2120);
    EXPECT_DOUBLE_EQ(p.cancelLeft, 4240);
    EXPECT_DOUBLE_EQ(p.okTop, 4125 - 562.5);
    EXPECT_DOUBLE_EQ(p.cancelTop, 4125 - 562.5);
    // The box adds 28 pixels to the text's width: 1200 + 28 * 15 = 1620.
    EXPECT_DOUBLE_EQ(CheckBoxWidth(1200, 15), 1620);
}

TEST_F(WindowTest, ResizingKeepsTheButtonsInPlaceAndThePagesInTheStrip)
{
    window = std::make_unique<frmConfig>();
    window->resize(600, 400);
    // Qt holds back the resize event of a widget that is not shown, so the handler is called by
    // hand.
    window->Form_Resize();
    // 600 pixels give thirds of 200 and 400. The height is 400 * 15 = 6000 twips, less 562.5 is
    // 5437.5, which is 362.5 pixels and is rounded up to 363.
    EXPECT_EQ(window->cmdOK->pos(), QPoint(200, 363));
    EXPECT_EQ(window->cmdCancel->pos(), QPoint(400, 363));
    EXPECT_EQ(window->cmdOK->size(), QSize(89, 25));
    const QRect client = window->tabConfig->clientRect();
    for (QGroupBox* f : window->fraConfig)
        EXPECT_EQ(f->geometry(), client);
    // TabWidth works in twips, so the strip's width is turned into twips first and the result back
    // into pixels.
    const int expected = forms::PixelsX(TabWidth(forms::TwipsX(client.width()), 15, 2));
    EXPECT_EQ(window->tabConfig->bar()->tabRect(0).width(), expected);
}

// --- the server list and OK

struct ListCase {
    std::vector<const char*> servers;
    // False stands for no list at all, which is passed on as an empty optional; true with no
    // servers is a list that was read and held nothing.
    bool reported;
    std::vector<const char*> items;
    // Index of the item that should be selected, counted with the install item when there is one.
    int selected;
};

class ServerListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ServerListTest, ThisComputersLastServerIsSelectedElseTheInstallItemOnTop)
{
    std::optional<QStringList> servers;
    if (GetParam().reported) {
        servers.emplace();
        for (const char* s : GetParam().servers)
            *servers << QString::fromUtf8(s);
    }
    // The computer's name is given as "PC1" instead of being read, so the cases come out the same
    // on every machine.
    const ServerList list = BuildServerList(
        servers, [](const QString& s) { return clsConfig::IsLocalServer(s, QStringLiteral("PC1")); },
        QStringLiteral("Install MSDE on this computer"));
    QStringList items;
    for (const char* s : GetParam().items)
        items << QString::fromUtf8(s);
    EXPECT_EQ(list.names, items);
    EXPECT_EQ(list.selected, GetParam().selected);
    // value(0) returns an empty string for an empty list, where an index would go out of range.
    const bool installItem = list.names.value(0) == QLatin1String("Install MSDE on this computer");
    // The data number 0 is kept for the install item and servers count from 1. With that item on
    // top the numbers are 0, 1, 2; without it the first server already has 1.
    for (int i = 0; i < list.data.size(); ++i)
        EXPECT_EQ(list.data[i], installItem ? i : i + 1);
}

// In the first case both servers are local and the last one wins. "xpc1", "pc10" and "localhostx"
// only contain a local name and must not match, while "pc1:5433" matches despite its port and
// small letters. With no local server, or no list, the install item comes on top and is selected.
INSTANTIATE_TEST_SUITE_P(
    PC1, ServerListTest,
    ::testing::Values(
        ListCase{{"/var/run/postgresql", "pc1:5433"}, true, {"/var/run/postgresql", "pc1:5433"}, 1},
        ListCase{{"pc1:5433", "db.example.org"}, true, {"pc1:5433", "db.example.org"}, 0},
        ListCase{{"xpc1", "pc10"}, true, {"Install MSDE on this computer", "xpc1", "pc10"}, 0},
        ListCase{{"XPC1\\SQL", "localhostx"}, true, {"Install MSDE on this computer", "XPC1\\SQL", "localhostx"}, 0},
        ListCase{{}, true, {"Install MSDE on this computer"}, 0},
        ListCase{{}, false, {"Install MSDE on this computer"}, 0}));

TEST_F(WindowTest, CheckingTheBoxListsTheServersAndSelectsThisComputers)
{
    g_servers = QStringList{QStringLiteral("db.example.org:5432"), QStringLiteral("/var/run/postgresql")};
    load();
    window->SelectTab(QStringLiteral("SERVER"));
    check(true);
    EXPECT_TRUE(window->fraUpgrade->isEnabled());
    EXPECT_TRUE(window->cboServer->isEnabled());
    // The socket folder counts as a server on this computer, so no install item is added and the
    // list holds just the two names.
    ASSERT_EQ(window->cboServer->count(), 2);
    EXPECT_EQ(window->cboServer->currentText(), QStringLiteral("/var/run/postgresql"));
    EXPECT_EQ(window->cboServer->itemData(0).toInt(), 1);
    EXPECT_EQ(window->cboServer->itemData(1).toInt(), 2);
    EXPECT_TRUE(window->fraConfig[1]->isVisible());
    forms::testing::SavePicture(window.get(), QStringLiteral("frmConfig-server"));

    // Clearing the box disables the frame and keeps the list.
    check(false);
    EXPECT_FALSE(window->cboServer->isEnabled());
    EXPECT_EQ(window->cboServer->count(), 2);
}

TEST_F(WindowTest, OKWithTheBoxClearedConvertsIntoANewFileWithoutServerSteps)
{
    g_servers = QStringList{QStringLiteral("db.example.org")};
    auto recorder = std::make_shared<RecordingConverter>();
    // The factory hands out the same recorder each time, so the test can still set its hook after
    // loading has made the converter.
    ScopedConverterClass recording([recorder] { return recorder; });
    load();
    check(true);
    // Checking the box first fills the list and selects an item; after clearing it, OK must pass
    // over that selection.
    check(false);
    QString status;
    // Each flag starts as the opposite of what is expected, so the test fails if the hook never
    // runs.
    bool okEnabled = true, cancelEnabled = true, tabsEnabled = true, upgradeEnabled = true, pageShown = false;
    // The hook runs inside the conversion, the one moment when the locked controls and the
    // conversion page can be seen: afterwards the tool ends.
    recorder->during = [&](RecordingConverter& c) {
        status = window->lblStatus->text();
        okEnabled = window->cmdOK->isEnabled();
        cancelEnabled = window->cmdCancel->isEnabled();
        tabsEnabled = window->tabConfig->isEnabled();
        upgradeEnabled = window->chkUpgrade->isEnabled();
        pageShown = window->fraConfig[2]->isVisible();
        // The events are raised at the converter's own source, so this also tests that the window
        // is connected to it and not only that its handlers work.
        c.source.raise(&PelmoraConvert::ConvertEvents::OnAction, QStringLiteral("Converting activities"));
        c.source.raise(&PelmoraConvert::ConvertEvents::OnItem, QStringLiteral("Activity-bars"),
                       QStringLiteral("Budget meeting 2002-10-21"));
        c.source.raise(&PelmoraConvert::ConvertEvents::OnError, QStringLiteral("Names"),
                       QStringLiteral("Hansen, Jens (no group)"));
        forms::testing::SavePicture(window.get(), QStringLiteral("frmConfig-conversion"));
    };
    inst.boxes.answer(forms::vbOK); // the installation is complete
    EXPECT_THROW(window->cmdOK->click(), ProgramEnded);
    EXPECT_EQ(recorder->runs, 1);
    EXPECT_EQ(status, QStringLiteral("Upgrading database. Please wait...()"));
    EXPECT_FALSE(okEnabled);
    EXPECT_FALSE(cancelEnabled);
    EXPECT_FALSE(tabsEnabled);
    EXPECT_FALSE(upgradeEnabled);
    EXPECT_TRUE(pageShown);
    EXPECT_EQ(window->lblItemData->text(), QStringLiteral("Budget meeting 2002-10-21"));
    EXPECT_FALSE(inst.log().contains(QStringLiteral("SqlUpgrade")));
    // An empty target name means a conversion into a new file; a server's database would be named
    // here.
    EXPECT_TRUE(inst.log().contains(QStringLiteral("Converting to ''"))) << inst.log().toStdString();
    EXPECT_EQ(recorder->log, file(QStringLiteral("Pelmora.log")));
    EXPECT_EQ(inst.record.exits, std::vector<int>{0});
    EXPECT_EQ(Config(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("Old.Pelmora.021017.143005.mdb"))));
}

TEST_F(WindowTest, OKAfterAFailedConversionRemovesTheHalfFilledFileAndConvertsIntoAFreshOne)
{
    auto recorder = std::make_shared<RecordingConverter>();
    ScopedConverterClass recording([recorder] { return recorder; });
    load();
    check(false);
    QStringList targets;
    // Notes the target of each run and fails only the first, so the second click on OK goes
    // through with the same converter.
    recorder->during = [&](RecordingConverter& c) {
        targets << com::CStr(c.dst->Connection()->Property(QStringLiteral("Data Source")));
        if (c.runs == 1)
            throw com::ComError(com::appErrorNumber(3091), QStringLiteral("Convert"), QStringLiteral("Disk full"));
    };
    // The link is read before the pass, to show that a failed conversion leaves clients on the
    // database they had.
    const QString before = configtest::linkedDatabase(file(QStringLiteral("Pelmora.udl")));
    inst.boxes.answer(forms::vbOK); // the conversion's error
    window->cmdOK->click();
    ASSERT_EQ(inst.boxes.requests().size(), 1u);
    // What failed, the state it left, and that it can be repeated.
    const QString shown = inst.boxes.requests()[0].prompt;
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Disk full\nThe conversion did not finish"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("The conversion can be run again."))) << shown.toStdString();
    EXPECT_TRUE(window->cmdOK->isEnabled());
    EXPECT_EQ(configtest::linkedDatabase(file(QStringLiteral("Pelmora.udl"))), before);

    inst.boxes.answer(forms::vbOK); // the installation is complete
    EXPECT_THROW(window->cmdOK->click(), ProgramEnded);
    ASSERT_EQ(targets.size(), 2);
    // The new file is filled under a name with ".part" in it, so a half-filled one is never found
    // under the name Pelmora.mdb.
    EXPECT_TRUE(targets[0].startsWith(file(QStringLiteral("Pelmora.021017.143005.mdb.part")))) << targets[0].toStdString();
    // The clock has not moved between the two runs, so the second target needs more than the time
    // to get a name of its own.
    EXPECT_NE(targets[1], targets[0]);
    EXPECT_FALSE(QFileInfo::exists(targets[0]));
    // After the second run the current name is in use again, and the database from before is kept
    // under its time-stamped name.
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("Pelmora.mdb"))));
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("Old.Pelmora.021017.143005.mdb"))));
    EXPECT_EQ(inst.record.exits, std::vector<int>{0});
}

TEST_F(WindowTest, AFolderThatCannotBeSharedIsReportedOnLinesOfTheirOwn)
{
    inst.netInstalled = false;
    inst.boxes.answer(forms::vbOK);
    load();
    ASSERT_EQ(inst.boxes.requests().size(), 1u);
    const forms::MsgBoxRequest box = inst.boxes.requests()[0];
    EXPECT_EQ(box.icon(), forms::vbCritical);
    // The box has two lines: the folder with its error number, then the explanation. The path is
    // cleaned because the message shows it that way.
    EXPECT_EQ(box.prompt, QDir::cleanPath(inst.shared()) + QStringLiteral(": This folder could not be shared (-1)\n") +
                              kNoNetText);

    // The box as the Qt message box service shows it.
    QMessageBox shown(window.get());
    shown.setIcon(QMessageBox::Critical);
    shown.setWindowTitle(box.title.isEmpty() ? kAppTitle : box.title);
    shown.setText(box.prompt);
    shown.addButton(QMessageBox::Ok);
    // show returns at once, where exec would wait for a click that never comes.
    shown.show(); // lays the box out as it is shown
    QCoreApplication::processEvents();
    forms::testing::SavePicture(&shown, QStringLiteral("frmConfig-share-error"));
    shown.hide();
}

TEST_F(WindowTest, ATypedServerIsUpgraded)
{
    g_servers = QStringList{QStringLiteral("db.example.org")};
    load();
    check(true);
    window->cboServer->setEditText(QStringLiteral("pg.example.org:5433"));
    // The typed name is not in the list, so no item is selected and OK has to take the text of the
    // box itself.
    EXPECT_EQ(window->SelectedServer(), -1);
    // A pending restart makes the steps record themselves, so nothing reaches a server.
    Config()->setProfile(kKeyState, QString(), kStateBoot);
    // The upgrade and the end of the tool are only recorded, so the typed server is found under
    // the Upgrade key and needs no answer from a real host.
    EXPECT_THROW(window->cmdOK->click(), ProgramEnded);
    EXPECT_EQ(server(kKeyUpgrade), QStringLiteral("pg.example.org:5433"));
    EXPECT_EQ(inst.record.exits, std::vector<int>{0});
}

TEST_F(WindowTest, NoToTheInstallQuestionChangesNothing)
{
    load();
    check(true);
    // No servers are listed here, so the install item, with data 0, is the selected one and OK
    // asks before it installs.
    ASSERT_EQ(window->cboServer->itemData(window->SelectedServer()).toInt(), 0);
    inst.boxes.answer(forms::vbNo);
    window->cmdOK->click();
    ASSERT_EQ(inst.boxes.requests().size(), 1u);
    const auto& question = inst.boxes.requests()[0];
    EXPECT_EQ(question.prompt, QStringLiteral("The computeren must be rebooted after MSDE installation.\n\n"
                                              "Terminate all programs, and click 'Yes' to continue."));
    EXPECT_EQ(question.buttons, forms::vbYesNo | forms::vbQuestion);
    EXPECT_EQ(question.title, QStringLiteral("Config"));
    // The setup prompt comes after the question, so No must end the pass before that dialog opens.
    EXPECT_TRUE(modal.shown().empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(inst.record.exits.empty());
    EXPECT_EQ(server(kKeyUpgrade), QString());
    EXPECT_EQ(window->lblStatus->text(), QString());
    // OK locks the controls for the pass; an answer of No has to free them again, or the window
    // could not be used further.
    EXPECT_TRUE(window->cmdOK->isEnabled());
    EXPECT_TRUE(window->chkUpgrade->isEnabled());
    EXPECT_TRUE(window->cboServer->isEnabled());
    EXPECT_FALSE(window->fraConfig[2]->isVisible());
}

TEST_F(WindowTest, ACancelledPromptSkipsTheInstallationButNotTheUpgradeOnThisComputer)
{
    load();
    check(true);
    Config()->setProfile(kKeyState, QString(), kStateBoot);
    const QString program = setupProgram();
    Config()->setProfile(kKeyMsdeInst, kServerSection, program);
    // Drops the runs recorded while loading, so the checks see only what OK started.
    inst.record.runs.clear();
    inst.boxes.answer(forms::vbYes);
    // Yes answers the question about the restart; Cancel then answers the prompt with the command.
    // Only the installation is given up, and the upgrade goes on.
    modal.answer([](QDialog& d) { d.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click(); });
    EXPECT_THROW(window->cmdOK->click(), ProgramEnded);
    EXPECT_EQ(server(kKeyInstall), QString());
    for (const auto& run : inst.record.runs)
        EXPECT_NE(run.program, program);
    // No server is listed that could be taken, so the upgrade is recorded for this computer by its
    // name.
    EXPECT_EQ(server(kKeyUpgrade), ComputerName());
}

TEST_F(WindowTest, TheInstallItemInstallsUpgradesTheNewServerConvertsAndEnds)
{
    load();
    check(true);
    // The setup program makes this computer's server appear.
    g_servers = QStringList{QStringLiteral("db.example.org"), QStringLiteral("/var/run/postgresql")};
    // The new server must also answer, not just be listed, so the same socket folder is entered
    // here.
    inst.answering = QStringList{QStringLiteral("/var/run/postgresql")};
    const QString program = setupProgram();
    // Program and parameters are two keys; the run below shows them as a path and a separate
    // argument list.
    Config()->setProfile(kKeyMsdeInst, kServerSection, program);
    Config()->setProfile(kKeyMsdeParm, kServerSection, QStringLiteral("--unattended"));
    inst.record.runs.clear();
    inst.boxes.answer(forms::vbYes);
    // Starts as false, so the test also fails if the setup prompt never opens.
    bool disabledDuringPass = false;
    modal.answer([&](QDialog& d) {
        disabledDuringPass = !window->cmdOK->isEnabled() && !window->cmdCancel->isEnabled() &&
                             !window->tabConfig->isEnabled() && !window->chkUpgrade->isEnabled();
        EXPECT_EQ(window->tabConfig->selectedKey(), QStringLiteral("SERVER"));
        d.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    EXPECT_THROW(window->cmdOK->click(), ProgramEnded);
    EXPECT_TRUE(disabledDuringPass);
    // The setup ran as confirmed, then the upgrade took the server it found, then the
    // conversion, all recorded for the run after the restart that ended the tool.
    ASSERT_FALSE(inst.record.runs.empty());
    // The first run is the setup program only because the list was cleared after loading.
    EXPECT_EQ(inst.record.runs[0].program, program);
    EXPECT_EQ(inst.record.runs[0].arguments, QStringList{QStringLiteral("--unattended")});
    EXPECT_EQ(server(kKeyUpgrade), QStringLiteral("/var/run/postgresql"));
    EXPECT_FALSE(server(kKeyConvert).isEmpty());
    // The state is kept in a section named after the computer, apart from the server keys that all
    // machines share.
    EXPECT_EQ(profile(kKeyState, ComputerName()), QStringLiteral("Boot"));
    ASSERT_EQ(inst.record.opened.size(), 1u);
    EXPECT_EQ(inst.record.opened[0].first, inst.toolPath());
    EXPECT_EQ(inst.record.exits, std::vector<int>{0});
}

} // namespace
