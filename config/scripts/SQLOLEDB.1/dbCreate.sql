-- Makes the new Pelmora database on the server. It runs outside a transaction (PostgreSQL makes
-- databases only there), connected to the maintenance database.
CREATE DATABASE "@@%%DATABASE_NAME%%" ENCODING 'UTF8' TEMPLATE template0;
