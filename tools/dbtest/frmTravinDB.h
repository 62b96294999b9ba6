#pragma once
// frmTravinDB ("Test"): the database tester's window. It finds the installation's data-link file,
// lets the administrator choose another one or edit it, tests the connection by listing the
// properties of the shared database, and runs a SQL script file against it in one unit of work.
// Every failure ends in a message box naming the step it happened in; the program never ends on
// one.
//
// On Linux the data-link editor is our own DataLinkEditor (OK writes the file back without any
// password, Cancel leaves it), and every file choice goes through the forms layer's file dialog.
#include <QString>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace travindb {

class frmTravinDB : public QWidget {
public:
    // Loads the window: keeps its size as the minimum and finds the data-link file.
    explicit frmTravinDB(QWidget* parent = nullptr);

    QString DataLinkPath() const { return m_dataLink; }
    QString ScriptPath() const { return m_script; }

    void cmdDB_Click();
    void cmdSelect_Click();
    void cmdTest_Click();
    void cmdSQL_Click();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Form_Load();
    // Shows "Error found: <text>" CR LF "Step: <step>" with the critical icon.
    void ShowStepError(const QString& step, const QString& description);
    void TestDatabase();
    // Puts the values of the property lines in one column.
    void alignValues();

    QLineEdit* txtDB = nullptr;
    QListWidget* lstProps = nullptr;
    QPushButton* cmdDB = nullptr;
    QPushButton* cmdSelect = nullptr;
    QPushButton* cmdTest = nullptr;
    QPushButton* cmdSQL = nullptr;
    QString m_dataLink;
    QString m_script;
    QSize m_minimum;
};

// The data-link file of the installation: the machine key's "Extensions" default value (else
// "Pelmora.udl") in the folder of its "SharedFolder" value (alone when there is none).
QString InstalledDataLink();

} // namespace travindb
