/*
 * Converts the main window's settings between stored text and typed fields. On the way in, load
 * fetches a key's text and hands it to a reader that returns an empty optional for anything
 * malformed or out of range, so the field keeps what it held before. On the way out, Save formats
 * the fields into one list and writes it in a single call, while the group and the per-group
 * scales are written one key at a time.
 */
#include "shell/mainwindow/mainwindowsettings.h"

#include "platform/com/oledate.h"
#include "shell/modPelmoraShell.h"
#include "platform/registry/usersettings.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <cfloat>
#include <cmath>

namespace PelmoraShell {

namespace {

const QString kSection = QString::fromLatin1(kMainSection);
const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");

// The user's locale for numbers, without group separators either way: a stored "1.234" is not
// a thousand in a locale whose decimal mark is a comma.
QLocale numberLocale(QLocale locale)
{
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

// Tries the user's locale, then the C form, then the C form with a single comma turned into a
// point. "1,5" under a point locale fails twice and reads as 1.5 on the third try; "1,234,567" has
// two commas and is refused.
std::optional<double> readNumber(const QString& stored)
{
    const QString t = stored.trimmed();
    bool ok = false;
    double v = numberLocale(QLocale()).toDouble(t, &ok);
    if (!ok)
        v = numberLocale(QLocale::c()).toDouble(t, &ok);
    // Written where the decimal mark is a comma, read where it is a point.
    if (!ok && t.count(u',') == 1 && !t.contains(u'.'))
        v = numberLocale(QLocale::c()).toDouble(QString(t).replace(u',', u'.'), &ok);
    // QLocale also parses "inf" and "nan", which no setting can use.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int32_t> readWhole(const QString& stored, int64_t low, int64_t high)
{
    const std::optional<double> v = readNumber(stored);
    // The range is tested before the cast because converting a double outside int32_t is
    // undefined; low and high must therefore lie within int32_t themselves. "2.0" passes as 2,
    // "2.5" is refused.
    if (!v || *v != std::trunc(*v) || *v < static_cast<double>(low) || *v > static_cast<double>(high))
        return std::nullopt;
    return static_cast<int32_t>(*v);
}

std::optional<float> readSingle(const QString& stored)
{
    const std::optional<double> v = readNumber(stored);
    // A double beyond FLT_MAX has no defined conversion to float.
    if (!v || std::fabs(*v) > FLT_MAX)
        return std::nullopt;
    return static_cast<float>(*v);
}

std::optional<bool> readBoolean(const QString& stored)
{
    const QString t = stored.trimmed();
    if (t.compare(kTrue, Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(kFalse, Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

// Seven significant digits suit the float positions. Whole numbers take the overload below, since
// a nine-digit group number would lose its last digits here.
QString numberText(double v) { return numberLocale(QLocale()).toString(v, 'g', 7); }
QString numberText(int32_t v) { return numberLocale(QLocale()).toString(v); }
QString booleanText(bool v) { return v ? kTrue : kFalse; }

void logBadValue(const QString& key, const QString& value)
{
    Log(0, QStringLiteral("Setting %1\\%2 = \"%3\" does not read; its default is used")
               .arg(kSection, key, value));
}

// Reads one key into Field through Read; a missing key leaves the field, a bad one logs.
template <typename T, typename Read>
void load(const QString& key, T& field, Read read)
{
    // An empty stored text counts as a missing key, so it leaves the field alone without a log
    // line.
    const QString stored = registry::GetSetting(kAppTitle, kSection, key);
    if (stored.isEmpty())
        return;
    if (const auto v = read(stored))
        field = *v;
    else
        logBadValue(key, stored);
}

void save(const QString& key, const QString& value) { registry::SaveSetting(kAppTitle, kSection, key, value); }

// QString::number ignores the locale, so a group's key stays the same when the user changes number
// formats.
QString groupScaleKey(int32_t groupId) { return QStringLiteral("View.Scale.") + QString::number(groupId); }

auto wholeIn(int64_t low, int64_t high)
{
    // The bounds are captured by value because the returned reader outlives this call.
    return [low, high](const QString& s) { return readWhole(s, low, high); };
}

// The locale's long time pattern without its time-zone field: a general date names no zone.
QString longTimePattern(const QLocale& locale)
{
    const QString pattern = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : pattern) {
        // A t inside quotes is literal text and stays. A doubled quote flips the state twice and
        // so leaves it unchanged.
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u't')
            out += c;
    }
    // Removes the blank the zone leaves behind: "HH:mm:ss t" ends as "HH:mm:ss".
    return out.simplified();
}

} // namespace

QString GeneralDateText(double date)
{
    const com::CivilDateTime c = com::civilFromOle(date);
    const QLocale locale;
    const QString day = locale.toString(QDate(c.year, c.month, c.day), QLocale::ShortFormat);
    const QString time = locale.toString(QTime(c.hour, c.minute, c.second), longTimePattern(locale));
    const bool midnight = c.hour == 0 && c.minute == 0 && c.second == 0;
    // Midnight wins over day 0: 0.5 gives the time alone, but 0 itself gives the date. 1.5 gives
    // both.
    if (std::trunc(date) == 0 && !midnight)
        return time;
    return midnight ? day : day + QLatin1Char(' ') + time;
}

// Starts by resetting every field to its default, so a second Load does not keep an earlier value
// for a key that has since gone missing.
void MainWindowSettings::Load()
{
    *this = MainWindowSettings();
    const auto single = [](const QString& s) { return readSingle(s); };
    const auto boolean = [](const QString& s) { return readBoolean(s); };
    load(QStringLiteral("View.Scale"), ViewScale, wholeIn(1, 6));
    // The four positions are optionals: a missing or unreadable one stays empty instead of
    // becoming 0.
    load(QStringLiteral("Form.Left"), FormLeft, single);
    load(QStringLiteral("Form.Top"), FormTop, single);
    load(QStringLiteral("Form.Width"), FormWidth, single);
    load(QStringLiteral("Form.Height"), FormHeight, single);
    load(QStringLiteral("Form.State"), FormState, wholeIn(0, 2));
    load(QStringLiteral("Calendar.ShowText"), CalendarShowText, boolean);
    load(QStringLiteral("Types.Visible"), TypesVisible, boolean);
    load(QStringLiteral("Messages.Popup"), MessagesPopup, boolean);
    load(QStringLiteral("View.ShowDate"), ViewShowDate, boolean);
    load(QStringLiteral("Font.Size"), FontSize, wholeIn(1, 3));
    // Group and the hot key accept the whole int32_t range, so only text that is no whole number
    // of that size is refused.
    load(QStringLiteral("Group"), Group, wholeIn(INT32_MIN, INT32_MAX));
    load(QStringLiteral("Hotkey.Shift"), HotkeyShift, wholeIn(INT32_MIN, INT32_MAX));
    load(QStringLiteral("Hotkey.Keycode"), HotkeyKeycode, wholeIn(INT32_MIN, INT32_MAX));
}

void MainWindowSettings::Save(int32_t WindowStateMemory, bool IsNow, double Start) const
{
    // One write of the settings file for all of them: each write takes the file's lock and
    // syncs the file to the disk, which the closing window would otherwise wait for a dozen times.
    QList<std::pair<QString, QString>> values;
    // The sizes of a minimised or maximised window are not its normal ones, so they stay out of
    // the list.
    if (FormState == 0 && WindowStateMemory >= 1) {
        // Pairs each key with a pointer to its field, so one loop can skip the positions that hold
        // no value.
        const std::pair<const char*, const std::optional<float>*> positions[] = {
            {"Form.Left", &FormLeft}, {"Form.Top", &FormTop}, {"Form.Width", &FormWidth},
            {"Form.Height", &FormHeight}};
        for (const auto& [key, value] : positions)
            if (value->has_value())
                values.append({QString::fromLatin1(key), numberText(static_cast<double>(**value))});
    }
    values.append({QStringLiteral("Form.State"), numberText(FormState)});
    values.append({QStringLiteral("Calendar.ShowText"), booleanText(CalendarShowText)});
    values.append({QStringLiteral("Types.Visible"), booleanText(TypesVisible)});
    values.append({QStringLiteral("Messages.Popup"), booleanText(MessagesPopup)});
    values.append({QStringLiteral("Font.Size"), numberText(FontSize)});
    values.append({QStringLiteral("View.ShowDate"), booleanText(ViewShowDate)});
    values.append({QStringLiteral("View.Scale"), numberText(ViewScale)});
    values.append({QStringLiteral("View.Start"), IsNow ? QStringLiteral("0") : GeneralDateText(Start)});
    registry::SaveSettings(kAppTitle, kSection, values);
}

void MainWindowSettings::SaveGroup(int32_t GroupID) { save(QStringLiteral("Group"), numberText(GroupID)); }

// The local scale starts as Current, so load's habit of leaving the field alone on a missing or
// bad value provides the fallback.
int32_t MainWindowSettings::GroupScale(int32_t GroupID, int32_t Current)
{
    if (GroupID == 0)
        return Current;
    int32_t scale = Current;
    load(groupScaleKey(GroupID), scale, wholeIn(1, 6));
    return scale;
}

// Scale is stored unchecked and must be 1 to 6: GroupScale refuses anything else, logs it and
// returns its Current.
void MainWindowSettings::SetGroupScale(int32_t GroupID, int32_t Scale)
{
    if (GroupID == 0)
        return;
    save(groupScaleKey(GroupID), numberText(Scale));
}

} // namespace PelmoraShell
