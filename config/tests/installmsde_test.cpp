// The setup prompt: what it shows, what it returns, and its file dialog.
#include "config/frmInstallMSDE.h"
#include "config/tests/configtest.h"
#include "forms/msgbox.h"
#include "forms/tests/filedialogscript.h"
#include "forms/tests/formstesting.h"
#include "forms/tests/modalscript.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace PelmoraConfig;

namespace {

// Replaces the form's list of mount points, which is shared by the whole process, and puts the
// former one back at the end of the scope. Scopes may be nested: a test's own list lies on top of
// the fixture's, and the two are undone in reverse order.
class ScopedMounts {
public:
    explicit ScopedMounts(QStringList mounts)
        : m_previous(frmInstallMSDE::setMountList([mounts] { return mounts; })) {}
    ~ScopedMounts() { frmInstallMSDE::setMountList(std::move(m_previous)); }

private:
    frmInstallMSDE::MountList m_previous;
};

class InstallPromptTest : public ::testing::Test {
protected:
    InstallPromptTest() { forms::testing::EnsureApplication(); }

    // An existing setup program in the test's folder.
    QString setupProgram()
    {
        const QString path = inst.path(QStringLiteral("cdrom/setup/pg-setup"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n");
        // The file is not closed by hand; the destructor of `f` writes out the buffer and closes
        // it on return, before a caller can use the path.
        return path;
    }
    // The cast is unchecked. It holds because the scripts here answer the dialog that
    // `frmInstallMSDE` itself shows.
    static frmInstallMSDE& prompt(QDialog& d) { return static_cast<frmInstallMSDE&>(d); }

    configtest::Installation inst;
    forms::ScriptedModal modal;
    // Only the root by default, so the prompt does not depend on what is mounted on the machine
    // running the tests.
    ScopedMounts mounts{QStringList{QStringLiteral("/")}};
};

TEST_F(InstallPromptTest, AnExistingDefaultIsStillShownAndOKReturnsItEndingInOneBlank)
{
    const QString program = setupProgram();
    const QString folder = QFileInfo(program).absolutePath();
    // Makes the program's own folder a mount point, so the prompt must name that folder and not
    // the root.
    ScopedMounts cdrom{QStringList{QStringLiteral("/"), folder}};
    QString shown;
    // Scripts are queued before `Execute`, which returns only after the dialog has closed. What a
    // test wants to know of the controls is therefore read inside the script.
    modal.answer([&](QDialog& d) {
        auto& w = prompt(d);
        shown = w.txtPath->text();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("MSDE Installation"));
        EXPECT_EQ(w.lblPrompt->text(),
                  QStringLiteral("Insert Pel Mora CD i drive '") + folder + QStringLiteral("', or type the path to MSDE folder."));
        EXPECT_EQ(w.lblPath->text(), QStringLiteral("Path"));
        EXPECT_EQ(w.cmdBrowse->text(), QStringLiteral("Browse..."));
        EXPECT_EQ(w.cmdOK->text(), QStringLiteral("OK"));
        EXPECT_EQ(w.cmdCancel->text(), QStringLiteral("Cancel"));
        w.cmdOK->click();
    });
    // The command is the program, one blank and the parameters. With no parameters the blank
    // remains at the end, in the text shown as well as in the result.
    EXPECT_EQ(frmInstallMSDE::Execute(program, QString()), program + QLatin1Char(' '));
    EXPECT_EQ(shown, program + QLatin1Char(' '));
    EXPECT_EQ(modal.shown(), std::vector<QString>{QStringLiteral("frmInstallMSDE")});
    EXPECT_TRUE(inst.boxes.requests().empty());
}

TEST_F(InstallPromptTest, PictureOfADefaultCommand)
{
    const QString program = QStringLiteral("/usr/bin/pkexec");
    modal.answer([&](QDialog& d) {
        auto& w = prompt(d);
        EXPECT_EQ(w.txtPath->text(), QStringLiteral("/usr/bin/pkexec apt-get install -y postgresql"));
        forms::testing::SavePicture(&w, QStringLiteral("frmInstallMSDE"));
        // Cancelling gives an empty result, so this test starts nothing and needs no file of its
        // own.
        w.cmdCancel->click();
    });
    EXPECT_EQ(frmInstallMSDE::Execute(program, QStringLiteral("apt-get install -y postgresql")), QString());
}

TEST_F(InstallPromptTest, CancelOrClosingGivesNothingAndNoBox)
{
    const QString program = setupProgram();
    modal.answer([](QDialog& d) { prompt(d).cmdCancel->click(); });
    EXPECT_EQ(frmInstallMSDE::Execute(program, QStringLiteral("-q")), QString());
    // Closing the window is Cancel too.
    modal.answer([](QDialog& d) { d.close(); });
    EXPECT_EQ(frmInstallMSDE::Execute(program, QStringLiteral("-q")), QString());
    // The program exists and parameters are given, so the empty results above come from the
    // cancelling alone, which must not complain with a box.
    EXPECT_TRUE(inst.boxes.requests().empty());
}

TEST_F(InstallPromptTest, OKWithAnEmptyTextShows2492AndStaysOpen)
{
    const QString program = setupProgram();
    inst.boxes.answer(forms::vbOK);
    bool stayedOpen = false;
    modal.answer([&](QDialog& d) {
        auto& w = prompt(d);
        w.txtPath->clear();
        w.cmdOK->click();
        // Read between the two clicks: an empty text is refused while the dialog is open, and the
        // user can correct it there. The second click, with a text, closes it.
        stayedOpen = w.isVisible();
        w.txtPath->setText(program + QStringLiteral(" -q"));
        w.cmdOK->click();
    });
    EXPECT_EQ(frmInstallMSDE::Execute(program, QStringLiteral("-q")), program + QStringLiteral(" -q"));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(inst.boxes.requests().size(), 1u);
    EXPECT_EQ(inst.boxes.requests()[0].prompt, QStringLiteral("Cannot find MSDE setup."));
    EXPECT_EQ(inst.boxes.requests()[0].icon(), forms::vbExclamation);
}

// Two different checks lead to the same message. An empty text is caught with the dialog still
// open, whereas a missing program is noticed only after OK has closed it, and the result is then
// empty.
TEST_F(InstallPromptTest, AMissingRememberedProgramGives2492AfterClosingAndNothing)
{
    const QString missing = inst.path(QStringLiteral("nowhere/setup"));
    inst.boxes.answer(forms::vbOK);
    // Starts as true so that a script that never ran makes the test fail.
    bool boxWhileOpen = true;
    modal.answer([&](QDialog& d) {
        auto& w = prompt(d);
        // A program typed into the text leaves the remembered one as it was.
        w.txtPath->setText(setupProgram() + QStringLiteral(" -q"));
        w.cmdOK->click();
        boxWhileOpen = !inst.boxes.requests().empty();
    });
    EXPECT_EQ(frmInstallMSDE::Execute(missing, QStringLiteral("-q")), QString());
    EXPECT_FALSE(boxWhileOpen);
    ASSERT_EQ(inst.boxes.requests().size(), 1u);
    EXPECT_EQ(inst.boxes.requests()[0].prompt, QStringLiteral("Cannot find MSDE setup."));
}

TEST_F(InstallPromptTest, BrowseKeepsTheParametersAndACancelledDialogChangesNothing)
{
    const QString missing = inst.path(QStringLiteral("nowhere/setup"));
    const QString chosen = setupProgram();
    forms::ScriptedFileDialogs files;
    // The answers are used in order: the first, empty one is a cancelled file dialog, the second
    // picks the existing program.
    files.answer(QString());
    files.answer(chosen);
    modal.answer([&](QDialog& d) {
        auto& w = prompt(d);
        w.cmdBrowse->click();
        EXPECT_EQ(w.txtPath->text(), missing + QStringLiteral(" --unattended"));
        w.cmdBrowse->click();
        // Browsing replaces the program part only; the parameters that were there stay behind it.
        EXPECT_EQ(w.txtPath->text(), chosen + QStringLiteral(" --unattended"));
        // Edited parameters are what runs; the check is made on the browsed program.
        w.txtPath->setText(chosen + QStringLiteral(" --unattended --port 5433"));
        w.cmdOK->click();
    });
    EXPECT_EQ(frmInstallMSDE::Execute(missing, QStringLiteral("--unattended")),
              chosen + QStringLiteral(" --unattended --port 5433"));
    ASSERT_EQ(files.requests().size(), 2u);
    EXPECT_EQ(files.requests()[0].title, QStringLiteral("Find MSDE Setup"));
    EXPECT_EQ(files.requests()[0].fileName, missing);
    // The second dialog still starts from the missing program, because cancelling the first one
    // changed nothing.
    EXPECT_EQ(files.requests()[1].fileName, missing);
    EXPECT_EQ(files.requests()[0].filter,
              QStringLiteral("MSDE Setup (msdex86.exe) (msdex86.exe);;Programs (*.exe) (*.exe);;All files (*.*) (*)"));
    EXPECT_FALSE(files.requests()[0].forSaving);
    EXPECT_TRUE(inst.boxes.requests().empty());
}

TEST_F(InstallPromptTest, APendingCommandShowsItsProgramAndTheRestAsParameters)
{
    const QString program = setupProgram();
    QString shown;
    modal.answer([&](QDialog& d) {
        shown = prompt(d).txtPath->text();
        prompt(d).cmdOK->click();
    });
    // The quotes mark where the program ends, so a path with blanks stays whole. They are gone
    // from the result, and the two blanks after the closing quote become one, while the two blanks
    // inside the parameters are kept.
    EXPECT_EQ(frmInstallMSDE::ExecuteCommand(QLatin1Char('"') + program + QStringLiteral("\"  -q  --port 5433")),
              program + QStringLiteral(" -q  --port 5433"));
    EXPECT_EQ(shown, program + QStringLiteral(" -q  --port 5433"));
}

// A program, the mount points offered, and the text expected between the quotes of the prompt.
struct PromptCase {
    const char* program;
    std::vector<const char*> mounts;
    const char* drive;
};

class PromptDriveTest : public InstallPromptTest, public ::testing::WithParamInterface<PromptCase> {};

// The mount point is padded with blanks on the left to two characters: "/" becomes " /", no mount
// point becomes two blanks, and the longer "/media/cdrom" stays as it is.
TEST_P(PromptDriveTest, ThePromptNamesTheMountPointFilledFromTheRight)
{
    QStringList list;
    for (const char* m : GetParam().mounts)
        list << QString::fromUtf8(m);
    ScopedMounts scoped{list};
    QString text;
    modal.answer([&](QDialog& d) {
        text = prompt(d).lblPrompt->text();
        prompt(d).cmdCancel->click();
    });
    // The result is of no interest here, as the script cancels; only the prompt's text is
    // compared.
    frmInstallMSDE::Execute(QString::fromUtf8(GetParam().program), QString());
    EXPECT_EQ(text, QStringLiteral("Insert Pel Mora CD i drive '") + QString::fromUtf8(GetParam().drive) +
                        QStringLiteral("', or type the path to MSDE folder."));
}

// The rows cover how the mount point is chosen. "/media/cdrom" does not hold
// "/opt/setup/pg-setup", so the root is named. An empty or relative program has none. "/media/cd"
// must not win over "/media/cdrom" by sharing its first letters, and a slash at the end of a mount
// point is left out of the prompt.
INSTANTIATE_TEST_SUITE_P(
    Drives, PromptDriveTest,
    ::testing::Values(PromptCase{"/opt/setup/pg-setup", {"/", "/media/cdrom"}, " /"},
                      PromptCase{"", {"/"}, "  "},
                      PromptCase{"setup/pg-setup", {"/"}, "  "},
                      PromptCase{"/media/cdrom/pg-setup", {"/", "/media/cd", "/media/cdrom"}, "/media/cdrom"},
                      PromptCase{"/media/cdrom", {"/", "/media/cdrom/"}, "/media/cdrom"},
                      PromptCase{"/srv/pg-setup", {}, "  "}));

} // namespace
