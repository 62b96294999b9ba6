/*
 * Edits a name's list of info tags, or records a message for a name, depending on the operation.
 * FetchInfo has the names collection announce the stored tags, which gather in m_loaded, and falls
 * back to a text file of default tags when there are none. The list travels to and from the dialog
 * as a two-row variant array in Info. On an update, Execute compares nothing: it first passes over
 * the loaded tags and then writes the list from Info, so FetchInfo should come before it.
 */
#include "dialogs/messages/InfoMessage.h"

#include "common/clock.h"
#include "data/Messages.h"
#include "data/Registry.h"
#include "dialogs/frame/modPelmoraDlg.h"
#include "dialogs/messages/messagekinds.h"
#include "dialogs/operands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringDecoder>

namespace PelmoraDlg {

namespace {

Q_LOGGING_CATEGORY(lcInfo, "pelmora.dlg.info")

// Windows-1252 where it differs from Latin-1 (0x80 to 0x9F); unassigned bytes keep their code.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString DecodeCp1252(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // char may be signed, and a negative value would fail the range test and the index. Byte
        // 0x92 reads entry 0x92 - 0x80 = 18, while 0xE9 passes through as code 0xE9.
        const auto b = static_cast<unsigned char>(c);
        out.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b));
    }
    return out;
}

QString DecodeTagFile(QByteArray bytes)
{
    // A byte order mark settles the encoding. Without one, the text counts as UTF-8 only if it
    // decodes without error, and as Windows-1252 otherwise; plain ASCII reads the same either way.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return DecodeCp1252(bytes);
}

} // namespace

com::Variant InfoListVariant(const std::vector<InfoTag>& tags)
{
    // No tags give an empty variant, since the array's upper bound would be -1. InfoListOf turns
    // that back into an empty list.
    if (tags.empty())
        return {};
    // Row 0 holds the tags and row 1 their values, one column each: three tags make an array of 0
    // to 1 by 0 to 2.
    auto list = com::SafeArray::matrix(0, 1, 0, static_cast<int32_t>(tags.size()) - 1);
    for (std::size_t k = 0; k < tags.size(); ++k) {
        list.at(0, static_cast<int32_t>(k)) = com::Variant(tags[k].first);
        list.at(1, static_cast<int32_t>(k)) = com::Variant(tags[k].second);
    }
    return com::Variant(std::move(list));
}

std::vector<InfoTag> InfoListOf(const com::Variant& info)
{
    std::vector<InfoTag> out;
    if (!info.isArray())
        return out;
    const com::SafeArray& list = info.array();
    if (list.dims() != 2)
        com::raiseVb(com::vbeSubscript, QString::fromLatin1(kAppTitle));
    // Counts from the array's own lower bounds, so an array that starts at 1 is read just as well.
    for (int32_t k = list.lbound(2); k <= list.ubound(2); ++k)
        out.emplace_back(com::CStr(list.at(list.lbound(1), k)), com::CStr(list.at(list.lbound(1) + 1, k)));
    return out;
}

std::vector<QString> ReadDefaultTags(const QString& sharedFolder, const QString& locale)
{
    const QString name = QStringLiteral("Info%1.txt").arg(locale);
    QString path = QDir(sharedFolder).filePath(name);
    // The fallback is a relative path, looked up in the process's working directory.
    if (sharedFolder.isEmpty() || !QFileInfo::exists(path))
        path = QStringLiteral("Info1033.txt");
    std::vector<QString> tags;
    if (!QFileInfo::exists(path))
        return tags;
    QFile file(path);
    // A folder of that name would also pass the exists test, hence isFile. A file that is missing
    // gives no tags silently, one that cannot be read leaves a warning; neither stops the dialog.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcInfo) << "The default tag list" << path << "cannot be read; no default tags.";
        return tags;
    }
    const QString text = DecodeTagFile(file.readAll());
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The first empty line ends the list: "A", "B", "", "C" gives only A and B. It also drops
        // the empty piece after a final line break.
        if (line.isEmpty())
            break;
        tags.push_back(line);
    }
    return tags;
}

