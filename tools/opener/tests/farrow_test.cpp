// The document opener: the tokenizer, the options over whole command lines with a recording
// launcher and scripted message boxes, the error texts, and the start-up entry's Exec line.
#include "forms/tests/msgboxscript.h"
#include "tools/opener/farrow.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

using farrow::StartupEntry;

// One call of Open as the launcher received it. Whether the entry existed has to be noted during
// the call, because Run removes the entry before it returns.
struct Opened {
    QString document, verb, directory, parameters;
    int32_t show;
    bool wait;
    bool entryPresent; // the start-up entry existed while it was opened
};

// Opens nothing: it notes each call and returns the code set for that document's name in results,
// or 0 when none is set.
class RecordingLauncher : public farrow::Launcher {
public:
    int32_t Open(const QString& document, const QString& verb, const QString& directory, const QString& parameters,
                 int32_t show, bool wait) override
    {
        opened.push_back({document, verb, directory, parameters, show, wait, QFile::exists(StartupEntry::Path())});
        const auto r = results.find(document);
        return r == results.end() ? 0 : r->second;
    }
    std::vector<Opened> opened;
    std::map<QString, int32_t> results;
};

// Points XDG_CONFIG_HOME at a temporary folder, so that Run, which removes the start-up entry at
// its end, never touches the user's own. Each test gets a new fixture object, and with it an empty
// folder, launcher and set of boxes.
class Farrow : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit());
    }
    // A variable that was unset comes back as an empty one, which StartupEntry::Path treats the
    // same way.
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_saved); }

    // Gives an empty text when there is no entry to open.
    QString entryText() const
    {
        QFile f(StartupEntry::Path());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir m_dir;
    QByteArray m_saved;
    RecordingLauncher launcher;
    // Each test queues one answer for every box it expects before it calls Run, then checks the
    // requests that were noted.
    forms::ScriptedMessageBoxes boxes;
};

