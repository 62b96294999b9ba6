/*
 * Reads one command line from left to right and acts on each token as it comes: an option group
 * changes the state of the run, and any other token is a document opened with the state of that
 * moment. So an option touches only the documents after it. The options d, v and p take their
 * value from the same token stream, through one shared position. Opening is left to a Launcher,
 * whose result code decides the message box, whether later documents are skipped, and the exit
 * status. The start-up entry is written while the line is read and removed only when its end is
 * reached.
 */
#include "tools/opener/farrow.h"

#include "forms/msgbox.h"
#include "platform/win32/process.h"
#include "platform/win32/shellopen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace farrow {

namespace {

constexpr int32_t kNoAssociation = 1155;
// Open turns these two shell codes into the caller's terms, 42 into 0 and 31 into 1155; other
// codes pass through unchanged.
constexpr int32_t kShellStarted = 42;
constexpr int32_t kShellNoOpener = 31;
const QString kEntryName = QStringLiteral("TravinSoftware.Farrow.desktop");

// A line feed is not a separator but token text. JoinArguments tests for the same two characters
// by itself, so a separator added here must be added there too, or an argument holding it would
// fall apart.
bool isSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// One argument of Exec: in double quotes, with ", `, $ and \ escaped by a backslash.
QString quoteArgument(const QString& argument)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// A desktop-entry string value: backslashes, line ends and tabs escaped, and "%" doubled for Exec.
QString escapeValue(const QString& text)
{
    // Everything is done in one pass over the input, so a backslash added here is not escaped a
    // second time.
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('%'))
            out += QStringLiteral("%%");
        else
            out += c;
    }
    return out;
}

// "-" begins an option group. "/" does too, unless the token reads as a path: every absolute path
// begins with it here, so a token holding a further "/" or naming an existing file is a document.
bool isOptionGroup(const QString& t)
{
    // A document whose own name begins with "-" can therefore only be given with a folder before
    // it, such as "./-name".
    if (t.startsWith(QLatin1Char('-')))
        return true;
    if (!t.startsWith(QLatin1Char('/')))
        return false;
    // "/c" is a group, "/tmp/a.txt" is a document by its second slash, and "/tmp" is a document
    // only because it exists.
    return t.indexOf(QLatin1Char('/'), 1) < 0 && !QFileInfo::exists(t);
}

// What the options read so far have set, for one Run. A setting holds until another option changes
// it, except parameters, which serve a single document.
struct RunState {
    int32_t show = 1;
    QString verb = QStringLiteral("Open");
    QString directory;
    QString parameters;
    bool wait = true;
    bool breakOnError = false;
    // 0 shows no result boxes, 1 a box for each failure, 2 a box for every document opened.
    int info = 0;
    // Belongs to the last document really opened; a skipped one leaves it as it was. anyFailed is
    // never reset and gives the exit status.
    bool lastFailed = false;
    bool anyFailed = false;
};

void showUsage()
{
    forms::MsgBox(UsageText(), forms::vbOKOnly, kUsageCaption);
}

} // namespace

