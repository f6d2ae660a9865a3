# A streaming standby of the primary, on its own port and the same socket
# directory, fed through the physical slot ostrel_standby. Named to run last,
# so that the copy holds what every other hook has seeded.
#
#   PGTEST_STANDBY_PORT
hook_seed() {
  local data=$ROOT/standby port lsn i
  port=$(free_port)
  as_owner "$PGBIN/pg_basebackup" -h "$SOCKDIR" -p "$PORT" -U postgres -D "$data" -R -X stream -C -S ostrel_standby -c fast --no-sync
  echo "port = $port" >>"$data/postgresql.conf"
  start_cluster "$data" standby
  export_fact PGTEST_STANDBY_PORT "$port"

  lsn=$(psql_super -Atc 'select pg_current_wal_lsn()')
  for ((i = 0; i < 600; i++)); do
    [[ $(PORT=$port psql_super -Atc "select pg_last_wal_replay_lsn() >= '$lsn'") == t ]] && return 0
    sleep 0.1
  done
  echo "standby did not replay up to $lsn" >&2
  return 1
}