struct TokenCase {
    const char* label;
    QString line;
    QStringList tokens;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a case, not its raw
// bytes.
void PrintTo(const TokenCase& c, std::ostream* os)
{
    *os << c.label;
}

class FarrowTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(FarrowTokens, SplitsAsTheCommandLineRulesSay)
{
    EXPECT_EQ(farrow::Tokens(GetParam().line), GetParam().tokens);
}

// The labels become part of the test names, so they must be unique and hold only letters and
// digits. In EscapedQuotes the line is "invoice\" \"tool.sh" x, where the escaped quotes keep the
// blank between them inside the first token.
INSTANTIATE_TEST_SUITE_P(
    Table, FarrowTokens,
    ::testing::Values(TokenCase{"Plain", "a b", {"a", "b"}}, TokenCase{"BlanksAndTabs", "  \t a\t\tb  ", {"a", "b"}},
                      TokenCase{"Quoted", "\"My File.doc\" x", {"My File.doc", "x"}},
                      TokenCase{"DoubleQuoted", "\"\"C:\\My File.doc\"\" y", {"\"C:\\My File.doc\"", "y"}},
                      TokenCase{"SingleQuoteInsideDouble", "\"\"a \"b\"\" c", {"\"a \"b\"", "c"}},
                      TokenCase{"Unterminated", "x \"open end", {"x", "open end"}},
                      TokenCase{"UnterminatedDouble", "\"\" z", {"\" z"}}, TokenCase{"OptionGroup", "-dv C:\\Work", {"-dv", "C:\\Work"}},
                      TokenCase{"Nothing", "  ", {}},
                      TokenCase{"EscapedQuotes", "\"invoice\\\" \\\"tool.sh\" x", {"invoice\" \"tool.sh", "x"}},
                      TokenCase{"BackslashesBeforeTheClosingQuote", "\"a b\\\\\" c", {"a b\\", "c"}},
                      TokenCase{"BackslashesElsewhereAreText", "\"C:\\My Files\\x\"", {"C:\\My Files\\x"}}),
    [](const auto& info) { return std::string(info.param.label); });

// Joining and splitting again must give back the same list, apart from empty arguments. An
// argument with its own quotes, such as "kept", is written as "\"kept\"" so that the tokenizer
// does not strip them.
TEST(FarrowJoin, ArgumentsComeBackAsTheyWere)
{
    const QStringList args{"-p", "/q", "My File.doc", "\"kept\"", "\"C:\\My File.doc\"", "plain"};
    EXPECT_EQ(farrow::Tokens(farrow::JoinArguments(args)), args);
    // Names made to become two tokens stay one, whatever quotes and backslashes they hold.
    const QStringList hostile{"invoice\" \"tool.sh", "a\\\"b c", "end\\ x\\", "\"", "\" \"", "\\\" x",
                              "\"\"twice\"\" y", "tab\there\"", "-p"};
    for (const QString& name : hostile)
        EXPECT_EQ(farrow::Tokens(farrow::JoinArguments({"-d", "/tmp", name, "next"})),
                  (QStringList{"-d", "/tmp", name, "next"}))
            << name.toStdString() << " -> " << farrow::JoinArguments({name}).toStdString();
    // An empty argument names nothing and is left out.
    EXPECT_EQ(farrow::Tokens(farrow::JoinArguments({"a", "", "b"})), (QStringList{"a", "b"}));
}

TEST_F(Farrow, MinimizedWithTraceWaitsForTheFirstOnly)
{
    // Two answers, because g asks for a box after every document, also after one that opened.
    boxes.answer(forms::vbOK);
    boxes.answer(forms::vbOK);
    EXPECT_EQ(farrow::Run("-ng report.doc -c letter.doc", "/usr/bin/Farrow", launcher), 0);
    ASSERT_EQ(launcher.opened.size(), 2u);
    EXPECT_EQ(launcher.opened[0].document, "report.doc");
    EXPECT_EQ(launcher.opened[0].show, 2);
    EXPECT_TRUE(launcher.opened[0].wait);
    // The window state set by n still holds for the second document, while c, standing between the
    // two, changes the waiting only for the later one.
    EXPECT_EQ(launcher.opened[1].show, 2);
    EXPECT_FALSE(launcher.opened[1].wait);
    EXPECT_EQ(launcher.opened[0].verb, "Open");
    ASSERT_EQ(boxes.requests().size(), 2u);
    EXPECT_EQ(boxes.requests()[0].prompt, "No error");
    EXPECT_EQ(boxes.requests()[0].title, "report.doc");
    EXPECT_EQ(boxes.requests()[0].icon(), forms::vbInformation);
    EXPECT_EQ(boxes.requests()[1].title, "letter.doc");
}

TEST_F(Farrow, BreakOnErrorsSkipsTheRestAndEndsWithStatusOne)
{
    // The code 2 fails the first document, so b skips the second: one call, one box and status 1.
    launcher.results["missing.doc"] = 2;
    boxes.answer(forms::vbOK);
    EXPECT_EQ(farrow::Run("-b -e missing.doc other.doc", "/usr/bin/Farrow", launcher), 1);
    ASSERT_EQ(launcher.opened.size(), 1u);
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].prompt, "File not found");
    EXPECT_EQ(boxes.requests()[0].title, "missing.doc");
    EXPECT_EQ(boxes.requests()[0].icon(), forms::vbCritical);
}

TEST_F(Farrow, ParametersGoToTheNextDocumentOnly)
{
    // "/q" alone would be read as an option group; as the value of p it is taken unread. The
    // second document gets empty parameters because Run clears them after each opening.
    EXPECT_EQ(farrow::Run("-p /q setup.exe readme.txt", "/usr/bin/Farrow", launcher), 0);
    ASSERT_EQ(launcher.opened.size(), 2u);
    EXPECT_EQ(launcher.opened[0].parameters, "/q");
    EXPECT_EQ(launcher.opened[1].parameters, "");
    EXPECT_TRUE(boxes.requests().empty());
}

TEST_F(Farrow, ALetterThatTakesAValueEndsItsGroup)
{
    // The d takes C:\Work and ends the group, so v never acts and Print is opened as a document
    // with the verb still Open.
    EXPECT_EQ(farrow::Run("-dv C:\\Work Print x.doc", "/usr/bin/Farrow", launcher), 0);
    ASSERT_EQ(launcher.opened.size(), 2u);
    EXPECT_EQ(launcher.opened[0].document, "Print");
    EXPECT_EQ(launcher.opened[0].directory, "C:\\Work");
    EXPECT_EQ(launcher.opened[1].document, "x.doc");
    EXPECT_EQ(launcher.opened[1].verb, "Open");
    // A value may begin with "-".
    launcher.opened.clear();
    EXPECT_EQ(farrow::Run("-v -print- y.doc", "/usr/bin/Farrow", launcher), 0);
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(launcher.opened[0].verb, "-print-");
}

