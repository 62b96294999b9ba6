/*
 * Answers file questions through one process-wide service slot and converts filter texts to Qt's
 * form. GetOpenFileName and GetSaveFileName pack their arguments into a request and pass it to the
 * current service. They hand the filter on unchanged, so a caller with a "|" filter runs it
 * through QtFileFilter first.
 */
#include "forms/filedialog.h"

#include <QFileDialog>
#include <QStringList>

namespace forms {

namespace {

std::shared_ptr<FileDialogService>& installed()
{
    static std::shared_ptr<FileDialogService> service;
    return service;
}

} // namespace

FileDialogService::~FileDialogService() = default;

QString QtFileDialogService::open(const FileDialogRequest& request)
{
    if (request.forSaving)
        return QFileDialog::getSaveFileName(request.owner, request.title, request.fileName, request.filter);
    return QFileDialog::getOpenFileName(request.owner, request.title, request.fileName, request.filter);
}

// The reference shares no ownership; use it only while that service stays installed.
FileDialogService& fileDialogService()
{
    static QtFileDialogService qtService;
    if (installed())
        return *installed();
    return qtService;
}

std::shared_ptr<FileDialogService> setFileDialogService(std::shared_ptr<FileDialogService> service)
{
    return std::exchange(installed(), std::move(service));
}

ScopedFileDialogService::ScopedFileDialogService(std::shared_ptr<FileDialogService> service)
    : m_previous(setFileDialogService(std::move(service)))
{
}

ScopedFileDialogService::~ScopedFileDialogService()
{
    // Puts back what the constructor found, so nested scopes must end in reverse order.
    setFileDialogService(std::move(m_previous));
}

QString GetOpenFileName(QWidget* Owner, const QString& Title, const QString& FileName, const QString& Filter)
{
    return fileDialogService().open(FileDialogRequest{Owner, Title, FileName, Filter});
}

QString GetSaveFileName(QWidget* Owner, const QString& Title, const QString& FileName, const QString& Filter)
{
    // The last member, forSaving, is the only difference from the open request.
    return fileDialogService().open(FileDialogRequest{Owner, Title, FileName, Filter, true});
}

QString QtFileFilter(const QString& vbFilter)
{
    const QStringList parts = vbFilter.split(u'|');
    QStringList filters;
    // Even pieces are descriptions and odd ones patterns: "Text|*.txt;*.log|All files|*.*" gives
    // "Text (*.txt *.log);;All files (*)".
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts.at(i).trimmed();
        // An odd number of pieces leaves a description without patterns. It is kept as it is,
        // while the empty piece after a closing "|" is dropped.
        if (i + 1 >= parts.size()) {
            if (!description.isEmpty())
                filters << description;
            break;
        }
        QStringList patterns;
        for (const QString& p : parts.at(i + 1).split(u';', Qt::SkipEmptyParts)) {
            const QString pattern = p.trimmed();
            // As a plain wildcard "*.*" would demand a dot in the name.
            patterns << (pattern == QStringLiteral("*.*") ? QStringLiteral("*") : pattern);
        }
        filters << description + QStringLiteral(" (") + patterns.join(u' ') + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace forms
