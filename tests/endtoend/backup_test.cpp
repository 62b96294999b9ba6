// The office's backups: the day's automatic backup made by the first start, and the backup the
// administrator makes and restores in the setup window (Tools, Setup), after which the week in
// the main window looks as it did before the change.
#include "data/Events.h"
#include "data/Root.h"
#include "data/StgMSSQL.h"
#include "forms/tests/msgboxscript.h"
#include "shell/startup/clsAutoClean.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/frmSetup.h"
#include "tests/endtoend/stepoffice.h"
#include "timegrid/varnettactl.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

namespace endtoend {
namespace {

using PelmoraShell::frmSetup;

class Backups : public StepOffice {
protected:
    // Where the storage writes backups: beside the file database, or the machine's dump folder.
    QString backupFolder() const { return GetParam() == Engine::Sqlite ? sharedFolder() : home(QStringLiteral("dumps")); }
    QStringList backups() const
    {
        return QDir(backupFolder()).entryList({QStringLiteral("AUTOBAK.*")}, QDir::Files, QDir::Name);
    }
    // A backup of that name: the file itself, or the server's dump device file.
    bool hasBackup(const QString& name) const
    {
        const QStringList all = backups();
        return all.contains(name) || (GetParam() == Engine::Postgres && all.contains(name + PelmoraData::kDeviceExtension));
    }
    QImage grid() const
    {
        QApplication::processEvents();
        return mainWindow()->vnwMain->grab().toImage();
    }
    forms::ScriptedMessageBoxes boxes;
};

TEST_P(Backups, TheDaysBackupAndTheSetupWindowsRestore)
{
    PELMORA_SKIP_WITHOUT_SERVER(GetParam() == Engine::Postgres);
    openOffice();
    if (HasFatalFailure())
        return;
    PelmoraShell::frmMain& w = *mainWindow();

    // The first start made the day's backup, named after the database.
    const QString database =
        GetParam() == Engine::Sqlite ? QStringLiteral("Pelmora.mdb") : serverDatabase;
    ASSERT_TRUE(hasBackup(PelmoraShell::kAutoBackupPrefix + database)) << backups().join(QStringLiteral(", ")).toStdString();

    w.RefreshWindow(0, 0);
    const QStringList before = weekTexts();
    ASSERT_TRUE(before.join(QLatin1Char('\n')).contains(QStringLiteral("Messe i Herning"))) << before.join(QLatin1Char('\n')).toStdString();
    const QImage pictureBefore = grid();
    picture(w, QStringLiteral("07-week-before"));

    // The administrator backs up in the setup window.
    bool backupShown = false;
    modal.answer([&](QDialog& d) {
        auto& f = dynamic_cast<frmSetup&>(d);
        f.txtPassword[0]->setText(QString());
        f.cmdLogin->click();
        EXPECT_EQ(f.CurrentTab().toStdString(), "DATABASE");
        backupShown = f.cmdBackup->isVisible() && f.cmdRestore->isVisible();
        picture(d, QStringLiteral("07-setup-backup"));
        f.cmdBackup->click();
        f.cmdClose->click();
    });
    QApplication::setActiveWindow(&w);
    w.mnuSetup->trigger();
    ASSERT_EQ(firstError().toStdString(), "");
    EXPECT_TRUE(backupShown);
    EXPECT_TRUE(hasBackup(PelmoraShell::kSetupBackupName)) << backups().join(QStringLiteral(", ")).toStdString();

    // The week changes: the fair is dropped, the course moves a day on, a new visit.
    write([&] {
        auto events = PelmoraShell::State().Root->CreateEvents();
        events->Remove(key[QStringLiteral("Messe")], 0);
        events->Update(key[QStringLiteral("Svejsekursus")], 0, key[QStringLiteral("Erik Gran")], key[QStringLiteral("Kursus")],
                       weekStart + 4 + 9.0 / 24, weekStart + 4 + 12.0 / 24, QStringLiteral("Kursus i svejsning"));
        events->AddNew(key[QStringLiteral("Bo Dahl")], key[QStringLiteral("Kunde")], weekStart + 9.0 / 24,
                       weekStart + 11.0 / 24, QStringLiteral("Besøg hos Fjordkraft"));
    });
    w.RefreshWindow(0, 0);
    const QStringList changed = weekTexts();
    EXPECT_NE(changed, before);
    EXPECT_FALSE(changed.join(QLatin1Char('\n')).contains(QStringLiteral("Messe i Herning")));
    picture(w, QStringLiteral("07-week-changed"));

    // Restored from the setup window (the question answered Yes), the week is as it was.
    boxes.answer(forms::vbYes);
    modal.answer([&](QDialog& d) {
        auto& f = dynamic_cast<frmSetup&>(d);
        f.txtPassword[0]->setText(QString());
        f.cmdLogin->click();
        f.cmdRestore->click();
        f.cmdClose->click();
    });
    w.mnuSetup->trigger();
    ASSERT_EQ(firstError().toStdString(), "");
    EXPECT_EQ(boxes.unanswered(), 0u);
    EXPECT_EQ(modal.unanswered(), 0u);
    EXPECT_EQ(weekTexts(), before);
    EXPECT_EQ(grid(), pictureBefore);
    picture(w, QStringLiteral("07-week-restored"));

    // The day's backup was neither replaced nor used: it still holds the empty first start.
    EXPECT_TRUE(hasBackup(PelmoraShell::kAutoBackupPrefix + database));
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Backups, ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
} // namespace endtoend
