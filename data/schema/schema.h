#pragma once
// The Pelmora database's schema: the one DDL script per engine that creates the tables, keys,
// relations and the rows of an empty database, and the empty-database template made from the
// file engine's script. Nothing else creates these tables. What it does not do: open
// databases for the data layer, or run the stored queries (platform/ado does both).
#include <QString>

namespace ado {
class Connection;
}

namespace PelmoraData::Schema {

// The DDL scripts as the build embedded them.
QString sqliteDdl();
QString postgresDdl();

// The file name of the template the build writes beside the binaries.
QString templateFileName();

// Writes a new database file without a key holding the empty schema and its rows. The file
// must not exist yet (ado error 3001).
void buildEmptyTemplate(const QString& path);

// Makes a new database at `path` from the template, keyed with `key`, keeping the AutoNumber
// counters. The file must not exist yet; a failure leaves no file behind.
void createFromTemplate(const QString& templatePath, const QString& path, const QString& key);

// Runs the server engine's script in the open connection's (empty) database.
void createPostgresSchema(ado::Connection& connection);

} // namespace PelmoraData::Schema
