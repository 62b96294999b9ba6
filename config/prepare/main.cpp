// PelmoraPrepare: makes the private installation on a first start (see prepare.h). Status 0 when
// the installation is ready or is not a private one; 1 with a message on standard error when it
// could not be prepared.
#include "config/prepare/prepare.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const prepare::Result result = prepare::run(prepare::Paths::fromEnvironment(QCoreApplication::applicationDirPath()));
    switch (result.kind) {
    case prepare::Result::Failed:
        std::fprintf(stderr, "PelmoraPrepare: %s\n", qPrintable(result.message));
        return 1;
    case prepare::Result::Prepared:
        std::fprintf(stderr, "PelmoraPrepare: %s\n", qPrintable(result.message));
        return 0;
    case prepare::Result::NothingToDo:
        return 0;
    }
    return 0;
}
