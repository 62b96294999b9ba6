// The data-link editor on files in a temporary folder: what it shows of a file, what OK writes
// (other entries kept, never a password), Cancel and a refused OK writing nothing, a missing file
// created, and the browse button.
#include "connection/datalink/editor/datalinkeditor.h"

#include "connection/database.h"
#include "forms/tests/filedialogscript.h"
#include "forms/tests/modalscript.h"
#include "forms/tests/msgboxscript.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

using datalink::DataLinkEditor;

namespace {

// QApplication keeps a reference to argc and uses argv for its whole life, so both are static. The
// object is made on the first call, shared by all tests and never deleted, which avoids tearing it
// down among the other statics at exit.
QApplication& app()
{
    static int argc = 1;
    static char arg0[] = "datalink_editor_tests";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// A data-link file in its published form: UTF-16LE with a mark, the two header lines, the string.
void writeLink(const QString& path, const QString& initString)
{
    const QString text = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n") +
                         initString + QStringLiteral("\r\n");
    // The length is given explicitly, and the mark goes in as raw bytes ahead of the text.
    QByteArray bytes("\xFF\xFE", 2);
    // utf16() yields units in the machine's own byte order, so this gives UTF-16LE on a
    // little-endian machine: "[" becomes 5B 00. Each unit takes two bytes, hence the doubled size.
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns the bytes undecoded, so comparing before and after reveals any rewrite, even one that
// keeps the same meaning.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads the link through the same ReadStorage that the editor uses, so a test sees what the next
// reader of the file would get.
QString linkOf(const QString& path)
{
    Velkor::Database db;
    QString file = path;
    db.ReadStorage(file);
    return db.Connection()->ConnectionString();
}

// Looks a widget up by the object name given in the editor's constructor. EXPECT_NE is used
// because the ASSERT_ macros need a function returning void; the failure message carries the
// missing name.
template <class T>
T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Each test gets a new fixture, and with it an empty folder and fresh scripts for the modal show,
// the message boxes and the file dialog. The link file does not exist until a test writes it.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The members are built before SetUp runs, so none of them may be a widget: the
        // application exists only from here on.
        app();
        path = QDir(dir.path()).filePath(QStringLiteral("Pelmora.udl"));
    }

    QTemporaryDir dir;
    QString path;
    forms::ScriptedModal modal;
    forms::ScriptedMessageBoxes boxes;
    forms::ScriptedFileDialogs files;
};

TEST_F(EditorTest, ShowsTheFileDatabaseOfALink)
{
    writeLink(path, QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/srv/pelmora/Pelmora.mdb"));
    DataLinkEditor editor(path);
    EXPECT_TRUE(child<QRadioButton>(editor, "optFile")->isChecked());
    EXPECT_EQ(child<QLineEdit>(editor, "txtDataSource")->text(), QStringLiteral("/srv/pelmora/Pelmora.mdb"));
    // The editor is never shown here, so isVisible() would be false for every child. isHidden()
    // tells whether showProvider() hid the widget itself.
    EXPECT_FALSE(child<QPushButton>(editor, "cmdBrowse")->isHidden());
    EXPECT_TRUE(child<QLineEdit>(editor, "txtCatalog")->isHidden());
}

TEST_F(EditorTest, ShowsTheServerOfALink)
{
    writeLink(path, QStringLiteral("Provider=SQLOLEDB.1;Data Source=db.example:5433;Initial Catalog=pelmora;User Id=cal"));
    DataLinkEditor editor(path);
    EXPECT_TRUE(child<QRadioButton>(editor, "optServer")->isChecked());
    // The port stays part of the data source text; the editor does not split it off.
    EXPECT_EQ(child<QLineEdit>(editor, "txtDataSource")->text(), QStringLiteral("db.example:5433"));
    EXPECT_EQ(child<QLineEdit>(editor, "txtCatalog")->text(), QStringLiteral("pelmora"));
    EXPECT_EQ(child<QLineEdit>(editor, "txtUser")->text(), QStringLiteral("cal"));
    EXPECT_TRUE(child<QPushButton>(editor, "cmdBrowse")->isHidden());
}

// The starting link has two kinds of password entry, which must go, and a Mode entry that the
// editor has no field for, which must stay.
TEST_F(EditorTest, OKWritesTheServerKeepsOtherEntriesAndDropsEveryPassword)
{
    writeLink(path, QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/old/Pelmora.mdb;"
                                   "Jet OLEDB:Database Password=secret;Password=other;Mode=Share Deny None"));
    // The script is set before Edit() because Edit() returns only once the modal show is over; it
    // plays the user on the open dialog.
    modal.answer([](QDialog& d) {
        child<QRadioButton>(d, "optServer")->setChecked(true);
        child<QLineEdit>(d, "txtDataSource")->setText(QStringLiteral("/run/postgresql"));
        child<QLineEdit>(d, "txtCatalog")->setText(QStringLiteral("pelmora"));
        child<QLineEdit>(d, "txtUser")->setText(QStringLiteral("cal"));
        child<QPushButton>(d, "cmdOK")->click();
    });
    EXPECT_TRUE(DataLinkEditor::Edit(path));
    const QString link = linkOf(path);
    EXPECT_TRUE(link.contains(QStringLiteral("Provider=SQLOLEDB.1"))) << link.toStdString();
    EXPECT_TRUE(link.contains(QStringLiteral("Data Source=/run/postgresql"))) << link.toStdString();
    EXPECT_TRUE(link.contains(QStringLiteral("Initial Catalog=pelmora"))) << link.toStdString();
    EXPECT_TRUE(link.contains(QStringLiteral("User Id=cal"))) << link.toStdString();
    EXPECT_TRUE(link.contains(QStringLiteral("Mode=Share Deny None"))) << link.toStdString();
    // linkOf() passes through ReadStorage, so the passwords are looked for in the file's own
    // bytes.
    const QByteArray raw = bytesOf(path);
    EXPECT_FALSE(raw.contains(QStringLiteral("secret").toUtf8()));
    // Skips the two bytes of the mark and halves the rest to count UTF-16 units. Leaving off the
    // first letter finds both "Password" and "password".
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData() + 2), (raw.size() - 2) / 2)
                  .indexOf(QStringLiteral("assword")),
              -1);
    EXPECT_TRUE(boxes.requests().empty());
}

