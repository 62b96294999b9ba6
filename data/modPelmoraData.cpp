/*
 * Keeps the process's one log state, builds log lines from it for the application log, and cuts
 * and measures texts by character. A logging member sets tag, operation, id and name first;
 * WriteLog then reads them through LogLine. The fields keep their last values until set again, so
 * a line can show an id left by an earlier member. The state has no lock.
 */
#include "data/modPelmoraData.h"

#include "common/itemkeys.h"
#include "platform/ado/ado.h"
#include "platform/com/comerror.h"

namespace PelmoraData {

LogState& logState()
{
    static LogState state;
    return state;
}

QStringList OperationWords(const QString& moduleTag)
{
    // Splits at single spaces, so a list broken over two source lines needs the space that ends
    // the first part: without it MAP and UNMAP would merge into one word.
    auto words = [](const char* list) { return QString::fromLatin1(list).split(QLatin1Char(' ')); };
    if (moduleTag == LogTag::Root)
        return words("Login LOGVERIFY LOGOUT");
    if (moduleTag == LogTag::Types)
        return words("ENUM ENUMALL ENUMARR ENUMALLARR ENUMUNUSED ENUMUNUSEDARR ADD UDPATE REMOVE QUERY QUERYVAR MAP "
                     "UNMAP GRANT");
    if (moduleTag == LogTag::Groups)
        return words("ENUM ENUMARR ADD REM QUERY QUERYVAR LET.POSITION GRANT");
    if (moduleTag == LogTag::Names)
        return words("ENUM ENUMALL ENUMARR ENUMALLARR ENUMUNUSED ENUMUNUSEDARR ENUMINFO ADD UDPATE REM QUERY QUERYVAR "
                     "MAP UNMAP MBOX.GET MBOX.LET INFO.GET INFO.LET ROLE.GET GRANT");
    if (moduleTag == LogTag::Accounts)
        return words("ENUM ENUMARR ADDNEW REMOVE QUERY QUERYVAR");
    if (moduleTag == LogTag::Events)
        return words("ENUM ENUMARR ENUMATCH ENUMATCHARR ADD UPDATE QUERY QUERYVAR GROUP.GET RECUR.GET RECUR.SET "
                     "ORG.GET GRANT");
    if (moduleTag == LogTag::Clusters)
        return words("CREATE ENUM ENUMARR APPEND REMINST REMNAMES REMALL UPDATE DETACH RECUR.GET RECUR.SET ORG.GET "
                     "GRANT");
    return QStringList();
}

void SetLogFields(const QString& moduleTag, const QString& operation)
{
    logState().moduleTag = moduleTag;
    logState().operation = operation;
}

void SetLogID(int32_t id)
{
    logState().idField = QString::number(id);
}

void SetLogName(const QString& name)
{
    logState().nameField = name;
}

QString LogLine(const QString& text)
{
    const LogState& s = logState();
    // With tag DAT-TYP, the empty context, operation ENUM, id 12 and name Work, the text "done"
    // becomes "DAT-TYP--ENUM: done(12/Work)".
    return s.moduleTag + QLatin1Char('-') + s.context + QLatin1Char('-') + s.operation + QStringLiteral(": ") + text +
           QLatin1Char('(') + s.idField + QLatin1Char('/') + s.nameField + QLatin1Char(')');
}

void WriteLog(int32_t Level, const QString& Text)
{
    const int32_t level = logState().level;
    // At log level 1, lines of Level 0 and 1 pass and Level 2 is dropped; at log level 0 even
    // errors are dropped.
    if (level <= 0 || Level > level)
        return;
    win32::writeAppLog(Level == 0 ? win32::LogLevel::Error : win32::LogLevel::Information, kLibraryTitle,
                       LogLine(Text));
}

LogCapture::LogCapture()
    : m_sink(std::make_shared<win32::MemoryLogSink>()), m_scope(std::make_unique<win32::ScopedAppLogSink>(m_sink))
{
}

// The scope is declared after the sink, so it is destroyed first and ends the redirection while
// the sink still exists.
LogCapture::~LogCapture() = default;

std::vector<LogCapture::Entry> LogCapture::entries() const
{
    std::vector<Entry> out;
    for (const auto& e : m_sink->entries())
        if (e.source == kLibraryTitle)
            out.push_back({e.level, e.text});
    return out;
}

QStringList LogCapture::lines() const
{
    QStringList out;
    for (const Entry& e : entries())
        out << e.line;
    return out;
}

void LogCapture::clear()
{
    // Also drops entries from other sources, which entries() filters out.
    m_sink->clear();
}

int32_t CharLength(const QString& Text)
{
    int32_t n = 0;
    for (qsizetype i = 0; i < Text.size(); ++i, ++n) {
        // A pair advances i twice but n once: a letter followed by an emoji has size 3 and counts
        // 2. A lone surrogate counts as one character.
        if (Text[i].isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate())
            ++i;
    }
    return n;
}

QString LeftChars(const QString& Text, int32_t Count)
{
    // i counts UTF-16 units and n characters. A zero or negative Count leaves i at 0 and gives an
    // empty text.
    qsizetype i = 0;
    for (int32_t n = 0; n < Count && i < Text.size(); ++n) {
        if (Text[i].isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate())
            ++i;
        ++i;
    }
    return Text.left(i);
}

QString FitToSize(const QString& Text, int32_t size)
{
    QString doubled = Text;
    // Doubling comes before the cut, so the added apostrophes count towards the size: "it's" cut
    // to 4 gives "it''".
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return LeftChars(doubled, qMax(0, size));
}

QString FitToField(const QString& Text, const ado::Field& Field)
{
    return FitToSize(Text, Field.DefinedSize());
}

QString FieldText(const ado::Field& Field)
{
    const com::Variant& value = Field.Value();
    return value.isNull() ? QString() : com::CStr(value);
}

QString KeyText(int32_t Number)
{
    return common::ItemKey(Number);
}

} // namespace PelmoraData
