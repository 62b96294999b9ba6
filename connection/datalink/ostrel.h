#pragma once
// The data-link library: reads and writes OLE DB data-link files ("Pelmora.udl") and lists the
// database servers this machine can see. Three C exports; callers bind them by name from the
// library file at their first call, so the signatures below are the contract.
//
// Data-link files keep their published format: UTF-16LE with a byte-order mark, the line
// "[oledb]", the comment line, then the initialisation string, lines ended by CRLF. A file
// written as UTF-8 (with or without a mark) or in a single-byte code page is still read.
// This library writes the string it is given; keeping secrets out of the file is the caller's
// job (Velkor's Database strips every password entry before it writes).
//
// GetServers: Linux has no SQL Server network enumerator, and this library scans no network.
// It lists the PostgreSQL servers that this machine is set up to see, each once, in this order:
//   1. the names in the machine setting "Servers" (key SOFTWARE\Travin Software\Pelmora of the
//      machine store; a text of names separated by ';'),
//   2. the server libpq's environment names: $PGHOST (else $PGHOSTADDR) with $PGPORT,
//   3. the hosts of the services of the libpq service files ($PGSERVICEFILE or
//      ~/.pg_service.conf, then $PGSYSCONFDIR/pg_service.conf or
//      /etc/postgresql-common/pg_service.conf),
//   4. the local server, when its Unix socket exists (/var/run/postgresql or /tmp): the socket
//      folder, "folder:port" when the port is not 5432.
// Each server is written "host" or "host:port" (no port for 5432); each name is what a server
// login takes as its "Data Source".
#include <cstdint>

extern "C" {

// Result codes (32-bit COM result codes).
#define OSTREL_S_OK ((int32_t)0)
#define OSTREL_E_FAIL ((int32_t)0x80004005)
#define OSTREL_E_POINTER ((int32_t)0x80004003)
#define OSTREL_E_INVALIDARG ((int32_t)0x80070057)
#define OSTREL_E_OUTOFMEMORY ((int32_t)0x8007000E)
#define OSTREL_E_UNEXPECTED ((int32_t)0xFFFFFFFF)   // an exception inside the library
#define OSTREL_STG_E_FILENOTFOUND ((int32_t)0x80030002)
#define OSTREL_STG_E_ACCESSDENIED ((int32_t)0x80030005)
#define OSTREL_STG_E_FILEALREADYEXISTS ((int32_t)0x80030050)
#define OSTREL_STG_E_WRITEFAULT ((int32_t)0x8003001D)
#define OSTREL_STG_E_READFAULT ((int32_t)0x8003001E)

// File-creation dispositions accepted by WriteStringToStorage.
#define OSTREL_CREATE_NEW 1u         // fails when the file exists
#define OSTREL_CREATE_ALWAYS 2u      // creates or replaces
#define OSTREL_OPEN_EXISTING 3u      // fails when the file is missing
#define OSTREL_OPEN_ALWAYS 4u        // creates or replaces
#define OSTREL_TRUNCATE_EXISTING 5u  // fails when the file is missing

// The caller's collection of server names: Add is called once per server, with no key and no
// position; its result is not examined.
struct OstrelServers {
    void* context;
    void (*Add)(void* context, const char16_t* name);
};

// Writes InitString into the data-link file FileName (both NUL-terminated UTF-16). The file is
// replaced as a whole (written beside it, then renamed), so a reader never sees half a file.
// A string holding a line break is E_INVALIDARG, and the file stays as it was. A name that is a
// link (dangling or not), a FIFO, a device or a folder is STG_E_ACCESSDENIED and left as it is:
// nothing is written through it.
__attribute__((visibility("default"))) int32_t WriteStringToStorage(const char16_t* FileName,
                                                                    const char16_t* InitString,
                                                                    uint32_t Disposition);
typedef int32_t (*WriteStringToStorageFn)(const char16_t*, const char16_t*, uint32_t);

// Reads the initialisation string of FileName into Buffer: at most BufferChars - 1 characters,
// the rest of Buffer filled with NUL. On failure Buffer is untouched. BufferChars below 1 is
// E_INVALIDARG. Only a regular file is read (a link is not followed, a FIFO is not waited on):
// anything else is STG_E_ACCESSDENIED.
__attribute__((visibility("default"))) int32_t LoadStringFromStorage(const char16_t* FileName, char16_t* Buffer,
                                                                     int32_t BufferChars);
typedef int32_t (*LoadStringFromStorageFn)(const char16_t*, char16_t*, int32_t);

// Adds the names of the servers this machine can see to Servers (see above). E_POINTER when
// Servers or its Add is missing.
__attribute__((visibility("default"))) int32_t GetServers(const OstrelServers* Servers);
typedef int32_t (*GetServersFn)(const OstrelServers*);

} // extern "C"
