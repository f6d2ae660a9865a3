# SPDX-License-Identifier: Apache-2.0
# Functions shared by tests/env/servers and its hooks, beside those of
# scripts/lib.sh (DEBIAN_BIN, psql_super).
# Expects STATE; start also sets MAJOR, PGBIN, ROOT, SOCKDIR, PORT and DATA.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

# server_bin MAJOR: the directory holding initdb, pg_ctl and postgres of that version.
server_bin() {
  local major=$1 bin
  if [[ $major == 15 ]]; then
    bin=$DEBIAN_BIN
  else
    bin=$("$source_tree/scripts/install-servers" --dir)/$major/bin
  fi
  if [[ ! -x "$bin/postgres" ]]; then
    echo "servers: no PostgreSQL $major in $bin (run scripts/install-servers)" >&2
    return 1
  fi
  echo "$bin"
}

# PostgreSQL refuses to run as root: run its programs as the postgres OS user,
# from /, since that user may not enter root's working directory (every path
# given is absolute).
as_owner() {
  if [[ $(id -u) -eq 0 ]]; then (cd / && runuser -u postgres -- "$@"); else "$@"; fi
}

as_owner_dir() {
  if [[ $(id -u) -eq 0 ]]; then chown -R postgres:postgres "$1"; fi
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# export_fact NAME VALUE: a fact for the tests, written to STATE/env.
export_fact() {
  printf 'export %s=%q\n' "$1" "$2" >>"$STATE/env"
  export "$1=$2"
}

# init_cluster DATADIR PORT
init_cluster() {
  local data=$1 port=$2
  as_owner "$PGBIN/initdb" -D "$data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 --no-sync >/dev/null
  cat >>"$data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$SOCKDIR'
shared_preload_libraries = 'pg_stat_statements'
fsync = off
synchronous_commit = off
full_page_writes = off
max_prepared_transactions = 4
log_min_messages = warning
CONF
}

# hba_line LINE: an pg_hba.conf line that takes precedence over the trust defaults.
hba_line() {
  echo "$1" >>"$STATE/hba.lines"
}

write_hba() {
  local data=$1
  {
    cat "$STATE/hba.lines"
    echo "local all all trust"
    echo "host all all 127.0.0.1/32 trust"
    echo "local replication all trust"
    echo "host replication all 127.0.0.1/32 trust"
  } >"$data/pg_hba.conf"
  as_owner_dir "$data"
}

# start_cluster DATADIR NAME: start a server and register it for stop_all.
start_cluster() {
  local data=$1 name=$2
  echo "$data" >>"$STATE/clusters"
  restart_cluster "$data" "$name"
}

# restart_cluster DATADIR NAME: start a server that is already registered.
restart_cluster() {
  as_owner "$PGBIN/pg_ctl" -D "$1" -l "$ROOT/$2.log" -w -t 120 start >/dev/null
}

stop_all() {
  local PGBIN
  PGBIN=$(cat "$STATE/pgbin" 2>/dev/null) || PGBIN=$DEBIAN_BIN
  [[ -f "$STATE/clusters" ]] && tac "$STATE/clusters" | while read -r data; do
    [[ -d "$data" ]] && as_owner "$PGBIN/pg_ctl" -D "$data" -m immediate -w -t 60 stop >/dev/null 2>&1 || true
  done
  if [[ -f "$STATE/root" ]]; then
    local root
    root=$(cat "$STATE/root")
    [[ "$root" == /tmp/ostrel-pg.* ]] && rm -rf "$root"
  fi
  rm -rf "$STATE"
}
