#pragma once
// frmMain: the program's one main window. It shows one group at a time: its names as the rows of
// vnlMain, their activities as blocks in vnwMain, the date scale dtvMain above them, the legend
// of the group's activity types llbTypes below, the group's name in lblGroup, the tab strip
// tabMenu with the tool frame, the row scroll bar scrMain and the tray icon trayMain.
//
// Loading builds the time windows and the collections and reads the per-user settings; the
// staged refresh RefreshWindow(Level, Delay) brings the picture up to date from a level on (0
// query, 1 scales and indicators, 2 layout, 3 and above repaint), and deferred requests within
// the delay collapse into one run. The collections' and time windows' events build the picture
// (group menu, rows, legend, blocks, scale lines). Positions are twips, the window's scale units,
// at the screen's twips per pixel.
//
// The mouse editing of the blocks is in frmMainMouse.cpp; the menus, the tab strip, the tool
// frame, the tray icon's events, the clock and the keyboard are in frmMainMenus.cpp.
#include "interfaces/IAppCommand.h"
#include "platform/com/variant.h"
#include "shell/mainwindow/datebox.h"
#include "timegrid/block.h"
#include "timegrid/viewports.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QScrollBar;
class QTabBar;
class QTimer;
class QToolButton;

namespace VarnettaLib {
class VarnettaCtl;
class LabelListCtl;
class DateTimeViewCtl;
} // namespace VarnettaLib

namespace TravinLib {
class IRenderTarget;
}

namespace TravinTray {
class SysTray;
}

namespace VarnettaLib::host {
class DataObject;
}

namespace PelmoraData {
class Groups;
class Names;
class Types;
class Events;
class Messages;
} // namespace PelmoraData

namespace PelmoraShell {

class clsExecutionTrace;
class clsCommands;
class clsDragState;
class clsHollydays;

// The drag-and-drop format of the window's own block drags.
inline const QString kClipboardFormat = QStringLiteral("Pelmora.clsEvent");
// The machine settings key whose values name the extension commands.
inline const QString kExtensionsKey = QStringLiteral("SOFTWARE\\Travin Software\\Pelmora\\Extensions");

class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // ---- loading, refresh and drawing
    // Steps 1 to 13 of loading: time windows, collections, extensions, fonts, texts, settings,
    // tray icon, the first full query. Failures reach the caller (start-up).
    void Form_Load();
    int32_t RefreshWindow(int32_t Level, int32_t Delay);
    int32_t Requery(bool MessagesOnly);
    int32_t Redraw(int32_t FromLevel, int32_t ToLevel);
    VarnettaLib::BlockPtr AddBlock(int32_t EventID, int32_t Instance, int32_t NameID, int32_t TypeID, double DtgStart,
                                   double DtgStop, const QString& Text);
    // The keys of the selected blocks as a 1-based array of texts, or Empty.
    com::Variant SelectionStore();
    void SelectionLoad(const com::Variant& Keys);
    bool SelectCommandBlocks(const TravinLib::IAppCommandPtr& Cmd);
    // The block under a point of vnwMain (days, rows from 0 at the top) that the drag state
    // accepts for an edit, or none.
    VarnettaLib::BlockPtr HitTest(float X, float Y);
    int32_t StepGroup(int32_t Steps);
    void SelectGroup(int32_t Index);
    void ShowMainWindow(bool Show);

    // ---- layout and texts
    int32_t LayoutWindow();
    void LayoutTools();
    void SetGroupCaption(const QString& Text);
    void LocaliseControls();

    // ---- per-user settings
    void LoadSettings();
    void SaveSettings();

    // ---- handlers of the window and its controls
    void Form_Resize();
    void Form_QueryUnload();
    void Form_Unload();
    void scrMain_Change();
    void timRefresh_Timer();
    void vnwMain_AfterRender(TravinLib::IRenderTarget* Target);
    void dtvMain_BeforeRender(TravinLib::IRenderTarget* Target);
    void mAppCmds_OnTick();
    void mAppCmds_OnExecuted(const TravinLib::IAppCommandPtr& Cmd);
    void mAppCmds_OnOperands(const TravinLib::IAppCommandPtr& Cmd);

