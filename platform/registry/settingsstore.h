#pragma once
// The machine and per-user settings stores: a tree of keys (backslash paths such as
// `SOFTWARE\Travin Software\Pelmora\Plugins`), each holding named, typed values, kept in one text
// file per store. Key and value names compare case-insensitively and keep the case they were
// written with, as the registry they stand in for did.
//
// Where the files are:
//   machine: the first of
//              1. $PELMORA_MACHINE_SETTINGS when set;
//              2. /etc/pelmora/machine.ini when that file exists (a system installation);
//              3. $XDG_CONFIG_HOME/pelmora/machine.ini (default ~/.config/pelmora/machine.ini),
//                 the private installation that PelmoraConfig --apply sets up on a first start.
//            Every program of one user resolves it the same way and so finds the same
//            installation; a system installation takes precedence over a private one.
//   user:    $XDG_CONFIG_HOME/pelmora/user.ini, default ~/.config/pelmora/user.ini
//
// File format (UTF-8, line by line; easy to edit by hand):
//   ; a comment (also "#")
//   [SOFTWARE\Travin Software\Pelmora]        a key; its path as written, its values follow
//   SharedFolder=sz:/srv/pelmora              text
//   Backups=expand:%HOME%/backups             text with %NAME% environment references
//   Logging=dword:2                           32-bit number (decimal, or 0x... up to 0xFFFFFFFF)
//   Blob=hex:01,ff,20                         bytes (two hex digits each, comma-separated)
//   Plain=/srv/x                              no type prefix: text (handy when editing by hand)
//   @=sz:x                                    the key's unnamed (default) value
// In names and data a backslash escapes: \\ \n \r \t \= (in names) \s (a space) \@ (a name "@").
// A key with no values is kept as an empty section. Writing rewrites the whole file in this form
// (every value with its prefix; comments written by hand are not kept).
//
// Behaviour:
//   - A missing file or key reads as empty; a missing value gives the caller's default.
//   - A file that cannot be parsed (a line that is neither comment, key, nor value; a value
//     before the first key; a bad number; text that is not UTF-8) reads as empty and writes an
//     error entry naming the file and line to the application log (and to the "pelmora.registry"
//     logging category). Writing to it raises,
//     so a damaged file is never overwritten and its contents are never lost.
//   - problem() tells why a file reads as empty (for a program that must not start on defaults);
//     ask it before reading.
//   - Every write reloads the file, applies the change and replaces the file through a
//     temporary file and a rename under a lock file, so a crash leaves the old or the new file,
//     never half of one. A write that fails raises com::ComError 0x80047D00, source "Registry",
//     with the file and the system's reason.
// Binary values are kept and written back, and offered as bytes; the text and Variant readers
// treat them as no text and no number.
// Not done: access rights per key, change notification, remote stores, other value types.
#include "platform/com/variant.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace registry {

enum class ValueType {
    String = 1,       // REG_SZ
    ExpandString = 2, // REG_EXPAND_SZ
    Binary = 3,       // REG_BINARY
    DWord = 4,        // REG_DWORD
};

struct Value {
    ValueType type = ValueType::String;
    QString text;     // String and ExpandString, as stored (not expanded)
    int32_t dword = 0;
    QByteArray bytes; // Binary

    static Value string(const QString& s) { return {ValueType::String, s, 0, {}}; }
    static Value expandString(const QString& s) { return {ValueType::ExpandString, s, 0, {}}; }
    static Value number(int32_t n) { return {ValueType::DWord, {}, n, {}}; }
    static Value binary(const QByteArray& b) { return {ValueType::Binary, {}, 0, b}; }
    bool operator==(const Value&) const = default;
};

// Replaces every %NAME% whose NAME is set in the environment by its value; other text, unknown
// names and a lone % stay as they are.
QString expandEnvironment(const QString& text);

// The store files named above (the environment is read at each call).
QString machineSettingsPath();
QString userSettingsPath();
// The system installation's machine settings file, /etc/pelmora/machine.ini.
QString systemMachineSettingsPath();
// The private installation's machine settings file, $XDG_CONFIG_HOME/pelmora/machine.ini.
QString privateMachineSettingsPath();

// The error number of a failed write: 0x80040000 + 32000.
constexpr int32_t kRegistryError = static_cast<int32_t>(0x80047D00u);

class SettingsStore {
public:
    explicit SettingsStore(QString filePath);
    static SettingsStore machine() { return SettingsStore(machineSettingsPath()); }
    static SettingsStore user() { return SettingsStore(userSettingsPath()); }

    const QString& filePath() const { return m_filePath; }

    // Reading; nothing here raises.
    // Empty when the file is missing or reads well; else why it reads as empty, naming the file.
    QString problem() const;
    bool keyExists(const QString& key) const;
    std::optional<Value> value(const QString& key, const QString& name) const;
    // As a Variant: Empty when missing or Binary; String and ExpandString as text with environment
    // references expanded (ExpandString only unless ExpandAll); DWord as a 32-bit Long.
    com::Variant variant(const QString& key, const QString& name, bool expandAll = false) const;
    // Text (ExpandString expanded, a DWord as its decimal text) or Default when missing or Binary.
    QString text(const QString& key, const QString& name, const QString& defaultValue = QString()) const;
    // A DWord, or numeric text; Default when missing or not a number.
    int32_t number(const QString& key, const QString& name, int32_t defaultValue = 0) const;
    // The names of the direct sub-keys and of the values of a key, in file order.
    QStringList subKeys(const QString& key) const;
    QStringList valueNames(const QString& key) const;

    // Writing; every failure raises com::ComError kRegistryError.
    void createKey(const QString& key);
    void setValue(const QString& key, const QString& name, const Value& value);
    // Several values in one write: the lock taken once, the file rewritten once (and not at all
    // when every value is already as given). Raises as setValue.
    struct Change {
        QString key;
        QString name;
        Value value;
    };
    void setValues(const QList<Change>& changes);
    void setString(const QString& key, const QString& name, const QString& text) { setValue(key, name, Value::string(text)); }
    void setExpandString(const QString& key, const QString& name, const QString& text) { setValue(key, name, Value::expandString(text)); }
    void setNumber(const QString& key, const QString& name, int32_t n) { setValue(key, name, Value::number(n)); }
    // False when there was nothing to delete (the file is then left untouched).
    bool deleteValue(const QString& key, const QString& name);
    // Deletes a key with all its sub-keys and values.
    bool deleteKey(const QString& key);

private:
    QString m_filePath;
};

} // namespace registry