// The position is the only state between calls, so a caller can read ahead with a copy of it. An
// empty optional means the end of the line, which differs from an empty token: a lone double quote
// at the end gives one.
std::optional<QString> NextToken(const QString& line, qsizetype& pos)
{
    const qsizetype n = line.size();
    while (pos < n && isSeparator(line.at(pos)))
        ++pos;
    if (pos >= n)
        return std::nullopt;
    const QChar quote = QLatin1Char('"');
    // This form must be tested before the plain quoted one, which would end at the second quote
    // and give an empty token.
    if (line.at(pos) == quote && pos + 1 < n && line.at(pos + 1) == quote) {
        // ""text"": one quote of each pair stays; a single quote inside is text.
        const qsizetype start = pos + 1;
        // For ""C:\My File.doc"" the start is 1 and the closing pair is at 16, so 16 characters
        // are taken from 1: the name's 14 and one quote at each end.
        const qsizetype close = line.indexOf(QStringLiteral("\"\""), pos + 2);
        // Without a closing pair the rest of the line is the token, with its one opening quote: ""
        // z gives " z.
        if (close < 0) {
            pos = n;
            return line.mid(start);
        }
        pos = close + 2;
        return line.mid(start, close + 1 - start);
    }
    if (line.at(pos) == quote) {
        // Inside, backslashes before a double quote escape it as the Windows rules do (2n of
        // them give n and end the token, 2n+1 give n and a quote); others are text. So any
        // argument, quotes and all, can be written as one token (JoinArguments).
        QString out;
        qsizetype i = pos + 1;
        while (i < n) {
            if (line.at(i) == QLatin1Char('\\')) {
                qsizetype k = 0;
                while (i + k < n && line.at(i + k) == QLatin1Char('\\'))
                    ++k;
                const bool beforeQuote = i + k < n && line.at(i + k) == quote;
                out += QString(beforeQuote ? k / 2 : k, QLatin1Char('\\'));
                // Now at the character after the backslashes. With an even count before a quote,
                // the next pass meets that quote and ends the token; with an odd count the quote
                // is text and is stepped over here.
                i += k;
                if (beforeQuote && k % 2 == 1) {
                    out += quote;
                    ++i;
                }
                continue;
            }
            if (line.at(i) == quote) {
                // No separator is needed after the closing quote: "a"b reads as the two tokens a
                // and b.
                pos = i + 1;
                return out;
            }
            out += line.at(i++);
        }
        pos = n;
        return out;
    }
    // A quote further inside an unquoted token is plain text, which is why JoinArguments need not
    // quote an argument such as a"b.
    const qsizetype start = pos;
    while (pos < n && !isSeparator(line.at(pos)))
        ++pos;
    return line.mid(start, pos - start);
}

QStringList Tokens(const QString& line)
{
    QStringList out;
    qsizetype pos = 0;
    while (const std::optional<QString> t = NextToken(line, pos))
        out << *t;
    return out;
}

QString JoinArguments(const QStringList& arguments)
{
    // Each argument becomes exactly one token: a name holding blanks and quotes can never turn
    // into two (a document and a program).
    QStringList parts;
    for (const QString& a : arguments) {
        // Written as "", an empty argument would be read as the start of the doubled-quote form
        // and swallow what follows.
        if (a.isEmpty())
            continue;
        const bool quote = a.contains(QLatin1Char(' ')) || a.contains(QLatin1Char('\t')) ||
                           a.startsWith(QLatin1Char('"'));
        if (!quote) {
            parts << a;
            continue;
        }
        QString t(QLatin1Char('"'));
        qsizetype backslashes = 0;
        // Backslashes are only counted until the next character shows what they mean: before a
        // quote, n of them become 2n+1, and before anything else they stay n.
        for (const QChar c : a) {
            if (c == QLatin1Char('\\')) {
                ++backslashes;
                continue;
            }
            if (c == QLatin1Char('"'))
                t += QString(backslashes * 2 + 1, QLatin1Char('\\'));
            else
                t += QString(backslashes, QLatin1Char('\\'));
            backslashes = 0;
            t += c;
        }
        // Backslashes at the end stand before the closing quote, so they are doubled; otherwise
        // the last would escape it and the token would run on into the next argument.
        t += QString(backslashes * 2, QLatin1Char('\\'));
        parts << t + QLatin1Char('"');
    }
    return parts.join(QLatin1Char(' '));
}

QString ErrorText(int32_t code)
{
    switch (code) {
    case 0: return QStringLiteral("No error");
    case 2: return QStringLiteral("File not found");
    case 3: return QStringLiteral("Path not found");
    case 5: return QStringLiteral("Access denied");
    case 8: return QStringLiteral("Not enough memory");
    case 32: return QStringLiteral("Sharing violation");
    case 1155: return QStringLiteral("No association to file type");
    case 1156: return QStringLiteral("DDE conversation failed");
    case 1157: return QStringLiteral("DLL not found");
    case 1223: return QStringLiteral("The user canceled request for more information");
    case -1: return QStringLiteral("Document opened in previous program instance - cannot wait");
    // The cast makes a negative code print as its 32-bit pattern: -2 gives 0xfffffffe.
    default:
        // printf's "%#08x": "0x" and at least six hexadecimal digits.
        return QStringLiteral("Unknown error (0x%1)").arg(QString::number(static_cast<uint32_t>(code), 16), 6, QLatin1Char('0'));
    }
}

