-- The period listing reads a name's activities by start, bounded by the name's longest
-- activity (see the schema script, folder 0). A database made before that gets the two indexes
-- here; one made by folder 0 already has them and is left alone. The listing gives the same
-- rows without them, only slower, so the script may run at any time. It takes a lock on
-- "T_Events" while the indexes are built.
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_indexes WHERE schemaname = current_schema() AND tablename = 'T_Events'
                                            AND indexname = 'ixEvtLength') THEN
    DROP INDEX IF EXISTS "T_NamesT_Events";
    CREATE INDEX "T_NamesT_Events" ON "T_Events" ("EvtName", "EvtStart") INCLUDE ("EvtStop", "EvtID", "EvtType", "EvtText");
    CREATE INDEX "ixEvtLength" ON "T_Events" ("EvtName", ("EvtStop" - "EvtStart"));
    ANALYZE "T_Events";
  END IF;
END
$$;
