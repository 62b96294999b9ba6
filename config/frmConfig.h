#pragma once
// frmConfig: the configuration tool's window. Two pages under the tab strip tabConfig, the
// shared folder ("SHARED") and the database server ("SERVER"), and a third page on no tab that
// shows a conversion's progress. Loading starts the run, hands the machine's shared folder to
// Config, resumes what a restart left pending and tests the current database; OK applies the
// configuration in one pass; Cancel ends the tool. The window owns the converter
// ("PelmoraConvert.Convert") and is the sink of its events.
#include "convert/Converter.h"
#include "platform/com/comerror.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabBar;
class QTextEdit;

namespace PelmoraConfig {

// The window's layout arithmetic, in twips.
// Width of each of Tabs tabs on a strip whose client area is ClientWidth wide, P twips a pixel.
int16_t TabWidth(double ClientWidth, double P, int Tabs);
struct ButtonPlaces {
    double okLeft, okTop, cancelLeft, cancelTop;
};
// OK at a third and Cancel at two thirds of the width, both 1.5 button heights above the bottom
// of the inner area L, T, W, H.
ButtonPlaces PlaceButtons(double L, double T, double W, double H, double OkHeight, double CancelHeight);
// The upgrade box's width: its box (28 pixels) and its caption.
double CheckBoxWidth(double CaptionWidth, double P);

// The server list: the reported names in order, each with its position + 1 as data, this
// computer's last one selected; without one, InstallText on top with data 0, selected.
struct ServerList {
    QStringList names;
    QList<int> data;
    int selected = -1;
};
ServerList BuildServerList(const std::optional<QStringList>& Servers,
                           const std::function<bool(const QString&)>& IsLocal, const QString& InstallText);

// The tab strip: tabs over a panel whose inside holds the pages.
class TabStrip : public QWidget {
public:
    explicit TabStrip(QWidget* parent);
    QTabBar* bar() const { return m_bar; }
    // The inside of the panel, in the strip's pixels.
    QRect clientRect() const;
    int count() const;
    QString key(int index) const;
    QString selectedKey() const;
    int indexOf(const QString& key) const;
    void addTab(const QString& key, const QString& caption);
    // Every tab's width in pixels.
    void setTabWidth(int pixels);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QTabBar* m_bar;
};

class frmConfig : public QWidget, private PelmoraConvert::ConvertEvents {
public:
    frmConfig();
    ~frmConfig() override;

    void Form_Load();
    void Form_Resize();
    void LoadCaptions();
    void tabConfig_Click();
    void cmdCancel_Click();
    void cmdOK_Click();
    void chkUpgrade_Click();

    void mConvert_OnAction(const QString& ActionText);
    void mConvert_OnItem(const QString& ItemType, const QString& ItemName);
    void mConvert_OnStatus(const QString& StatusItem, const QString& StatusText);
    void mConvert_OnError(const QString& ItemType, const QString& ItemName);

    // Selects the tab of key; its click runs also when it was selected already.
    void SelectTab(const QString& key);
    // The server list's selected item, -1 when its text is not an item's (typed by the user).
    int SelectedServer() const;

    TabStrip* tabConfig = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QGroupBox* fraConfig[3] = {};
    // The shared folder's page.
    QLabel* lblPrompt[2] = {};
    QLabel* lblSharedName[4] = {};
    QLabel* lblSharedValue0 = nullptr;
    QTextEdit* txtSharedValue[4] = {};
    // The server's page.
    QCheckBox* chkUpgrade = nullptr;
    QGroupBox* fraUpgrade = nullptr;
    QLabel* lblServer = nullptr;
    QComboBox* cboServer = nullptr;
    QLabel* lblStatus = nullptr;
    // The conversion page.
    QLabel* lblAction = nullptr;
    QLabel* lblActionData = nullptr;
    QLabel* lblItem = nullptr;
    QLabel* lblItemData = nullptr;
    QLabel* lblStatusItem = nullptr;
    QLabel* lblStatusText = nullptr;

    std::shared_ptr<PelmoraConvert::_Convert> mConvert;

protected:
    void resizeEvent(QResizeEvent*) override;
    void closeEvent(QCloseEvent*) override;

private:
    void OnAction(const QString& ActionText) override { mConvert_OnAction(ActionText); }
    void OnItem(const QString& ItemType, const QString& ItemName) override { mConvert_OnItem(ItemType, ItemName); }
    void OnStatus(const QString& StatusItem, const QString& StatusText) override
    {
        mConvert_OnStatus(StatusItem, StatusText);
    }
    void OnError(const QString& ItemType, const QString& ItemName) override { mConvert_OnError(ItemType, ItemName); }

    void ShowConversionPage(bool visible);
    void SetStatus(const QString& text);
    void ReleaseConverter();

    std::optional<com::ComError> m_convertError; // why the converter could not be made
    bool m_applying = false;
};

// Runs the tool's window: loads frmConfig and runs the event loop, which EndProgram ends.
int RunConfigWindow();

} // namespace PelmoraConfig