    // The window's scale: twips of its client area.
    float ScaleWidth() const;
    float ScaleHeight() const;
    // TextHeight and TextWidth of a text in the window's font, in twips.
    float TextHeight(const QString& Text) const;
    float TextWidth(const QString& Text) const;

    // ---- controls
    VarnettaLib::VarnettaCtl* vnwMain = nullptr;
    VarnettaLib::LabelListCtl* vnlMain = nullptr;
    VarnettaLib::LabelListCtl* llbTypes = nullptr;
    VarnettaLib::DateTimeViewCtl* dtvMain = nullptr;
    DateBox* dtpMove = nullptr;
    QFrame* fraInfo = nullptr;
    QLabel* lblGroup = nullptr;
    QTabBar* tabMenu = nullptr;
    QFrame* fraTools = nullptr;
    QFrame* fraMove = nullptr;
    std::array<QToolButton*, 5> cmdMove{};
    QToolButton* cmdMessages = nullptr;
    QScrollBar* scrMain = nullptr;
    TravinTray::SysTray* trayMain = nullptr;
    QWidget* txtKeySink = nullptr;
    QTimer* tim0 = nullptr;
    QTimer* timRefresh = nullptr;

    // ---- menus: the arrays loading and refresh fill; the menus' other entries come with them
    QMenu* mnuGroupS = nullptr;
    QMenu* mnuTools = nullptr;
    QMenu* mnuTray = nullptr;
    std::vector<QAction*> mnuGroupItem;
    std::array<QAction*, 4> mnuGroupStd{};
    std::vector<QAction*> mnuExtension;
    QAction* mnuSep40 = nullptr;
    std::array<QAction*, 3> mnuWindowState{};

    // ---- held objects
    VarnettaLib::ViewportsPtr mViews;
    std::shared_ptr<PelmoraData::Groups> mGroups;
    std::shared_ptr<PelmoraData::Names> mNames;
    std::shared_ptr<PelmoraData::Types> mTypes;
    std::shared_ptr<PelmoraData::Events> mEvents;
    std::shared_ptr<PelmoraData::Messages> mMessages;
    std::unique_ptr<clsDragState> DragState;
    std::shared_ptr<clsExecutionTrace> mAppCmds;
    std::unique_ptr<clsCommands> mCommands;
    std::unique_ptr<clsHollydays> HolidayPainter;

    // ---- fields
    int32_t CurrentGroupID = 0;
    int32_t ShownGroupID = 0;
    int32_t LastGroupID = 0;
    int32_t GroupMenuCount = 0;
    int32_t MessageState = 0;
    int32_t WindowStateMemory = 1;
    int32_t TextSizeIndex = 1;
    float BaseFontSize = 0;
    bool ShowDatePicker = true;
    bool ShowTypeLegend = true;
    bool PopupOnMessages = false;
    int16_t ClipboardFormatID = 0;
    std::array<uint8_t, 8> KeyLetters{};
    int32_t PendingLevel = 0;
    // The row label and the legend label last chosen (0 when none): the names and types menus'
    // edit and delete entries and the reports act on them.
    int32_t SelectedNameID = 0;
    int32_t SelectedTypeID = 0;

    // ---- menus, tools, tray, clock and keyboard (frmMainMenus.cpp)
    QMenu* mnuNames = nullptr;
    QMenu* mnuTypes = nullptr;
    QMenu* mnuView = nullptr;
    QMenu* mnuScale = nullptr;
    QMenu* mnuTextSize0 = nullptr;
    QAction* mnuGroupsInsert = nullptr;
    QAction* mnuGroupsEdit = nullptr;
    QAction* mnuGroupsDelete = nullptr;
    QAction* mnuGroupsArrange = nullptr;
    QAction* mnuNamesInsert = nullptr;
    QAction* mnuNamesEdit = nullptr;
    QAction* mnuNamesDelete = nullptr;
    QAction* mnuNamesArrange = nullptr;
    QAction* mnuTypesInsert = nullptr;
    QAction* mnuTypesEdit = nullptr;
    QAction* mnuTypesDelete = nullptr;
    QAction* mnuTypesArrange = nullptr;
    std::vector<QAction*> mnuScale0;
    std::array<QAction*, 2> mnuScaleZoom{};
    QAction* mnuShowTypes = nullptr;
    QAction* mnuShowCaption = nullptr;
    QAction* mnuDate = nullptr;
    QAction* mnuAlarmMessage = nullptr;
    std::array<QAction*, 4> mnuTextSize{}; // 1 to 3
    QAction* mnuFind = nullptr;
    QAction* mnuPrint = nullptr;
    QAction* mnuSetup = nullptr;
    QAction* mnuExit = nullptr;
    QString TabMenuTag;             // "MENU" from a tab's click until its menu has been opened
    int m_menuTab = -1;             // the tab whose click asked for the menu
    int32_t RefreshTimeoutSeconds = 0;
    int32_t RefreshCountdown = 0;

