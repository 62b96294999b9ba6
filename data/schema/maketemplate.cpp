// Build step: writes the empty-database template (no key) that the configuration tool ships.
#include "data/schema/schema.h"
#include "platform/com/comerror.h"

#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <template file>\n", argv[0]);
        return 2;
    }
    const QString target = QString::fromLocal8Bit(argv[1]);
    // The database is built under a temporary name, so a failed build leaves any earlier target
    // untouched.
    const QString partial = target + QStringLiteral(".partial");
    QFile::remove(partial);
    try {
        PelmoraData::Schema::buildEmptyTemplate(partial);
    } catch (const com::ComError& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], qPrintable(e.description()));
        return 1;
    }
    // QFile::rename does not overwrite an existing file, so the old target has to go first, and
    // only once the new one is complete.
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
