/*
 * Turns an installer's prerequisite questions into integer codes behind C entry points. Those that
 * do real work test their conditions in order, return at the first one that settles the answer,
 * and catch every exception before it can cross into the caller. The library search and the
 * question of what is loaded go through replaceable functions held for the whole process, where an
 * empty function selects the built-in behaviour. A caught failure becomes a record that is
 * formatted and dropped, so the code is all the caller gets.
 */
#include "install/prereq/kimbrel.h"

#include "platform/ado/ado.h"
#include "platform/registry/settingsstore.h"
#include "platform/win32/librarysearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dlfcn.h>
#include <link.h>

namespace kimbrel {

namespace {

const QString kEngineLibrary = QStringLiteral("libsqlcipher.so.0");
const QString kComStem = QStringLiteral("libPlatformCom");
const QString kOleKey = QStringLiteral("SOFTWARE\\Microsoft\\Ole");
const QString kEnableDcom = QStringLiteral("EnableDCOM");
// The object model's creation entry, as its library exports it.
const char* const kCreateEntry = "_ZN3com13ClassRegistry8instanceEv";

std::function<QString(const QString&)>& librarySearch()
{
    static std::function<QString(const QString&)> f;
    return f;
}

std::function<QString(const QString&)>& loadedLibrary()
{
    static std::function<QString(const QString&)> f;
    return f;
}

// The walk over loaded objects takes a plain function pointer, so the lambda captures nothing and
// reaches the stem and the result through the data pointer. The first match ends the walk; no
// match leaves the result empty.
QString defaultLoaded(const QString& stem)
{
    struct Search {
        QString stem;
        QString found;
    } search{stem, QString()};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            if (!info->dlpi_name || !*info->dlpi_name)
                return 0;
            const QString path = QFile::decodeName(info->dlpi_name);
            // With the stem libPlatformCom this accepts libPlatformCom.so and libPlatformCom.so.1,
            // but not libPlatformComTest.so.
            if (QFileInfo(path).fileName().startsWith(s->stem + QStringLiteral(".so"))) {
                s->found = path;
                return 1;
            }
            return 0;
        },
        &search);
    return search.found;
}

bool exportsCreateEntry(const QString& path)
{
    // RTLD_NOLOAD yields a handle only for a library already in the process, so the check cannot
    // load one itself. The handle still adds a reference, which dlclose gives back.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    const bool found = dlsym(handle, kCreateEntry) != nullptr;
    dlclose(handle);
    return found;
}

} // namespace

QString FindLibrary(const QString& fileName)
{
    return librarySearch() ? librarySearch()(fileName) : win32::findLibrary(fileName);
}

void setLibrarySearch(std::function<QString(const QString&)> search)
{
    librarySearch() = std::move(search);
}

void setLoadedLibrary(std::function<QString(const QString&)> loaded)
{
    loadedLibrary() = std::move(loaded);
}

CException::CException(uint32_t code, QString pattern, QStringList inserts)
    : m_code(code), m_pattern(std::move(pattern)), m_inserts(std::move(inserts))
{
}

CException CException::noInfo()
{
    return CException(0xC0000000u, QStringLiteral("%1"), {QStringLiteral("No info")});
}

CException CException::unknownAt(const char* file, int line)
{
    return CException(0xC0000001u, QStringLiteral("Unknown error at %1(%2)"),
                      {QString::fromLocal8Bit(file), QString::number(line)});
}

QString CException::Format() const
{
    QString out;
    for (qsizetype i = 0; i < m_pattern.size(); ++i) {
        const QChar c = m_pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < m_pattern.size() && m_pattern.at(i + 1).isDigit()) {
            qsizetype j = i + 1;
            int n = 0;
            // The bound on n keeps it from overflowing: %12 means insert 12, not insert 1 followed
            // by a 2, while %1234 reads 123 and leaves the 4 as text.
            while (j < m_pattern.size() && m_pattern.at(j).isDigit() && n < 100)
                n = n * 10 + m_pattern.at(j++).digitValue();
            // A number without a matching insert, %0 included, vanishes from the text.
            if (n >= 1 && n <= m_inserts.size())
                out += m_inserts.at(n - 1);
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

void Report(const CException& e)
{
    (void)e.Format();
}

} // namespace kimbrel

extern "C" {

int32_t FindDCOM(char* Buffer)
{
    (void)Buffer;
    return kimbrel::kDcomPartOfSystem;
}

int32_t FindMDAC(char* Buffer)
{
    (void)Buffer;
    return kimbrel::kMdacPartOfSystem;
}

int32_t FindOLEDB(int32_t Unused)
{
    (void)Unused;
    try {
        return kimbrel::FindLibrary(kimbrel::kEngineLibrary).isEmpty() ? kimbrel::kKeyNotOpened : kimbrel::kPresent;
    } catch (...) {
        kimbrel::Report(kimbrel::CException::unknownAt(__FILE__, __LINE__));
        return kimbrel::kKeyNotOpened;
    }
}

int32_t TestDCOM()
{
    using namespace kimbrel;
    try {
        const QString path = loadedLibrary() ? loadedLibrary()(kComStem) : defaultLoaded(kComStem);
        if (path.isEmpty())
            return kComNotLoaded;
        // A replacement may name a file that does not exist, so the exports are examined only
        // after the built-in search.
        if (!loadedLibrary() && !exportsCreateEntry(path))
            return kNoCreateEntry;
        const registry::SettingsStore store = registry::SettingsStore::machine();
        if (!store.keyExists(kOleKey))
            return kKeyNotOpened;
        const auto value = store.value(kOleKey, kEnableDcom);
        if (!value)
            return kValueNotRead;
        const QString text = store.text(kOleKey, kEnableDcom);
        // An empty text passes both this test and the one for N, so it ends as kPresent.
        if (text.size() > 1)
            return kValueNotRead;
        if (text.startsWith(QLatin1Char('N'), Qt::CaseInsensitive))
            return kDcomOff;
        return kPresent;
    } catch (...) {
        Report(CException::unknownAt(__FILE__, __LINE__));
        return kKeyNotOpened;
    }
}

int32_t TestMDAC(const char* ConnectionString)
{
    using namespace kimbrel;
    try {
        auto connection = std::make_shared<ado::Connection>();
        try {
            connection->Open(ConnectionString ? QString::fromLocal8Bit(ConnectionString) : QString(), QString(),
                             QString(), ado::adOptionUnspecified);
        } catch (const com::ComError&) {
            Report(CException::noInfo());
            return kConnectionNotOpened;
        }
        // Close stands outside the inner try, so a failure here gives kNoConnectionObject and not
        // kConnectionNotOpened.
        connection->Close();
        return kPresent;
    } catch (...) {
        // Anything else is no pass: the caller must not read it as one.
        Report(CException::unknownAt(__FILE__, __LINE__));
        return kNoConnectionObject;
    }
}

} // extern "C"
