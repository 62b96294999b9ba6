#pragma once
// modVarnetta: the library's free functions: float minimum and maximum, and the generated keys
// that blocks and labels get when their host gives none.
#include <QString>

namespace VarnettaLib::modVarnetta {

// The smaller and the larger of two 32-bit floats; on a tie each returns the second argument.
float Min(float a, float b);
float Max(float a, float b);

// "{EBCB0FAE-493B-11D5-B098-00485485426E}." followed by the next value of one process-wide
// 32-bit counter (1 for the first key); raises 6 when the counter would pass 2147483647.
QString NewKey();

namespace detail {
// A text of this thread that holds the start of a caption while it is measured, so that the
// measurements of a pass allocate nothing. Width functions may keep copies of what they are given:
// the next start written into it leaves those copies as they were.
QString& measuredStart();
// The text of a single character below 256, made once for the process; nullptr for others.
const QString* singleCharacter(QChar c);
} // namespace detail

// The longest start of Text whose width (as Width measures it, called with a const QString&) is
// at most Room: what dropping the last character until it fits gives, found in a few
// measurements rather than one per character (a month-scale grid has thousands of captions a few
// pixels wide, most of which do not fit even their first character). Widths of starts are taken
// to grow with their length.
template <class WidthFunction>
QString FittingText(const QString& Text, float Room, WidthFunction&& Width)
{
    if (Text.isEmpty())
        return Text;
    const auto start = [&](qsizetype length) -> const QString& {
        if (length == Text.size())
            return Text;
        if (length == 1)
            if (const QString* one = detail::singleCharacter(Text.front()))
                return *one;
        QString& part = detail::measuredStart();
        part.setUnicode(Text.constData(), length);
        return part;
    };
    if (Width(start(1)) > Room)
        return QString();
    if (Width(Text) <= Room)
        return Text;
    qsizetype fits = 1, tooLong = Text.size();
    while (tooLong - fits > 1) {
        const qsizetype mid = fits + (tooLong - fits) / 2;
        if (Width(start(mid)) <= Room)
            fits = mid;
        else
            tooLong = mid;
    }
    return Text.left(fits);
}

} // namespace VarnettaLib::modVarnetta
