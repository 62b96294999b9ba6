// The file-dialog and modal-show seams: the filter conversion, and scripted services that answer
// in order and give the previous service back.
#include "forms/filedialog.h"
#include "forms/modal.h"
#include "forms/tests/filedialogscript.h"
#include "forms/tests/modalscript.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

using namespace forms;

namespace {

// QApplication keeps references to argc and argv, so both must live as long as it does; hence the
// statics. It is created on the first call, by the tests that show widgets, and is never deleted.
QApplication& app()
{
    static int argc = 1;
    static char arg0[] = "forms_dialogs_tests";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// One row of the table. The name becomes the test's suffix, so it may hold only letters, digits
// and underscores.
struct FilterCase {
    const char* name;
    QString vb;
    QString qt;
};

class FileFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FileFilter, BecomesQtsForm)
{
    EXPECT_EQ(QtFileFilter(GetParam().vb), GetParam().qt);
}

// The rows pin four rules: "*.*" becomes "*", semicolons between patterns become spaces, a
// description without a pattern gets no parentheses, and an empty filter stays empty.
INSTANTIATE_TEST_SUITE_P(
    Table, FileFilter,
    ::testing::Values(
        FilterCase{"DataLinks", QStringLiteral("Data access filer|*.udl|All files|*.*"),
                   QStringLiteral("Data access filer (*.udl);;All files (*)")},
        FilterCase{"SeveralPatterns", QStringLiteral("Databases|*.mdb;*.db"), QStringLiteral("Databases (*.mdb *.db)")},
        FilterCase{"DescriptionOnly", QStringLiteral("Anything"), QStringLiteral("Anything")},
        FilterCase{"Empty", QString(), QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileDialogs, AScriptAnswersInOrderAndRecordsTheRequests)
{
    ScriptedFileDialogs files;
    files.answer(QStringLiteral("/tmp/a.udl"));
    // An empty answer is a scripted Cancel. It takes its place in the queue and so does not count
    // as an unscripted question.
    files.answer(QString());
    EXPECT_EQ(GetOpenFileName(nullptr, QStringLiteral("T"), QStringLiteral("/x/Pelmora.udl"), QStringLiteral("F (*)")),
              QStringLiteral("/tmp/a.udl"));
    EXPECT_EQ(GetOpenFileName(nullptr, QStringLiteral("U"), QString(), QString()), QString());
    ASSERT_EQ(files.requests().size(), 2u);
    EXPECT_EQ(files.requests()[0].fileName, QStringLiteral("/x/Pelmora.udl"));
    EXPECT_EQ(files.requests()[1].title, QStringLiteral("U"));
}

TEST(FileDialogs, AnUnscriptedQuestionFailsAndCancels)
{
    ScriptedFileDialogs files;
    // Starts non-empty, so the check for an empty text proves that the call really returned
    // Cancel. The macro catches the script's failure, which would otherwise fail this test, and
    // matches part of its message.
    QString got = QStringLiteral("x");
    EXPECT_NONFATAL_FAILURE(got = GetOpenFileName(nullptr, QStringLiteral("T"), QString(), QString()),
                            "unscripted file dialog");
    EXPECT_EQ(got, QString());
}

// The outer answer is queued before the inner scope opens and must still be there after it closes,
// so the inner question may not use it up.
TEST(FileDialogs, ScopesNestAndRestore)
{
    ScriptedFileDialogs outer;
    outer.answer(QStringLiteral("outer"));
    {
        ScriptedFileDialogs inner;
        inner.answer(QStringLiteral("inner"));
        EXPECT_EQ(GetOpenFileName(nullptr, {}, {}, {}), QStringLiteral("inner"));
    }
    EXPECT_EQ(GetOpenFileName(nullptr, {}, {}, {}), QStringLiteral("outer"));
}

TEST(ModalShow, TheAnswerSeesTheDialogShownAndItsResultIsReturned)
{
    app();
    ScriptedModal modal;
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("dlgTest"));
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    bool wasVisible = false;
    // The answer runs while the dialog is on show. The click reaches accept() through the
    // connection, which hides the dialog and sets the result that ShowModal returns.
    modal.answer([&](QDialog& d) {
        wasVisible = d.isVisible();
        ok->click();
    });
    EXPECT_EQ(ShowModal(dialog), QDialog::Accepted);
    EXPECT_TRUE(wasVisible);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(modal.shown(), std::vector<QString>{QStringLiteral("dlgTest")});
}

TEST(ModalShow, ADialogLeftOpenIsClosedAsRejected)
{
    app();
    ScriptedModal modal;
    QDialog dialog;
    // A leftover Accepted, so that Rejected can only come from the show itself and not from the
    // dialog's earlier state.
    dialog.setResult(QDialog::Accepted);
    modal.answer([](QDialog&) {});
    EXPECT_EQ(ShowModal(dialog), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

// The outer show takes the first answer, which opens the inner dialog and so uses the second.
// Nothing closes the outer dialog, so it ends as Rejected while the inner one is accepted.
TEST(ModalShow, NestedShowsTakeTheNextAnswers)
{
    app();
    ScriptedModal modal;
    QDialog outer;
    QDialog inner;
    // Neither Rejected (0) nor Accepted (1), so an inner show that never ran would be noticed.
    int innerResult = -1;
    modal.answer([&](QDialog&) { innerResult = ShowModal(inner); });
    modal.answer([&](QDialog& d) { d.accept(); });
    EXPECT_EQ(ShowModal(outer), QDialog::Rejected);
    EXPECT_EQ(innerResult, QDialog::Accepted);
    EXPECT_EQ(modal.unanswered(), 0u);
}

} // namespace
