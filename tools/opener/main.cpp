// Farrow: opens the documents its command line names (see farrow.h).
#include "forms/translations.h"
#include "tools/opener/farrow.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    forms::InstallToolkitTranslations();
    // The program's own window: made at start, never shown, part of nothing.
    QWidget hidden;
    hidden.setObjectName(QStringLiteral("FARROW"));
    hidden.setWindowTitle(QStringLiteral("FARROW"));
    farrow::Launcher launcher;
    return farrow::Run(farrow::JoinArguments(QCoreApplication::arguments().mid(1)),
                       QCoreApplication::applicationFilePath(), launcher);
}
