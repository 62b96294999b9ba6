#pragma once
// The four message kinds both message dialogs show: option optType(i) with its label lblType<i+1>,
// and the kind of a message's stored flags.
#include "data/Messages.h"
#include "dialogs/frame/DialogControl.h"

#include <QLabel>
#include <QRadioButton>
#include <array>

namespace PelmoraDlg {

// The labels' string numbers, by option index.
inline constexpr std::array<int32_t, 4> kKindTexts{22501, 22502, 22503, 22519};

// The option index of a message's flags: categories 1 to 3 their own, any other the last.
inline int KindIndexOfFlags(int32_t Flags)
{
    const int32_t category = PelmoraData::MessageCategory(Flags);
    return category >= 1 && category <= 3 ? category - 1 : 3;
}

// The stored flags of an option index: 1 to 3 give 2 to 4, anything else 1.
inline int32_t FlagsOfKindIndex(int32_t TypeID)
{
    return TypeID >= 1 && TypeID <= 3 ? TypeID + 1 : 1;
}

// A control of one of the message dialogs, with the kinds block of its design.
template <class Cmd>
class MessageControl : public DialogControlOf<Cmd> {
public:
    using DialogControlOf<Cmd>::DialogControlOf;

protected:
    // The four options one below the other from top, each with its label to the right.
    void AddKinds(QWidget* parent, double left, double top, double labelWidth, double step)
    {
        for (int i = 0; i < 4; ++i) {
            optType[static_cast<std::size_t>(i)] = this->template Add<QRadioButton>(
                QStringLiteral("optType"), left, top + i * step, 255, 255, parent, i);
            auto* label = this->template Add<QLabel>(QStringLiteral("lblType%1").arg(i + 1), left + 285, top + i * step,
                                                     labelWidth, 255, parent);
            label->setText(QString::number(kKindTexts[static_cast<std::size_t>(i)]));
            label->setBuddy(optType[static_cast<std::size_t>(i)]);
            lblType[static_cast<std::size_t>(i)] = label;
        }
        optType[0]->setChecked(true);
    }

    std::array<QRadioButton*, 4> optType{};
    std::array<QLabel*, 4> lblType{};
};

} // namespace PelmoraDlg
