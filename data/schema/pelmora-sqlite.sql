-- Pelmora database, file engine (SQLCipher). The only script that creates these tables; the
-- empty-database template is built from it.
-- Text columns use the NOCASE_U collation (Unicode case folding, registered by the data
-- access layer on every connection), so keys and comparisons ignore letter case as Jet did.
-- SQLite does not enforce declared text sizes, hence the length checks. Dates are OLE automation
-- dates (days since 30 December 1899) stored as REAL.

CREATE TABLE "T_Groups" (
  "GroupID"    INTEGER PRIMARY KEY AUTOINCREMENT,
  "GroupText"  TEXT COLLATE NOCASE_U NOT NULL DEFAULT '' CHECK (length("GroupText") <= 50),
  "GroupOwner" INTEGER DEFAULT 1,
  "GroupPos"   INTEGER DEFAULT 0
);

CREATE TABLE "T_Names" (
  "NameID"    INTEGER PRIMARY KEY AUTOINCREMENT,
  "NameText"  TEXT COLLATE NOCASE_U NOT NULL DEFAULT '' CHECK (length("NameText") <= 255),
  "NameOwner" INTEGER DEFAULT 1,
  "NameColor" INTEGER DEFAULT 0
);

CREATE TABLE "T_Types" (
  "TypeID"    INTEGER PRIMARY KEY AUTOINCREMENT,
  "TypeText"  TEXT COLLATE NOCASE_U CHECK (length("TypeText") <= 50 AND "TypeText" <> ''),
  "TypeColor" INTEGER NOT NULL DEFAULT 0,
  "TypeOwner" INTEGER DEFAULT 1
);

