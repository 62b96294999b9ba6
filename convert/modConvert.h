#pragma once
// What the converter and its readers share: the library's title, the item-kind texts, the error
// raiser, the key helper of the readers' id maps, and where the converter writes its two logs.
//
// Both logs live in the user's state folder ($XDG_STATE_HOME/pelmora, else
// ~/.local/state/pelmora), beside the configuration tool's log: the library's own folder is
// read-only once installed. The application log "convert.log" is appended to, one line per entry
// with its time; the default item log is "Convert.LOG", another file on this file system.
#include "interfaces/IFilterEvents.h"

#include <QFile>
#include <QString>
#include <cstdint>
#include <memory>

namespace ado {
class Field;
}
namespace PelmoraData {
class Root;
}

namespace PelmoraConvert {

// The converter's application title: the source of its errors.
inline const QString kAppTitle = QStringLiteral("PelmoraConvert");

// The converter's failure (0x80040000 + 3091, "Cannot convert database").
constexpr int32_t kErrCannotConvert = 3091;
// What the readers raise inside Detect to reach their own handler; no table holds its text.
constexpr int32_t kErrDetect = 3092;

// Texts of the item log and the events (string-table ids).
enum ConvertText : int32_t {
    ctxReadProperties = 3001,
    ctxReadGroups = 3002,
    ctxReadEventTypes = 3003,
    ctxReadNames = 3004,
    ctxReadEvents = 3005,
    ctxReadAccounts = 3006,
    ctxReadHollydays = 3007,
    ctxKindBase = 3020,      // + EItemType
    ctxReasonNotSpecified = 3040,
    ctxReasonNoGroup = 3041,
    ctxReasonNoResource = 3042,
    ctxActionNotSpecified = 3050,
    ctxActionDeleted = 3051,
    ctxAdministrators = 3201,
    ctxManagers = 3202,
    ctxUsers = 3203,
};

// The text id of an item kind's display text.
constexpr int32_t KindTextId(int32_t ItemType)
{
    return static_cast<int32_t>(ctxKindBase) + ItemType;
}

// Text id of Root's current resources; "" when the table lacks it or the root has none.
QString GetString(const std::shared_ptr<PelmoraData::Root>& root, int32_t ID);

// The display text of an item kind: string 3020 + kind for 0 to 6, else "".
QString ItemTypeText(const std::shared_ptr<PelmoraData::Root>& root, int32_t ItemType);

// Raises 0x80040000 + Number. An empty Description becomes string Number of root's current
// texts (a failed look-up leaves it empty), an empty Source the converter's title.
[[noreturn]] void RaiseAppError(const std::shared_ptr<PelmoraData::Root>& root, int32_t Number,
                                const QString& Source = QString(), const QString& Description = QString());

// Prefix followed by ID in decimal ("G" and 12 give "G12", "~" and -1 give "~-1").
QString IdKey(const QString& Prefix, int32_t ID);

// The field's value as text; "" for Null.
QString FieldText(const ado::Field& Field);

// An error number in the hexadecimal digits of its 32-bit pattern (0x80040FFA gives "80040FFA").
QString HexNumber(int32_t Number);

// The user's state folder of the system; created when missing when Create is true.
QString StateFolder(bool Create);
// "convert.log" and "Convert.LOG" in the state folder.
QString AppLogPath();
QString DefaultItemLogPath();

// The application log: appends one line "<local time ISO 8601> <text>" per entry. A log that
// cannot be written loses the entry and never stops the caller.
void WriteAppLog(const QString& Text);

// The item log of one run: created at a path (an existing file's old lines go), one line per
// lost item, UTF-8 with CR LF; lines reach the disk when it is closed. The path may be in the
// shared folder: a link there is not written through, and a FIFO or device is not opened.
class ItemLog {
public:
    // Creates the file; raises 76 (path not found) when its folder is missing, 75 naming the
    // file otherwise (a link, not a regular file, no access).
    explicit ItemLog(const QString& Path);
    ~ItemLog();
    ItemLog(const ItemLog&) = delete;
    ItemLog& operator=(const ItemLog&) = delete;

    // kind, reason and action texts, ItemName and Extra joined by TAB, ended by CR LF. In each
    // field a backslash, CR, LF and TAB are written as \\, \r, \n and \t, so that a line stays
    // one item of five fields. Raises 75 when the line cannot be written.
    void LogLostItem(const std::shared_ptr<PelmoraData::Root>& root, int32_t KindID, int32_t ReasonID, int32_t ActionID,
                     const QString& ItemName, const QString& Extra);
    void Close();

    // Value with its backslashes, CRs, LFs and TABs written as two-character escapes.
    static QString Escaped(const QString& Value);

private:
    QFile m_file;
    QString m_path;
};

} // namespace PelmoraConvert
