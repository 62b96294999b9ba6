#pragma once
// The inside of the data-link library, for its own tests: the file format and the sources of
// the server list. Nothing outside connection/datalink includes this header.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Ostrel {

// The bytes of a data-link file holding initString, in the published format.
QByteArray encodeDataLink(const QString& initString);

// The initialisation string of a data-link file's bytes: UTF-16 (either order) with a mark,
// UTF-8 with or without one, else the single-byte code page. False when the text has no
// "[oledb]" line, or when the text holds a surrogate outside a pair (damage).
bool decodeDataLink(const QByteArray& bytes, QString* initString);

struct ServerSources {
    QStringList machineServers; // names from the machine setting, as they stand
    QString environmentHost;    // libpq's environment: PGHOST (else PGHOSTADDR), a host list
    QString environmentPort;    // and PGPORT, a port or a port list
    QStringList serviceFiles;   // libpq service files, in the order libpq reads them
    QStringList socketFolders;  // folders where a local server's socket may lie
};

// Where GetServers looks on this machine.
ServerSources defaultServerSources();

// The server names of the sources, each once (compared case-insensitively), in source order.
QStringList listServers(const ServerSources& sources);

} // namespace Ostrel
