/*
 * Shows a data-link file as a small form and writes the form back when OK is pressed. The
 * constructor builds the widgets and then calls load(), which reads the file into m_database and
 * copies the provider, data source, catalog and user into the fields. OK runs confirm(), which
 * puts the fields back through apply(), writes the file and reads it again before the dialog may
 * close. m_database lives as long as the dialog, so entries with no field of their own travel from
 * the read to the write.
 */
#include "connection/datalink/editor/datalinkeditor.h"

#include "platform/ado/ado.h"
#include "platform/com/comerror.h"
#include "forms/filedialog.h"
#include "forms/modal.h"
#include "forms/msgbox.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace datalink {

namespace {

// The two provider names are what apply() stores, whichever spelling the file held. The three
// names after them are the property keys, used alike for reading in load() and for writing in
// apply().
const QString kFileProvider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
const QString kServerProvider = QStringLiteral("SQLOLEDB.1");
const QString kDataSource = QStringLiteral("Data Source");
const QString kCatalog = QStringLiteral("Initial Catalog");
const QString kUserId = QStringLiteral("User Id");

// A value that is nothing becomes an empty string and never reaches CStr, so a field can be filled
// without a check by the caller.
QString textOf(const com::Variant& v)
{
    return v.isNothingLike() ? QString() : com::CStr(v);
}

// Turns a missing property into an empty string, so load() can ask for any of the keys without
// knowing what the provider supports.
QString propertyText(const ado::Connection& c, const QString& name)
{
    try {
        return textOf(c.Property(name));
    } catch (const com::ComError&) {
        return QString(); // the provider has no such property
    }
}

// The test leaves out the version, so "microsoft.jet.oledb.3.51" also counts as the file database,
// and OK would then store it as 4.0. Every name without the Jet text counts as a server.
bool isServer(const QString& provider)
{
    return !provider.contains(QStringLiteral("Microsoft.Jet.OLEDB"), Qt::CaseInsensitive);
}

} // namespace

