# SPDX-License-Identifier: Apache-2.0
# Login roles beside the bootstrap superuser:
#   PGTEST_ADMIN_USER     a superuser
#   PGTEST_MONITOR_USER   a member of pg_monitor without superuser rights
#   PGTEST_MD5_USER       a role whose stored password is an MD5 hash (of an
#                         unknown random text: nobody can log in with it)
hook_seed() {
  # 18 and later warn about every MD5 password they store.
  psql_super <<'SQL'
set client_min_messages = error;
create role ostrel_admin login superuser;
create role ostrel_monitor login in role pg_monitor;
do $$ begin
  execute format('create role ostrel_md5 login password %L', 'md5' || md5(random()::text || clock_timestamp()::text));
end $$;
SQL
  export_fact PGTEST_ADMIN_USER ostrel_admin
  export_fact PGTEST_MONITOR_USER ostrel_monitor
  export_fact PGTEST_MD5_USER ostrel_md5
}
