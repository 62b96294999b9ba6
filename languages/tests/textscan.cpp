/*
 * Lists the places in a source tree that use a text number, working on plain text with regular
 * expressions rather than a real parser. The constructor makes two passes: the first blanks
 * comments and gathers the numbers behind named constants, the second finds the calls, splits
 * their arguments and records each use. The order matters, because a constant may be defined in a
 * file that sorts after the one using it. An argument that cannot be resolved is still recorded,
 * with no numbers, unless it looks like a declaration, a name or a wrapper's parameter.
 */
#include "languages/tests/textscan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace langtest {

namespace {

// The calls that take a text number, and which argument it is when the first is not a root.
const QStringList kTextCalls = {QStringLiteral("GetString"),      QStringLiteral("AppText"),
                                QStringLiteral("RaiseAppError"),  QStringLiteral("RaiseDataError"),
                                QStringLiteral("raiseApp"),       QStringLiteral("appErrorNumber"),
                                QStringLiteral("RaiseError"),     QStringLiteral("RaiseAction")};

// A file that cannot be opened reads as empty text and so adds neither constants nor uses.
QString readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Blanks comments and keeps line breaks, so positions still give line numbers; string
// literals stay (captions are literals).
QString withoutComments(const QString& s)
{
    QString out = s;
    qsizetype i = 0;
    while (i < out.size()) {
        const QChar c = out.at(i);
        // Literals are stepped over so that "a//b" does not start a comment. The search also stops
        // at a line break, so an unpaired quote affects no more than its own line.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const QChar q = c;
            ++i;
            while (i < out.size() && out.at(i) != q && out.at(i) != QLatin1Char('\n')) {
                // Skips the escaped character, so \" does not end the literal.
                if (out.at(i) == QLatin1Char('\\'))
                    ++i;
                ++i;
            }
            ++i;
        } else if (out.mid(i, 2) == QStringLiteral("//")) {
            while (i < out.size() && out.at(i) != QLatin1Char('\n'))
                out[i++] = QLatin1Char(' ');
        } else if (out.mid(i, 2) == QStringLiteral("/*")) {
            while (i < out.size() && out.mid(i, 2) != QStringLiteral("*/")) {
                if (out.at(i) != QLatin1Char('\n'))
                    out[i] = QLatin1Char(' ');
                ++i;
            }
            // A comment that is not closed is blanked to the end of the text and has no closing
            // marks left to blank.
            if (i < out.size()) {
                out[i] = QLatin1Char(' ');
                out[i + 1] = QLatin1Char(' ');
                i += 2;
            }
        } else {
            ++i;
        }
    }
    return out;
}

// The arguments of the call whose '(' is at Open; empty when the parentheses do not close.
QStringList argumentsAt(const QString& s, qsizetype Open, qsizetype& Close)
{
    QStringList args;
    int depth = 0;
    QString cur;
    for (qsizetype i = Open; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('"')) {
            // A literal is copied whole, quotes included, so commas and brackets inside it neither
            // split an argument nor change the depth.
            const qsizetype start = i++;
            while (i < s.size() && s.at(i) != QLatin1Char('"')) {
                if (s.at(i) == QLatin1Char('\\'))
                    ++i;
                ++i;
            }
            cur += s.mid(start, i - start + 1);
            continue;
        }
        // The three bracket kinds share one depth. The opening '(' takes it to 1 and is not
        // copied; deeper brackets are kept, so (a, g(b, c), 3) gives "a", "g(b, c)" and "3".
        if (c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('[')) {
            if (depth++ == 0)
                continue;
        } else if (c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']')) {
            if (--depth == 0) {
                // An empty "()" gives one empty argument, not an empty list, which is why scanFile
                // tests both. simplified() turns an argument spread over several lines into one.
                args.append(cur.simplified());
                Close = i;
                return args;
            }
        } else if (c == QLatin1Char(',') && depth == 1) {
            args.append(cur.simplified());
            cur.clear();
            continue;
        }
        cur += c;
    }
    // Whatever was gathered is dropped, and Close keeps the caller's value.
    return {};
}

// Counts from 1. It holds for the original file because withoutComments keeps the length and the
// line breaks.
int lineOf(const QString& s, qsizetype pos)
{
    return static_cast<int>(s.left(pos).count(QLatin1Char('\n'))) + 1;
}

