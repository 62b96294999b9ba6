#pragma once
// File dialogs: every "open a file" question of the programs goes through the installed
// FileDialogService; the default shows a QFileDialog and waits for the user. Tests install a
// scripted service (forms/tests/filedialogscript.h) that answers at once and records what
// was asked, so no test ever waits on a dialog.
#include <QString>
#include <QWidget>
#include <memory>

namespace forms {

// One question as the service receives it.
struct FileDialogRequest {
    QWidget* owner = nullptr;
    QString title;
    QString fileName; // the preset: folder and file name the dialog starts on
    QString filter;   // Qt's form: "Description (*.ext);;All files (*)"
    bool forSaving = false; // a file to write (the dialog may name a file that does not exist)
};

class FileDialogService {
public:
    virtual ~FileDialogService();
    // The chosen file, or "" when the user cancelled.
    virtual QString open(const FileDialogRequest& request) = 0;
};

// The default: QFileDialog::getOpenFileName (getSaveFileName for a file to write), modal to its
// owner.
class QtFileDialogService final : public FileDialogService {
public:
    QString open(const FileDialogRequest& request) override;
};

// The service in use; the Qt one unless another was installed.
FileDialogService& fileDialogService();
// Installs a service for the whole process (nullptr: back to the Qt one); returns the previous.
std::shared_ptr<FileDialogService> setFileDialogService(std::shared_ptr<FileDialogService> service);

// Installs a service while it lives, then puts the previous one back.
class ScopedFileDialogService {
public:
    explicit ScopedFileDialogService(std::shared_ptr<FileDialogService> service);
    ~ScopedFileDialogService();
    ScopedFileDialogService(const ScopedFileDialogService&) = delete;
    ScopedFileDialogService& operator=(const ScopedFileDialogService&) = delete;

private:
    std::shared_ptr<FileDialogService> m_previous;
};

// Asks the installed service for a file to open; "" when cancelled.
QString GetOpenFileName(QWidget* Owner, const QString& Title, const QString& FileName, const QString& Filter);

// Asks the installed service for a file to write; "" when cancelled.
QString GetSaveFileName(QWidget* Owner, const QString& Title, const QString& FileName, const QString& Filter);

// A filter in the common dialog's form ("Text|*.txt|All files|*.*": description and pattern
// pairs split by "|", patterns by ";") in Qt's form ("Text (*.txt);;All files (*)"); "*.*" means
// every file and becomes "*". A text without "|" is taken as one description without a pattern.
QString QtFileFilter(const QString& vbFilter);

} // namespace forms