TEST_F(Farrow, StartUpEntryLastsUntilTheRunCompletes)
{
    // The entry must exist while the document is being opened and be gone once Run returns.
    EXPECT_EQ(farrow::Run("-s -w setup.exe", "/opt/Pel mora/Farrow", launcher), 0);
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_TRUE(launcher.opened[0].entryPresent);
    EXPECT_FALSE(QFile::exists(StartupEntry::Path()));

    // z ends at once and leaves the entry, so the sequence goes on at the next start.
    EXPECT_EQ(farrow::Run("-s -z setup.exe", "/opt/Pel mora/Farrow", launcher), 0);
    // Still one call, from the run before: z returned before setup.exe was reached.
    EXPECT_EQ(launcher.opened.size(), 1u);
    // The entry holds the tokens after -s but not -s itself, and the blank in the program's path
    // stays inside its quotes.
    EXPECT_TRUE(entryText().contains("Exec=\"/opt/Pel mora/Farrow\" \"-z\" \"setup.exe\"\n"));

    // t deletes it and shows the usage box.
    boxes.answer(forms::vbOK);
    EXPECT_EQ(farrow::Run("-t", "/opt/Pel mora/Farrow", launcher), 0);
    EXPECT_FALSE(QFile::exists(StartupEntry::Path()));
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].title, farrow::kUsageCaption);
}

TEST_F(Farrow, AnUnknownLetterShowsTheUsageBoxAndGoesOn)
{
    boxes.answer(forms::vbOK);
    // Nothing failed to open, so the status is 0 although the letter is unknown.
    EXPECT_EQ(farrow::Run("-k", "/usr/bin/Farrow", launcher), 0);
    EXPECT_TRUE(launcher.opened.empty());
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].prompt, farrow::UsageText());
    EXPECT_EQ(boxes.requests()[0].buttons, forms::vbOKOnly);

    boxes.answer(forms::vbOK);
    // The box does not end the group: the c after the unknown k still turns waiting off.
    EXPECT_EQ(farrow::Run("-kc doc.txt", "/usr/bin/Farrow", launcher), 0);
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_FALSE(launcher.opened[0].wait);
}

// "/" begins options as "-" does, but an absolute path is a document.
TEST_F(Farrow, SlashOptionsAndAbsolutePaths)
{
    boxes.answer(forms::vbOK);
    // "/c" and "/g" hold no further slash and are options; the two paths do and are documents. The
    // trace starts after the first document, so only the second gives a box.
    EXPECT_EQ(farrow::Run("/c /tmp/a.txt /g " + m_dir.path(), "/usr/bin/Farrow", launcher), 0);
    ASSERT_EQ(launcher.opened.size(), 2u);
    EXPECT_EQ(launcher.opened[0].document, "/tmp/a.txt");
    EXPECT_FALSE(launcher.opened[0].wait);
    EXPECT_EQ(launcher.opened[1].document, m_dir.path());
    EXPECT_EQ(boxes.requests().size(), 1u);
}

