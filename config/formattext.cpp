/*
 * Fills "#" and "@" placeholder runs in a text pattern through one scanner, expand, which hands
 * each unquoted run's length to the caller's function; the number formatter ignores that length,
 * the text formatter pads with it.
 */
#include "config/formattext.h"

namespace PelmoraConfig {

namespace {

// Copies Pattern with each run of Placeholder outside quotes replaced by fill(run length).
template <typename Fill>
QString expand(const QString& Pattern, QChar Placeholder, Fill fill)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < Pattern.size(); ++i) {
        const QChar c = Pattern.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (!quoted && c == Placeholder) {
            qsizetype run = 1;
            while (i + run < Pattern.size() && Pattern.at(i + run) == Placeholder)
                ++run;
            out += fill(run);
            // The loop's own ++i takes the last step past the run.
            i += run - 1;
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

QString FormatNumberText(int64_t Value, const QString& Pattern)
{
    return expand(Pattern, QLatin1Char('#'), [&](qsizetype) { return QString::number(Value); });
}

QString FormatCharText(const QString& Value, const QString& Pattern)
{
    return expand(Pattern, QLatin1Char('@'), [&](qsizetype run) {
        // "@@@@" with "ab" gives run 4, so two blanks go in front.
        return Value.size() >= run ? Value : QString(run - Value.size(), QLatin1Char(' ')) + Value;
    });
}

} // namespace PelmoraConfig
