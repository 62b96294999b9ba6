#pragma once
// InfoMessage: takes a phone message for a name (operation 1) and saves the name's information
// tags (operation 3). Its dialog is PelmoraDlg.ctlInfoMessage.
#include "data/Names.h"
#include "data/Root.h"
#include "interfaces/IAppCommand.h"
#include "platform/com/variant.h"

#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace PelmoraDlg {

// One tag and its value.
using InfoTag = std::pair<QString, QString>;

// The tag list as the command and the dialog exchange it: a two-dimensional array (0 the tag,
// 1 the value; then the position), Empty for no tag.
com::Variant InfoListVariant(const std::vector<InfoTag>& tags);
std::vector<InfoTag> InfoListOf(const com::Variant& info);

// The default tag list: "Info<locale>.txt" in the shared folder, else "Info1033.txt" in the
// current folder; the lines up to the first empty one. UTF-8 when the file is (with or without
// its byte-order mark), Windows-1252 otherwise. A missing or unreadable file gives no tag.
std::vector<QString> ReadDefaultTags(const QString& sharedFolder, const QString& locale);

class InfoMessage : public TravinLib::IAppCommand,
                    public std::enable_shared_from_this<InfoMessage>,
                    private PelmoraData::NamesEvents {
public:
    InfoMessage() = default;
    ~InfoMessage() override;
    InfoMessage(const InfoMessage&) = delete;
    InfoMessage& operator=(const InfoMessage&) = delete;

    std::shared_ptr<PelmoraData::Root> Root() const { return m_root; }
    void setRoot(std::shared_ptr<PelmoraData::Root> root) { m_root = std::move(root); }
    int32_t NameID = 0;
    QString NameText;
    // The chosen kind, as the option index 0 to 3.
    int32_t TypeID = 0;
    // The tag list: as fetched, and as handed over for saving.
    com::Variant Info;
    TravinLib::IAppCommandPtr Command() { return shared_from_this(); }
    QString Contact;
    QString Tlf;
    QString About;

    // IAppCommand
    QString DialogClass() override { return QStringLiteral("PelmoraDlg.ctlInfoMessage"); }
    bool Granted() override { return true; }
    int32_t Operation() override { return m_operation; }
    void setOperation(int32_t NewOp) override { m_operation = NewOp; }
    com::Variant Operand(const QString& OpName) override;
    void setOperand(const QString& OpName, const com::Variant& RHS) override;
    bool Prepare() override;
    bool Execute() override;
    bool Undo() override { return false; }
    bool Redo() override { return false; }

    // For the dialog: the name's stored tags, else the default list; also kept as Info.
    com::Variant FetchInfo();
    // The tags as loaded: the ones saving removes first.
    const std::vector<InfoTag>& Loaded() const { return m_loaded; }

private:
    void OnInfoClear(int32_t NameID) override;
    void OnInfoAdd(int32_t NameID, const QString& InfoTag, const QString& InfoValue) override;
    void bindNames();

    std::shared_ptr<PelmoraData::Root> m_root;
    int32_t m_operation = 0;
    std::vector<InfoTag> m_loaded;
    std::shared_ptr<PelmoraData::Names> mNames;
    int m_cookie = 0;
};

} // namespace PelmoraDlg
