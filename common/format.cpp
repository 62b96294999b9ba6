/*
 * Turns a value into text under a VB-style pattern. Format picks the route: zeros go to the number
 * branch, other non-empty patterns to the shared DateFormatter, whose token table is filled once
 * by its constructor and can be extended or replaced through addToken. Formatting a date runs in
 * two phases. The pattern is first split into tokens and literals, and only then is each token's
 * function called, because the hour style and the meaning of m depend on other tokens in the
 * pattern.
 */
#include "common/format.h"

#include "platform/com/comerror.h"

#include <algorithm>
#include <cmath>

namespace common {

namespace {

const QString kSource = QStringLiteral("common.Format");

QString pad(int64_t n, int width) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); }

// Maps 0-23 to a 12-hour clock: 0 and 12 both give 12, 13 gives 1.
int hour12(int h) { return h % 12 == 0 ? 12 : h % 12; }

// The empty check is needed because all_of is true for an empty range.
bool isZeroPattern(const QString& pattern)
{
    return !pattern.isEmpty() && std::all_of(pattern.begin(), pattern.end(), [](QChar c) { return c == u'0'; });
}

} // namespace

// The order of these calls doesn't affect matching by length, since addToken re-sorts the table
// each time.
DateFormatter::DateFormatter() : m_locale(QLocale::system())
{
    using C = const Context&;
    auto hour = [](C c) { return c.twelveHour ? hour12(c.civil.hour) : c.civil.hour; };
    addToken(QStringLiteral("d"), [](C c) { return QString::number(c.civil.day); });
    addToken(QStringLiteral("dd"), [](C c) { return pad(c.civil.day, 2); });
    // Names need Monday as day 1, which is how QLocale numbers days, so the caller's first day of
    // the week plays no part here; it does for "w" and "ww".
    addToken(QStringLiteral("ddd"), [](C c) {
        return c.locale.dayName(Weekday(c.date, vbMonday), QLocale::ShortFormat);
    });
    addToken(QStringLiteral("dddd"), [](C c) {
        return c.locale.dayName(Weekday(c.date, vbMonday), QLocale::LongFormat);
    });
    addToken(QStringLiteral("w"), [](C c) { return QString::number(Weekday(c.date, c.firstDayOfWeek)); });
    addToken(QStringLiteral("ww"), [](C c) {
        return QString::number(DatePart(QStringLiteral("ww"), c.date, c.firstDayOfWeek, c.firstWeekOfYear));
    });
    // m and mm carry the month here; format() swaps in the minute where VB would.
    addToken(QStringLiteral("m"), [](C c) { return QString::number(c.civil.month); }, Role::MonthOrMinute);
    addToken(QStringLiteral("mm"), [](C c) { return pad(c.civil.month, 2); }, Role::MonthOrMinute);
    addToken(QStringLiteral("mmm"), [](C c) { return c.locale.monthName(c.civil.month, QLocale::ShortFormat); });
    addToken(QStringLiteral("mmmm"), [](C c) { return c.locale.monthName(c.civil.month, QLocale::LongFormat); });
    // Integer division groups the months by three: May gives (5 - 1) / 3 + 1 = 2.
    addToken(QStringLiteral("q"), [](C c) { return QString::number((c.civil.month - 1) / 3 + 1); });
    addToken(QStringLiteral("y"), [](C c) { return QString::number(DatePart(QStringLiteral("y"), c.date)); });
    addToken(QStringLiteral("yy"), [](C c) { return pad(c.civil.year % 100, 2); });
    addToken(QStringLiteral("yyyy"), [](C c) { return pad(c.civil.year, 4); });
    addToken(QStringLiteral("h"), [hour](C c) { return QString::number(hour(c)); }, Role::Hour);
    addToken(QStringLiteral("hh"), [hour](C c) { return pad(hour(c), 2); }, Role::Hour);
    addToken(QStringLiteral("n"), [](C c) { return QString::number(c.civil.minute); });
    addToken(QStringLiteral("nn"), [](C c) { return pad(c.civil.minute, 2); });
    addToken(QStringLiteral("s"), [](C c) { return QString::number(c.civil.second); }, Role::Second);
    addToken(QStringLiteral("ss"), [](C c) { return pad(c.civil.second, 2); }, Role::Second);
    // The returned function keeps only the two pointers, so they must outlive the table; string
    // literals do. Hour 0 counts as AM and hour 12 as PM.
    auto ampm = [](const char* am, const char* pm) {
        return [am, pm](C c) { return QString::fromLatin1(c.civil.hour < 12 ? am : pm); };
    };
    addToken(QStringLiteral("AM/PM"), ampm("AM", "PM"), Role::Plain, true);
    addToken(QStringLiteral("am/pm"), ampm("am", "pm"), Role::Plain, true);
    addToken(QStringLiteral("A/P"), ampm("A", "P"), Role::Plain, true);
    addToken(QStringLiteral("a/p"), ampm("a", "p"), Role::Plain, true);
}

DateFormatter& DateFormatter::instance()
{
    // Built on first use and shared by all callers, so a token or locale set on it also changes
    // what FormatDate and Format return.
    static DateFormatter formatter;
    return formatter;
}

