// The start and end of a run and the tool's error routines.
#include "config/clsConfig.h"
#include "config/modConfig.h"
#include "config/profilekeys.h"
#include "config/tests/configtest.h"
#include "platform/win32/profile.h"

#include <QFile>
#include <QTemporaryDir>

using namespace PelmoraConfig;
using configtest::Installation;

namespace {

// ---- ShowError and RaiseAppError

struct ShowCase {
    const char* name;
    // The flags a caller hands to ShowError, which need not be the flags of the box: the critical
    // style 16 comes out as 17 in buttons.
    int32_t style;
    int32_t number;
    QString description;
    int32_t answer;       // 0: no box expected
    int32_t buttons;      // of the box
    QString shown;        // its text
    // True when ShowError must leave by throwing ProgramEnded instead of returning.
    bool ends;
};

class ShowErrorTable : public ::testing::TestWithParam<ShowCase> {};

TEST_P(ShowErrorTable, ShowsAndEndsOnlyWhenCriticalAndCancelled)
{
    const ShowCase& c = GetParam();
    Installation inst;
    // The answer has to be waiting before the call, as the box is answered while ShowError runs.
    // With 0 none is given, and the test demands that no box was asked for.
    if (c.answer)
        inst.boxes.answer(c.answer);
    bool ended = false;
    try {
        ShowError(c.style, com::ComError(c.number, QStringLiteral("Src"), c.description));
    } catch (const ProgramEnded&) {
        ended = true;
    }
    EXPECT_EQ(ended, c.ends);
    if (!c.answer) {
        EXPECT_TRUE(inst.boxes.requests().empty());
        return;
    }
    ASSERT_EQ(inst.boxes.requests().size(), 1u);
    EXPECT_EQ(inst.boxes.requests()[0].buttons, c.buttons);
    EXPECT_EQ(inst.boxes.requests()[0].prompt, c.shown);
    EXPECT_EQ(inst.boxes.requests()[0].title, QStringLiteral("Src"));
}

// Application numbers lie on top of 0x80040000: 2320 is 0x910, so this is 0x80040910.
const int32_t k2320 = com::appErrorNumber(2320);
const QString kText2320 = QStringLiteral("Installation of Pel Mora Server is completed.");

// Critical boxes add a Cancel button: 16 + 1 = 17. In OnlyTheIconBitsCount, 16 + 4 + 256 is cut
// down to the icon's 16 before the 1 is added. An empty text is filled from the tool's texts only
// for an application number: 5 lies below that range, and 0x80050910 lies above it although its
// low half is 2320 as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShowErrorTable,
    ::testing::Values(
        ShowCase{"NoErrorNoBox", 16, 0, QString(), 0, 0, QString(), false},
        ShowCase{"ExclamationNeverEnds", 48, k2320, QStringLiteral("x"), forms::vbOK, 48, QStringLiteral("x"), false},
        ShowCase{"CriticalCancelEnds", 16, k2320, QStringLiteral("x"), forms::vbCancel, 17, QStringLiteral("x"), true},
        ShowCase{"CriticalOkReturns", 16, k2320, QStringLiteral("x"), forms::vbOK, 17, QStringLiteral("x"), false},
        ShowCase{"OnlyTheIconBitsCount", 16 + 4 + 256, k2320, QStringLiteral("x"), forms::vbOK, 17, QStringLiteral("x"), false},
        ShowCase{"EmptyTextFilledInsideTheRange", 48, k2320, QString(), forms::vbOK, 48, kText2320, false},
        ShowCase{"EmptyTextStaysOutsideTheRange", 48, 5, QString(), forms::vbOK, 48, QString(), false},
        ShowCase{"EmptyTextStaysAboveTheRange", 48, static_cast<int32_t>(0x80050000u + 2320), QString(), forms::vbOK,
                 48, QString(), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RaiseAppError, NumberSourceAndText)
{
    Installation inst;
    try {
        RaiseAppError(2492);
    } catch (const com::ComError& e) {
        // number() is signed and negative here, so it is compared as unsigned: 0x80040000 + 2492
        // (0x9BC) = 0x800409BC.
        EXPECT_EQ(static_cast<uint32_t>(e.number()), 0x800409BCu);
        EXPECT_EQ(e.source(), QStringLiteral("Config"));
        EXPECT_EQ(e.description(), QStringLiteral("Cannot find MSDE setup."));
    }
    try {
        // A source and text given by the caller take the place of "Config" and the tool's own
        // text.
        RaiseAppError(2090, QStringLiteral("Mine"), QStringLiteral("said"));
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.source(), QStringLiteral("Mine"));
        EXPECT_EQ(e.description(), QStringLiteral("said"));
    }
}

TEST(Guarded, HandsTheFailureToShowErrorWithTheHandlersStyle)
{
    Installation inst;
    inst.boxes.answer(forms::vbOK);
    // Guarded gives false after a failure that ShowError has shown and returned from, and true
    // when the work ran through, in which case no box appears and no answer is needed.
    EXPECT_FALSE(Guarded(48, [] { RaiseAppError(2492); }));
    ASSERT_EQ(inst.boxes.requests().size(), 1u);
    EXPECT_EQ(inst.boxes.requests()[0].buttons, 48);
    EXPECT_TRUE(Guarded(48, [] {}));

    inst.boxes.answer(forms::vbCancel);
    // Exceptions other than ComError are shown too, with their what() as the text. Style 16
    // answered with Cancel ends the program, so ProgramEnded must pass out of Guarded and not be
    // caught as one more failure.
    EXPECT_THROW(Guarded(16, [] { throw std::runtime_error("boom"); }), ProgramEnded);
    EXPECT_EQ(inst.boxes.requests().back().prompt, QStringLiteral("boom"));
}

// ---- The log

// The log names people and databases: its folder and file are the user's alone, also where an
// earlier release made them open to others.
TEST(LogInfo, TheStateFolderAndItsLogAreTheUsersAlone)
{
    QTemporaryDir state;
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    Services plain = services();
    // With no log file named in the services, LogFilePath works it out from XDG_STATE_HOME, which
    // is the path under test here.
    plain.logFile.clear();
    {
        ScopedServices scope(plain);
        const QString folder = state.filePath(QStringLiteral("pelmora"));
        ASSERT_EQ(LogFilePath(), folder + QStringLiteral("/config.log"));
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                            QFile::WriteOther | QFile::ExeOther;
        LogInfo(QStringLiteral("first"));
        // On Unix, permissions() also reports the rights of the current user in separate bits. The
        // mask drops those and leaves owner, group and others to compare, so the folder must be
        // exactly rwx for its owner.
        EXPECT_EQ(QFile::permissions(folder) & (others | QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(QFile::permissions(LogFilePath()) & (others | QFile::ExeOwner), QFile::Permissions());
        // Qt keeps owner, user, group and others in one hex digit each, so 0x7755 is mode 755 and
        // the 0x6644 below is mode 644. Both open the log to others, and the next LogInfo must
        // close the existing folder and file again, not only new ones.
        QFile::setPermissions(folder, QFileDevice::Permissions(0x7755));
        QFile::setPermissions(LogFilePath(), QFileDevice::Permissions(0x6644));
        LogInfo(QStringLiteral("second"));
        EXPECT_EQ(QFile::permissions(folder) & others, QFile::Permissions());
        EXPECT_EQ(QFile::permissions(LogFilePath()) & others, QFile::Permissions());
    }
    qputenv("XDG_STATE_HOME", saved);
}

// ---- StartUp

TEST(StartUp, ReadsTheMachinesSharedFolderAndRemovesTheResumeEntry)
{
    Installation inst;
    inst.machine().setString(configtest::kInstallationKey, kSettingSharedFolder, inst.shared());
    // Stands for the entry an earlier run left in order to be started again. StartUp must use it
    // up, or the tool would be started once more later.
    inst.machine().setString(kRunOnceKey, kRunOnceName, inst.toolPath());
    StartUp();
    ASSERT_TRUE(Config());
    EXPECT_EQ(MachineSharedFolder(), inst.shared());
    EXPECT_TRUE(inst.log().contains(QStringLiteral("\tInformation\tSharedFolder: selected ") + inst.shared() + "\n"));
    EXPECT_FALSE(inst.machine().value(kRunOnceKey, kRunOnceName).has_value());
    EXPECT_EQ(AppText(2000), QStringLiteral("Pel Mora Configuration"));
}

// A machine without the setting is no error: StartUp goes on with an empty folder, and the log
// line simply ends after "selected ".
TEST(StartUp, AMissingSettingIsLoggedEmpty)
{
    Installation inst;
    StartUp();
    EXPECT_EQ(MachineSharedFolder(), QString());
    EXPECT_TRUE(inst.log().contains(QStringLiteral("\tInformation\tSharedFolder: selected \n")));
}

TEST(StartUp, ADamagedMachineSettingsFileEndsItWithTheStoresError)
{
    Installation inst;
    // Read after the Installation is made, so that it names the settings file this test uses.
    // Opening it for writing below empties it, which leaves the bad line as its whole content.
    const QString file = qEnvironmentVariable("PELMORA_MACHINE_SETTINGS");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this line is no setting\n");
    f.close();
    try {
        StartUp();
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_TRUE(e.description().contains(file)) << e.description().toStdString();
    }
    // A StartUp that failed must not leave a configuration behind, since EndProgram acts on one
    // when it finds it.
    EXPECT_FALSE(Config());
}

// ---- EndProgram: State x Progress

struct EndCase {
    const char* name;
    QString state;
    int32_t progress;
    bool mainProgramExists;
    bool box;          // 2320 shown
    bool startsMain;
    bool resumes;      // resume entry written and a new run started
};

class EndProgramTable : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndProgramTable, ResumesOrCompletesOrOnlyEnds)
{
    const EndCase& c = GetParam();
    Installation inst;
    if (c.mainProgramExists) {
        // Opening the file for writing creates it. An empty file is enough, since the main program
        // is only looked for and its start is recorded, not carried out.
        QFile main(inst.toolFolder() + QStringLiteral("/Pelmora"));
        ASSERT_TRUE(main.open(QIODevice::WriteOnly));
    }
    // StartUp comes first because it creates the object behind Config(). It also clears the resume
    // entry, so an entry found at the end was written by EndProgram.
    StartUp();
    Config()->setSharedFolder(inst.shared());
    if (!c.state.isEmpty())
        Config()->setProfile(kKeyState, QString(), c.state);
    Config()->setProgress(c.progress);
    if (c.box)
        inst.boxes.answer(forms::vbOK);

    // Only a weak pointer is kept: a shared one would hold the configuration alive and hide
    // whether EndProgram had let go of it.
    std::weak_ptr<clsConfig> released = Config();
    EXPECT_THROW(EndProgram(), ProgramEnded);
    EXPECT_EQ(inst.record.exits, std::vector<int>{0});
    EXPECT_TRUE(released.expired());

    ASSERT_EQ(inst.boxes.requests().size(), c.box ? 1u : 0u);
    if (c.box) {
        EXPECT_EQ(inst.boxes.requests()[0].prompt, QStringLiteral("Installation of Pel Mora Server is completed."));
        EXPECT_EQ(inst.boxes.requests()[0].buttons, forms::vbInformation);
        EXPECT_EQ(inst.boxes.requests()[0].title, QStringLiteral("Pel Mora Configuration"));
    }
    std::vector<std::pair<QString, QString>> opened;
    if (c.startsMain)
        opened.emplace_back(inst.toolFolder() + QStringLiteral("/Pelmora"), inst.toolFolder());
    if (c.resumes)
        opened.emplace_back(inst.toolPath(), inst.toolFolder()); // the path with its blank, one argument
    // The whole list is compared, so a program started twice, or one that should not start at all,
    // fails as well. When neither flag is set, the list must be empty.
    EXPECT_EQ(inst.record.opened, opened);
    const auto entry = inst.machine().value(kRunOnceKey, kRunOnceName);
    EXPECT_EQ(entry.has_value(), c.resumes);
    if (entry) {
        EXPECT_EQ(entry->text, inst.toolPath());
    }
}

// The boot state resumes whatever the progress is, 0 or 4. With the done state, progress 4 brings
// the closing box, and the main program starts only if its file exists; progress 1 brings neither.
// Without a state the run just ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndProgramTable,
    ::testing::Values(EndCase{"BootResumes", kStateBoot, 0, true, false, false, true},
                      EndCase{"BootAfterConversionStillResumes", kStateBoot, 4, true, false, false, true},
                      EndCase{"DoneAfterConversionStartsTheMainProgram", kStateDone, 4, true, true, true, false},
                      EndCase{"DoneAfterConversionWithoutTheMainProgram", kStateDone, 4, false, true, false, false},
                      EndCase{"DoneOtherwiseOnlyEnds", kStateDone, 1, true, false, false, false},
                      EndCase{"NoStateOnlyEnds", QString(), 3, true, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EndProgram, ARestartThatCannotStartIsLogged)
{
    Installation inst;
    StartUp();
    Config()->setSharedFolder(inst.shared());
    Config()->setProfile(kKeyState, QString(), kStateBoot);
    // The recorded start now reports failure with code 2. EndProgram must still end the program in
    // the usual way, with the code in the log as the only trace.
    inst.shellResult = 2;
    EXPECT_THROW(EndProgram(), ProgramEnded);
    EXPECT_TRUE(inst.log().contains(QStringLiteral("EndProgram: a new run of ") + inst.toolPath() +
                                    QStringLiteral(" could not be started (rc = 2)")));
}

TEST(EndProgram, AResumeEntryThatCannotBeWrittenIsLogged)
{
    Installation inst;
    StartUp();
    Config()->setSharedFolder(inst.shared());
    Config()->setProfile(kKeyState, QString(), kStateBoot);
    // Refuses every registry write from here on. It is set after StartUp and the profile entries,
    // so that only EndProgram meets it, and it is taken away again below because it would
    // otherwise stay in force for later tests.
    PelmoraData::SetRegistryWriteCheck([](const QString&) { return false; });
    EXPECT_THROW(EndProgram(), ProgramEnded);
    PelmoraData::SetRegistryWriteCheck({});
    EXPECT_TRUE(inst.log().contains(QStringLiteral("EndProgram: the resume entry PelmoraConfig could not be written")));
    // The new run is started even though its resume entry could not be written.
    EXPECT_EQ(inst.record.opened.size(), 1u);
}

// StartUp was not called, so there is no configuration to read a state from. The given exit code 3
// is passed on unchanged; without an argument it is 0, as the table test shows.
TEST(EndProgram, WithoutConfigOnlyEnds)
{
    Installation inst;
    EXPECT_THROW(EndProgram(3), ProgramEnded);
    EXPECT_EQ(inst.record.exits, std::vector<int>{3});
    EXPECT_TRUE(inst.record.opened.empty());
}

} // namespace
