#pragma once
// frmDialogs: the window that shows one dialog control. The executor opens one for each command
// whose dialog is not open yet and calls Execute; the window creates the control named by the
// command's DialogClass through the class registry, gives it the command and the program's
// resources, fits itself around it, keeps its place (and, for commands with a "Printer" operand,
// the printer and its settings) per dialog class in the per-user settings, and stands between the
// control and the program: it is the control's IAppDialogEvents and IXtExecute, forwards the
// latter to the executor, and passes the executor's events on to the control's notifier.
// Dialogs without a notifier run modal, those with one modeless.
//
// Settings (application "Pelmora", through GetSetting/SaveSetting), all text:
//   <DialogClass>            Left, Top (twips, the window's frame); Width, Height (twips, the
//                            client area; sizable dialogs only); Device
//   <DialogClass>\<device>   Orientation, Duplex, ColorMode, PaperBin, PaperSize, Width, Height
// with every "\" of the device name written as "!", so the device stays one sub-key.
//
// Departures kept on purpose: a stored value that is not a number gives its default; a window
// that was never shown saves nothing; a printer chosen in the print dialog stays chosen.
#include "interfaces/IAppDialog.h"
#include "interfaces/IXtExecute.h"
#include "shell/commands/clsExecutionTrace.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QPushButton;

namespace printer {
class Printer;
}

namespace PelmoraShell {

class frmDialogs : public QDialog,
                   public PelmoraInterfaces::IAppDialogEvents,
                   public PelmoraInterfaces::IXtExecute,
                   private ExecutionTraceEvents {
    Q_OBJECT
public:
    explicit frmDialogs(QWidget* parent = nullptr);
    ~frmDialogs() override;

    // Shows the command's dialog. True when it ended without being cancelled or was not shown at
    // all (Ready answered False); False when cancelled, still open (modeless) or the set-up failed.
    bool Execute(TravinLib::IAppCommandPtr AppCmd, clsExecutionTracePtr Executor);

    // IAppDialogEvents
    void OnDone(bool Canceled) override;
    void OnError(int32_t Number, const QString& Source, const QString& Description) override;
    void OnRefresh() override;

    // IXtExecute, forwarded to the executor.
    void Operands(TravinLib::IAppCommandPtr AppCmd) override;
    bool Dialog(TravinLib::IAppCommandPtr AppCmd) override;
    bool Execute(TravinLib::IAppCommandPtr AppCmd) override;
    bool Undo() override;
    bool Redo() override;

    // Unloading: leaves the executor's events and the list of windows, saves the window's
    // settings (when it was shown), releases the control, the command and the notifier, and
    // deletes the window once control returns to the event loop.
    void Unload();

    // State, for tests and the pictures.
    QWidget* Editor() const { return m_editor; }
    bool Sizable() const { return mSizable; }
    bool HasNotifier() const { return mHasNotifier; }
    bool HasPrinter() const { return mHasPrinter; }
    bool Unloaded() const { return m_unloaded; }
    QSize MinimumSize() const { return QSize(mMinWidth, mMinHeight); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // Executor events.
    void OnOperands(TravinLib::IAppCommandPtr Cmd) override;
    void OnExecuted(TravinLib::IAppCommandPtr Cmd) override;
    void OnUndone(TravinLib::IAppCommandPtr Cmd) override;
    void OnRedone(TravinLib::IAppCommandPtr Cmd) override;
    void OnTick() override;

    void LoadWindow();
    bool CanResize();
    void LayoutWindow();
    void FitToControl();
    void LoadWindowSettings();
    void SaveWindowSettings();
    // The control's default button becomes this window's, and the cursor starts in its first field.
    void TakeControlsKeys();
    void LoadPrinterSettings(QString Device);
    void SavePrinterSettings(QString Device);
    void cboPrinters_Click();
    void cmdSetup_Click();
    // The frame's place and the client area's size (the window manager's border is not known
    // before a window is first shown, so sizes are those of the client area).
    void SetWindowGeometry(int left, int top, int width, int height);
    std::shared_ptr<printer::Printer> CommandPrinter() const;
    QString PrinterSection(const QString& device) const;

    clsExecutionTracePtr mExecutor;
    TravinLib::IAppCommandPtr mCommand;
    PelmoraInterfaces::IXtExecuteEvents* mNotifier = nullptr;
    bool mHasNotifier = false;
    bool mHasPrinter = false;
    bool mSizable = false;
    bool mCanceled = false;
    int mMinWidth = 0; // client area, pixels
    int mMinHeight = 0;

    com::ObjectPtr m_editorObject;
    TravinLib::IAppDialogPtr m_dialog;
    QWidget* m_editor = nullptr;
    QGroupBox* fraPrint;
    QComboBox* cboPrinters;
    QPushButton* cmdSetup;
    bool m_loaded = false;
    bool m_shown = false;
    bool m_unloaded = false;
    bool m_layingOut = false;
    bool m_listening = false;
};

} // namespace PelmoraShell