void DateFormatter::addToken(const QString& token, TokenFunction function, Role role, bool caseSensitive)
{
    if (token.isEmpty() || !function)
        com::raiseVb(com::vbeInvalidCall, kSource);
    // Texts are compared exactly here, which lets "AM/PM" and "am/pm" stand side by side.
    std::erase_if(m_tokens, [&](const Token& t) { return t.text == token; });
    m_tokens.push_back({token, std::move(function), role, caseSensitive});
    // format() takes the first token that fits, so longer ones must come first; otherwise "yyyy"
    // would be read as "yy" twice.
    std::stable_sort(m_tokens.begin(), m_tokens.end(),
                     [](const Token& a, const Token& b) { return a.text.size() > b.text.size(); });
}

QString DateFormatter::format(double date, const QString& pattern, int firstDayOfWeek, int firstWeekOfYear) const
{
    // Items point into m_tokens, so the table must not change until the output is built.
    struct Item {
        const Token* token; // nullptr for literal text
        QString literal;
        bool minute = false;
    };
    std::vector<Item> items;
    bool twelveHour = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar ch = pattern[i];
        if (ch == u'"') {
            // Without a closing quote the rest of the pattern is literal, and stop + 1 then ends
            // the loop.
            const qsizetype end = pattern.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            items.push_back({nullptr, pattern.mid(i + 1, stop - i - 1)});
            i = stop + 1;
            continue;
        }
        if (ch == u'\\') {
            // A backslash at the very end has nothing to copy and yields no text.
            if (i + 1 < pattern.size())
                items.push_back({nullptr, QString(pattern[i + 1])});
            i += 2;
            continue;
        }
        const Token* match = nullptr;
        for (const Token& t : m_tokens) {
            const Qt::CaseSensitivity cs = t.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
            // Near the end of the pattern mid() returns a shorter view, which can't equal the
            // longer token.
            if (QStringView(pattern).mid(i, t.text.size()).compare(t.text, cs) == 0) {
                match = &t;
                break;
            }
        }
        if (match) {
            items.push_back({match, {}});
            // Case sensitivity is what marks an AM/PM token here, so registering any other token
            // with that flag also switches hours to 1-12.
            twelveHour = twelveHour || match->caseSensitive;
            i += match->text.size();
        } else {
            items.push_back({nullptr, QString(ch)});
            ++i;
        }
    }
    // m/mm after an hour token, or before a second token, is the minute (literals in between).
    const Token* previous = nullptr;
    // Literals are skipped without resetting previous, so separators don't matter. In "dd.mm.yyyy
    // hh:mm" the first mm follows dd and stays the month, while the second follows hh and becomes
    // the minute.
    for (auto& item : items) {
        if (!item.token)
            continue;
        if (item.token->role == Role::MonthOrMinute && previous && previous->role == Role::Hour)
            item.minute = true;
        previous = item.token;
    }
    const Token* next = nullptr;
    // Walking backwards makes next the token to the right, which catches "mm:ss", where no hour
    // comes before.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (!it->token)
            continue;
        if (it->token->role == Role::MonthOrMinute && next && next->role == Role::Second)
            it->minute = true;
        next = it->token;
    }

    // Built only after the whole pattern is read: in "h:nn AM/PM" the hour comes before the token
    // that makes 15 print as 3.
    const Context context{date, com::civilFromOle(date), firstDayOfWeek, firstWeekOfYear, twelveHour, m_locale};
    QString out;
    for (const auto& item : items) {
        if (!item.token)
            out += item.literal;
        else if (item.minute)
            out += item.token->text.size() == 1 ? QString::number(context.civil.minute) : pad(context.civil.minute, 2);
        else
            out += item.token->function(context);
    }
    return out;
}

QString FormatDate(double date, const QString& pattern, int firstDayOfWeek, int firstWeekOfYear)
{
    return DateFormatter::instance().format(date, pattern, firstDayOfWeek, firstWeekOfYear);
}

QString FormatNumber(double value, const QString& pattern)
{
    if (!isZeroPattern(pattern))
        com::raiseVb(com::vbeInvalidCall, kSource);
    if (!std::isfinite(value))
        com::raiseVb(com::vbeOverflow, kSource);
    const double rounded = std::round(std::fabs(value)); // half away from zero, as VB's Format
    QString digits = QString::number(rounded, 'f', 0);
    // The pattern sets a minimum width and never cuts digits: 7 under "000" gives "007", 1234
    // under "00" stays "1234".
    if (digits.size() < pattern.size())
        digits.prepend(QString(pattern.size() - digits.size(), QLatin1Char('0')));
    // The sign is added after padding, so it takes no place in the width: -4.5 under "00" gives
    // "-05". A value that rounds to zero, such as -0.4, gets no sign.
    return (value < 0 && rounded != 0 ? QStringLiteral("-") : QString()) + digits;
}

QString Format(const com::Variant& value, const QString& pattern, int firstDayOfWeek, int firstWeekOfYear)
{
    // Checked before the pattern, so these values give "" even under "0" and never reach a
    // conversion.
    if (value.isEmpty() || value.isNull())
        return {};
    if (pattern.isEmpty())
        return com::CStr(value); // VB's general form
    if (isZeroPattern(pattern))
        return FormatNumber(com::CDbl(value), pattern);
    return FormatDate(com::CDate(value), pattern, firstDayOfWeek, firstWeekOfYear);
}

} // namespace common
