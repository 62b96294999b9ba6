#pragma once
// Trennic: what an installer uses to verify an installed package. FileInfo reads the facts of
// one file, ModuleInfo the path and version of one library, and PackageInfo checks files,
// libraries and settings one by one or from a test script and writes a report. Results are
// HRESULTs as 32-bit integers; out-arguments are pointers, and a null one gives E_INVALIDARG.
// Nothing raises or shows anything.
//
// On Linux:
// - FileInfo reads the file with statx: the creation time is the birth time (S_FALSE where the
//   file system keeps none); the attributes are ReadOnly (the owner may not write), Hidden (the
//   name begins with "."), Directory, and Normal when none of those is set; other bits are never
//   set. A failed SetFileName keeps the name and clears the facts.
// - ModuleInfo never loads the library (loading would run code of a file a script names): a bare
//   name is found as the dynamic loader would find it (LD_LIBRARY_PATH, the plug-in folders, the
//   loader's configuration, the standard folders). Its version block is the ELF section
//   ".pelmora.version", read without loading: "FileVersion" and "ProductVersion" give it, other
//   entries are absent; the prefix is "\StringFileInfo\040904b0\". A library without the section
//   keeps its path; a failed SetModuleName clears the record.
// - PackageInfo: HKEY_LOCAL_MACHINE is the machine settings store, HKEY_CURRENT_USER the user's,
//   other roots read as missing. A last script line without a line feed is read, a line of any
//   length is read whole, and a required REG_FILE or REG_MODULE line whose setting cannot be read
//   adds a failed entity.
#include "platform/com/object.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace trennic {

constexpr int32_t S_OK = 0;
constexpr int32_t S_FALSE = 1;
constexpr int32_t E_INVALIDARG = int32_t(0x80070057u);
constexpr int32_t E_OUTOFMEMORY = int32_t(0x8007000Eu);
constexpr int32_t E_FAIL = int32_t(0x80004005u);

inline const QString kFileInfoClsid = QStringLiteral("{F4EBAE34-8810-11D3-BB18-00E018901288}");
inline const QString kModuleInfoClsid = QStringLiteral("{17F11F80-8807-11D3-BB18-00E018901288}");
inline const QString kPackageInfoClsid = QStringLiteral("{F4EBAE36-8810-11D3-BB18-00E018901288}");

// Attribute bits and their names.
enum FileAttribute : uint32_t {
    faReadOnly = 0x1,
    faHidden = 0x2,
    faSystem = 0x4,
    faDirectory = 0x10,
    faArchive = 0x20,
    faEncrypted = 0x40,
    faNormal = 0x80,
    faTemporary = 0x100,
    faSparseFile = 0x200,
    faReparsePoint = 0x400,
    faCompressed = 0x800,
    faOffline = 0x1000,
    faNotContentIndexed = 0x2000,
};
QString AttributesText(uint32_t attributes);

class FileInfo : public com::Object {
public:
    int32_t SetFileName(const QString& FileName);
    int32_t GetFileName(QString* FileName) const;
    int32_t GetFileSize(QString* FileSize) const;
    int32_t GetFileTimeCreate(QString* TimeStamp) const;
    int32_t GetFileTimeModify(QString* TimeStamp) const;
    int32_t GetFileTimeAccess(QString* TimeStamp) const;
    int32_t GetFileAttributes(uint32_t* Attributes) const;
    int32_t GetFileAttributesText(QString* Attributes) const;

private:
    struct Facts {
        uint64_t size = 0;
        uint32_t attributes = 0;
        std::optional<int64_t> createdMs; // birth time, when the file system keeps one
        int64_t modifiedMs = 0;
        int64_t accessedMs = 0;
    };
    int32_t time(QString* out, const std::optional<int64_t>& ms) const;
    QString m_name;
    std::optional<Facts> m_facts;
};

class ModuleInfo : public com::Object {
public:
    int32_t SetModuleName(const QString& ModuleName);
    int32_t GetModuleName(QString* ModuleName) const;
    int32_t GetFileName(QString* FileName) const;
    int32_t GetValue(const QString& Entry, QString* Value) const;

private:
    QString m_name;
    QString m_path;
    QString m_version; // "" when the library has no version block
};

// A time as the report shows it: local time with milliseconds.
QString TimeText(int64_t msSinceEpoch);

// The version texts compared as the checks compare them: digits, blanks, commas and dots kept,
// cut into numbers, each written with at least eight digits and a blank.
QString FilterVersionText(const QString& version);
QString VersionKey(const QString& version);
// <0, 0 or >0 as current is below, equal to or above expected: number by number as 64-bit
// values, a version that ends first being the lower (1.2 is below 1.2.0).
int CompareVersions(const QString& current, const QString& expected);

// The tokens of a script line: blanks and tabs separate; a token that begins with ' or " runs to
// the next quote of the same kind (an unclosed one is no token and ends the line).
QStringList ScriptTokens(const QString& line);

// Rows of 12 bytes: offset, the bytes in hexadecimal, the printable characters.
QStringList BinaryDump(const QByteArray& bytes);

class PackageInfo : public com::Object {
public:
    PackageInfo();
    ~PackageInfo() override;

    int32_t AddModule(const QString& Source, const QString& ModuleName, int32_t Required,
                      const QString& ExpectedVersion, int32_t* Integrity);
    int32_t AddFile(const QString& Source, const QString& FileName, int32_t Required,
                    const QString& ExpectedCreationTime, int32_t* Integrity);
    int32_t AddRegValue(const QString& Source, const QString& RegEntry, int32_t Required,
                        const QString& ExpectedValue, int32_t* Integrity);
    int32_t AddRegString(const QString& Source, const QString& RegEntry, int32_t Required,
                         const QString& ExpectedValue, int32_t* Integrity);
    int32_t AddRegBinary(const QString& Source, const QString& RegEntry, int32_t Required,
                         const QString& ExpectedValue, int32_t* Integrity);
    int32_t ReadInputLine(uint32_t Origin, const QString& Line, int32_t* Integrity);
    int32_t ReadInputFile(const QString& FileName, int32_t* Integrity);
    int32_t WriteOutputFile(const QString& FileName, int32_t* Integrity);

    struct Line {
        QString label;
        QString separator; // ": " for a value line, "" for a heading
        QString value;
    };
    struct Entity {
        int kind = 0; // 1 file, 2 module, 3 setting
        QString source;
        bool passed = true;
        std::vector<Line> lines;
    };
    const std::vector<Entity>& Entities() const { return m_entities; }
    // The report's lines (without their line ends).
    QStringList ReportLines() const;

private:
    enum class RegKind { Number, Text, Binary };
    int32_t AddReg(RegKind kind, const QString& Source, const QString& RegEntry, int32_t Required,
                   const QString& ExpectedValue, int32_t* Integrity);
    void AddMissing(int kind, const QString& Source, const QString& Name, int32_t* Integrity);
    std::vector<Entity> m_entities;
};

// A setting by its full path ("HKEY_LOCAL_MACHINE\SOFTWARE\App\Level"): its bytes as a binary
// read gives them, its text as a text read gives it, its number; nothing when it cannot be read.
struct RegRead {
    bool found = false;
    QString text;
    QByteArray bytes;
};
RegRead ReadRegistry(const QString& fullPath, int kind); // kind: 0 number, 1 text, 2 binary

} // namespace trennic
