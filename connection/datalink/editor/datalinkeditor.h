#pragma once
// DataLinkEditor: our own editor of a data-link file ("Pelmora.udl"), in place of the system's
// data-link editor that Linux lacks. It offers what a Pelmora data link needs: the provider (the
// file database or the server), the Data Source (a database file, or host[:port] or a socket
// folder), and for the server the Initial Catalog and User ID. Every other entry of the file is
// kept as it stands.
//
// It reads and writes only through Velkor's Database (ReadStorage, WriteStorage), so no password
// is ever written to the file; Cancel writes nothing. A small Qt Widgets library of its own, so the
// setup window and the database tester share it while Velkor and Ostrel stay on Qt Core.
#include "connection/database.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace datalink {

class __attribute__((visibility("default"))) DataLinkEditor : public QDialog {
    Q_OBJECT

public:
    // Reads FileName; a missing or unreadable file starts from the file database with nothing
    // set (writing then creates it).
    explicit DataLinkEditor(const QString& FileName, QWidget* parent = nullptr);
    ~DataLinkEditor() override;

    // Shows the editor modally (through the forms layer's modal show); True when OK wrote the
    // file, False when it was cancelled.
    bool Execute();
    // Edit(FileName, Owner): a new editor on the file, Execute, and the editor gone.
    static bool Edit(const QString& FileName, QWidget* Owner = nullptr);

    QString FileName() const { return m_fileName; }
    // The provider chosen: the file database ("Microsoft.Jet.OLEDB.4.0") or the server
    // ("SQLOLEDB.1").
    QString Provider() const;
    // The connection the fields describe, as written to the file (no password).
    QString ConnectionString() const;
    // The text of the last refusal of OK ("" when none).
    QString LastError() const { return m_lastError; }

private:
    void load();
    void showProvider();
    void browse();
    void confirm();
    // Fills the Database from the fields; raises when the connection cannot take them.
    void apply(Velkor::Database& db) const;

    QString m_fileName;
    Velkor::DatabasePtr m_database;
    QString m_lastError;
    QRadioButton* m_optFile = nullptr;
    QRadioButton* m_optServer = nullptr;
    QLabel* m_lblDataSource = nullptr;
    QLineEdit* m_txtDataSource = nullptr;
    QPushButton* m_cmdBrowse = nullptr;
    QLabel* m_lblCatalog = nullptr;
    QLineEdit* m_txtCatalog = nullptr;
    QLabel* m_lblUser = nullptr;
    QLineEdit* m_txtUser = nullptr;
};

} // namespace datalink
