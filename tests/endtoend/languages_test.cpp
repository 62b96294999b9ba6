// The office under the Danish and the German language pack (machine setting LCID, each with a new
// start, on a machine whose locale is the pack's): the main window, its menus and tabs, the windows
// the journey opens, the toolkit's own question boxes and file, colour and print dialogs, the
// message viewer and a printed search report show no empty caption, message or menu entry, no
// bare text number, no English text (outside what the user typed) and no text cut off; every date
// box has the main window's form.
#include "data/Messages.h"
#include "data/Root.h"
#include "data/resources/resources.h"
#include "platform/com/classregistry.h"
#include "forms/colordialog.h"
#include "forms/filedialog.h"
#include "forms/formlist.h"
#include "forms/printdialog.h"
#include "forms/tests/filedialogscript.h"
#include "forms/tests/msgboxscript.h"
#include "printer/printer.h"
#include "platform/registry/settingsstore.h"
#include "platform/win32/localeinfo.h"
#include "reports/tests/reporttesting.h"
#include "shell/commands/clsCommands.h"
#include "shell/commands/clsExecutionTrace.h"
#include "shell/startup/frmCreate.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/frmSetup.h"
#include "tests/endtoend/stepoffice.h"
#include "timegrid/varnettactl.h"
#include "timegrid/viewports.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtEndian>

namespace endtoend {
namespace {

using PelmoraShell::State;

// A text that only a missing translation leaves: nothing but a number (with an accelerator mark).
bool bareNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*&?\\d+\\s*$"));
    return number.match(text).hasMatch();
}

// The messages of a Qt translation file as source text and translation. The file is QTranslator's:
// a magic number, then tagged blocks; the messages block holds for each message its translation in
// UTF-16 (plural forms one after the other), its source text, context and comment in UTF-8.
QList<std::pair<QString, QString>> qmMessages(const QString& path)
{
    QList<std::pair<QString, QString>> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray data = f.readAll();
    static const uchar kMagic[16] = {0x3C, 0xB8, 0x64, 0x18, 0xCA, 0xEF, 0x9C, 0x95,
                                     0xCD, 0x21, 0x1C, 0xBF, 0x60, 0xA1, 0xBD, 0xDD};
    if (data.size() < 16 || memcmp(data.constData(), kMagic, 16) != 0)
        return out;
    const auto u32 = [&](qsizetype i) { return qFromBigEndian<quint32>(data.constData() + i); };
    enum : uchar { End = 1, Translation = 3, Obsolete1 = 5, SourceText = 6, Context = 7, Comment = 8, Messages = 0x69 };
    qsizetype at = 16;
    while (at + 5 <= data.size()) {
        const uchar tag = static_cast<uchar>(data.at(at));
        const qsizetype length = u32(at + 1);
        at += 5;
        if (at + length > data.size())
            break;
        for (qsizetype m = at, end = at + length; tag == Messages && m < end;) {
            QString source, translation;
            for (bool more = true; more && m < end;) {
                const uchar t = static_cast<uchar>(data.at(m++));
                if (t == End) {
                    more = false;
                } else if (t == Obsolete1) {
                    m += 4;
                } else if (t == Translation || t == SourceText || t == Context || t == Comment) {
                    const quint32 n = u32(m);
                    m += 4;
                    if (n == 0xFFFFFFFFu)
                        continue;
                    if (t == Translation && translation.isEmpty()) {
                        QString text(static_cast<qsizetype>(n / 2), Qt::Uninitialized);
                        for (quint32 i = 0; i < n / 2; ++i)
                            text[i] = QChar(qFromBigEndian<quint16>(data.constData() + m + 2 * i));
                        translation = text;
                    } else if (t == SourceText) {
                        source = QString::fromUtf8(data.mid(m, n));
                    }
                    m += n;
                } else {
                    return out; // a tag this reader does not know: what it read so far
                }
            }
            if (!source.isEmpty() && !translation.isEmpty())
                out.append({source, translation});
        }
        at += length;
    }
    return out;
}

// English texts under a pack: a text of the English table or a source text of the toolkit's
// translation that the pack's language says otherwise. Compared without accelerator marks, key
// hints, trailing colons and dots, so "File &name:" and "File name" are one text.
class EnglishTexts {
public:
    EnglishTexts(int32_t lcid, TravinLib::IResources& pack)
    {
        PelmoraData::Resources english;
        for (int32_t id = 1; id < 32768; ++id) {
            add(m_english, english.GetString(id));
            add(m_pack, pack.GetString(id));
        }
        const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_%1.qm")
                                 .arg(lcid == win32::kLcidDanish ? QStringLiteral("da") : QStringLiteral("de"));
        const auto toolkit = qmMessages(file);
        EXPECT_GT(toolkit.size(), 500) << file.toStdString() << " (package qt6-translations-l10n)";
        for (const auto& [source, translation] : toolkit) {
            add(m_english, source);
            add(m_pack, translation);
        }
    }