// The tests check the number of lines and several of them by index, so a line added here changes
// those too.
QString UsageText()
{
    const QString tabs = QStringLiteral("\t\t");
    QStringList lines{QStringLiteral("Farrow usage:"),
                      QString(),
                      QStringLiteral("Farrow {[-Options] [Documents]}"),
                      QString(),
                      QStringLiteral("Window state options:"),
                      "-r" + tabs + "Restored",
                      "-n" + tabs + "miNimized",
                      "-x" + tabs + "Maximized",
                      "-h" + tabs + "Hide",
                      QString(),
                      QStringLiteral("Document options:"),
                      "-d Path" + tabs + "set working Directory",
                      "-v Verb" + tabs + "set Verb (eg. Open, Print)",
                      QString(),
                      QStringLiteral("Execution control options:"),
                      "-b" + tabs + "Break on errors",
                      "-i" + tabs + "Ignore errors",
                      "-w" + tabs + "Wait for close document",
                      "-c" + tabs + "don't wait for Close",
                      "-z" + tabs + "terminate immediatly",
                      "-s" + tabs + "reStart after boot",
                      "-t" + tabs + "reseT restart option",
                      QString(),
                      QStringLiteral("Debug options:"),
                      "-f" + tabs + "show no inFo",
                      "-e" + tabs + "show Errors",
                      "-g" + tabs + "show execution trace"};
    return lines.join(QLatin1Char('\n'));
}

Launcher::~Launcher() = default;

int32_t Launcher::Open(const QString& document, const QString& verb, const QString& directory,
                       const QString& parameters, int32_t show, bool wait)
{
    // An exception becomes the code 1155, so one document that throws counts as failed and does
    // not end the whole run.
    try {
        if (verb.compare(QStringLiteral("Open"), Qt::CaseInsensitive) == 0) {
            // The window state goes only to the waiting call; the other has no argument for it.
            const int32_t code = wait ? win32::ShellOpenWait(document, directory, show, parameters)
                                      : win32::ShellOpenParameters(document, directory, parameters);
            if (code == kShellStarted)
                return 0;
            return code == kShellNoOpener ? kNoAssociation : code;
        }
        if (verb.compare(QStringLiteral("Print"), Qt::CaseInsensitive) == 0) {
            const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
            if (lp.isEmpty())
                return kNoAssociation;
            // A relative document is looked up in the given folder, or in the current one when
            // none is set; an absolute path ignores both.
            const QFileInfo file(QDir(directory.isEmpty() ? QDir::currentPath() : directory), document);
            if (!file.exists())
                return 2;
            win32::ProcessOptions options;
            options.program = lp;
            // The path is absolute, so lp finds the file whatever its working folder; "--" ends
            // lp's options.
            options.arguments = {QStringLiteral("--"), file.absoluteFilePath()};
            options.workingDirectory = directory;
            // Without waiting only a failed start can be reported. With waiting, lp's own exit
            // status becomes the result.
            if (!wait)
                return win32::startDetached(options) ? 0 : kNoAssociation;
            return win32::runProcess(options).exitCode;
        }
    } catch (...) {
        return kNoAssociation;
    }
    return kNoAssociation;
}

// The environment is read at each call, so Write and Remove meet the same file only while
// XDG_CONFIG_HOME stays unchanged; the tests redirect the entry through it.
QString StartupEntry::Path()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/") + kEntryName;
}

