/*
 * Moves an account to name 1 and back with stored queries, after checking the password against a
 * libsodium hash on the client. Start reads the account's own name, writes it to a settings row,
 * switches, and reads the account again to confirm; End gives the name back and then clears the
 * row. RepairSuperUserSession works from that same row when End did not complete. ChangePassword
 * and StoreSuperUserPassword send the value they read along with the new one, and count the write
 * as done only when exactly one row was affected.
 */
#include "data/SuperUser.h"

#include "connection/database.h"
#include "data/queries/storedqueries.h"

#include "data/Names.h"
#include "data/Root.h"
#include "data/clsPermissions.h"
#include "data/modCollections.h"
#include "data/modPelmoraData.h"
#include "platform/com/comerror.h"

#include <sodium.h>

namespace PelmoraData {

namespace {

constexpr int32_t kErrNoAccountName = 911;
// Raised for a refused password and also when the switch did not bring the account to name 1.
constexpr int32_t kErrWrongPassword = 903;

void requireSodium()
{
    // The static runs sodium_init once and keeps its result, so after a failure each later call
    // raises too. libsodium returns 1 when it was already initialised, hence the test for a
    // negative value only.
    static const int ready = sodium_init();
    if (ready < 0)
        com::raiseVb(com::vbeOutOfMemory, kLibraryTitle);
}

// A salted, slow hash of the password in libsodium's self-describing text form.
QString hashPassword(const QString& password)
{
    requireSodium();
    const QByteArray utf8 = password.toUtf8();
    // crypto_pwhash_STRBYTES includes the terminating zero, which fromLatin1 below relies on to
    // find the end.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        com::raiseVb(com::vbeOutOfMemory, kLibraryTitle);
    return QString::fromLatin1(out);
}

// A password hash as hashPassword writes it (which a copied database may already hold).
bool isPasswordHash(const QString& text)
{
    requireSodium();
    const QByteArray hash = text.toLatin1();
    // The rehash check returns -1 only for text it cannot parse. A valid hash made with other cost
    // limits gives 1 and is still accepted as a hash.
    return text.startsWith(QLatin1String(crypto_pwhash_STRPREFIX)) &&
           crypto_pwhash_str_needs_rehash(hash.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}

bool passwordMatches(const QString& stored, const QString& password)
{
    requireSodium();
    const QByteArray hash = stored.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    // Salt and cost limits are read from the stored text, so hashes made with other limits still
    // verify. The password must be encoded as UTF-8 here because hashPassword hashes those bytes.
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

// The stored password hash; Null when none is set.
com::Variant storedPassword(Root& root)
{
    com::Variant value = com::Variant::null();
    ado::RecordsetPtr rs = OpenQuery(root, QStringLiteral("spPropertyQueryPassword"), {});
    if (!rs->isEOF())
        value = rs->fields().Item(QStringLiteral("Value")).Value();
    rs->Close();
    // A missing row, a Null, an empty text and a value that is no string all come out as Null, so
    // callers test one case for "no password".
    if (value.isString() && value.stringValue().isEmpty())
        return com::Variant::null();
    return value.isString() ? value : com::Variant::null();
}

ado::ParameterPtr textParam(const ado::CommandPtr& cmd, const com::Variant& value)
{
    // ADO wants a size above zero for variable-length types, so Null and the empty string are
    // declared with size 1.
    const int size = value.isString() ? qMax(1, static_cast<int>(value.stringValue().size())) : 1;
    return cmd->CreateParameter(QString(), ado::DataType::adVarWChar, ado::adParamInput, size, value);
}

int32_t execute(const ado::CommandPtr& cmd)
{
    // Stays 0 if the command reports no count, which callers comparing with 1 then take as not
    // written.
    int32_t affected = 0;
    ado::RecordsetPtr rs = cmd->Execute(&affected);
    if (rs && rs->State() == ado::adStateOpen)
        rs->Close();
    return affected;
}

struct AccountName {
    bool found = false; // a row spelled exactly as the account
    com::Variant nameId = com::Variant::null();
};

// The account's row as spUserQueryByName finds it; a row spelled otherwise is another login's.
AccountName queryAccount(Root& root, const QString& account)
{
    AccountName row;
    ado::RecordsetPtr rs = OpenQuery(root, QStringLiteral("spUserQueryByName"), {account});
    // The comparison is case-sensitive: a row "Anna" found for the account "anna" leaves found
    // false.
    if (!rs->isEOF() && FieldString(rs->fields(), QStringLiteral("UserName")) == account) {
        row.found = true;
        const com::Variant& v = rs->fields().Item(QStringLiteral("NameID")).Value();
        if (!v.isNull())
            row.nameId = com::Variant(com::CLng(v));
    }
    rs->Close();
    return row;
}

// spSuperUserStop: the account gets OwnName back where it still holds name 1.
void stopSession(Root& root, int32_t ownName, const QString& account)
{
    ado::CommandPtr cmd = root.Command(QStringLiteral("spSuperUserStop"));
    // The parameters carry no names, so the order of the appends decides which is which: own name
    // first, then account.
    cmd->parameters().Append(
        cmd->CreateParameter(QString(), ado::DataType::adInteger, ado::adParamInput, 0, com::Variant(ownName)));
    cmd->parameters().Append(textParam(cmd, com::Variant(account)));
    execute(cmd);
}

// The recorded own name of the account's running session; Null when there is no record.
com::Variant sessionRecord(Root& root, const QString& account)
{
    const QString property = SuperUserSessionProperty(account);
    com::Variant value = com::Variant::null();
    bool found = false;
    EnumerateRows(OpenQuery(root, QStringLiteral("spPropertyQueryAll"), {}), [&](const ado::Fields& f) {
        // The first match wins, in any letter case; later rows are still walked but ignored.
        if (!found && FieldString(f, QStringLiteral("Name")).compare(property, Qt::CaseInsensitive) == 0) {
            found = true;
            value = com::Variant(FieldString(f, QStringLiteral("Value")));
        }
    });
    return value;
}

void removeSessionRecord(Root& root, const QString& account)
{
    RunAction(root, QStringLiteral("spPropertyUnset"), {SuperUserSessionProperty(account)});
}

} // namespace

QString SuperUserSessionProperty(const QString& account)
{
    return QStringLiteral("SuperUser.") + account;
}

SuperUser::~SuperUser()
{
    try {
        End();
    } catch (const com::ComError& e) {
        // The account keeps name 1 until its next login repairs it; say so where the
        // installation looks.
        try {
            // The cast to unsigned keeps a negative error number readable: -2147467259 is logged
            // as x80004005.
            WriteLog(1, QStringLiteral("ERROR: SuperUser release failed: %1(x%2)")
                            .arg(e.description(), QString::number(static_cast<uint32_t>(e.number()), 16).toUpper()));
        } catch (...) {
        }
    } catch (...) {
    }
}

std::shared_ptr<SuperUser> SuperUser::Start(const std::shared_ptr<PelmoraData::Root>& root, const QString& Passwd)
{
    PelmoraData::Root& r = *root;
    const QString account = r.User();

    // An empty account skips the query; the default AccountName has found false and so ends in the
    // same 911 as an account without a usable name.
    const AccountName own = account.isEmpty() ? AccountName{} : queryAccount(r, account);
    if (!own.found || own.nameId.isNull() || own.nameId.longValue() == esuNobody) {
        TravinLib::IResourcesPtr res = r.Resources(0);
        RaiseDataError(&r, kErrNoAccountName, QString(),
                       (res ? res->GetString(kErrNoAccountName) : QString()) + account);
    }
    const int32_t ownName = own.nameId.longValue();

    // An account already at name 1 needs no password, record or switch. Its m_ownName becomes 1,
    // which End takes as nothing to give back.
    if (ownName != esuSuperUser) {
        // The password first: a refused start changes nothing.
        const com::Variant stored = storedPassword(r);
        // With no stored hash, an administrator passing "" is accepted, while "x" is refused even
        // for an administrator. With a stored hash only the password counts, not the role.
        const bool accepted = stored.isNull()
                                  ? Passwd.isEmpty() && r.CreateNames()->Role(ownName) == esrAdmin
                                  : passwordMatches(stored.stringValue(), Passwd);
        if (!accepted)
            RaiseDataError(&r, kErrWrongPassword);

        // The record first, so that an account name too long for it fails before the switch.
        removeSessionRecord(r, account);
        // The removal just before clears a row left by an earlier session, which sessionRecord
        // might otherwise find first and restore a wrong name from.
        RunAction(r, QStringLiteral("spPropertyAdd"), {SuperUserSessionProperty(account), QString::number(ownName)});
        // Memberships of names without an account, in the groups the administrators own.
        RunAction(r, QStringLiteral("spMapNamesDetached"), {});
        {
            ado::CommandPtr cmd = r.Command(QStringLiteral("spSuperUserStart"));
            cmd->parameters().Append(textParam(cmd, com::Variant::null())); // checked above
            cmd->parameters().Append(textParam(cmd, com::Variant(account)));
            execute(cmd);
        }
        // Reading the account back is what proves the switch, as the count from execute is not
        // used. m_root is still unset, so a refusal here leaves the destructor nothing to end.
        const AccountName now = queryAccount(r, account);
        if (now.nameId.isNull() || now.nameId.longValue() != esuSuperUser)
            RaiseDataError(&r, kErrWrongPassword);
    }

    // The members are set before LogVerify: if that raises, the destructor finds a running session
    // and gives the name back.
    m_ownName = com::Variant(ownName);
    m_account = account;
    m_root = root;
    r.LogVerify(0);
    return shared_from_this();
}

bool SuperUser::ChangePassword(const QString& OldPassword, const QString& NewPassword)
{
    if (!m_root)
        com::raiseVb(com::vbeObjectNotSet, kLibraryTitle);
    PelmoraData::Root& r = *m_root;
    const com::Variant stored = storedPassword(r);
    // While no password is set, OldPassword is not looked at.
    if (!stored.isNull() && !passwordMatches(stored.stringValue(), OldPassword))
        return false;
    const com::Variant replacement = NewPassword.isEmpty() ? com::Variant::null() : com::Variant(hashPassword(NewPassword));
    // Compare-and-set on the hash just verified: a change by another client meanwhile wins.
    ado::CommandPtr cmd = r.Command(QStringLiteral("spPropertySetPassword"));
    // Must be the hash as read, not a new hash of OldPassword: each hashing draws a new salt, so
    // the two texts would differ.
    cmd->parameters().Append(textParam(cmd, stored));
    cmd->parameters().Append(textParam(cmd, replacement));
    return execute(cmd) == 1;
}

void SuperUser::End()
{
    if (!m_root)
        return;
    // Own name 7 counts as switched; Null, 0 and 1 do not. The isNumber test comes first because
    // m_ownName starts as Null.
    const bool switched = m_ownName.isNumber() && m_ownName.longValue() != esuSuperUser && m_ownName.longValue() != 0;
    if (!switched) {
        m_ownName = com::Variant(0);
        m_root.reset();
        return;
    }
    PelmoraData::Root& r = *m_root;
    // The name goes back before the record is removed, so a failure here leaves the record for a
    // retry or for the next login.
    stopSession(r, m_ownName.longValue(), m_account);
    removeSessionRecord(r, m_account);
    // Cleared before LogVerify, so that if it raises, another End only drops m_root and does not
    // run the stop again.
    m_ownName = com::Variant(0);
    r.LogVerify(0);
    m_root.reset();
}

void RepairSuperUserSession(Root& root, const QString& account)
{
    const com::Variant record = sessionRecord(root, account);
    if (record.isNull())
        return;
    const AccountName now = queryAccount(root, account);
    bool ok = false;
    const int32_t ownName = record.stringValue().toInt(&ok);
    // With record "12", an account at name 1 gets 12 back. An account already at 12, or a record
    // that is no positive number, changes no name.
    if (now.found && !now.nameId.isNull() && now.nameId.longValue() == esuSuperUser && ok && ownName > 0) {
        WriteLog(1, QStringLiteral("SuperUser session of %1 not ended; NameID=%2 restored").arg(account).arg(ownName));
        stopSession(root, ownName, account);
    }
    // Removed even when nothing was restored, so a stale record cannot be applied at a later
    // login.
    removeSessionRecord(root, account);
}

bool StoreSuperUserPassword(Velkor::Database& Database, const com::Variant& Password, bool OnlyWhenNone)
{
    ado::QueryCatalogue& catalogue = ado::QueryCatalogue::instance();
    // The catalogue is shared, so the queries are registered only when this one is not there yet.
    if (!catalogue.find(QStringLiteral("spPropertySetPassword")))
        registerStoredQueries(catalogue);

    com::Variant stored = com::Variant::null();
    {
        ado::RecordsetPtr rs =
            Database.Command(QStringLiteral("spPropertyQueryPassword"), ado::adCmdStoredProc)->Execute();
        if (!rs->isEOF())
            stored = rs->fields().Item(QStringLiteral("Value")).Value();
        rs->Close();
        if (!stored.isString() || stored.stringValue().isEmpty())
            stored = com::Variant::null();
    }
    if (OnlyWhenNone && !stored.isNull())
        return false;

    // Empty and Null are turned into an empty text first, so that CStr is not asked to convert
    // them.
    const QString text = Password.isNothingLike() ? QString() : com::CStr(Password);
    const com::Variant replacement = text.isEmpty()       ? com::Variant::null()
                                     : isPasswordHash(text) ? com::Variant(text)
                                                            : com::Variant(hashPassword(text));
    ado::CommandPtr cmd = Database.Command(QStringLiteral("spPropertySetPassword"), ado::adCmdStoredProc);
    cmd->parameters().Append(textParam(cmd, stored));
    cmd->parameters().Append(textParam(cmd, replacement));
    return execute(cmd) == 1;
}

} // namespace PelmoraData
