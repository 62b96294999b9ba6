/*
 * Shows the database tester's window and carries out its four buttons. The path in m_dataLink is
 * the shared state: Form_Load and cmdDB_Click set it, and openDatabase turns it into a fresh
 * Database for each test or script run. Results go into lstProps as lines, which TabStopDelegate
 * paints in two columns once alignValues has measured them. Exceptions caught in a step pass
 * through describe into ShowStepError, so the window stays usable.
 */
#include "tools/dbtest/frmTravinDB.h"

#include "config/scripts/clsScripts.h"
#include "connection/database.h"
#include "connection/datalink/editor/datalinkeditor.h"
#include "connection/transaction.h"
#include "data/queries/storedqueries.h"
#include "platform/ado/ado.h"
#include "platform/com/comerror.h"
#include "forms/filedialog.h"
#include "forms/msgbox.h"
#include "platform/registry/settingsstore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTextStream>

namespace travindb {

namespace {

// Lines of the list are "name<Tab>value": the values line up in one column, right of the widest
// name, as in a list box with a tab stop.
class TabStopDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Distance in pixels from the start of the name to the start of the value. alignValues sets
    // it; at 0 the lines are painted in the ordinary way.
    qreal tabStop = 0;

    // Splits the line at its first tab and draws the two halves separately. Lines without a tab,
    // such as those of a script, are left to the base class.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString text = index.data().toString();
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        if (tab < 0 || tabStop <= 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // With the text cleared, the style draws only the background, selection and focus;
        // otherwise the whole line would appear beneath the two halves.
        opt.text.clear();
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w).adjusted(2, 0, -2, 0);
        painter->save();
        painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, text.left(tab));
        painter->drawText(r.adjusted(static_cast<int>(tabStop), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          text.mid(tab + 1));
        // Undoes the pen change, since the painter is shared with the other rows.
        painter->restore();
    }
};


const QString kProgram = QStringLiteral("TravinDB");
const QString kMachineKey = QStringLiteral("SOFTWARE\\Travin Software\\Pelmora");
const QString kDefaultLink = QStringLiteral("Pelmora.udl");
// The installation's database password, given to every Database.
const QString kDatabasePassword = QStringLiteral("DatabasePassword");