// Judges by spelling alone: any argument with "root" in it, in any case, or exactly "this".
bool mentionsRoot(const QString& arg)
{
    return arg.contains(QStringLiteral("root"), Qt::CaseInsensitive) || arg == QStringLiteral("this");
}

// The calls that raise an error with a description two arguments after the number (number,
// source, description).
const QStringList kRaisingCalls = {QStringLiteral("RaiseAppError"), QStringLiteral("RaiseDataError"),
                                   QStringLiteral("raiseApp"), QStringLiteral("RaiseError")};

// A description written in the code: a string literal with no read of the table beside it. One
// that starts from the table's text and adds to it ("AppText(900) + folder") reads the table.
QString fixedText(const QString& description)
{
    static const QRegularExpression tableRead(QStringLiteral("\\b(?:GetString|AppText|Texts|text)\\s*\\("));
    // AppText(900) + ": " has a literal but also reads the table, so it gives an empty result; "No
    // such folder" alone is returned.
    if (!description.contains(QLatin1Char('"')) || tableRead.match(description).hasMatch())
        return {};
    return description;
}

} // namespace

TextScan::TextScan(const QString& Root, const QStringList& Skip, const QStringList& CaptionFolders) : m_root(Root)
{
    QStringList files;
    QDirIterator it(Root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    const QDir root(Root);
    while (it.hasNext()) {
        const QString rel = root.relativeFilePath(it.next());
        const QStringList parts = rel.split(QLatin1Char('/'));
        // "tests" is refused at any depth, but a leading dot or "build" only in the first part:
        // build-x/a.cpp is skipped, src/build/a.cpp is not.
        if (parts.contains(QStringLiteral("tests")) || parts.first().startsWith(QLatin1Char('.')) ||
            parts.first().startsWith(QStringLiteral("build")))
            continue;
        // The added slash makes Skip match whole folder names, so "lang" does not exclude
        // "languages/".
        if (std::any_of(Skip.begin(), Skip.end(), [&](const QString& s) { return rel.startsWith(s + QLatin1Char('/')); }))
            continue;
        files.append(rel);
    }
    // Directory iteration has no fixed order; sorting makes the uses come out the same on each
    // run.
    files.sort();
    QMap<QString, QString> texts;
    for (const QString& rel : files) {
        texts[rel] = withoutComments(readAll(root.filePath(rel)));
        collectConstants(texts[rel]);
    }
    // Starts only when m_constants holds the constants of every file kept above.
    for (const QString& rel : files) {
        const bool captions =
            std::any_of(CaptionFolders.begin(), CaptionFolders.end(),
                        [&](const QString& f) { return rel.startsWith(f + QLatin1Char('/')); });
        scanFile(rel, texts[rel], captions);
    }
}

void TextScan::collectConstants(const QString& text)
{
    // Matches forms such as kTitle = 100 and ctxMenu{200}. A hexadecimal value is passed over,
    // because no word boundary follows the 0 of 0x1F.
    static const QRegularExpression def(QStringLiteral("\\b((?:k|ctx)[A-Z]\\w*)\\s*(?:=\\s*|\\{\\s*)(\\d+)\\b"));
    for (auto m = def.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        // Names are kept without scope, so the same name defined with different numbers collects
        // them all in one set.
        m_constants[match.captured(1)].insert(match.captured(2).toInt());
    }
}

void TextScan::scanFile(const QString& relPath, const QString& text, bool captions)
{
    static const QRegularExpression call(QStringLiteral("\\b(") + kTextCalls.join(QLatin1Char('|')) +
                                         QStringLiteral(")\\s*\\("));
    static const QRegularExpression number(QStringLiteral("^\\d+$"));
    // Drops any qualifiers: for app::kTitle the captured name is kTitle, the form collectConstants
    // uses as key.
    static const QRegularExpression constant(QStringLiteral("^(?:\\w+::)*((?:k|ctx)[A-Z]\\w*)$"));
    // A type followed by a name, such as "int32_t id" or "const QString& text", shows that the
    // match is a function's declaration and not a call.
    static const QRegularExpression declaration(
        QStringLiteral("^(?:const\\s+)?[\\w:<>]+[\\s&*]+\\w+(?:\\s*=.*)?$"));
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_]\\w*$"));
    static const QRegularExpression caption(QStringLiteral("\"(\\d{2,5})\""));
    // A dialog design's caption fields, which the window shows as texts.
    static const QRegularExpression designCaption(QStringLiteral("\\.(caption\\w*)\\s*=\\s*(\\d+)\\s*;"));

    for (auto m = call.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        qsizetype close = 0;
        // The pattern ends with the opening parenthesis, so the last matched character is where
        // the arguments start.
        const QStringList args = argumentsAt(text, match.capturedEnd() - 1, close);
        if (args.isEmpty() || args.first().isEmpty())
            continue;
        const QString name = match.captured(1);
        // RaiseDataError always takes its root first; the others may.
        qsizetype index = 0;
        // The size check keeps index 1 in range. RaiseDataError(root, 900) reads 900, while
        // GetString(900) stays at index 0.
        if (args.size() > 1 && (name == QStringLiteral("RaiseDataError") || mentionsRoot(args.first())))
            index = 1;
        const QString arg = args.at(index);
        if (declaration.match(arg).hasMatch() || arg.startsWith(QLatin1Char('"')) ||
            arg.startsWith(QStringLiteral("QString")))
            continue; // a declaration, or a call by name rather than by number
        TextUse use{relPath, lineOf(text, match.capturedStart()),
                    text.mid(match.capturedStart(), close - match.capturedStart() + 1).simplified().left(120), arg, {}, {}};
        // The description stands two after the number: argument 2 in raiseApp(900, source,
        // "text"), argument 3 when a root comes first.
        if (kRaisingCalls.contains(name) && args.size() > index + 2) {
            use.fixedDescription = fixedText(args.at(index + 2));
        } else if (name == QStringLiteral("appErrorNumber")) {
            // ComError(appErrorNumber(n), source, description) raises it directly.
            static const QRegularExpression raised(QStringLiteral("\\bComError\\s*\\(\\s*(?:com::)?$"));
            // Looks back at most 40 characters, stopping at the start of the text. The pattern is
            // anchored at the end, so ComError( must stand directly before this call.
            const qsizetype from = std::max<qsizetype>(0, match.capturedStart() - 40);
            if (const auto r = raised.match(text.mid(from, match.capturedStart() - from)); r.hasMatch()) {
                qsizetype end = 0;
                // Splits the surrounding ComError call: its argument 0 is the appErrorNumber call,
                // 1 the source and 2 the description.
                const QStringList outer = argumentsAt(text, text.indexOf(QLatin1Char('('), from + r.capturedStart()), end);
                if (outer.size() > 2)
                    use.fixedDescription = fixedText(outer.at(2));
                use.call = text.mid(from + r.capturedStart(), end - from - r.capturedStart() + 1).simplified().left(120);
            }
        }
        if (number.match(arg).hasMatch()) {
            use.numbers.append(arg.toInt());
        } else if (const auto c = constant.match(arg); c.hasMatch() && m_constants.contains(c.captured(1))) {
            // Which definition applies is not worked out, so each number collected under the name
            // is recorded.
            for (int32_t v : m_constants.value(c.captured(1)))
                use.numbers.append(v);
        } else if (identifier.match(arg).hasMatch() && !constant.match(arg).hasMatch()) {
            // A variable handed on: the function's own parameter (a wrapper) is no use of its own.
            const QRegularExpression param(QStringLiteral("(?:int32_t|int|Variant&|long)\\s+") +
                                           QRegularExpression::escape(arg) + QStringLiteral("\\s*[,)=]"));
            // Searches the whole file text, not just the enclosing function: with the argument id,
            // "int32_t id," or "int id =" anywhere in the file drops this use.
            if (param.match(text).hasMatch())
                continue;
        }
        // Also reached with numbers still empty, for an expression or a constant without a
        // collected value, so that the use can be reported.
        m_uses.push_back(use);
    }
    if (!captions)
        return;
    // Takes literals made of two to five digits and nothing else: "1311" is recorded, "80" falls
    // below the limit of 90, and "12 cm" does not match.
    for (auto m = caption.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        const int32_t id = match.captured(1).toInt();
        if (id < 90)
            continue; // counts and widths, not texts
        m_uses.push_back({relPath, lineOf(text, match.capturedStart()), match.captured(0), match.captured(1), {id}, {}});
    }
    // These fields hold plain numbers rather than literals, as in d.caption = 1311; and the lower
    // limit of 90 is not applied to them.
    for (auto m = designCaption.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        m_uses.push_back({relPath, lineOf(text, match.capturedStart()), match.captured(0), match.captured(2),
                          {match.captured(2).toInt()}, {}});
    }
}

} // namespace langtest