    void tabMenu_Click();
    void tabMenu_KeyDown();
    void Form_DblClick();
    QMenu* GroupsPopup();
    QMenu* NamesPopup();
    QMenu* TypesPopup();
    QMenu* ViewPopup();
    QMenu* ToolsPopup();
    void PopupMessages();
    void mnuGroupItem_Click(int32_t Index);
    void mnuFind_Click();
    void mnuPrint_Click();
    void mnuSetup_Click();
    void mnuExtension_Click(int32_t Index);
    void mnuScale0_Click(int32_t Index);
    void mnuScaleZoom_Click(int32_t Index);
    void mnuShowTypes_Click();
    void mnuShowCaption_Click();
    void mnuDate_Click();
    void mnuAlarmMessage_Click();
    void mnuTextSize_Click(int32_t Index);
    void mnuExit_Click();
    void mnuWindowState_Click(int32_t Index);
    void cmdMove_Click(int32_t Index);
    void dtpMove_Change();
    void cmdMessages_Click();
    void trayMain_HotkeyPressed();
    void trayMain_MouseDown(int16_t Button, int32_t ID);
    void trayMain_MouseUp(int16_t Button, int32_t ID);
    // The clock's tick, guarded: a tick that falls while an earlier tick's failure is still shown
    // does nothing.
    void tim0_Timer();
    // The key table of the window (Windows key codes, mask 1 Shift, 2 Ctrl, 4 Alt); failures
    // reach the caller, the key preview shows them.
    void Form_KeyDown(int16_t KeyCode, int16_t Shift);

    // The window's state as the Parts number it: 0 normal, 1 minimised, 2 maximised.
    int32_t WindowState() const;
    void setWindowState(int32_t State);

    // ---- mouse editing and drag and drop
public:
    // The button of the last press on the row labels, and where the last press on the date scale
    // was (1 upper band, 2 lower) and its date. SelectedNameID and SelectedTypeID are above.
    int16_t LabelButton = 0;
    int32_t ScaleClickZone = 0;
    double ScaleClickDate = 0;

    // The view controls pass the input focus on to the key sink.
    void ViewControl_GotFocus();
    void vnlMain_MouseDown(int16_t Button);
    void vnlMain_ItemClick(int32_t Item);
    void vnlMain_ItemDblClick(int32_t Item);
    void vnlMain_MouseMove(float X, float Y);
    void llbTypes_ItemClick(int32_t Item);
    void llbTypes_ItemDblClick(int32_t Item);
    void llbTypes_MouseMove(float X, float Y);
    void lblGroup_MouseMove(float X, float Y);
    void vnwMain_MouseDown(float X, float Y);
    void vnwMain_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void vnwMain_MouseUp();
    void vnwMain_OLEStartDrag(const std::shared_ptr<VarnettaLib::host::DataObject>& Data, int32_t& AllowedEffects);
    void vnwMain_OLEDragOver(const std::shared_ptr<VarnettaLib::host::DataObject>& Data, int32_t& Effect,
                             int16_t Shift, float X, float Y, int16_t State);
    void vnwMain_OLEGiveFeedback(int32_t Effect, bool& DefaultCursors);
    void vnwMain_OLEDragDrop(const std::shared_ptr<VarnettaLib::host::DataObject>& Data, int32_t& Effect,
                             int16_t Shift, float X, float Y);
    void vnwMain_OLECompleteDrag();
    void vnwMain_DblClick();
    void dtvMain_MouseDown(float X, float Y);
    void dtvMain_DblClick();
    void dtvMain_MouseMove(float X, float Y);