QString StartupEntry::ExecLine(const QString& program, const QStringList& arguments)
{
    QStringList parts{quoteArgument(program)};
    for (const QString& a : arguments)
        parts << quoteArgument(a);
    // Quoting must come first, because a reader undoes the value's escapes before the quoting.
    // C:\Work becomes "C:\\Work" when quoted and "C:\\\\Work" when escaped.
    return escapeValue(parts.join(QLatin1Char(' ')));
}

bool StartupEntry::Write(const QString& program, const QStringList& arguments)
{
    const QString path = Path();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // The text goes to a temporary file that commit renames into place, so an earlier entry stays
    // whole if writing fails; commit also reports a failed write.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Farrow\nExec=") +
                         ExecLine(program, arguments) + QStringLiteral("\nNoDisplay=true\n");
    file.write(text.toUtf8());
    return file.commit();
}

// A missing entry is no error, as Run calls this at its end whether or not s was given.
void StartupEntry::Remove()
{
    QFile::remove(Path());
}

int Run(const QString& commandLine, const QString& programPath, Launcher& launcher)
{
    RunState s;
    qsizetype pos = 0;
    while (const std::optional<QString> token = NextToken(commandLine, pos)) {
        const QString& t = *token;
        if (isOptionGroup(t)) {
            for (qsizetype i = 1; i < t.size(); ++i) {
                // Letters are case-sensitive, and a character outside Latin-1 becomes 0; either
                // way an unknown one shows the usage box and the group goes on.
                const char letter = t.at(i).toLatin1();
                bool takesValue = false;
                switch (letter) {
                case 'r': s.show = 1; break;
                case 'n': s.show = 2; break;
                case 'x': s.show = 3; break;
                case 'h': s.show = 0; break;
                case 'd':
                case 'v':
                case 'p': {
                    takesValue = true;
                    // Moves the shared position past the value, so the main loop does not see it
                    // again. The value is not tested as an option group and may begin with "-" or
                    // "/"; at the end of the line it is empty.
                    const QString value = NextToken(commandLine, pos).value_or(QString());
                    if (letter == 'd')
                        s.directory = value;
                    else if (letter == 'v')
                        s.verb = value;
                    else
                        s.parameters = value;
                    break;
                }
                case 'b': s.breakOnError = true; break;
                case 'i': s.breakOnError = false; break;
                case 'w': s.wait = true; break;
                case 'c': s.wait = false; break;
                case 's': {
                    QStringList rest;
                    // Reads ahead with its own position, so this run still handles the same
                    // tokens. Only what follows this group is stored: neither s itself nor options
                    // given before it.
                    qsizetype restPos = pos;
                    while (const std::optional<QString> r = NextToken(commandLine, restPos))
                        rest << *r;
                    // The result of Write is ignored: without an entry the documents still open.
                    if (!programPath.isEmpty() && !rest.isEmpty())
                        StartupEntry::Write(programPath, rest);
                    break;
                }
                case 't':
                    StartupEntry::Remove();
                    showUsage();
                    break;
                case 'f': s.info = 0; break;
                case 'e': s.info = 1; break;
                case 'g': s.info = 2; break;
                // Returns past the Remove at the end, so an entry written earlier stays.
                case 'z': return s.anyFailed ? 1 : 0;
                default: showUsage(); break;
                }
                // The break inside the switch leaves only the switch, so the flag is needed to end
                // the group: in -dv the v is dropped.
                if (takesValue)
                    break;
            }
            continue;
        }
        // Only documents are skipped; options are still read, so a later i lets the documents
        // after it open again.
        if (s.lastFailed && s.breakOnError)
            continue;
        const int32_t result = launcher.Open(t, s.verb, s.directory, s.parameters, s.show, s.wait);
        s.parameters.clear();
        s.lastFailed = result != 0;
        s.anyFailed = s.anyFailed || s.lastFailed;
        if (s.info == 2 || (s.info == 1 && s.lastFailed))
            forms::MsgBox(ErrorText(result), s.lastFailed ? forms::vbCritical : forms::vbInformation, t);
    }
    // Reached only when the whole line was read, also when documents failed or were skipped.
    StartupEntry::Remove();
    return s.anyFailed ? 1 : 0;
}

} // namespace farrow
