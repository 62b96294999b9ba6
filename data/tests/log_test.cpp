// Log lines, their gating by level, and the small text helpers.
#include "data/modPelmoraData.h"

#include <gtest/gtest.h>

using namespace PelmoraData;

namespace {

// Puts the library-wide log state back after each case, since it outlives them.
class LogFixture : public ::testing::Test {
protected:
    // Copies the whole state and not just the level, so a case may assign a new LogState or set
    // fields, id and name without affecting the next one.
    void SetUp() override { m_saved = logState(); }
    void TearDown() override { logState() = m_saved; }
    // gtest builds a new fixture for each case, so the capture starts afresh; the cases compare
    // the complete list of lines and would fail on leftovers.
    LogCapture capture;

private:
    LogState m_saved;
};

struct GateCase {
    int32_t logLevel;
    int32_t lineLevel;
    bool written;
    // Looked at only when the line is written; in the other cases it has no effect.
    win32::LogLevel type;
};

// LogFixture already derives from Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class LogGate : public LogFixture, public ::testing::WithParamInterface<GateCase> {};

} // namespace

TEST_P(LogGate, WritesWhenLineLevelNotAboveLogLevel)
{
    const GateCase& c = GetParam();
    logState().level = c.logLevel;
    WriteLog(c.lineLevel, QStringLiteral("x"));
    // An ASSERT, so that the case ends before entries()[0] is read from an empty list.
    ASSERT_EQ(capture.entries().size(), c.written ? 1u : 0u);
    if (c.written) {
        EXPECT_EQ(capture.entries()[0].type, c.type);
    }
}

// The table is the full grid of levels 0 to 2. At log level 0 nothing is written, not even a line
// of level 0, although 0 is not above 0. From 1 up, a line is written when its level is at most
// the log level: level 2 is dropped at 1 and written at 2. Line level 0 is logged as an error, 1
// and 2 as information.
INSTANTIATE_TEST_SUITE_P(
    Levels, LogGate,
    ::testing::Values(GateCase{0, 0, false, win32::LogLevel::Error}, GateCase{0, 1, false, win32::LogLevel::Information},
                      GateCase{0, 2, false, win32::LogLevel::Information}, GateCase{1, 0, true, win32::LogLevel::Error},
                      GateCase{1, 1, true, win32::LogLevel::Information}, GateCase{1, 2, false, win32::LogLevel::Information},
                      GateCase{2, 0, true, win32::LogLevel::Error}, GateCase{2, 1, true, win32::LogLevel::Information},
                      GateCase{2, 2, true, win32::LogLevel::Information}),
    [](const ::testing::TestParamInfo<GateCase>& i) {
        return "log" + std::to_string(i.param.logLevel) + "_line" + std::to_string(i.param.lineLevel);
    });

TEST_F(LogFixture, LineBeforeAnyIdOrName)
{
    logState() = LogState{};
    // Set after the reset, which overwrites the level too; a line of level 2 needs it.
    logState().level = 2;
    SetLogFields(QStringLiteral("DAT-ROOT"), QStringLiteral("LOGVERIFY"));
    WriteLog(2, QStringLiteral("ReloadPermissions=0"));
    // With neither an id nor a name, only the slash between them remains in the brackets.
    ASSERT_EQ(capture.lines(), QStringList{QStringLiteral("DAT-ROOT--LOGVERIFY: ReloadPermissions=0(/)")});
}

TEST_F(LogFixture, FieldsStayUntilTheNextMemberSetsThem)
{
    logState() = LogState{};
    logState().level = 2;
    SetLogFields(QStringLiteral("DAT-NAM"), QStringLiteral("UDPATE"));
    // The id and name are kept apart from the fields: the later SetLogFields changes
    // "DAT-NAM--UDPATE" to "DAT-GRP--QUERY", but "12/Ann" stays.
    SetLogID(12);
    SetLogName(QStringLiteral("Ann"));
    WriteLog(1, QStringLiteral("a"));
    // A member that sets no fields writes under the last ones.
    WriteLog(2, QStringLiteral("XACT.START:Edit"));
    SetLogFields(QStringLiteral("DAT-GRP"), QStringLiteral("QUERY"));
    WriteLog(2, QStringLiteral("b"));
    EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("DAT-NAM--UDPATE: a(12/Ann)"),
                                            QStringLiteral("DAT-NAM--UDPATE: XACT.START:Edit(12/Ann)"),
                                            QStringLiteral("DAT-GRP--QUERY: b(12/Ann)")}));
}

