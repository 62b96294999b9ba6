// Login accounts and sessions, the super-user session, and the shared settings.
#include "data/queries/querybuilder.h"

namespace PelmoraData::queries {

namespace {

std::vector<QueryColumn> userColumns()
{
    return {LongCol("UserID"), TextCol("UserName", 255), LongCol("UserSession"), LongCol("NameID")};
}

} // namespace

void addAccountQueries(ado::QueryCatalogue& catalogue)
{
    // The "Password" row holds the super user's password as a salted hash (null: none). Only
    // spPropertySetPassword writes it and only spPropertyQueryPassword reads it; the general
    // settings queries leave it alone, so that no client can clear it through them.
    addAll(catalogue, {
        {"spPropertyAdd", {Text("PropName", 50), Text("PropValue", 255)},
         "INSERT INTO [T_Properties] ([Name], [Value]) VALUES (?, ?)"},

        {"spPropertyQueryAll", {},
         "SELECT [Name], [Value] FROM [T_Properties] WHERE [Name] <> 'Password'",
         {TextCol("Name", 50), TextCol("Value", 255)}},

        {"spPropertyQueryPassword", {},
         "SELECT [Value] FROM [T_Properties] WHERE [Name] = 'Password'",
         {TextCol("Value", 255)}},

        {"spPropertySet", {Text("NewName", 50), Text("NewValue", 255)},
         R"({p}UPDATE [T_Properties] SET [Value] = (SELECT [NewValue] FROM [p])
WHERE [Name] = (SELECT [NewName] FROM [p]) AND [Name] <> 'Password')"},

        // Compare-and-set: the caller has verified the old password against the stored hash and
        // passes that hash as OldPasswd; the row changes only while it still holds it (or no
        // password at all). Hashes compare exactly, not case-insensitively.
        {"spPropertySetPassword", {Text("OldPasswd", 255), Text("NewPasswd", 255)},
         R"({p}UPDATE [T_Properties] SET [Value] = (SELECT [NewPasswd] FROM [p])
WHERE [Name] = 'Password'
  AND ([Value] IS NULL OR [Value] = (SELECT [OldPasswd] FROM [p]) COLLATE BINARY))",
         {},
         R"({p}UPDATE [T_Properties] SET [Value] = (SELECT [NewPasswd] FROM [p])
WHERE [Name] = 'Password'
  AND ([Value] IS NULL OR [Value] COLLATE [C] = (SELECT [OldPasswd] FROM [p])))"},

        {"spPropertyUnset", {Text("OldName", 50)},
         "DELETE FROM [T_Properties] WHERE [Name] = ? AND [Name] <> 'Password'"},
    });

    addAll(catalogue, {
        // The caller verifies the password against the stored hash first; Passwd is bound but
        // not used (pass Null).
        {"spSuperUserStart", {Text("Passwd", 255), Text("Usr", 255)},
         "{p}UPDATE [T_Users] SET [NameID] = 1 WHERE [UserName] = (SELECT [Usr] FROM [p])"},

        {"spSuperUserStop", {Long("OrgNameID"), Text("Usr", 255)},
         "UPDATE [T_Users] SET [NameID] = ? WHERE [UserName] = ? AND [NameID] = 1"},
    });