    // Whether the pointer moved beyond the threshold from the last reference point on Ctl. The
    // first call for another control only remembers it and answers False.
    bool PointerMoved(const QObject* Ctl, float X, float Y);
    struct PointerThreshold {
        float dX;
        float dY;
    };
    // Three pixels; on the block view, whose units are days and rows, in days and a tenth of a row.
    static PointerThreshold PointerThresholds(bool BlockView, float ScaleWidth, float WidthTwips, float TwipsX,
                                              float TwipsY);
    // What PointerMoved keeps between calls.
    struct PointerMemory {
        const QObject* Ctl = nullptr;
        float X0 = 0, Y0 = 0;
        PointerThreshold Threshold{0, 0};
    } Pointer;
    // A duration in days as "1d 2t 30m", "3t ", "2d".
    static QString DurationText(double Span);
    // True from the start of the grid's own block drag to its end.
    bool OwnDragRunning() const { return m_ownDrag; }

private:
    void connectMouseHandlers();
    bool ownDrag(const std::shared_ptr<VarnettaLib::host::DataObject>& Data) const;
    bool m_ownDrag = false;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    class Sinks;
    void buildControls();
    void placeTwips(QWidget* w, const QRectF& r);
    void loadExtensions();
    // menus, tools, tray, clock and keyboard
    void buildMenus();
    void localiseMenus();
    void clockTick();
    bool findReport();
    void printReport();
    void runCommand(const TravinLib::IAppCommandPtr& Cmd);
    std::vector<QAction*> m_numberedEntries;
    bool m_clockFailureShown = false;
    QString groupCaptionOf(const QAction* a) const;
    int32_t groupLowerBound() const { return 0; }
    int32_t groupUpperBound() const { return GroupMenuCount - 1; }

    // The rows of the names and the legend entries of the types, read once when a listing of
    // activities starts: it adds thousands of blocks against the same few names and types. Only
    // found entries are kept; anything else takes AddBlock's own look-ups.
    struct ListedType {
        int32_t Fill = 0;
        int32_t Fore = 0;
        QString Caption;
    };
    // The key and caption of a block listed before: a refresh lists mostly the same activities
    // again, and taking their texts from here spares making and freeing two texts a block.
    struct ListedTexts {
        int32_t EventID = 0;
        int32_t Instance = 0;
        QString Key;
        QString Text;
        QString TypeCaption;
        QString Caption;
    };
    struct ListingLookup {
        bool Valid = false;
        double Start = 0; // the time window's start while the listing runs
        QHash<int32_t, int32_t> Rows;
        QHash<int32_t, ListedType> Types;
        // Texts of the last listing in its order, walked along as the next one comes in the same
        // order; the index finds an entry only when the order changed.
        std::vector<ListedTexts> Last;
        size_t Cursor = 0;
        QHash<std::pair<int32_t, int32_t>, size_t> LastIndex; // made at the first miss of a listing
        std::vector<ListedTexts> Texts; // this listing's, in order
    };
    ListedTexts& listedTexts(int32_t EventID, int32_t Instance);
    void startListing();
    VarnettaLib::BlockPtr addListedBlock(int32_t EventID, int32_t Instance, int32_t NameID, int32_t TypeID,
                                         double DtgStart, double DtgStop, const QString& Text);
    // Finds or adds the block of Key and gives it the row, colours, caption and the place of the
    // time from DtgStart to DtgStop against the window's start Start.
    VarnettaLib::BlockPtr placeBlock(const QString& Key, int32_t Row, int32_t Fill, int32_t Fore,
                                     const QString& Caption, double Start, double DtgStart, double DtgStop);
    ListingLookup m_listing;

    std::unique_ptr<Sinks> m_sinks;
    bool m_loaded = false;
    bool m_unloaded = false;
};

} // namespace PelmoraShell
