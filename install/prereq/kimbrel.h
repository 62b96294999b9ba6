#pragma once
// Kimbrel: the prerequisite checks an installer runs before it installs the system. Each export
// answers with a result code and never raises or shows anything.
//
// On Linux the object model and the data access are part of the installed system, so:
//   FindDCOM  11, FindMDAC 12 (their buffers are left untouched);
//   FindOLEDB 0 when the dynamic loader's search finds the file engine's library
//             (libsqlcipher), -4 otherwise;
//   TestDCOM  -41 when the object-model library (PlatformCom) is not loaded in the calling
//             process, -1 when it lacks its creation entry; then the value "EnableDCOM" under the
//             machine store's key SOFTWARE\Microsoft\Ole: no key -4, a value missing or longer
//             than one character -5, "N" or "n" -42, anything else 0;
//   TestMDAC  opens and closes a data-access connection with the connection string: -52 when the
//             open fails, 0 when it succeeds, -51 when anything else goes wrong inside.
// Keys are opened for reading only.
#include <cstdint>

extern "C" {

// Buffer: at least 256 bytes.
__attribute__((visibility("default"))) int32_t FindDCOM(char* Buffer);
__attribute__((visibility("default"))) int32_t FindMDAC(char* Buffer);
// The argument is not used.
__attribute__((visibility("default"))) int32_t FindOLEDB(int32_t Unused);
__attribute__((visibility("default"))) int32_t TestDCOM();
// ConnectionString: an OLE DB connection string in the system's 8-bit encoding.
__attribute__((visibility("default"))) int32_t TestMDAC(const char* ConnectionString);

} // extern "C"

#ifdef __cplusplus
#include <QString>
#include <QStringList>
#include <functional>

namespace kimbrel {

enum ResultCode : int32_t {
    kPresent = 0,
    kDcomPartOfSystem = 11,
    kMdacPartOfSystem = 12,
    kNoCreateEntry = -1,
    kKeyNotOpened = -4,
    kValueNotRead = -5,
    kComNotLoaded = -41,
    kDcomOff = -42,
    kNoConnectionObject = -51,
    kConnectionNotOpened = -52,
};

// The library file the dynamic loader would use for a name ("libsqlcipher.so.0"): the folders of
// LD_LIBRARY_PATH, those the loader's configuration lists, then the standard ones; "" when none
// holds it. Nothing is loaded.
QString FindLibrary(const QString& fileName);

// Seams for the tests: the loader's search, and the question whether a library of that file name
// stem is loaded in this process (answering its path, or "" when it is not). Empty restores the
// default.
void setLibrarySearch(std::function<QString(const QString& fileName)> search);
void setLoadedLibrary(std::function<QString(const QString& stem)> loaded);

// The library's error record: a code, a message pattern with numbered inserts (%1, %2, ...) and
// their texts, and optional data bytes.
class CException {
public:
    CException(uint32_t code, QString pattern, QStringList inserts);
    // No error information: code 0xC0000000, pattern "%1", insert "No info".
    static CException noInfo();
    // An unexpected failure at a place in the source.
    static CException unknownAt(const char* file, int line);
    uint32_t Code() const { return m_code; }
    // The pattern with its inserts.
    QString Format() const;

private:
    uint32_t m_code;
    QString m_pattern;
    QStringList m_inserts;
};

// The exports' reporter: formats the record and discards it.
void Report(const CException& e);

} // namespace kimbrel
#endif
