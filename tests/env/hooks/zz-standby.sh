# SPDX-License-Identifier: Apache-2.0
# A streaming standby of the primary, on its own port and the same socket
# directory, fed through the physical slot ostrel_standby. Named to run last,
# so that the copy holds what every other hook has seeded.
# PGTEST_NO_STANDBY=1 leaves it out.
#
#   PGTEST_STANDBY_PORT
hook_seed() {
  [[ ${PGTEST_NO_STANDBY:-} == 1 ]] && return 0
  local data=$ROOT/standby port lsn i
  port=$(free_port)
  if ((MAJOR <= 15)); then
    as_owner "$DEBIAN_BIN/pg_basebackup" -h "$SOCKDIR" -p "$PORT" -U postgres -D "$data" -X stream -C -S ostrel_standby -c fast --no-sync
  else
    copy_stopped_primary "$data"
  fi
  follow_primary "$data" "$port"
  start_cluster "$data" standby
  export_fact PGTEST_STANDBY_PORT "$port"

  lsn=$(psql_super -Atc 'select pg_current_wal_lsn()')
  for ((i = 0; i < 600; i++)); do
    [[ $(PGTEST_PORT=$port psql_super -Atc "select pg_last_wal_replay_lsn() >= '$lsn'") == t ]] && return 0
    sleep 0.1
  done
  echo "standby did not replay up to $lsn" >&2
  return 1
}

# copy_stopped_primary DATADIR: the standby's files as a copy of the cleanly
# stopped primary, for servers newer than Debian's pg_basebackup can copy.
copy_stopped_primary() {
  local data=$1
  psql_super -c "select pg_create_physical_replication_slot('ostrel_standby', true)" >/dev/null
  as_owner "$PGBIN/pg_ctl" -D "$DATA" -m fast -w -t 60 stop >/dev/null
  as_owner cp -a "$DATA" "$data"
  restart_cluster "$DATA" primary
  # The slot belongs to the primary alone.
  rm -rf "$data/pg_replslot/ostrel_standby"
}

# follow_primary DATADIR PORT: recovery settings that stream from the primary.
# Written here rather than by pg_basebackup, whose connection string names
# options that the walreceivers of older servers refuse.
follow_primary() {
  local data=$1 port=$2 conf=$1/postgresql.conf
  echo "port = $port" >>"$conf"
  if ((MAJOR < 12)); then
    conf=$data/recovery.conf
    echo "standby_mode = 'on'" >>"$conf"
  else
    touch "$data/standby.signal"
  fi
  cat >>"$conf" <<CONF
primary_conninfo = 'host=$SOCKDIR port=$PORT user=postgres'
primary_slot_name = 'ostrel_standby'
CONF
  as_owner_dir "$data"
}
