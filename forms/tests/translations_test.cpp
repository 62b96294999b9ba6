// The toolkit's own texts follow the language pack: the machine setting picks the language, Qt's
// translations give the message boxes' buttons, the file and colour dialogs and the key names in
// it, and a missing translation leaves English with one log entry.
#include "forms/msgbox.h"
#include "forms/tests/formstesting.h"
#include "forms/translations.h"
#include "platform/registry/settingsstore.h"
#include "platform/win32/applog.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The key PackLCID reads; it has to match the constant in translations.cpp, or the setting written
// here would go unseen.
const QString kMachineKey = QStringLiteral("SOFTWARE\\Travin Software\\Pelmora");

// Sets an environment variable for the scope, then restores it.
class ScopedEnv {
public:
    // The initialisers save the old state before the body overwrites the variable.
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    // qgetenv gives an empty array both for an unset and for an empty variable, so m_had decides
    // between restoring and unsetting.
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Held as a pointer, not copied: the name must outlive the object, as the literals used here
    // do.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Gives each test its own temporary folder and points the machine settings variable into it, so a
// setting written by one test is not found by the next.
class Translations : public ::testing::Test {
protected:
    void SetUp() override
    {
        forms::testing::EnsureApplication();
        ASSERT_TRUE(dir.isValid());
    }
    // The translator belongs to the application, not to the fixture; installing English removes
    // it, so the next test starts without one.
    void TearDown() override { forms::InstallToolkitTranslations(1033); }

    QTemporaryDir dir;
    // Declared after dir, since its initialiser asks dir for the path.
    ScopedEnv machine{"PELMORA_MACHINE_SETTINGS", dir.filePath(QStringLiteral("machine.ini")).toUtf8()};
};

TEST_F(Translations, OnlyTheLanguagesWithAPackHaveToolkitTexts)
{
    EXPECT_EQ(forms::ToolkitLanguage(1030), "da");
    EXPECT_EQ(forms::ToolkitLanguage(1031), "de");
    EXPECT_EQ(forms::ToolkitLanguage(1033), "");
    EXPECT_EQ(forms::ToolkitLanguage(1053), ""); // Swedish: no pack, so English texts
    EXPECT_EQ(forms::ToolkitLanguage(0), "");
}

// An empty setting writes nothing to the store, which tests the missing value.
struct PackCase {
    const char* name;
    std::optional<registry::Value> setting;
    const char* locale;
    int32_t lcid;
};

class PackLanguage : public Translations, public ::testing::WithParamInterface<PackCase> {};

// The setting wins over the machine's locale; only without it (or with 0) does the locale count.
TEST_P(PackLanguage, FollowsTheMachineSettingBeforeTheLocale)
{
    const PackCase& c = GetParam();
    if (c.setting)
        registry::SettingsStore::machine().setValue(kMachineKey, QStringLiteral("LCID"), *c.setting);
    ScopedEnv locale("LC_ALL", c.locale);
    EXPECT_EQ(forms::PackLCID(), c.lcid);
}

// The text "1031" must count as a number, and a stored 0 must act like a missing setting: with
// da_DK it gives 1030.
INSTANTIATE_TEST_SUITE_P(
    Translations, PackLanguage,
    ::testing::Values(PackCase{"NumberOverLocale", registry::Value::number(1030), "de_DE.UTF-8", 1030},
                      PackCase{"TextOverLocale", registry::Value::string(QStringLiteral("1031")), "da_DK.UTF-8", 1031},
                      PackCase{"NoSettingTakesLocale", std::nullopt, "de_DE.UTF-8", 1031},
                      PackCase{"ZeroTakesLocale", registry::Value::number(0), "da_DK.UTF-8", 1030},
                      PackCase{"NoSettingCLocale", std::nullopt, "C.UTF-8", 1033}),
    [](const auto& info) { return std::string(info.param.name); });

struct LanguageCase {
    int32_t lcid;
    QStringList buttons; // Yes, No, Cancel as the box shows them
    const char* paste;   // Ctrl+V as the menus name it
    const char* fileName; // the save dialog's label of the file name
    const char* colourOk; // the colour dialog's confirm button
};

// The texts a question box, the file and colour dialogs and the key names show.
struct Shown {
    QStringList buttons;
    QString paste;
    QString fileName;
    QString colourOk;
};

// Shows the three dialogs in turn and collects their texts under the translation installed at that
// moment. The message box is modal and needs the timer to read and close it; the other two are
// shown with show(), which returns at once, so they are read directly.
Shown showToolkit(const QString& picture)
{
    Shown shown;
    // Has to be queued before qt.show(), which blocks until Cancel is clicked.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons())
            shown.buttons << b->text();
        box->adjustSize();
        forms::testing::SavePicture(box, QStringLiteral("MsgBox-") + picture);
        box->button(QMessageBox::Cancel)->click();
    });
    forms::QtMessageBoxService qt;
    forms::MsgBoxRequest r;
    r.prompt = QStringLiteral("?");
    r.buttons = forms::vbYesNoCancel + forms::vbQuestion;
    qt.show(r);
    // The order of the buttons depends on the platform's style, so both sides are sorted and
    // compared as sets of texts.
    std::sort(shown.buttons.begin(), shown.buttons.end());

    shown.paste = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);

    QFileDialog files(nullptr, QStringLiteral("Pelmora"));
    // Qt's own dialog has child widgets to search; a native one would not. A label that is not
    // found leaves the text empty and the comparison fails.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.show();
    if (auto* l = files.findChild<QLabel*>(QStringLiteral("fileNameLabel")))
        shown.fileName = l->text();
    forms::testing::SavePicture(&files, QStringLiteral("FileDialog-") + picture);
    files.close();

    QColorDialog colours(Qt::red);
    colours.setOption(QColorDialog::DontUseNativeDialog);
    colours.show();
    // Found by its default flag, as the text is what is under test.
    for (QPushButton* b : colours.findChildren<QPushButton*>())
        if (b->isDefault())
            shown.colourOk = b->text();
    forms::testing::SavePicture(&colours, QStringLiteral("ColorDialog-") + picture);
    colours.close();
    return shown;
}

