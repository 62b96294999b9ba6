// PelmoraConfig: the configuration tool.
//   PelmoraConfig                         the configuration window; the run ends through EndProgram
//   PelmoraConfig --apply                 applies the configuration with its defaults, without a
//                                         window (see config/apply.h); status 0, or 1 after an error
//   PelmoraConfig --apply --first-start   the same, only on a machine without an installation
//                                         (the start script runs it before every start)
//   PelmoraConfig --apply --yes           also carries out a pending conversion or upgrade of the
//                                         shared profile that must be confirmed
#include "config/apply.h"
#include "config/frmConfig.h"
#include "forms/translations.h"

#include "platform/win32/termination.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>

namespace {

void printLine(FILE* stream, const QString& text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

int usage()
{
    printLine(stderr, QStringLiteral("usage: PelmoraConfig [--apply [--first-start] [--yes]]"));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const bool apply = args.contains(QStringLiteral("--apply"));
    const bool firstStart = args.contains(QStringLiteral("--first-start"));
    const bool yes = args.contains(QStringLiteral("--yes"));
    for (const QString& a : args)
        if (a != QLatin1String("--apply") && a != QLatin1String("--first-start") && a != QLatin1String("--yes"))
            return usage();
    if (!apply) {
        if (firstStart || yes)
            return usage();
        QApplication app(argc, argv);
        // A logout ends the window as its Close would, never in the middle of a write.
        win32::HandleTerminationSignals([](int) { QCoreApplication::quit(); });
        forms::InstallToolkitTranslations();
        return PelmoraConfig::RunConfigWindow();
    }

    // No window is shown: the run needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    forms::InstallToolkitTranslations();

    PelmoraConfig::ApplyOptions options;
    options.firstStartOnly = firstStart;
    options.yes = yes;
    options.info = [](const QString& text) { printLine(stdout, text); };
    options.error = [](const QString& text) { printLine(stderr, QStringLiteral("PelmoraConfig: ") + text); };
    return PelmoraConfig::ApplyWithDefaults(options);
}