    bool english(const QString& text) const
    {
        const QString k = key(text);
        return k.size() > 1 && m_english.contains(k) && !m_pack.contains(k);
    }

private:
    static QString key(QString text)
    {
        text = text.section(QLatin1Char('\t'), 0, 0);
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QChar(1), QLatin1Char('&'));
        text = text.trimmed();
        while (text.endsWith(QLatin1Char(':')) || text.endsWith(QLatin1Char('.')) || text.endsWith(QChar(0x2026)))
            text.chop(1);
        return text.trimmed();
    }
    static void add(QSet<QString>& set, const QString& text)
    {
        if (!text.isEmpty())
            set.insert(key(text));
    }

    QSet<QString> m_english;
    QSet<QString> m_pack;
};

// The labels that hold a count, not a caption.
const QStringList kCounts = {QStringLiteral("lblActive"), QStringLiteral("lblAll"), QStringLiteral("lblUnread"),
                             QStringLiteral("lblRead")};

// Every fault of one window, as "window: control: what".
class TextWalk {
public:
    explicit TextWalk(QString window, const EnglishTexts* english = nullptr)
        : m_window(std::move(window)), m_english(english)
    {
    }

    void text(const QString& where, const QString& text, bool mayBeEmpty)
    {
        ++checked;
        if (bareNumber(text))
            faults << QStringLiteral("%1: %2: bare number \"%3\"").arg(m_window, where, text);
        else if (!mayBeEmpty && text.trimmed().isEmpty())
            faults << QStringLiteral("%1: %2: empty").arg(m_window, where);
        else if (m_english && m_english->english(text))
            faults << QStringLiteral("%1: %2: English \"%3\"").arg(m_window, where, text);
    }

    // A text of the user's data or a value: only English is a fault.
    void english(const QString& where, const QString& text)
    {
        ++checked;
        if (m_english && m_english->english(text))
            faults << QStringLiteral("%1: %2: English \"%3\"").arg(m_window, where, text);
    }

    // A date box shows the main window's form of a date.
    void dateForm(const QString& where, const QString& format, const QString& mainForm)
    {
        if (!mainForm.isEmpty() && !format.startsWith(mainForm))
            faults << QStringLiteral("%1: %2: date form \"%3\", the main window's is \"%4\"").arg(m_window, where, format, mainForm);
    }

    // A text wider (or, wrapped, taller) than its control shows cut off.
    void fits(const QString& where, const QString& text, int needed, int has)
    {
        if (needed > has + 1)
            faults << QStringLiteral("%1: %2: \"%3\" cut off (%4 of %5 pixels)").arg(m_window, where, text).arg(needed).arg(has);
    }

    // A pop-up's own title is never shown (its tab or its entry in the parent menu is).
    void menu(const QString& where, const QMenu& m)
    {
        for (QAction* a : m.actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            const QString name = where + QLatin1Char('/') + (a->objectName().isEmpty() ? a->text() : a->objectName());
            text(name, a->text(), false);
            if (!a->toolTip().isEmpty() && a->toolTip() != a->text())
                text(name + QStringLiteral(" tooltip"), a->toolTip(), true);
            if (a->menu())
                menu(name, *a->menu());
        }
    }

