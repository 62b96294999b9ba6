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
    return s.moduleTag + QLatin1Char('-') + s.context + QLatin1Char('-') + s.operation + QStringLiteral(": ") + text +
           QLatin1Char('(') + s.idField + QLatin1Char('/') + s.nameField + QLatin1Char(')');
}

void WriteLog(int32_t Level, const QString& Text)
{
    const int32_t level = logState().level;
    if (level <= 0 || Level > level)
        return;
    win32::writeAppLog(Level == 0 ? win32::LogLevel::Error : win32::LogLevel::Information, kLibraryTitle,
                       LogLine(Text));
}

LogCapture::LogCapture()
    : m_sink(std::make_shared<win32::MemoryLogSink>()), m_scope(std::make_unique<win32::ScopedAppLogSink>(m_sink))
{
}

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
    m_sink->clear();
}

QString FitToSize(const QString& Text, int32_t size)
{
    QString doubled = Text;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return doubled.left(qMax(0, size));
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