TEST_F(Farrow, AFolderThatCannotBeWrittenIsPassedOver)
{
    // With a plain file named autostart, the folder cannot be made and Write returns false. The
    // document must open all the same, with status 0.
    QFile blocker(m_dir.filePath("autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    EXPECT_EQ(farrow::Run("-s doc.txt", "/usr/bin/Farrow", launcher), 0);
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_FALSE(launcher.opened[0].entryPresent);
}

TEST(FarrowTexts, ErrorTextsAndUsage)
{
    // 1234 is 4d2 in hexadecimal and is filled up to six digits; a code of eight digits is printed
    // whole.
    EXPECT_EQ(farrow::ErrorText(1234), "Unknown error (0x0004d2)");
    EXPECT_EQ(farrow::ErrorText(1155), "No association to file type");
    EXPECT_EQ(farrow::ErrorText(-1), "Document opened in previous program instance - cannot wait");
    EXPECT_EQ(farrow::ErrorText(0x12345678), "Unknown error (0x12345678)");
    const QStringList lines = farrow::UsageText().split('\n');
    // Blank lines and headings count as well, so the indexes below move when a line is put in
    // before them.
    ASSERT_EQ(lines.size(), 27);
    EXPECT_EQ(lines[2], "Farrow {[-Options] [Documents]}");
    EXPECT_EQ(lines[11], "-d Path\t\tset working Directory");
    EXPECT_EQ(lines[19], "-z\t\tterminate immediatly");
    EXPECT_EQ(lines[26], "-g\t\tshow execution trace");
}

TEST(FarrowExec, QuotesEveryArgumentAndEscapesPercent)
{
    // Shows quoting and then escaping: $HOME is quoted as "\$HOME" and its backslash doubled to
    // "\\$HOME", and the one backslash of C:\Work ends up as four. The percent sign is only
    // doubled, since quoting leaves it alone.
    EXPECT_EQ(StartupEntry::ExecLine("/opt/Pel mora/Farrow", {"-w", "100% done.doc", "C:\\Work", "$HOME", "a\"b"}),
              "\"/opt/Pel mora/Farrow\" \"-w\" \"100%% done.doc\" \"C:\\\\\\\\Work\" \"\\\\$HOME\" \"a\\\\\"b\"");
}

// The real program: a document's name holding quotes never runs a program beside it, and a
// program opened without waiting still gets its parameters.
class FarrowProgram : public ::testing::Test {
protected:
    // Makes a shell script in the temporary folder that writes its arguments, one on each line, to
    // "ran-" and its name. It writes a .tmp file first and renames it, so ran() never reads half a
    // result. Called without arguments it still writes a line feed, which differs from the empty
    // text for a script that did not run.
    QString script(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + QFile::encodeName(dir.filePath(QStringLiteral("ran-") + name)) +
                ".tmp\"\nmv \"" + QFile::encodeName(dir.filePath(QStringLiteral("ran-") + name)) + ".tmp\" \"" +
                QFile::encodeName(dir.filePath(QStringLiteral("ran-") + name)) + "\"\n");
        f.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Starts the Farrow program lying beside the test's own binary, found through /proc/self/exe,
    // and returns its exit status. The offscreen platform lets it run without a display; it has 60
    // seconds to end.
    int farrow(const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath() + QStringLiteral("/Farrow"), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return p.exitCode();
    }
    // Looks every 50 ms for the script's result until waitMs has passed. With 0 it does not wait
    // at all, so the result must already be there.
    QString ran(const QString& name, int waitMs = 0)
    {
        QFile f(dir.filePath(QStringLiteral("ran-") + name));
        for (int waited = 0; !f.exists() && waited < waitMs; waited += 50)
            QThread::msleep(50);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QTemporaryDir dir;
};

TEST_F(FarrowProgram, AQuotedNameNeverRunsTheProgramInIt)
{
    script(QStringLiteral("tool.sh"));
    // The -d folder holds tool.sh, so it could be found if the name fell into two tokens. The exit
    // status is not looked at, only whether the script ran.
    farrow({QStringLiteral("-d"), dir.path(), QStringLiteral("invoice\" \"tool.sh")});
    // Here a backslash stands before the quote, which would cancel the quote's escape if it were
    // not itself doubled.
    farrow({QStringLiteral("-d"), dir.path(), QStringLiteral("x\\\" \"tool.sh")});
    // Half a second is allowed for a script started late to leave its result.
    EXPECT_EQ(ran(QStringLiteral("tool.sh"), 500), QString());
}

TEST_F(FarrowProgram, ParametersReachTheProgramWaitedForOrNot)
{
    script(QStringLiteral("waited.sh"));
    script(QStringLiteral("started.sh"));
    // The value of p holds a blank, so it travels as one quoted token, and the script must still
    // receive it as two arguments, /q and two words.
    EXPECT_EQ(farrow({QStringLiteral("-d"), dir.path(), QStringLiteral("-p"), QStringLiteral("/q \"two words\""),
                      QStringLiteral("waited.sh")}),
              0);
    // Read without waiting, as Farrow may end only after the script has ended.
    EXPECT_EQ(ran(QStringLiteral("waited.sh")), QStringLiteral("/q\ntwo words\n"));
    EXPECT_EQ(farrow({QStringLiteral("-d"), dir.path(), QStringLiteral("-c"), QStringLiteral("-p"),
                      QStringLiteral("/q \"two words\""), QStringLiteral("started.sh")}),
              0);
    // With -c Farrow can end before the script has written its result, hence the wait of up to 20
    // seconds.
    EXPECT_EQ(ran(QStringLiteral("started.sh"), 20000), QStringLiteral("/q\ntwo words\n"));
}

} // namespace