    void widget(QWidget& root)
    {
        if (root.isWindow())
            text(QStringLiteral("window title"), root.windowTitle(), false);
        QList<QWidget*> all = root.findChildren<QWidget*>();
        all.prepend(&root);
        // A control whose caption is a label beside it (the label's buddy) has none of its own.
        QSet<QWidget*> captioned;
        for (QWidget* w : all)
            if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy())
                captioned.insert(l->buddy());
        for (QWidget* w : all) {
            if (!w->isVisibleTo(&root) && w != &root)
                continue;
            const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
            if (!w->toolTip().isEmpty())
                text(name + QStringLiteral(" tooltip"), w->toolTip(), true);
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                text(name, b->text(), !b->icon().isNull() || b->inherits("QToolButton") || captioned.contains(b));
                // A push button's size hint has a floor of its own: its text must fit inside its frame.
                if (!b->text().isEmpty())
                    fits(name, b->text(),
                         qobject_cast<QPushButton*>(b)
                             ? b->fontMetrics().horizontalAdvance(QString(b->text()).remove(QLatin1Char('&'))) + 4
                             : b->sizeHint().width(),
                         b->width());
            } else if (auto* l = qobject_cast<QLabel*>(w)) {
                // A label may be a picture or a place for a value (the message viewer's counts), so
                // only numbers in a caption are faults.
                if (kCounts.contains(name))
                    english(name, l->text());
                else
                    text(name, l->text(), true);
                if (!l->text().isEmpty() && l->textFormat() != Qt::RichText)
                    fits(name, l->text(), l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().width(),
                         l->wordWrap() ? l->height() : l->width());
            } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
                text(name, g->title(), true);
            } else if (auto* t = qobject_cast<QTabBar*>(w)) {
                for (int i = 0; i < t->count(); ++i)
                    if (t->isTabVisible(i))
                        text(QStringLiteral("%1 tab %2").arg(name).arg(i), t->tabText(i), false);
            } else if (auto* h = qobject_cast<QHeaderView*>(w); h && h->model()) {
                for (int i = 0; i < h->count(); ++i)
                    if (!h->isSectionHidden(i))
                        text(QStringLiteral("%1 column %2").arg(name).arg(i),
                             h->model()->headerData(i, h->orientation()).toString(), true);
            } else if (auto* c = qobject_cast<QComboBox*>(w); c && !c->isEditable()) {
                text(name, c->currentText(), true);
            } else if (auto* d = qobject_cast<QDateTimeEdit*>(w)) {
                dateForm(name, d->displayFormat(), mainDateForm);
            }
        }
    }

    QStringList faults;
    int checked = 0;
    // The main window's date box's form, which every date box follows.
    QString mainDateForm;

private:
    QString m_window;
    const EnglishTexts* m_english;
};

// Runs Fn on the toolkit's modal window of class W once its event loop runs it. A window that
// never comes fails the test, and whatever modal window stands instead is closed, so nothing waits.
template <class W>
void whenShown(std::function<void(W&)> fn)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, fn] {
        W* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!w && ++*tries < 500)
            return;
        timer->stop();
        timer->deleteLater();
        if (w) {
            fn(*w);
        } else {
            ADD_FAILURE() << "no " << W::staticMetaObject.className();
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
        }
    });
    timer->start();
}

