# SPDX-License-Identifier: Apache-2.0
# Functions the scripts and the test servers (tests/env) share. Sourced, never
# run: it defines functions and the names below, and starts nothing by itself.

# Debian's PostgreSQL 15: the default server of tests/env, and its psql and
# pg_basebackup serve every server version.
DEBIAN_BIN=/usr/lib/postgresql/15/bin
# The source tree, so that a way out finds the programs whatever the working
# directory is by then.
source_tree=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

exit_commands=()

# at_exit COMMAND [ARG...]: runs the command on every way out of the script
# (its end, a failure, Ctrl-C with status 130, SIGTERM with 143), the latest
# registered first. The words are fixed now; one failing command does not
# keep the others from running, nor changes the exit status.
at_exit() {
  local command
  printf -v command '%q ' "$@"
  exit_commands=("$command" "${exit_commands[@]}")
  trap run_exit_commands EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

run_exit_commands() {
  local command
  for command in "${exit_commands[@]}"; do eval "$command" || true; done
}

# fail MESSAGE: "SCRIPT: MESSAGE" on standard error, and exit 1.
fail() {
  echo "${0##*/}: $*" >&2
  exit 1
}

# start_server STATE: a throwaway PostgreSQL 15 with no test fixtures
# (tests/env/servers start STATE --bare), stopped on every way out; its facts
# (PGTEST_PORT, PGTEST_SOCKET_DIR, …) are exported into this shell.
start_server() {
  at_exit stop_server "$1"
  "$source_tree/tests/env/servers" start "$1" --bare
  source "$1/env"
}

# stop_server STATE: stops every server started under STATE, quietly; nothing
# to do when STATE is gone.
stop_server() {
  [[ -d "$1" ]] || return 0
  "$source_tree/tests/env/servers" stop "$1" >/dev/null 2>&1 || true
}

# psql_super ARGS...: psql as the superuser over the socket of the server in
# PGTEST_SOCKET_DIR and PGTEST_PORT, in database PGTEST_DB (default postgres),
# stopping at the first error.
psql_super() {
  "$DEBIAN_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$PGTEST_SOCKET_DIR" -p "$PGTEST_PORT" -U postgres \
    -d "${PGTEST_DB:-postgres}" "$@"
}

# collect_once PROGRAM OUT [ARG...]: one collection by PROGRAM (a build of
# brivane-ostrel) from the server of start_server, as its superuser over the
# socket, into the directory OUT, with ARGs added. Sets snapshot to the file
# written; returns 1 unless exactly one new file appeared in OUT. A failing
# PROGRAM ends the script with its status.
collect_once() {
  local program=$1 out=$2 before new
  shift 2
  before=$(ls -A "$out" 2>/dev/null || true)
  "$program" -host "$PGTEST_SOCKET_DIR" -port "$PGTEST_PORT" -user postgres -dbname postgres -sslmode disable \
    -out "$out" "$@" || exit
  new=$(comm -13 <(echo "$before") <(ls -A "$out"))
  [[ -n "$new" && "$new" != *$'\n'* ]] || return 1
  snapshot=$out/$new
}
