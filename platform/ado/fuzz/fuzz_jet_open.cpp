// Any bytes given to the file provider as a database of an earlier release: the open either
// works or raises error 26 naming the file, and this process never crashes, hangs or leaks
// (libmdb runs in the reader program, which may crash as it likes).
#include "platform/ado/ado.h"
#include "platform/com/comerror.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

QString target()
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("fuzz.mdb"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = target();
    {
        // A new file each time (written beside, then renamed), so no earlier refusal is reused.
        QFile f(path + QStringLiteral(".new"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
        f.close();
        QFile::remove(path);
        if (!QFile::rename(f.fileName(), path))
            std::abort();
    }
    try {
        auto c = std::make_shared<ado::Connection>();
        c->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Mode=Read").arg(path));
        auto rs = c->Execute(QStringLiteral("SELECT name FROM sqlite_master"));
        while (!rs->isEOF())
            rs->MoveNext();
        c->Close();
    } catch (const com::ComError& e) {
        // Not a Jet file at all: the current engine's own refusals (not a database, encrypted).
        if (e.number() != 26 && (e.number() & 0xff) != 26) {
            std::fprintf(stderr, "unexpected error %d: %s\n", e.number(), e.description().toUtf8().constData());
            std::abort();
        }
        if (e.source() == QStringLiteral("Jet") && !e.description().contains(path)) {
            std::fprintf(stderr, "the error does not name the file: %s\n", e.description().toUtf8().constData());
            std::abort();
        }
    }
    return 0;
}