TEST(TextHelpers, KeyText)
{
    EXPECT_EQ(KeyText(0), QStringLiteral("~0"));
    EXPECT_EQ(KeyText(12), QStringLiteral("~12"));
    EXPECT_EQ(KeyText(-3), QStringLiteral("~-3"));
}

TEST(TextHelpers, FitToSizeDoublesApostrophesThenCuts)
{
    // The apostrophe is doubled before the cut, so the limit applies to the longer text: "it's"
    // becomes the five characters "it''s", and four of them are kept.
    EXPECT_EQ(FitToSize(QStringLiteral("it's"), 4), QStringLiteral("it''"));
    EXPECT_EQ(FitToSize(QStringLiteral("it's"), 50), QStringLiteral("it''s"));
    EXPECT_EQ(FitToSize(QString(), 4), QString());
}

TEST(TextHelpers, LengthsCountAndCutCharactersNotSurrogates)
{
    // This character takes two UTF-16 units, so the text below has 5 characters but 7 units.
    const QString smile = QString::fromUcs4(U"\U0001F600");
    const QString text = QStringLiteral("ab") + smile + QStringLiteral("c") + smile;
    EXPECT_EQ(CharLength(text), 5);
    EXPECT_EQ(CharLength(QString()), 0);
    EXPECT_EQ(LeftChars(text, 2), QStringLiteral("ab"));
    // Three characters are four units here; a cut by units would split the pair.
    EXPECT_EQ(LeftChars(text, 3), QStringLiteral("ab") + smile);
    // A count beyond the end returns the whole text.
    EXPECT_EQ(LeftChars(text, 9), text);
    EXPECT_EQ(LeftChars(text, 0), QString());
    // A lone surrogate counts as one character of its own.
    EXPECT_EQ(CharLength(QString(QChar(0xD800)) + QStringLiteral("x")), 2);
    // Doubling gives three characters in four units, which fits a size of 3. At size 2 the last
    // character goes as a whole, not by half.
    EXPECT_EQ(FitToSize(QStringLiteral("'") + smile, 3), QStringLiteral("''") + smile);
    EXPECT_EQ(FitToSize(QStringLiteral("'") + smile, 2), QStringLiteral("''"));
}

TEST(LogWords, SpelledAsTheLogHasAlwaysSpelledThem)
{
    EXPECT_EQ(OperationWords(LogTag::Root), (QStringList{QStringLiteral("Login"), QStringLiteral("LOGVERIFY"),
                                                         QStringLiteral("LOGOUT")}));
    // The spelling differs by tag: Types and Names use "UDPATE", Events uses "UPDATE". Making them
    // alike would change the log's text and fail here.
    EXPECT_TRUE(OperationWords(LogTag::Types).contains(QStringLiteral("UDPATE")));
    EXPECT_TRUE(OperationWords(LogTag::Names).contains(QStringLiteral("UDPATE")));
    EXPECT_FALSE(OperationWords(LogTag::Names).contains(QStringLiteral("UPDATE")));
    EXPECT_TRUE(OperationWords(LogTag::Events).contains(QStringLiteral("UPDATE")));
    EXPECT_TRUE(OperationWords(LogTag::Groups).contains(QStringLiteral("LET.POSITION")));
    // The sizes pin the lists, so a word added or dropped shows up even if no line above names it.
    EXPECT_EQ(OperationWords(LogTag::Names).size(), 20);
    EXPECT_EQ(OperationWords(LogTag::Types).size(), 14);
    EXPECT_EQ(OperationWords(LogTag::Accounts).size(), 6);
    EXPECT_EQ(OperationWords(LogTag::Events).size(), 13);
    EXPECT_EQ(OperationWords(LogTag::Clusters).size(), 13);
    EXPECT_EQ(OperationWords(LogTag::Groups).size(), 8);
    // An unknown tag gives an empty list, not an error.
    EXPECT_TRUE(OperationWords(QStringLiteral("DAT-XYZ")).isEmpty());
}