// m_database is set before the body runs, so it is never null for load(). The widgets have Qt
// parents that delete them, which is why there is no cleanup here. The object names matter: the
// tests find the widgets by them.
DataLinkEditor::DataLinkEditor(const QString& FileName, QWidget* parent)
    : QDialog(parent), m_fileName(FileName), m_database(std::make_shared<Velkor::Database>())
{
    setObjectName(QStringLiteral("DataLinkEditor"));
    setWindowTitle(QStringLiteral("Data link - ") + QFileInfo(FileName).fileName());

    auto* fraProvider = new QGroupBox(QStringLiteral("Provider"), this);
    fraProvider->setObjectName(QStringLiteral("fraProvider"));
    m_optFile = new QRadioButton(QStringLiteral("&File database"), fraProvider);
    m_optFile->setObjectName(QStringLiteral("optFile"));
    m_optServer = new QRadioButton(QStringLiteral("&Server database (PostgreSQL)"), fraProvider);
    m_optServer->setObjectName(QStringLiteral("optServer"));
    auto* providerLayout = new QVBoxLayout(fraProvider);
    providerLayout->addWidget(m_optFile);
    providerLayout->addWidget(m_optServer);

    auto* fraConnection = new QGroupBox(QStringLiteral("Connection"), this);
    fraConnection->setObjectName(QStringLiteral("fraConnection"));
    m_lblDataSource = new QLabel(fraConnection);
    m_lblDataSource->setObjectName(QStringLiteral("lblDataSource"));
    m_txtDataSource = new QLineEdit(fraConnection);
    m_txtDataSource->setObjectName(QStringLiteral("txtDataSource"));
    m_txtDataSource->setMinimumWidth(320);
    m_cmdBrowse = new QPushButton(QStringLiteral("&Browse..."), fraConnection);
    m_cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    m_lblCatalog = new QLabel(QStringLiteral("Initial &catalog:"), fraConnection);
    m_lblCatalog->setObjectName(QStringLiteral("lblCatalog"));
    m_txtCatalog = new QLineEdit(fraConnection);
    m_txtCatalog->setObjectName(QStringLiteral("txtCatalog"));
    m_lblUser = new QLabel(QStringLiteral("&User ID:"), fraConnection);
    m_lblUser->setObjectName(QStringLiteral("lblUser"));
    m_txtUser = new QLineEdit(fraConnection);
    m_txtUser->setObjectName(QStringLiteral("txtUser"));
    // The buddy makes the label's "&" letter move the focus to the field beside it, also after
    // showProvider() changes the label's text.
    m_lblDataSource->setBuddy(m_txtDataSource);
    m_lblCatalog->setBuddy(m_txtCatalog);
    m_lblUser->setBuddy(m_txtUser);

    auto* grid = new QGridLayout(fraConnection);
    grid->addWidget(m_lblDataSource, 0, 0, 1, 2);
    grid->addWidget(m_txtDataSource, 1, 0);
    grid->addWidget(m_cmdBrowse, 1, 1);
    grid->addWidget(m_lblCatalog, 2, 0, 1, 2);
    grid->addWidget(m_txtCatalog, 3, 0, 1, 2);
    grid->addWidget(m_lblUser, 4, 0, 1, 2);
    grid->addWidget(m_txtUser, 5, 0, 1, 2);

    // The box only lays out the buttons. Its accepted signal is left unconnected, so OK cannot
    // close the dialog before confirm() has agreed.
    auto* buttons = new QDialogButtonBox(this);
    auto* cmdOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    auto* cmdCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraProvider);
    layout->addWidget(fraConnection);
    layout->addWidget(buttons);

    // One signal is enough for both choices: the buttons share a parent and exclude each other, so
    // any switch by the user toggles optFile as well.
    connect(m_optFile, &QRadioButton::toggled, this, [this] { showProvider(); });
    connect(m_cmdBrowse, &QPushButton::clicked, this, [this] { browse(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Comes last because it fills widgets and relies on the toggled connection made above.
    load();
}

DataLinkEditor::~DataLinkEditor() = default;

void DataLinkEditor::load()
{
    QString file = m_fileName;
    try {
        m_database->ReadStorage(file);
    } catch (const com::ComError&) {
        // A file that cannot be read starts the editor empty; writing replaces it.
        m_database = std::make_shared<Velkor::Database>();
    }
    const ado::Connection& c = *m_database->Connection();
    // The provider decides which button is checked and whether the catalog is read. The user is
    // read in both cases, so it is already in the hidden field if the user switches to the server.
    const bool server = isServer(c.Provider());
    m_txtDataSource->setText(propertyText(c, kDataSource));
    m_txtUser->setText(propertyText(c, kUserId));
    m_txtCatalog->setText(server ? propertyText(c, kCatalog) : QString());
    (server ? m_optServer : m_optFile)->setChecked(true);
    // Needed for a server link: at first neither button is checked, so checking optServer leaves
    // optFile unchanged and its toggled signal does not fire. Without this call the labels and
    // hidden fields would not be set.
    showProvider();
}

void DataLinkEditor::showProvider()
{
    const bool server = m_optServer->isChecked();
    m_lblDataSource->setText(server ? QStringLiteral("&Data source (host[:port] or socket folder):")
                                    : QStringLiteral("&Data source (database file):"));
    // Hiding keeps the text, so switching to the other provider and back loses nothing that was
    // typed.
    m_cmdBrowse->setVisible(!server);
    m_lblCatalog->setVisible(server);
    m_txtCatalog->setVisible(server);
    m_lblUser->setVisible(server);
    m_txtUser->setVisible(server);
}

QString DataLinkEditor::Provider() const
{
    return m_optServer->isChecked() ? kServerProvider : kFileProvider;
}

void DataLinkEditor::browse()
{
    // The dialog starts at the path in the field or, when that is blank, in the data-link file's
    // folder: for "/x/Pelmora.udl" that is "/x".
    QString start = m_txtDataSource->text().trimmed();
    if (start.isEmpty())
        start = QFileInfo(m_fileName).absolutePath();
    const QString chosen = forms::GetOpenFileName(this, QStringLiteral("Database file"), start,
                                                  QStringLiteral("Databases (*.mdb);;All files (*)"));
    // An empty answer means that nothing was chosen, and the field keeps its text.
    if (!chosen.isEmpty())
        m_txtDataSource->setText(chosen);
}

// Shared by confirm() and ConnectionString(), so the preview and the written file come from the
// same steps. For the file database the catalog and user fields are not applied, because they are
// hidden then.
void DataLinkEditor::apply(Velkor::Database& db) const
{
    db.setProvider(Provider());
    db.setName(m_txtDataSource->text().trimmed());
    ado::Connection& c = *db.Connection();
    if (m_optServer->isChecked()) {
        c.setProperty(kCatalog, m_txtCatalog->text().trimmed());
        c.setProperty(kUserId, m_txtUser->text().trimmed());
    }
}

QString DataLinkEditor::ConnectionString() const
{
    // Works on a scratch Database seeded with the loaded connection string, so asking for the text
    // never changes m_database, yet the entries without a field are still included.
    Velkor::Database copy;
    copy.Connection()->setConnectionString(m_database->Connection()->ConnectionString());
    apply(copy);
    return ado::sanitizeConnectionString(copy.Connection()->ConnectionString());
}

void DataLinkEditor::confirm()
{
    // Cleared on each press of OK, so LastError() tells of the latest attempt only.
    m_lastError.clear();
    try {
        // Tested before apply(), so a blank data source changes neither m_database nor the file.
        // Spaces alone count as blank.
        if (m_txtDataSource->text().trimmed().isEmpty()) {
            m_lastError = m_optServer->isChecked() ? QStringLiteral("Enter the server: host[:port] or a socket folder.")
                                                   : QStringLiteral("Enter the database file.");
        } else {
            apply(*m_database);
            QString file = m_fileName;
            m_database->WriteStorage(file);
            // WriteStorage only logs a failure: read the file back to know that it holds the link.
            Velkor::Database check;
            // The expected side is sanitized because the file holds no password, while the
            // connection in memory may still have one.
            check.ReadStorage(file);
            if (check.Connection()->ConnectionString() !=
                ado::sanitizeConnectionString(m_database->Connection()->ConnectionString()))
                m_lastError = QStringLiteral("The data-link file %1 could not be written.").arg(m_fileName);
        }
    } catch (const com::ComError& e) {
        m_lastError = e.description();
    }
    // Any message, from the check, the comparison or a raised error, leads to the box and a return
    // without accept(), so the dialog stays open for another try.
    if (!m_lastError.isEmpty()) {
        forms::MsgBox(m_lastError, forms::vbOKOnly + forms::vbExclamation, windowTitle(), this);
        return;
    }
    accept();
}

bool DataLinkEditor::Execute()
{
    // Accepted can only come from the accept() at the end of confirm(), so True means that the
    // file was written and read back.
    return forms::ShowModal(*this) == QDialog::Accepted;
}

bool DataLinkEditor::Edit(const QString& FileName, QWidget* Owner)
{
    DataLinkEditor editor(FileName, Owner);
    return editor.Execute();
}

} // namespace datalink