TEST_F(EditorTest, CancelWritesNothing)
{
    writeLink(path, QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/old/Pelmora.mdb"));
    const QByteArray before = bytesOf(path);
    // The field is changed first, so the test would notice if Cancel saved the edit.
    modal.answer([](QDialog& d) {
        child<QLineEdit>(d, "txtDataSource")->setText(QStringLiteral("/new/Pelmora.mdb"));
        child<QPushButton>(d, "cmdCancel")->click();
    });
    EXPECT_FALSE(DataLinkEditor::Edit(path));
    EXPECT_EQ(bytesOf(path), before);
}

TEST_F(EditorTest, AnEmptyDataSourceIsRefusedAndNothingIsWritten)
{
    writeLink(path, QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/old/Pelmora.mdb"));
    const QByteArray before = bytesOf(path);
    // The refusal opens a message box inside the click on OK, so its answer must be ready
    // beforehand.
    boxes.answer(forms::vbOK);
    bool stayedOpen = false;
    modal.answer([&](QDialog& d) {
        // Two spaces rather than nothing, to show that the text is trimmed before the check.
        child<QLineEdit>(d, "txtDataSource")->setText(QStringLiteral("  "));
        child<QPushButton>(d, "cmdOK")->click();
        // Taken right after the click, since accept() would have hidden the dialog by then.
        stayedOpen = d.isVisible();
    });
    // The script ends without closing the dialog, and that must not count as accepted.
    EXPECT_FALSE(DataLinkEditor::Edit(path));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].prompt, QStringLiteral("Enter the database file."));
    EXPECT_EQ(bytesOf(path), before);
}

TEST_F(EditorTest, AMissingFileIsCreatedForTheFileDatabaseChosenByBrowsing)
{
    // Guards the premise: with a file already there, the test would not show that OK creates one.
    ASSERT_FALSE(QFile::exists(path));
    files.answer(QStringLiteral("/data/Pelmora.mdb"));
    modal.answer([](QDialog& d) {
        EXPECT_TRUE(child<QRadioButton>(d, "optFile")->isChecked());
        child<QPushButton>(d, "cmdBrowse")->click();
        child<QPushButton>(d, "cmdOK")->click();
    });
    EXPECT_TRUE(DataLinkEditor::Edit(path));
    EXPECT_EQ(linkOf(path), QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/Pelmora.mdb"));
    ASSERT_EQ(files.requests().size(), 1u);
    // The data source was empty, so browsing had to start in the link file's folder, which is the
    // temporary one.
    EXPECT_EQ(files.requests()[0].fileName, dir.path());
}

TEST_F(EditorTest, AFolderThatCannotBeWrittenIsReported)
{
    // The subfolder "missing" is never created, so the write has nowhere to go.
    const QString bad = QDir(dir.path()).filePath(QStringLiteral("missing/Pelmora.udl"));
    boxes.answer(forms::vbOK);
    modal.answer([](QDialog& d) {
        child<QLineEdit>(d, "txtDataSource")->setText(QStringLiteral("/data/Pelmora.mdb"));
        child<QPushButton>(d, "cmdOK")->click();
        // The refused OK leaves the dialog open, so the script cancels it, and Edit() returns
        // False.
        d.reject();
    });
    EXPECT_FALSE(DataLinkEditor::Edit(bad));
    ASSERT_EQ(boxes.requests().size(), 1u);
    // Only part of the prompt is compared, because the full text includes the temporary path.
    EXPECT_TRUE(boxes.requests()[0].prompt.contains(QStringLiteral("could not be written")));
    EXPECT_FALSE(QFile::exists(bad));
}

} // namespace
