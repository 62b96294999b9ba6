#pragma once
// The main window's per-user settings: the keys of section "Main" of the program's per-user
// settings (through GetSetting and SaveSetting), one field per key with its first-start default.
// The main window applies them while it loads and gathers them when it closes; the first-use
// window writes the group through SaveGroup.
//
// Values are text: numbers in the user's locale, Booleans "True" and "False". A value that does
// not read, or lies outside its key's range, leaves that key at its default and writes one
// level-0 log line naming the key and the value; the other keys still load, so one damaged value
// never keeps the window from opening. A number that does not read in the user's locale is read
// again in the C form and then with the other decimal mark, so a change between decimal comma and
// point keeps the values.
// Not here: applying the values to the window, and the hot key, which the program never writes.
#include <QString>
#include <cstdint>
#include <optional>

namespace PelmoraShell {

// The main window's section of the program's per-user settings (named by kAppTitle).
inline constexpr const char* kMainSection = "Main";

class MainWindowSettings {
public:
    // Form.Left, Form.Top, Form.Width, Form.Height: twips; none keeps the design value.
    std::optional<float> FormLeft;
    std::optional<float> FormTop;
    std::optional<float> FormWidth;
    std::optional<float> FormHeight;
    int32_t FormState = 0;         // Form.State: 0 normal, 1 minimised, 2 maximised
    bool CalendarShowText = true;  // Calendar.ShowText
    bool TypesVisible = true;      // Types.Visible
    bool MessagesPopup = false;    // Messages.Popup
    bool ViewShowDate = true;      // View.ShowDate
    int32_t FontSize = 1;          // Font.Size: 1 to 3
    int32_t ViewScale = 1;         // View.Scale: the scale number, 1 to 6
    int32_t Group = 0;             // Group: 0 shows the first listed group
    int32_t HotkeyShift = 2;       // Hotkey.Shift: Ctrl
    int32_t HotkeyKeycode = 49;    // Hotkey.Keycode: the key 1

    // Reads every key into its field; a missing key gives the first-start default.
    void Load();

    // What closing the window writes before the group, in this order: the four positions, only
    // when the window is normal (FormState 0) and WindowStateMemory is 1 or more (not hidden in
    // the tray); then Form.State, Calendar.ShowText, Types.Visible, Messages.Popup, Font.Size,
    // View.ShowDate, View.Scale, and View.Start: "0" while the window follows the present
    // (IsNow), else Start in the locale's general date form. View.Start is never read back.
    void Save(int32_t WindowStateMemory, bool IsNow, double Start) const;

    // Writes Group.
    static void SaveGroup(int32_t GroupID);

    // The scale last used with a group (View.Scale.<GroupID>), or Current when none is stored,
    // when the stored value is bad, or for group 0.
    static int32_t GroupScale(int32_t GroupID, int32_t Current);
    // Stores the scale used with a group; group 0 is never stored.
    static void SetGroupScale(int32_t GroupID, int32_t Scale);
};

// The locale's general date form of a date: the short date and the long time, the date alone at
// midnight, the time alone on day 0.
QString GeneralDateText(double date);

} // namespace PelmoraShell