CREATE TABLE "T_Events" (
  "EvtID"      INTEGER PRIMARY KEY AUTOINCREMENT,
  "EvtText"    TEXT COLLATE NOCASE_U CHECK (length("EvtText") <= 255),
  "EvtType"    INTEGER NOT NULL DEFAULT 0
               CONSTRAINT "T_TypesT_Events" REFERENCES "T_Types" ("TypeID") ON DELETE CASCADE ON UPDATE CASCADE,
  "EvtName"    INTEGER NOT NULL DEFAULT 0
               CONSTRAINT "T_NamesT_Events" REFERENCES "T_Names" ("NameID") ON DELETE CASCADE ON UPDATE CASCADE,
  "EvtStart"   REAL,
  "EvtStop"    REAL,
  "EvtCluster" INTEGER DEFAULT NULL
);
-- The period and group listings reach a group's activities through the name. A period is read
-- as a range of starts: an activity that overlaps [DtgStart, DtgStop) starts before DtgStop and
-- after DtgStart less the longest activity of its name, so the listing reads the overlapping
-- rows plus those that start within that longest length before the period, never the years
-- after it. "ixEvtLength" gives a name's longest activity in one index step (the name's last
-- entry). Plain indexes were chosen over an R*Tree (or GiST on the server): they need no shadow
-- table kept by triggers on every write and work the same on both engines; one very long
-- activity widens the slack of its own name only.
-- The name's index carries every listed column (the row id is the EvtID), so a period is read
-- from a few neighbouring index pages. Read through the table, each activity of the period lies
-- on a page of its own (a name's activities are written over the years among everyone else's),
-- and every such page is read and decrypted: the cost of a month grew with the file rather than
-- with the blocks shown. The index is about as large as the table; the activity's text is in it
-- because the listing shows it. Files made before these indexes gain them at their first
-- writable open (the data access layer's file upgrade); the listing gives the same rows without
-- them, only slower.
CREATE INDEX "T_NamesT_Events" ON "T_Events" ("EvtName", "EvtStart", "EvtStop", "EvtType", "EvtText");
CREATE INDEX "ixEvtLength" ON "T_Events" ("EvtName", ("EvtStop" - "EvtStart"));
CREATE INDEX "T_TypesT_Events" ON "T_Events" ("EvtType");
CREATE INDEX "ixEvtCluster" ON "T_Events" ("EvtCluster");

CREATE TABLE "T_MapNames" (
  "NameID"  INTEGER NOT NULL DEFAULT 0
            CONSTRAINT "T_NamesT_MapNames" REFERENCES "T_Names" ("NameID") ON DELETE CASCADE ON UPDATE CASCADE,
  "GroupID" INTEGER NOT NULL DEFAULT 0
            CONSTRAINT "T_GroupsT_MapNames" REFERENCES "T_Groups" ("GroupID") ON DELETE CASCADE ON UPDATE CASCADE,
  "Pos"     INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY ("NameID", "GroupID")
);
CREATE INDEX "T_GroupsT_MapNames" ON "T_MapNames" ("GroupID");

CREATE TABLE "T_MapTypes" (
  "TypeID"  INTEGER NOT NULL DEFAULT 0
            CONSTRAINT "T_TypesT_MapTypes" REFERENCES "T_Types" ("TypeID") ON DELETE CASCADE ON UPDATE CASCADE,
  "GroupID" INTEGER NOT NULL DEFAULT 0
            CONSTRAINT "T_GroupsT_MapTypes" REFERENCES "T_Groups" ("GroupID") ON DELETE CASCADE ON UPDATE CASCADE,
  "Pos"     INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY ("TypeID", "GroupID")
);
CREATE INDEX "T_GroupsT_MapTypes" ON "T_MapTypes" ("GroupID");

CREATE TABLE "T_Messages" (
  "MsgID"      INTEGER PRIMARY KEY AUTOINCREMENT,
  -- the time the row is made, local time, to the second
  "MsgDtg"     REAL NOT NULL DEFAULT (round((julianday('now', 'localtime') - 2415018.5) * 86400.0) / 86400.0),
  "MsgTo"      INTEGER NOT NULL DEFAULT 0
               CONSTRAINT "T_NamesT_Messages" REFERENCES "T_Names" ("NameID") ON DELETE CASCADE ON UPDATE CASCADE,
  "MsgFrom"    INTEGER NOT NULL DEFAULT 0
               CONSTRAINT "T_NamesT_Messages2" REFERENCES "T_Names" ("NameID") ON DELETE CASCADE ON UPDATE CASCADE,
  "MsgContact" TEXT COLLATE NOCASE_U CHECK (length("MsgContact") <= 50),
  "MsgPhone"   TEXT COLLATE NOCASE_U CHECK (length("MsgPhone") <= 50),
  "MsgFlags"   INTEGER NOT NULL DEFAULT 0,
  "MsgText"    TEXT COLLATE NOCASE_U
);
CREATE INDEX "T_NamesT_Messages" ON "T_Messages" ("MsgTo");
CREATE INDEX "T_NamesT_Messages2" ON "T_Messages" ("MsgFrom");

CREATE TABLE "T_NameInfo" (
  "InfoName"  INTEGER DEFAULT 0
              CONSTRAINT "T_NamesT_NameInfo" REFERENCES "T_Names" ("NameID") ON DELETE CASCADE ON UPDATE CASCADE,
  "InfoTag"   TEXT COLLATE NOCASE_U CHECK (length("InfoTag") <= 32),
  "InfoValue" TEXT COLLATE NOCASE_U,
  "InfoPos"   INTEGER DEFAULT 0,
  -- a primary key refuses nulls (SQLite would otherwise accept them in a composite key)
  CHECK ("InfoName" IS NOT NULL AND "InfoTag" IS NOT NULL),
  PRIMARY KEY ("InfoName", "InfoTag")
);

CREATE TABLE "T_Properties" (
  "Name"  TEXT COLLATE NOCASE_U NOT NULL CHECK (length("Name") <= 50 AND "Name" <> ''),
  "Value" TEXT COLLATE NOCASE_U CHECK (length("Value") <= 255)
);
CREATE UNIQUE INDEX "Name" ON "T_Properties" ("Name");

CREATE TABLE "T_Recurring" (
  "RecurEvent" INTEGER NOT NULL DEFAULT 0
               CONSTRAINT "T_EventsT_Recurring" REFERENCES "T_Events" ("EvtID") ON DELETE CASCADE ON UPDATE CASCADE,
  "RecurType"  INTEGER DEFAULT 0,
  "RecurInst"  INTEGER DEFAULT 0,
  "RecurIval"  INTEGER DEFAULT 0,
  "RecurParm"  INTEGER DEFAULT 0,
  CHECK ("RecurType" IS NOT NULL AND "RecurInst" IS NOT NULL),
  CONSTRAINT "EvtID" PRIMARY KEY ("RecurEvent", "RecurType", "RecurInst")
);
-- the look-up of an occurrence's origin goes by the replacement activity
CREATE INDEX "ixRecurParm" ON "T_Recurring" ("RecurParm");

-- Links for an outside synchroniser: no primary keys, and the links stay when their item goes.
CREATE TABLE "T_SyncEvents" (
  "SyncEvent"   INTEGER DEFAULT 0,
  "SyncState"   INTEGER DEFAULT 0,
  "SyncForeign" TEXT COLLATE NOCASE_U CHECK (length("SyncForeign") <= 255 AND "SyncForeign" <> ''),
  "SyncExtraS"  TEXT COLLATE NOCASE_U CHECK (length("SyncExtraS") <= 255 AND "SyncExtraS" <> ''),
  "SyncExtraN"  INTEGER DEFAULT 0
);
CREATE UNIQUE INDEX "ixEvtForeign" ON "T_SyncEvents" ("SyncForeign");
CREATE INDEX "ixEvtID" ON "T_SyncEvents" ("SyncEvent");
CREATE INDEX "ixEvtState" ON "T_SyncEvents" ("SyncState");

CREATE TABLE "T_SyncNames" (
  "SyncName"    INTEGER DEFAULT 0,
  "SyncState"   INTEGER DEFAULT 0,
  "SyncForeign" TEXT COLLATE NOCASE_U CHECK (length("SyncForeign") <= 255 AND "SyncForeign" <> ''),
  "SyncExtraS"  TEXT COLLATE NOCASE_U CHECK (length("SyncExtraS") <= 255 AND "SyncExtraS" <> ''),
  "SyncExtraN"  INTEGER DEFAULT 0
);
CREATE INDEX "ixForeign" ON "T_SyncNames" ("SyncForeign");
CREATE INDEX "ixName" ON "T_SyncNames" ("SyncName");
CREATE INDEX "ixState" ON "T_SyncNames" ("SyncState");

CREATE TABLE "T_SyncTypes" (
  "SyncType"    INTEGER DEFAULT 0,
  "SyncState"   INTEGER DEFAULT 0,
  "SyncForeign" TEXT COLLATE NOCASE_U CHECK (length("SyncForeign") <= 255 AND "SyncForeign" <> ''),
  "SyncExtraS"  TEXT COLLATE NOCASE_U CHECK (length("SyncExtraS") <= 255 AND "SyncExtraS" <> ''),
  "SyncExtraN"  INTEGER DEFAULT 0
);
CREATE INDEX "TypeForeign" ON "T_SyncTypes" ("SyncForeign");
CREATE INDEX "TypeID" ON "T_SyncTypes" ("SyncType");

CREATE TABLE "T_Users" (
  "UserID"      INTEGER PRIMARY KEY AUTOINCREMENT,
  "UserName"    TEXT COLLATE NOCASE_U DEFAULT '' CHECK (length("UserName") <= 255),
  "UserSession" INTEGER NOT NULL DEFAULT -1,
  "NameID"      INTEGER DEFAULT NULL
                CONSTRAINT "T_NamesT_Users" REFERENCES "T_Names" ("NameID")
);
CREATE INDEX "T_NamesT_Users" ON "T_Users" ("NameID");

-- The rows of an empty database. The AutoNumber counters follow the explicit keys, so the
-- next group is 4 and the next name 2.
INSERT INTO "T_Groups" ("GroupID", "GroupText", "GroupOwner", "GroupPos") VALUES (1, 'Administrators', 1, NULL);
INSERT INTO "T_Groups" ("GroupID", "GroupText", "GroupOwner", "GroupPos") VALUES (2, 'Managers', 1, NULL);
INSERT INTO "T_Groups" ("GroupID", "GroupText", "GroupOwner", "GroupPos") VALUES (3, 'Users', 1, NULL);
INSERT INTO "T_Names" ("NameID", "NameText", "NameOwner", "NameColor") VALUES (1, '{Superuser}', 1, -1);
INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (1, 1, 1);
INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (1, 2, 2);
INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (1, 3, 2);
INSERT INTO "T_Properties" ("Name", "Value") VALUES ('Version', 'Osprey');
INSERT INTO "T_Properties" ("Name", "Value") VALUES ('Password', NULL);