QMessageBox::StandardButton boxButton(int32_t answer)
{
    switch (answer) {
    case forms::vbOK: return QMessageBox::Ok;
    case forms::vbCancel: return QMessageBox::Cancel;
    case forms::vbYes: return QMessageBox::Yes;
    case forms::vbNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

// The toolkit's own windows, shown for real: each is handed to Look once up, then answered.
class ToolkitWindows : public forms::MessageBoxService,
                       public forms::FileDialogService,
                       public forms::ColorDialogService,
                       public forms::PrintDialogService {
public:
    std::function<void(QWidget&)> look;
    int32_t boxAnswer = forms::vbNo;
    QString fileAnswer;
    std::vector<forms::MsgBoxRequest> boxes;

    int32_t show(const forms::MsgBoxRequest& request) override
    {
        boxes.push_back(request);
        whenShown<QMessageBox>([this](QMessageBox& box) {
            if (look)
                look(box);
            if (QAbstractButton* b = box.button(boxButton(boxAnswer)))
                b->click();
            else
                box.reject();
        });
        return forms::QtMessageBoxService().show(request);
    }
    QString open(const forms::FileDialogRequest& request) override
    {
        whenShown<QFileDialog>([this](QFileDialog& d) {
            if (look)
                look(d);
            d.selectFile(fileAnswer);
            // selectFile goes to the answer's folder but leaves the file name box as it stands
            // once that box has the focus (the user may be typing there), and the focus comes
            // when the window manager gets to it: the answer is typed in, as a user would.
            if (auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(fileAnswer);
            static_cast<QDialog&>(d).accept(); // QFileDialog's own, which takes the file
        });
        return forms::QtFileDialogService().open(request);
    }
    std::optional<QColor> choose(QWidget* owner, const QColor& initial) override
    {
        whenShown<QColorDialog>([this](QColorDialog& d) {
            if (look)
                look(d);
            d.reject();
        });
        return forms::QtColorDialogService().choose(owner, initial);
    }
    bool Choose(QWidget* owner, printer::PrinterSettings& inOut, int32_t flags) override
    {
        whenShown<QPrintDialog>([this](QPrintDialog& d) {
            if (look)
                look(d);
            d.reject();
        });
        return forms::QtPrintDialogService().Choose(owner, inOut, flags);
    }
};

// The header line of a printed page that starts with Label: the label reads as itself and its
// value stands clear of it on the same line.
void headerReadsCleanly(const rpttest::PdfPage& page, const QString& label, QStringList& faults)
{
    const QStringList parts = label.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const std::vector<rpttest::PdfWord>& w = page.words;
    for (size_t i = 0; i + parts.size() < w.size(); ++i) {
        bool match = true;
        for (qsizetype k = 0; k < parts.size() && match; ++k)
            match = w[i + static_cast<size_t>(k)].text == parts[k];
        if (!match)
            continue;
        const rpttest::PdfWord& last = w[i + static_cast<size_t>(parts.size()) - 1];
        const rpttest::PdfWord& value = w[i + static_cast<size_t>(parts.size())];
        const bool sameLine = std::abs(value.box.center().y() - last.box.center().y()) < last.box.height() / 2;
        if (!sameLine || value.box.left() < last.box.right() + 2)
            faults << QStringLiteral("printed search report: \"%1\" runs into \"%2\" (%3 to %4 points)")
                          .arg(label, value.text)
                          .arg(last.box.right())
                          .arg(value.box.left());
        return;
    }
    faults << QStringLiteral("printed search report: no header \"%1\" in: %2").arg(label, page.text());
}

class Languages : public StepOffice {
protected:
    ~Languages() override { QLocale::setDefault(m_locale); }

    void walk(QWidget& w, const QString& window, const QString& pictureName)
    {
        TextWalk walk(window, english.get());
        if (mainWindow() && mainWindow()->dtpMove)
            walk.mainDateForm = mainWindow()->dtpMove->displayFormat();
        walk.widget(w);
        EXPECT_GT(walk.checked, 3) << window.toStdString();
        faults << walk.faults;
        picture(w, pictureName);
    }

    // The main window with every menu it pops, and the windows the journey opens from it.
    void walkProgram(int32_t lcid)
    {
        const QString tag = QString::number(lcid);
        PelmoraShell::frmMain& w = *mainWindow();
        w.RefreshWindow(0, 0);
        QApplication::processEvents();
        walk(w, QStringLiteral("main window"), QStringLiteral("08-main-window-%1").arg(tag));
        {
            TextWalk menus(QStringLiteral("main window menus"));
            w.GroupsPopup();
            w.NamesPopup();
            w.TypesPopup();
            w.ViewPopup();
            w.ToolsPopup();
            for (QMenu* m : {w.mnuGroupS, w.mnuNames, w.mnuTypes, w.mnuView, w.mnuTools, w.mnuTray})
                menus.menu(m->objectName(), *m);
            EXPECT_GT(menus.checked, 30);
            faults << menus.faults;
        }

        PelmoraShell::clsCommands commands;
        // The group editor, modal through the executor's host.
        modal.answer([&](QDialog& host) { walk(host, QStringLiteral("group editor"), QStringLiteral("08-group-editor-%1").arg(tag)); });
        State().Executor->Dialog(commands.InsertGroup());
        // The name editor, modeless.
        State().Executor->Dialog(commands.InsertName(key[QStringLiteral("Salg")]));
        if (QPointer<QWidget> names = forms::FindByTag(QStringLiteral("PelmoraDlg.ctlEditNames"))) {
            walk(*names, QStringLiteral("name editor"), QStringLiteral("08-name-editor-%1").arg(tag));
            // Its own colour: the toolkit's colour dialog.
            toolkit->look = [&](QWidget& d) { walk(d, QStringLiteral("colour dialog"), QStringLiteral("08-colour-dialog-%1").arg(tag)); };
            {
                forms::ScopedColorDialogService real(toolkit);
                names->findChild<QPushButton*>(QStringLiteral("cmdCustomColor"))->click();
            }
            names->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            ADD_FAILURE() << "no name editor";
        }
        // The type editor, modeless like the name editor.
        State().Executor->Dialog(commands.InsertType(key[QStringLiteral("Salg")]));
        if (QPointer<QWidget> types = forms::FindByTag(QStringLiteral("PelmoraDlg.ctlEditTypes"))) {
            walk(*types, QStringLiteral("type editor"), QStringLiteral("08-type-editor-%1").arg(tag));
            types->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            ADD_FAILURE() << "no type editor";
        }
        // The arrange dialog of the names and the phone-message windows, modal.
        modal.answer([&](QDialog& host) { walk(host, QStringLiteral("arrange names"), QStringLiteral("08-arrange-names-%1").arg(tag)); });
        State().Executor->Dialog(commands.ArrangeNames(key[QStringLiteral("Salg")]));
        modal.answer([&](QDialog& host) { walk(host, QStringLiteral("new message"), QStringLiteral("08-new-message-%1").arg(tag)); });
        State().Executor->Dialog(commands.InfoMessage(key[QStringLiteral("Anna Berg")], QStringLiteral("Anna Berg")));
        // The message viewer on a message left for the user.
        write([&] {
            State().Root->CreateMessages()->AddNew(State().Root->UserName(), 0, QStringLiteral("Ring tilbage"),
                                                   QStringLiteral("12 34 56 78"), QStringLiteral("Anna Berg"), 1);
        });
        bool viewed = false;
        modal.answer([&](QDialog& host) {
            viewed = true;
            walk(host, QStringLiteral("message viewer"), QStringLiteral("08-message-viewer-%1").arg(tag));
            auto* received = host.findChild<QLineEdit*>(QStringLiteral("txtDtg"));
            const QString mainForm = w.dtpMove->displayFormat();
            if (!received || !QDate::fromString(received->text().section(QLatin1Char(' '), 0, 0), mainForm).isValid())
                faults << QStringLiteral("message viewer: txtDtg: \"%1\" is not in the main window's form \"%2\"")
                              .arg(received ? received->text() : QString(), mainForm);
        });
        State().Executor->Dialog(commands.ShowMessages(State().Root->UserName()));
        EXPECT_TRUE(viewed) << "no message viewer";
        // The activity editor, as a double click on the fair's block opens it.
        showWeek();
        bool edited = false;
        modal.answer([&](QDialog& host) {
            edited = true;
            walk(host, QStringLiteral("activity editor"), QStringLiteral("08-activity-editor-%1").arg(tag));
        });
        doubleClickInGrid(weekStart + 2 + 12.0 / 24, rowLabels().indexOf(QStringLiteral("Anna Berg")) + 0.5);
        EXPECT_TRUE(edited) << "no activity editor";
        // The search report: a search, the toolkit's print dialog from the printer frame, the
        // preview, and the print to the stand-in printer's file through the toolkit's file dialog.
        const QString pdf = home(QStringLiteral("search-%1.pdf").arg(tag));
        modal.answer([&](QDialog& host) {
            host.findChild<QLineEdit*>(QStringLiteral("txtSelect"))->setText(QStringLiteral("møde"));
            auto* groups = host.findChild<QComboBox*>(QStringLiteral("cboGroups"));
            groups->setCurrentIndex(0);
            Q_EMIT groups->activated(0);
            host.findChild<QPushButton*>(QStringLiteral("cmdFind"))->click();
            walk(host, QStringLiteral("search report"), QStringLiteral("08-search-report-%1").arg(tag));
            toolkit->look = [&](QWidget& d) { walk(d, QStringLiteral("print dialog"), QStringLiteral("08-print-dialog-%1").arg(tag)); };
            {
                forms::ScopedPrintDialogService real(*toolkit);
                host.findChild<QPushButton*>(QStringLiteral("cmdSetup"))->click();
            }
            // Its preview window draws its pages: only its title is a text of its own.
            modal.answer([&](QDialog& preview) {
                TextWalk title(QStringLiteral("preview"), english.get());
                title.text(QStringLiteral("window title"), preview.windowTitle(), false);
                faults << title.faults;
            });
            host.findChild<QPushButton*>(QStringLiteral("cmdPreview"))->click();
            toolkit->fileAnswer = pdf;
            toolkit->look = [&](QWidget& d) { walk(d, QStringLiteral("file dialog"), QStringLiteral("08-file-dialog-%1").arg(tag)); };
            {
                forms::ScopedFileDialogService real(toolkit);
                host.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
            }
            host.findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
        });
        w.mnuFind->trigger();
        printedHeader(pdf, lcid);
        // The setup window, logged in, and the question before a restore: the toolkit's question
        // box, answered No.
        const size_t asked = toolkit->boxes.size();
        toolkit->boxAnswer = forms::vbNo;
        toolkit->look = [&](QWidget& box) { walk(box, QStringLiteral("restore question"), QStringLiteral("08-restore-question-%1").arg(tag)); };
        modal.answer([&](QDialog& d) {
            auto& f = dynamic_cast<PelmoraShell::frmSetup&>(d);
            f.txtPassword[0]->setText(QString());
            walk(d, QStringLiteral("setup window"), QStringLiteral("08-setup-password-%1").arg(tag));
            f.cmdLogin->click();
            walk(d, QStringLiteral("setup window"), QStringLiteral("08-setup-database-%1").arg(tag));
            f.SelectTab(QStringLiteral("CLEANUP"));
            walk(d, QStringLiteral("setup window"), QStringLiteral("08-setup-cleanup-%1").arg(tag));
            f.SelectTab(QStringLiteral("DATABASE"));
            f.cmdRestore->click();
            f.cmdClose->click();
        });
        {
            forms::ScopedMessageBoxService real(toolkit);
            w.mnuSetup->trigger();
        }
        ASSERT_EQ(toolkit->boxes.size(), asked + 1);
        // A title shows its text as it stands: an accelerator mark there would show.
        if (toolkit->boxes[asked].title.contains(QRegularExpression(QStringLiteral("&(?!&)"))))
            faults << QStringLiteral("restore question: title: \"%1\" shows its accelerator mark").arg(toolkit->boxes[asked].title);
        EXPECT_EQ(modal.unanswered(), 0u);
        EXPECT_EQ(firstError().toStdString(), "");
    }

    // The printed search report's header: each label of the pack reads clearly beside its value.
    void printedHeader(const QString& pdf, int32_t lcid)
    {
        const QString copy = bin() + QStringLiteral("/screens/journey/08-search-printed-%1.pdf").arg(lcid);
        QFile::remove(copy);
        QFile::copy(pdf, copy);
        const auto pages = rpttest::ReadPdf(pdf);
        ASSERT_GE(pages.size(), 1u) << pdf.toStdString();
        for (int32_t id : {26020, 26021, 26022, 26023})
            headerReadsCleanly(pages[0], State().Resources->GetString(id), faults);
        TextWalk page(QStringLiteral("printed search report"), english.get());
        for (const rpttest::PdfWord& word : pages[0].words)
            page.english(QStringLiteral("page"), word.text);
        for (int32_t id : {26020, 26021, 26022, 26023, 26010, 26011, 26012, 26013, 26014})
            page.text(QString::number(id), State().Resources->GetString(id), false);
        faults << page.faults;
    }

    // A double click at a date and a row position of the main window's grid.
    void doubleClickInGrid(double dtg, double rowY)
    {
        PelmoraShell::frmMain& w = *mainWindow();
        VarnettaLib::VarnettaCtl& g = *w.vnwMain;
        const double visible = static_cast<double>(g.Height()) / g.RowHeight();
        const QPointF p((dtg - w.mViews->Start()) / w.mViews->Interval() * g.width(),
                        (rowY - (g.TopRow() - 1)) / visible * g.height());
        const auto mouse = [&](QEvent::Type kind, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent e(kind, p, g.mapToGlobal(p), button, held, Qt::NoModifier);
            QCoreApplication::sendEvent(&g, &e);
        };
        mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        QCoreApplication::processEvents();
    }

    // A fresh machine set to the pack: the first start's first-use window speaks it.
    void firstUseIn(int32_t lcid)
    {
        prepareMachine();
        if (HasFatalFailure())
            return;
        registry::SettingsStore::machine().setString(datatest::kMachineKey, PelmoraData::kSettingLCID, QString::number(lcid));
        modal.answer([&](QDialog& d) {
            walk(d, QStringLiteral("first-use window"), QStringLiteral("08-first-use-%1").arg(lcid));
            dynamic_cast<PelmoraShell::frmCreate&>(d).cmdOK->click();
        });
        start(false);
        EXPECT_EQ(modal.unanswered(), 0u);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }

    void restartIn(int32_t lcid)
    {
        stop();
        if (HasFatalFailure())
            return;
        registry::SettingsStore::machine().setString(datatest::kMachineKey, PelmoraData::kSettingLCID, QString::number(lcid));
        // A Danish or German user's machine speaks the language too: its dates are the locale's.
        QLocale::setDefault(win32::localeFromLCID(lcid));
        start(false);
        if (State().Resources)
            english = std::make_unique<EnglishTexts>(lcid, *State().Resources);
    }

    printer::TestPrinterBackend backend; // the stand-in "PDF file" printer alone
    printer::ScopedPrinterBackend scope{backend};
    forms::ScriptedMessageBoxes boxes;
    std::shared_ptr<ToolkitWindows> toolkit = std::make_shared<ToolkitWindows>();
    std::unique_ptr<EnglishTexts> english;
    QStringList faults;
    QLocale m_locale;
};

TEST_P(Languages, DanishThenGermanShowEveryText)
{
    openOffice();
    if (HasFatalFailure())
        return;
    const QString englishFind = mainWindow()->mnuFind->text();
    for (const int32_t lcid : {1030, 1031}) {
        SCOPED_TRACE(lcid);
        restartIn(lcid);
        if (HasFatalFailure())
            return;
        // The pack is in use: the texts are not the English ones.
        EXPECT_NE(mainWindow()->mnuFind->text(), englishFind);
        walkProgram(lcid);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        faults.clear();
    }
}

TEST_P(Languages, FirstUseWindowInDanish)
{
    firstUseIn(1030);
}

TEST_P(Languages, FirstUseWindowInGerman)
{
    firstUseIn(1031);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Languages, ::testing::Values(Engine::Sqlite), engineName);

} // namespace
} // namespace endtoend
