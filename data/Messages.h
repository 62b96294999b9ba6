#pragma once
// Messages: the phone messages left for names (T_Messages). Whoever takes a call leaves a
// message for a name: who called, the number to call back, the text and one of four categories.
// The collection stores a message, lists a name's messages (all, or the unread ones), reads one
// (which marks it read) and deletes messages.
//
// Who may do what: anyone may leave a message for any name. Reading a message, listing a name's
// messages and deleting a message are for the recipient (the session's name) and for sessions
// with the administrator role; others get 4790 and nothing changes. Only the recipient's own
// reading sets the read mark, so an administrator looking at a message leaves it unread.
//
// MsgFlags holds the category (1 to 4) in its low 15 bits and the read mark in bit 15 (32768).
// A message counts as read when any of bits 15 to 31 is set: the read mark, or a negative value.
//
// Made by Root::CreateMessages; keeps nothing but its Root and writes no log lines.
#include "platform/com/events.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace PelmoraData {

class Root;

inline const QString kMessagesClsid = QStringLiteral("{A5A9CB4E-6AE1-4A75-81BE-E43605C7A7E1}");
inline const QString kIID__Messages = QStringLiteral("{C90C2894-6A8B-4B8B-B16C-0F8A58383223}");
inline const QString kDIID___Messages = QStringLiteral("{3AD357FA-4968-4C0C-ADC7-2F5254154BB7}");

enum EMessageFlags : int32_t {
    emfSysReceived = -32768,
    emfUsr1 = 1,
    emfUsr2 = 2,
    emfUsr3 = 3,
    emfUsr4 = 4,
};

// Bit 15 of MsgFlags: the message has been read.
inline constexpr int32_t kMessageReadMark = 32768;
// The category of a message's flags.
inline constexpr int32_t MessageCategory(int32_t Flags) { return Flags & 0x7FFF; }
// Read: any of bits 15 to 31 set (emfSysReceived widened to 32 bits is 0xFFFF8000).
inline constexpr bool MessageIsRead(int32_t Flags) { return (static_cast<uint32_t>(Flags) & 0xFFFF8000u) != 0; }

// The refusal of reading, listing or deleting another name's messages.
inline constexpr int32_t kMessagesNotAuthorized = 4790;

// The event interface of Messages.
class MessagesEvents {
public:
    virtual ~MessagesEvents() = default;
    // The recipient's name key as decimal text.
    virtual void OnClear(const QString& ToNameID) { (void)ToNameID; }
    virtual void OnAdd(int32_t MsgID, const QString& FromName, double Dtg, const QString& Text, const QString& Tlf,
                       const QString& Contact, int32_t Flags)
    {
        (void)MsgID, (void)FromName, (void)Dtg, (void)Text, (void)Tlf, (void)Contact, (void)Flags;
    }
};

class __attribute__((visibility("default"))) Messages : public virtual com::Object {
public:
    Messages() = default;
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;

    com::EventSource<MessagesEvents>& events() { return m_events; }

    // Stores a message for NameID taken by the session's name, dated now by the client's clock
    // (Dtg is accepted and not used). Flags must be a category 1 to 4, with or without the read
    // mark, and Tlf and Contact at most 50 characters; anything else raises 5 before anything is
    // written. Returns the new key.
    int32_t AddNew(int32_t NameID, double Dtg, const QString& Text, const QString& Tlf, const QString& Contact,
                   int32_t Flags);
    // Deletes the message; an unknown key deletes nothing and is no error. 4790 when it is for
    // another name and the session is no administrator.
    void Remove(int32_t MsgID);
    // Reads the message into the out values (they change only when it is found) and returns 1,
    // or 0 when there is none. Flags are those from before this reading; the recipient's own
    // reading then sets the read mark. 4790 as for Remove.
    int32_t Query(int32_t MsgID, QString& ToName, QString& FromName, double& Dtg, QString& Text, QString& Tlf,
                  QString& Contact, int32_t& Flags);
    // As Query; when nothing is found the variants get "", the date 0 and 0.
    int32_t QueryVariant(const com::Variant& MsgID, com::Variant& ToName, com::Variant& FromName, com::Variant& Dtg,
                         com::Variant& Text, com::Variant& Tlf, com::Variant& Contact, com::Variant& Flags);
    // OnClear with NameID as text, then one OnAdd per message to NameID (only the unread ones
    // unless ShowAll); returns the number of OnAdd raised. 4790 for another name's messages
    // unless the session is an administrator.
    int32_t Enumerate(int32_t NameID = 0, bool ShowAll = false);
    // The keys of all messages to NameID, read or not, as a 0-based array, or "" when there is
    // none. No events. 4790 as for Enumerate.
    com::Variant EnumerateArray(int32_t NameID = 0);

    std::shared_ptr<PelmoraData::Root> Root() const { return m_root; }

private:
    friend class PelmoraData::Root;
    void Init(std::shared_ptr<PelmoraData::Root> root) { m_root = std::move(root); }
    PelmoraData::Root& root() const;
    // Raises 4790 unless the session may read the messages of NameID.
    void requireReader(int32_t NameID) const;

    std::shared_ptr<PelmoraData::Root> m_root;
    com::EventSource<MessagesEvents> m_events;
};

using MessagesPtr = std::shared_ptr<Messages>;

} // namespace PelmoraData
