# SPDX-License-Identifier: Apache-2.0
# Databases for the health checks, visited in name order: clean, faults,
# locked, postgres.
#
#   PGTEST_CLEAN_DB    nothing for any database check to report
#   PGTEST_FAULTS_DB   something for every database check but seq_scans
#                      (that one needs a table over 100 MiB); the second
#                      database in name order and the only one with
#                      pg_stat_statements, installed in schema stats"x
#   PGTEST_PGSS_SCHEMA that schema's name
#   PGTEST_LOCKED_DB   CONNECT revoked from PUBLIC: only superusers get in
hook_seed() {
  # An hstore older than the server's default, for ext_updates; before 13
  # the oldest one is 1.4 (the default itself on 10).
  local hstore=1.7
  ((MAJOR >= 13)) || hstore=1.4

  psql_super <<'SQL'
create database clean;
create database faults;
create database locked;
revoke connect on database locked from public;
SQL

  PGTEST_DB=clean psql_super <<'SQL'
create table items (id int primary key, name text not null);
insert into items select g, 'item ' || g from generate_series(1, 100) g;
SQL

  # Each object below is named after the check that should report it.
  PGTEST_DB=faults psql_super >/dev/null <<SQL
grant create on schema public to public;
create schema "stats""x";
grant usage on schema "stats""x" to public;
create extension pg_stat_statements schema "stats""x";
create extension hstore version '$hstore';

create table customers (id int primary key, name text not null);
insert into customers select g, 'customer ' || g from generate_series(1, 1000) g;
create index dup_a on customers (name);
create index dup_b on customers (name);

-- over 1 MiB, customer_id without an index, note indexed but never scanned
create table orders (id int primary key, customer_id int not null references customers, note text not null);
insert into orders select g, 1 + g % 1000, 'order note ' || g from generate_series(1, 60000) g;
create index unused_note on orders (note);

create table tags (id int primary key, label text not null);
insert into tags select g, 'tag ' || g % 10 from generate_series(1, 100) g;

-- over 10 MiB: smaller tables without a key are not worth a finding
create table no_pk_events (at timestamptz not null, kind text not null);
insert into no_pk_events select now(), 'an event of the kind numbered ' || g from generate_series(1, 200000) g;

create table seq_tickets (id smallserial primary key, code text);
select setval('seq_tickets_id_seq', 12000);

create table dead_churn (id int primary key, v int) with (autovacuum_enabled = off);
insert into dead_churn select g, g from generate_series(1, 30000) g;
delete from dead_churn where id > 10000;

create table never_analyzed_archive (id int primary key, body text) with (autovacuum_enabled = off);
insert into never_analyzed_archive select g, repeat('x', 1000) from generate_series(1, 12000) g;
SQL
  # Fails on the duplicate labels and leaves the index behind, marked invalid.
  PGTEST_DB=faults psql_super -c 'create unique index concurrently invalid_label on tags (label)' 2>/dev/null || true
  [[ $(PGTEST_DB=faults psql_super -Atc "select count(*) from pg_index where indexrelid = 'invalid_label'::regclass and not indisvalid") == 1 ]]

  export_fact PGTEST_CLEAN_DB clean
  export_fact PGTEST_FAULTS_DB faults
  export_fact PGTEST_PGSS_SCHEMA 'stats"x'
  export_fact PGTEST_LOCKED_DB locked
}