InfoMessage::~InfoMessage()
{
    if (mNames)
        mNames->events().disconnect(m_cookie);
}

com::Variant InfoMessage::Operand(const QString& OpName)
{
    if (OpName == QLatin1String("Root"))
        return RootVariant(m_root);
    if (OpName == QLatin1String("NameID"))
        return com::Variant(NameID);
    if (OpName == QLatin1String("Name"))
        return com::Variant(NameText);
    if (OpName == QLatin1String("Contact"))
        return com::Variant(Contact);
    if (OpName == QLatin1String("Tlf"))
        return com::Variant(Tlf);
    if (OpName == QLatin1String("About"))
        return com::Variant(About);
    return {};
}

void InfoMessage::setOperand(const QString& OpName, const com::Variant& RHS)
{
    if (OpName == QLatin1String("Root"))
        m_root = RootOperand(RHS);
    else if (OpName == QLatin1String("NameID"))
        NameID = com::CLng(RHS);
    else if (OpName == QLatin1String("Name"))
        NameText = com::CStr(RHS);
    else if (OpName == QLatin1String("Contact"))
        Contact = com::CStr(RHS);
    else if (OpName == QLatin1String("Tlf"))
        Tlf = com::CStr(RHS);
    else if (OpName == QLatin1String("About"))
        About = com::CStr(RHS);
}

void InfoMessage::bindNames()
{
    // The cookie is valid only for the collection it came from, so the old one is disconnected
    // before both are replaced.
    if (mNames)
        mNames->events().disconnect(m_cookie);
    mNames = m_root->CreateNames();
    m_cookie = mNames->events().connect(static_cast<PelmoraData::NamesEvents*>(this));
}

bool InfoMessage::Prepare()
{
    bindNames();
    return true;
}

void InfoMessage::OnInfoClear(int32_t)
{
    m_loaded.clear();
}

void InfoMessage::OnInfoAdd(int32_t, const QString& InfoTag, const QString& InfoValue)
{
    m_loaded.emplace_back(InfoTag, InfoValue);
}

com::Variant InfoMessage::FetchInfo()
{
    // Lets FetchInfo work without an earlier Prepare.
    if (!mNames)
        bindNames();
    // OnInfoClear and OnInfoAdd refill m_loaded from this call, and the test below relies on that.
    mNames->EnumerateInfoTags(NameID);
    if (!m_loaded.empty()) {
        Info = InfoListVariant(m_loaded);
        return Info;
    }
    PelmoraData::Registry registry;
    const QString shared = com::CStr(registry.Value(QStringLiteral("SharedFolder"), QString()));
    // Default tags enter m_loaded with empty values, so an update treats them like stored ones.
    // The locale part of the file name is string 0 of the resources: "1033" would give
    // Info1033.txt.
    for (const QString& tag : ReadDefaultTags(shared, EnsureLibraryResources()->GetString(0)))
        m_loaded.emplace_back(tag, QString());
    Info = InfoListVariant(m_loaded);
    return Info;
}

bool InfoMessage::Execute()
{
    switch (m_operation) {
    case TravinLib::ecoInsert: {
        auto messages = m_root->CreateMessages();
        auto names = m_root->CreateNames();
        messages->AddNew(NameID, common::Now(), About, Tlf, Contact, FlagsOfKindIndex(TypeID));
        break;
    }
    case TravinLib::ecoUpdate: {
        auto names = m_root->CreateNames();
        // Each loaded tag is first set to index -1 with no value, then the tags in Info get their
        // positions. With A and B loaded and only A left in Info, A ends at 0 and B stays at -1.
        // In the reverse order the kept tags would end at -1 too.
        for (const auto& [tag, value] : m_loaded)
            names->setInfo(NameID, tag, -1, QString());
        const std::vector<InfoTag> tags = InfoListOf(Info);
        for (std::size_t k = 0; k < tags.size(); ++k)
            names->setInfo(NameID, tags[k].first, static_cast<int32_t>(k), tags[k].second);
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace PelmoraDlg
