/*
 * Creates empty databases by running the embedded DDL scripts through ado connections. For the
 * file engine, buildEmptyTemplate runs the script in a file without a key; createFromTemplate
 * later opens that file, attaches a new keyed one and exports everything into it. The server
 * engine's script runs directly on the caller's connection. Both file builders delete their output
 * and rethrow when a step after its creation fails.
 */
#include "data/schema/schema.h"

#include "platform/ado/ado.h"
#include "ddltexts.h"

#include <QFile>

namespace PelmoraData::Schema {

namespace {

ado::ConnectionPtr openFile(const QString& path)
{
    auto c = std::make_shared<ado::Connection>();
    c->setProvider(ado::kJetProvider);
    // The path goes in as a property, never spliced into a connection string.
    c->setProperty(QStringLiteral("Data Source"), com::Variant(path));
    c->Open();
    return c;
}

// Binds each argument as input text, in the order of the question marks, with its length in
// characters as the size.
void runText(const ado::ConnectionPtr& c, const QString& sql, const std::vector<com::Variant>& args)
{
    ado::Command cmd;
    cmd.setActiveConnection(c);
    cmd.setCommandType(ado::adCmdText);
    cmd.setCommandText(sql);
    for (const auto& a : args)
        cmd.parameters().Append(cmd.CreateParameter(QString(), ado::DataType::adVarWChar, ado::adParamInput,
                                                    static_cast<int>(a.stringValue().size()), a));
    cmd.Execute();
}

} // namespace

QString templateFileName()
{
    return QStringLiteral("pelmora-empty.db");
}

void buildEmptyTemplate(const QString& path)
{
    // Stays outside the try block: if the path is already taken, the handler must not delete that
    // existing file.
    ado::createDatabaseFile(path, QString());
    try {
        auto c = openFile(path);
        c->BeginTrans();
        c->Execute(sqliteDdl());
        c->CommitTrans();
        c->Close();
    } catch (...) {
        QFile::remove(path);
        throw;
    }
}

void createFromTemplate(const QString& templatePath, const QString& path, const QString& key)
{
    if (!QFile::exists(templatePath))
        throw com::ComError(ado::adoErrorNumber(ado::AdoError::InvalidArgument), QStringLiteral("PelmoraData"),
                            QStringLiteral("The empty-database template was not found."));
    // The keyed file exists before it is attached: the engine attaches existing files only.
    ado::createDatabaseFile(path, key);
    try {
        auto c = openFile(templatePath);
        runText(c, QStringLiteral("ATTACH DATABASE ? AS pelmora_new KEY ?"), {com::Variant(path), com::Variant(key)});
        // Copies schema and rows into the attached file, which encrypts them with its own key.
        c->Execute(QStringLiteral("SELECT sqlcipher_export('pelmora_new')"));
        c->Execute(QStringLiteral("DETACH DATABASE pelmora_new"));
        c->Close();
    } catch (...) {
        QFile::remove(path);
        throw;
    }
}

void createPostgresSchema(ado::Connection& connection)
{
    connection.Execute(postgresDdl());
}

QString sqliteDdl()
{
    return QString::fromUtf8(detail::kSqliteDdl);
}

QString postgresDdl()
{
    return QString::fromUtf8(detail::kPostgresDdl);
}

} // namespace PelmoraData::Schema
