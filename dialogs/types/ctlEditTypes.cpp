/*
 * Supplies the shared palette editor with the layout, captions and colours for activity types and
 * fills its list from a types collection. The collection is created on first use, and the control
 * subscribes to its events. An enumeration then comes back through OnClear and OnAdd, which fill
 * the list.
 */
#include "dialogs/types/ctlEditTypes.h"

#include "common/olecolor.h"

namespace PelmoraDlg {

namespace {

using common::RGB;

ctlPaletteEditor::Design design()
{
    ctlPaletteEditor::Design d;
    d.text = QStringLiteral("txtType");
    d.band = QStringLiteral("shpTypes");
    d.caption = QStringLiteral("lblTypeName");
    d.colorLabel = QStringLiteral("lblTypesColor");
    d.list = QStringLiteral("lstTypes");
    d.listLabel = QStringLiteral("lblTypes");
    d.ok = QStringLiteral("cmdOk");
    d.editHeight = 1900;
    d.maxLength = 50;
    // Tests address these by position: lblColor(3) is black, lblColor(14) is RGB(173, 100, 255).
    // Reordering them changes what each square means.
    d.palette = {RGB(255, 0, 0),     RGB(0, 0, 255),   RGB(0, 0, 64),     RGB(0, 0, 0),
                 RGB(255, 255, 255), RGB(0, 255, 0),   RGB(192, 64, 0),   RGB(255, 255, 0),
                 RGB(0, 255, 255),   RGB(255, 0, 255), RGB(128, 0, 128),  RGB(255, 128, 0),
                 RGB(128, 0, 0),     RGB(64, 64, 64),  RGB(173, 100, 255), RGB(245, 188, 109)};
    d.captionNew = 23001;
    d.captionEdit = 23002;
    d.captionDelete = 23003;
    d.captionColors = 23005;
    d.captionList = 23009;
    d.captionMore = 23004;
    d.prepareUnit = QStringLiteral("ctlEditTypes.Prepare");
    d.fetchUnit = QStringLiteral("ctlEditTypes.FetchData");
    d.queryUnit = QStringLiteral("EditTypes.QueryByID");
    d.nextUnit = QStringLiteral("EditTypes.Next");
    return d;
}

} // namespace

ctlEditTypes::ctlEditTypes() : ctlPaletteEditor(design()) {}

// The collection may outlive the control, so the subscription must end here or events would reach
// a destroyed object.
ctlEditTypes::~ctlEditTypes()
{
    if (mTypes)
        mTypes->events().disconnect(m_cookie);
}

const std::shared_ptr<PelmoraData::Types>& ctlEditTypes::types()
{
    if (!mTypes) {
        mTypes = Root()->CreateTypes();
        m_cookie = mTypes->events().connect(this);
    }
    return mTypes;
}

// Returns an empty list when the collection gives no array; the loop takes the array's own bounds,
// whatever its lower bound is.
std::vector<int32_t> ctlEditTypes::memberKeys(int32_t group)
{
    std::vector<int32_t> keys;
    const com::Variant v = types()->EnumerateArray(group);
    if (v.isArray()) {
        const com::SafeArray& a = v.array();
        for (int32_t i = a.lbound(); i <= a.ubound(); ++i)
            keys.push_back(com::CLng(a.at(i)));
    }
    return keys;
}

void ctlEditTypes::fillFirst()
{
    Cmnd()->Prepare();
    types();
}

void ctlEditTypes::OnClear()
{
    Trapped([this] { listClear(); });
}

void ctlEditTypes::OnAdd(int32_t Key, const QString& Name, int32_t, int32_t)
{
    Trapped([&] { listAdd(Key, Name); });
}

// Runs on the command as it stands: false stops without a message, an error tells the user. An
// insert with an empty text stops here.
bool ctlEditTypes::validate()
{
    auto cmd = Cmnd();
    const int32_t op = cmd->Operation();
    if (op == TravinLib::ecoDelete && cmd->TypeID == 0)
        RaiseAppError(23096, QString(), QString());
    // An empty text stops without a word.
    if ((op == TravinLib::ecoInsert || op == TravinLib::ecoUpdate) && txtText->text().isEmpty())
        return false;
    return true;
}

void ctlEditTypes::afterListClick()
{
    const bool update = Cmnd()->Operation() == TravinLib::ecoUpdate;
    fraEdit->setEnabled(update);
    txtText->setEnabled(update);
    // Qt cannot focus a disabled or invisible field, and delete mode hides the edit frame.
    if (txtText->isVisible() && txtText->isEnabled())
        txtText->setFocus();
}

} // namespace PelmoraDlg