    addAll(catalogue, {
        {"spUserAdd", {Long("NewUserID")},
         "INSERT INTO [T_Users] ([UserID]) VALUES (?)"},

        // The slot that already carries the name, else the free slot with the lowest key.
        {"spUserAddLogin", {Text("NewUserName", 255)},
         R"({p}UPDATE [T_Users] SET [UserName] = (SELECT [NewUserName] FROM [p])
WHERE [UserID] = (SELECT [u].[UserID] FROM [p], [T_Users] AS [u]
                  WHERE [u].[UserName] = [p].[NewUserName] OR [u].[UserName] = ''
                  ORDER BY [u].[UserName] DESC, [u].[UserID] LIMIT 1))"},

        {"spUserAttachName", {Long("UsrNameID"), Text("UsrName", 255)},
         "UPDATE [T_Users] SET [NameID] = ? WHERE [UserName] = ?"},

        {"spUserCount", {},
         "SELECT CAST(COUNT(*) AS INTEGER) AS [UsersTotal] FROM [T_Users] WHERE [UserID] > 0",
         {LongCol("UsersTotal")}},

        {"spUserCountActive", {},
         R"(SELECT CAST(COUNT(*) AS INTEGER) AS [UsersActive] FROM [T_Users]
WHERE [UserSession] > 0 AND [NameID] IS NOT NULL)",
         {LongCol("UsersActive")}},

        {"spUserDetachName", {Long("UsrNameID")},
         "UPDATE [T_Users] SET [NameID] = NULL WHERE [NameID] = ?"},

        {"spUserQueryAll", {},
         "SELECT [UserID], [UserName], [UserSession], [NameID] FROM [T_Users]",
         userColumns()},

        {"spUserQueryByName", {Text("FindUserName", 255)},
         R"({p}SELECT [u].[UserID] AS [UserID], [u].[UserName] AS [UserName], [u].[UserSession] AS [UserSession],
  [u].[NameID] AS [NameID],
  (SELECT CAST(COUNT(*) AS INTEGER) FROM [T_Users] AS [c] WHERE [c].[UserName] = [p].[FindUserName]) AS [UserNameCount]
FROM [p], [T_Users] AS [u]
WHERE [u].[UserName] = [p].[FindUserName])",
         {LongCol("UserID"), TextCol("UserName", 255), LongCol("UserSession"), LongCol("NameID"),
          LongCol("UserNameCount")}},

        {"spUserQueryGroups", {Text("QryUser", 255)},
         R"(SELECT [g].[GroupID] AS [GroupID], [g].[GroupText] AS [GroupText], [g].[GroupOwner] AS [GroupOwner], [g].[GroupPos] AS [GroupPos]
FROM [T_Users] AS [u]
JOIN [T_MapNames] AS [m] ON [m].[NameID] = [u].[NameID]
JOIN [T_Groups] AS [g] ON [g].[GroupID] = [m].[GroupID]
WHERE [u].[UserName] = ?)",
         groupColumns()},

        {"spUserRemove", {Long("LastUserID")},
         "DELETE FROM [T_Users] WHERE [UserID] > ?"},

        {"spUserRemoveLogin", {Text("OldUserName", 255)},
         "UPDATE [T_Users] SET [UserName] = '', [UserSession] = 0, [NameID] = NULL WHERE [UserName] = ?"},

        {"spUserSessionStart", {Text("SessionName", 255), Long("SessionID")},
         R"({p}UPDATE [T_Users] SET [UserSession] = (SELECT [SessionID] FROM [p])
WHERE [UserName] = (SELECT [SessionName] FROM [p]))"},

        // Only while the session is still the caller's own: a login elsewhere has taken the
        // account over, and ending its session would end the workstation that logged in last.
        {"spUserSessionStop", {Text("LoginName", 255), Long("SessionID")},
         R"({p}UPDATE [T_Users] SET [UserSession] = -1
WHERE [UserName] = (SELECT [LoginName] FROM [p]) AND [UserSession] = (SELECT [SessionID] FROM [p]))"},

        // VerifySession is bound but not used.
        {"spUserSessionVerify", {Text("VerifyName", 255), Long("VerifySession")},
         R"({p}SELECT [u].[UserName] AS [UserName], [u].[UserSession] AS [UserSession]
FROM [p], [T_Users] AS [u] WHERE [u].[UserName] = [p].[VerifyName])",
         {TextCol("UserName", 255), LongCol("UserSession")}},

        {"spUserUpdateLogin", {Long("OldUserID"), Text("NewUserName", 255)},
         R"({p}UPDATE [T_Users] SET [UserName] = (SELECT [NewUserName] FROM [p])
WHERE [UserID] = (SELECT [OldUserID] FROM [p]))"},
    });
}

} // namespace PelmoraData::queries