// An error of a step: its description as the user reads it.
QString describe(const std::exception_ptr& e)
{
    // Rethrowing restores the original type, which lets one function serve the catch-all handlers
    // of all steps.
    try {
        std::rethrow_exception(e);
    } catch (const com::ComError& c) {
        return c.description();
    } catch (const std::exception& s) {
        return QString::fromLocal8Bit(s.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Reads the data link first and then adds the password from the machine settings. A failure in
// ReadStorage lies outside the try and reaches the caller, which reports it; only the password
// lookup may fail silently.
Velkor::DatabasePtr openDatabase(const QString& dataLink)
{
    auto db = std::make_shared<Velkor::Database>();
    QString path = dataLink;
    db->ReadStorage(path);
    try {
        const com::Variant password =
            registry::SettingsStore::machine().variant(kMachineKey, kDatabasePassword);
        // A value that is absent or not text leaves the password as ReadStorage left it.
        if (password.isString())
            db->setPassword(password.stringValue());
    } catch (...) {
        // A database without the installation's password still gets its chance to open.
    }
    return db;
}

} // namespace

// The empty value name asks for the key's default value. With folder /srv/pelmora and name
// Other.udl the result is /srv/pelmora/Other.udl; a name that is already an absolute path comes
// back unchanged from filePath.
QString InstalledDataLink()
{
    const registry::SettingsStore store = registry::SettingsStore::machine();
    QString name = store.text(kMachineKey + QStringLiteral("\\Extensions"), QString());
    if (name.isEmpty())
        name = kDefaultLink;
    const QString folder = store.text(kMachineKey, QStringLiteral("SharedFolder"));
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

// Builds the controls by hand, sizes the window and only then calls Form_Load, which needs both
// txtDB and the final size. The object names are how the tests find the controls, so renaming one
// breaks them.
frmTravinDB::frmTravinDB(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmTravinDB"));
    setWindowTitle(QStringLiteral("Test"));
    txtDB = new QLineEdit(this);
    txtDB->setObjectName(QStringLiteral("txtDB"));
    txtDB->setGeometry(8, 8, 464, 24);
    cmdDB = new QPushButton(QStringLiteral("&Locate"), this);
    cmdDB->setObjectName(QStringLiteral("cmdDB"));
    cmdSelect = new QPushButton(QStringLiteral("&Select"), this);
    cmdSelect->setObjectName(QStringLiteral("cmdSelect"));
    cmdTest = new QPushButton(QStringLiteral("&Test"), this);
    cmdTest->setObjectName(QStringLiteral("cmdTest"));
    cmdSQL = new QPushButton(QStringLiteral("S&QL..."), this);
    cmdSQL->setObjectName(QStringLiteral("cmdSQL"));
    // The buttons start at 8, 126, 244 and 362; the last one ends at 472, flush with the right
    // edge of txtDB and lstProps.
    int x = 8;
    for (QPushButton* b : {cmdDB, cmdSelect, cmdTest, cmdSQL}) {
        b->setGeometry(x, 40, 110, 28);
        x += 118;
    }
    lstProps = new QListWidget(this);
    lstProps->setObjectName(QStringLiteral("lstProps"));
    lstProps->setGeometry(8, 76, 464, 236);
    // setItemDelegate does not take ownership, so the list is also made the delegate's parent and
    // deletes it.
    lstProps->setItemDelegate(new TabStopDelegate(lstProps));
    resize(480, 320);
    connect(cmdDB, &QPushButton::clicked, this, [this] { cmdDB_Click(); });
    connect(cmdSelect, &QPushButton::clicked, this, [this] { cmdSelect_Click(); });
    connect(cmdTest, &QPushButton::clicked, this, [this] { cmdTest_Click(); });
    connect(cmdSQL, &QPushButton::clicked, this, [this] { cmdSQL_Click(); });
    Form_Load();
}

void frmTravinDB::ShowStepError(const QString& step, const QString& description)
{
    forms::MsgBox(QStringLiteral("Error found: ") + description + QStringLiteral("\r\nStep: ") + step,
                  forms::vbCritical, windowTitle(), this);
}

void frmTravinDB::Form_Load()
{
    // Taken before anything can fail, because resizeEvent relies on it as the lower limit.
    m_minimum = size();
    try {
        m_dataLink = InstalledDataLink();
        txtDB->setText(m_dataLink);
    } catch (...) {
        ShowStepError(QStringLiteral("Load"), describe(std::current_exception()));
    }
}

void frmTravinDB::cmdDB_Click()
{
    const QString chosen = forms::GetOpenFileName(this, QString(), m_dataLink, QString());
    // An empty answer means the dialog was cancelled, and the present link stays.
    if (chosen.isEmpty())
        return;
    m_dataLink = chosen;
    txtDB->setText(m_dataLink);
}

void frmTravinDB::cmdSelect_Click()
{
    try {
        datalink::DataLinkEditor::Edit(m_dataLink, this);
    } catch (...) {
        ShowStepError(QStringLiteral("Select"), describe(std::current_exception()));
    }
}

void frmTravinDB::cmdTest_Click()
{
    TestDatabase();
}

// Opens the database, runs the stored property query and fills the list. The text in step is
// changed just before each stage, so the handler names the stage that failed; a new stage needs
// its own assignment.
void frmTravinDB::TestDatabase()
{
    QString step = QStringLiteral("Database specification");
    try {
        Velkor::DatabasePtr db = openDatabase(m_dataLink);
        step = QStringLiteral("Open database");
        Velkor::TransactionPtr unit = db->StartTransaction(false, QStringLiteral("Test"));
        step = QStringLiteral("Query properties");
        ado::QueryCatalogue& catalogue = ado::QueryCatalogue::instance();
        // The catalogue is one shared instance, so the queries are registered only when this one
        // is not there yet.
        if (!catalogue.find(QStringLiteral("spPropertyQueryAll")))
            PelmoraData::registerStoredQueries(catalogue);
        ado::RecordsetPtr rs = db->RecordSet(QStringLiteral("spPropertyQueryAll"), false);
        // Cleared only once the query has delivered a recordset, so a failed open leaves the
        // earlier list on screen.
        lstProps->clear();
        for (; !rs->isEOF(); rs->MoveNext()) {
            const com::Variant& value = (*rs)(QStringLiteral("Value"));
            // A missing value becomes empty text after the tab; the row is still listed and still
            // aligned.
            lstProps->addItem(com::CStr((*rs)(QStringLiteral("Name"))) + QLatin1Char('\t') +
                              (value.isNothingLike() ? QString() : com::CStr(value)));
        }
        rs->Close();
        alignValues();
        unit->Done(false, true);
    } catch (...) {
        ShowStepError(step, describe(std::current_exception()));
    }
}

// Measures the text before each tab in the list's own font and adds the width of MM as the gap. If
// the widest name takes 90 pixels and MM takes 20, all values start 110 pixels in.
void frmTravinDB::alignValues()
{
    qreal widest = 0;
    const QFontMetricsF fm(lstProps->font());
    for (int i = 0; i < lstProps->count(); ++i) {
        const QString line = lstProps->item(i)->text();
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab >= 0)
            widest = std::max(widest, fm.horizontalAdvance(line.left(tab)));
    }
    if (auto* d = dynamic_cast<TabStopDelegate*>(lstProps->itemDelegate()))
        d->tabStop = widest + fm.horizontalAdvance(QStringLiteral("MM"));
    // Changing tabStop does not touch the items, so the repaint has to be asked for.
    lstProps->viewport()->update();
}

// Runs the chosen file as a single text within one transaction. The lines are also put in the list
// before execution, so they remain visible when the script fails.
void frmTravinDB::cmdSQL_Click()
{
    const QString chosen = forms::GetOpenFileName(this, QString(), m_script, QString());
    if (chosen.isEmpty())
        return;
    m_script = chosen;
    try {
        Velkor::DatabasePtr db = openDatabase(m_dataLink);
        // The script commits as one unit; a failure releases it undone, which rolls it back.
        Velkor::TransactionPtr unit = db->StartTransaction(false, QStringLiteral("SQL.RUN"));
        QFile file(m_script);
        // Raised as an exception so that an unreadable file takes the same way out as a failing
        // statement.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            throw com::ComError(com::appErrorNumber(53), kProgram, file.errorString());
        QTextStream in(&file);
        in.setEncoding(QStringConverter::Utf8);
        lstProps->clear();
        QString text;
        while (!in.atEnd()) {
            const QString line = in.readLine();
            lstProps->addItem(line);
            // readLine strips the line ending, so one is put back; without it the last word of a
            // line would run into the next.
            text += line + QStringLiteral("\r\n");
        }
        PelmoraConfig::clsScripts().ExecuteScript(*db, text);
        unit->Done(true, true);
    } catch (...) {
        ShowStepError(QStringLiteral("Run SQL"), describe(std::current_exception()));
    }
}

// Enforces the minimum size one dimension at a time, each resize leading to a further event. From
// 380 by 220 the window goes to 480 by 220 and then to 480 by 320, and only that last event lays
// out the controls.
void frmTravinDB::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (width() < m_minimum.width()) {
        resize(m_minimum.width(), height());
    } else if (height() < m_minimum.height()) {
        resize(width(), m_minimum.height());
    } else {
        // The left and top margins are mirrored on the right and bottom: at 480 by 320 the list is
        // 464 by 236, as the constructor placed it.
        lstProps->setGeometry(lstProps->x(), lstProps->y(), width() - 2 * lstProps->x(),
                              height() - txtDB->y() - lstProps->y());
        txtDB->setGeometry(txtDB->x(), txtDB->y(), width() - 2 * txtDB->x(), txtDB->height());
    }
}

} // namespace travindb
