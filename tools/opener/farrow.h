#pragma once
// Farrow: opens documents one after the other as its command line asks, with a verb, working
// folder, parameters, waiting or not, stopping or not at the first failure, and message boxes
// for failures or every result. It can put itself among the programs started when the user's
// session starts, with the rest of its command line, so an interrupted sequence goes on after the
// next start; a run that completes removes that entry again.
//
// On Linux:
// - documents open through ShellOpenWait (waiting) or ShellOpen; the verb "Open" (any case) opens,
//   "Print" goes to the CUPS client lp when it is installed, any other verb gives 1155. Window
//   states are accepted and change nothing: no program can ask another for one;
// - the start-up entry is the desktop entry $XDG_CONFIG_HOME/autostart/TravinSoftware.Farrow.desktop
//   whose Exec holds the program's path and the rest of the command line, every argument quoted
//   and escaped by the desktop-entry rules; a folder that cannot be written is passed over;
// - the command line is the program's arguments joined back into one text (an argument with a
//   blank or tab, or one that begins with a double quote, is put in double quotes; an empty one is
//   left out), read with the tokenizer below;
// - "-" begins an option group, and so does "/" unless the token reads as a path (it holds a
//   further "/" or names an existing file): every absolute path begins with "/" here;
// - the run ends with status 1 when a document failed, 0 otherwise;
// - option z ends the run at once and leaves the start-up entry, so the sequence goes on at the
//   next start.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace farrow {

// The next token of line from pos (moved past it): blanks and tabs skipped; "..." runs to the next
// double quote without the quotes; ""..."" keeps one double quote at each end; anything else runs
// to the next blank, tab or the end. Nothing when no token is left.
std::optional<QString> NextToken(const QString& line, qsizetype& pos);
QStringList Tokens(const QString& line);

// The program's arguments as one command line the tokenizer reads back.
QString JoinArguments(const QStringList& arguments);

// The text of a result code ("File not found", ..., "Unknown error (0x0004d2)").
QString ErrorText(int32_t code);
// The usage box's text, lines separated by line feeds.
QString UsageText();
inline const QString kUsageCaption = QStringLiteral("Farrow Help");

// How a document is opened: the default asks the desktop; the tests record.
class Launcher {
public:
    virtual ~Launcher();
    // 0 when it opened (and, with wait, the program it started ended); otherwise the error code.
    virtual int32_t Open(const QString& document, const QString& verb, const QString& directory,
                         const QString& parameters, int32_t show, bool wait);
};

// The desktop entry that starts Farrow with the session.
class StartupEntry {
public:
    // $XDG_CONFIG_HOME/autostart (else ~/.config/autostart)/TravinSoftware.Farrow.desktop
    static QString Path();
    // The Exec value for the program and its arguments, quoted and escaped.
    static QString ExecLine(const QString& program, const QStringList& arguments);
    // Writes the entry; false (nothing written) when the folder or file cannot be written.
    static bool Write(const QString& program, const QStringList& arguments);
    static void Remove();
};

// One run over a command line. The program's path is written into the start-up entry.
int Run(const QString& commandLine, const QString& programPath, Launcher& launcher);

} // namespace farrow
