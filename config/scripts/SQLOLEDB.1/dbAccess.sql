-- Lets the clients use the new database; it runs inside that database, before the upgrade
-- scripts make its tables. The clients are the group role of the local users' group, which each
-- user's login role belongs to (createuser --role=users alice), or, when the computer has no such
-- group, the login role "Pelmora". A role another run made meanwhile is no error. PUBLIC gets
-- nothing.
DO $$
DECLARE
  local_users text := '@@%%BUILTIN_USERS%%';
  clients text := CASE WHEN local_users = '' THEN 'Pelmora' ELSE local_users END;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = clients) THEN
    BEGIN
      IF local_users = '' THEN
        EXECUTE format('CREATE ROLE %I LOGIN', clients);
      ELSE
        EXECUTE format('CREATE ROLE %I NOLOGIN', clients);
      END IF;
    EXCEPTION WHEN duplicate_object OR unique_violation THEN
      NULL;
    END;
  END IF;
  EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database());
  EXECUTE format('GRANT CONNECT, TEMPORARY ON DATABASE %I TO %I', current_database(), clients);
  EXECUTE format('ALTER DEFAULT PRIVILEGES GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO %I', clients);
  EXECUTE format('ALTER DEFAULT PRIVILEGES GRANT USAGE, SELECT, UPDATE ON SEQUENCES TO %I', clients);
END
$$;
