/*
 * Runs child programs from an argument vector, waited for or detached, and splits a command line
 * into such a vector. runProcess starts the child, hands it its input and waits in a nested event
 * loop whose handlers gather the output; where no loop can run it waits by blocking instead. Both
 * ways share one deadline and meet in the same closing code, which kills a late child or turns its
 * exit status into a result or an error.
 */
#include "platform/win32/process.h"

#include "platform/com/comerror.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

namespace win32 {

namespace {
const QString kSource = QStringLiteral("Win32");
}

QString processTimeoutText()
{
    return QStringLiteral("There is no response from the command line statement.  Process Terminated");
}

ProcessResult runProcess(const ProcessOptions& options)
{
    if (options.program.isEmpty())
        com::raiseVb(com::vbeInvalidCall, kSource);
    QProcess process;
    process.setProgram(options.program);
    process.setArguments(options.arguments);
    if (!options.workingDirectory.isEmpty())
        process.setWorkingDirectory(options.workingDirectory);
    // setProcessEnvironment replaces the whole environment, so the extras are laid over a copy of
    // the caller's; without the copy the child would lose PATH and the rest.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = options.extraEnvironment.cbegin(); it != options.extraEnvironment.cend(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(options.captureOutput ? QProcess::SeparateChannels : QProcess::ForwardedChannels);

    process.start();
    // This wait has no limit, and the caller's timeout starts to count only after it.
    if (!process.waitForStarted(-1)) {
        throw com::ComError(com::appErrorNumber(32000), kSource,
                            QStringLiteral("Cannot start %1: %2").arg(options.program, process.errorString()));
    }
    if (!options.input.isEmpty())
        process.write(options.input);
    // The channel closes once the data written above has gone out, so no input is cut off.
    process.closeWriteChannel();

    ProcessResult result;
    // A short program may have ended already; its finished signal would then never come to end the
    // loop.
    if (process.state() != QProcess::NotRunning) {
        QEventLoop loop;
        bool timedOut = false;
        bool woken = false; // the loop ended for one of the reasons below
        // The deadline bounds the blocking wait, while the timer below ends the event loop. A
        // negative timeout counts as 0 in both.
        const QDeadlineTimer deadline = options.timeoutMs ? QDeadlineTimer(std::max(0, *options.timeoutMs))
                                                          : QDeadlineTimer(QDeadlineTimer::Forever);
        // The loop is the context object of these connections, so they end with it, and process,
        // which lives longer, cannot call a handler whose local variables are gone.
        QObject::connect(&process, &QProcess::finished, &loop, [&] {
            woken = true;
            loop.quit();
        });
        // Keep the pipes drained, or a chatty child blocks on a full pipe.
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop,
                         [&] { result.standardOutput += process.readAllStandardOutput(); });
        QObject::connect(&process, &QProcess::readyReadStandardError, &loop,
                         [&] { result.standardError += process.readAllStandardError(); });
        QTimer timer;
        timer.setSingleShot(true);
        if (options.timeoutMs) {
            QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
                timedOut = woken = true;
                loop.quit();
            });
            timer.start(std::max(0, *options.timeoutMs));
        }
        while (process.state() != QProcess::NotRunning && !timedOut) {
            // Cleared before each run, so that a loop which ends without finished or the timer
            // having fired can be told apart below.
            woken = false;
            if (QCoreApplication::instance())
                loop.exec();
            if (process.state() == QProcess::NotRunning || timedOut)
                break;
            if (!woken) {
                // No event loop can run here (no application object, or the application is
                // quitting, which ends every loop at once): wait without one.
                const int ms = deadline.isForever() ? -1 : static_cast<int>(deadline.remainingTime());
                // waitForFinished also returns false for a child that is no longer running, so the
                // state decides whether this is a timeout.
                if (!process.waitForFinished(ms) && process.state() != QProcess::NotRunning)
                    timedOut = true;
            }
        }
        // A child that ended just as the time ran out is treated as finished, not as late.
        if (timedOut && process.state() != QProcess::NotRunning) {
            process.kill();
            // kill() does not wait, so the child gets up to 5 seconds to be gone before process is
            // destroyed.
            process.waitForFinished(5000);
            throw com::ComError(com::vbeInvalidCall, kSource, processTimeoutText());
        }
    }
    // Takes what the handlers have not read, which is everything when the child ended before the
    // loop. With forwarded channels both stay empty.
    result.standardOutput += process.readAllStandardOutput();
    result.standardError += process.readAllStandardError();
    if (process.exitStatus() == QProcess::CrashExit && !options.raiseOnCrash) {
        result.exitCode = -1;
        return result;
    }
    if (process.exitStatus() == QProcess::CrashExit) {
        throw com::ComError(com::appErrorNumber(32000), kSource,
                            QStringLiteral("%1 ended abnormally: %2").arg(options.program, process.errorString()));
    }
    result.exitCode = process.exitCode();
    return result;
}

bool startDetached(const ProcessOptions& options)
{
    if (options.program.isEmpty())
        return false;
    QProcess process;
    process.setProgram(options.program);
    process.setArguments(options.arguments);
    if (!options.workingDirectory.isEmpty())
        process.setWorkingDirectory(options.workingDirectory);
    if (!options.extraEnvironment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = options.extraEnvironment.cbegin(); it != options.extraEnvironment.cend(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
    }
    // Nobody reads a detached child's output, so captureOutput here means that it is thrown away;
    // otherwise the child writes to this program's output.
    if (options.captureOutput) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

QStringList splitCommandLine(const QString& commandLine)
{
    QStringList args;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    const qsizetype n = commandLine.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = commandLine.at(i);
        if (c == QLatin1Char('\\')) {
            qsizetype slashes = 0;
            while (i < n && commandLine.at(i) == QLatin1Char('\\')) {
                ++slashes;
                ++i;
            }
            // Backslashes count as text of the argument even when no quote follows, and are then
            // kept as they are: C:\dir stays C:\dir.
            inArgument = true;
            if (i < n && commandLine.at(i) == QLatin1Char('"')) {
                // 2n backslashes and a quote: n backslashes and a quote mark; 2n+1: n and a
                // literal quote.
                current += QString(slashes / 2, QLatin1Char('\\'));
                // Three backslashes and a quote give one backslash and a literal quote, which is
                // stepped over here. Four give two backslashes, and the quote is left for the next
                // pass to open or close quoting.
                if (slashes % 2 == 1) {
                    current += QLatin1Char('"');
                    ++i;
                }
            } else {
                current += QString(slashes, QLatin1Char('\\'));
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            // Set by the quote itself, so that "" standing alone yields an empty argument instead
            // of none.
            inArgument = true;
            // Quoting stays on after the pair: "a""b" gives the single argument a"b.
            if (quoted && i + 1 < n && commandLine.at(i + 1) == QLatin1Char('"')) {
                current += QLatin1Char('"'); // "" inside quotes is a literal quote
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (inArgument) {
                args << current;
                current.clear();
                inArgument = false;
            }
            ++i;
            continue;
        }
        current += c;
        inArgument = true;
        ++i;
    }
    // The last argument has no blank after it to end it. An unclosed quote takes in the rest of
    // the line, blanks included.
    if (inArgument)
        args << current;
    return args;
}

} // namespace win32