class ToolkitTexts : public Translations, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(ToolkitTexts, FollowThePackLanguage)
{
    const LanguageCase& c = GetParam();
    EXPECT_EQ(forms::InstallToolkitTranslations(c.lcid), forms::ToolkitLanguage(c.lcid));
    const Shown shown = showToolkit(QStringLiteral("toolkit-%1").arg(c.lcid));
    QStringList expected = c.buttons;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown.buttons, expected);
    EXPECT_EQ(shown.paste, c.paste);
    EXPECT_EQ(shown.fileName, c.fileName);
    EXPECT_EQ(shown.colourOk, c.colourOk);
}

INSTANTIATE_TEST_SUITE_P(
    Translations, ToolkitTexts,
    ::testing::Values(LanguageCase{1030, {"&Ja", "&Nej", "Annuller"}, "Ctrl+V", "&Filnavn:", "OK"},
                      LanguageCase{1031, {"&Ja", "&Nein", "Abbrechen"}, "Strg+V", "Datei&name:", "OK"},
                      LanguageCase{1033, {"&Yes", "&No", "Cancel"}, "Ctrl+V", "File &name:", "OK"}),
    [](const auto& info) { return std::to_string(info.param.lcid); });

// The folder none does not exist, so loading qtbase_de fails: the answer is empty, the key name
// stays English and one entry names file and package.
TEST_F(Translations, AMissingTranslationLeavesEnglishAndLogsOnce)
{
    auto log = std::make_shared<win32::MemoryLogSink>();
    win32::ScopedAppLogSink scope(log);
    EXPECT_EQ(forms::InstallToolkitTranslations(1031, dir.filePath(QStringLiteral("none"))), "");
    ASSERT_EQ(log->entries().size(), 1u);
    EXPECT_TRUE(log->entries().front().text.contains(QStringLiteral("qtbase_de.qm")))
        << log->entries().front().text.toStdString();
    EXPECT_TRUE(log->entries().front().text.contains(QStringLiteral("qt6-translations-l10n")));
    EXPECT_EQ(QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText), "Ctrl+V");
    // English needs no file and says nothing.
    forms::InstallToolkitTranslations(1033, dir.filePath(QStringLiteral("none")));
    // Still the one entry from the German attempt, as English returns before looking for a file.
    EXPECT_EQ(log->entries().size(), 1u);
}

// Goes from German to Danish without English between, so a translator left behind would show; the
// last step must give back the source text.
TEST_F(Translations, ASecondLanguageReplacesTheFirst)
{
    forms::InstallToolkitTranslations(1031);
    EXPECT_EQ(QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText), "Strg+V");
    forms::InstallToolkitTranslations(1030);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Annuller");
    forms::InstallToolkitTranslations(1033);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

} // namespace
