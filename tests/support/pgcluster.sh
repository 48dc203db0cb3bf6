#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests: made with initdb in a temporary folder owned
# by an unprivileged user (the tests may run as root, and the server refuses to), listening
# only on a Unix socket in that folder. Debian's own cluster is never touched.
#
#   pgcluster.sh start STATEFILE [PORT CERT KEY]
#                                    makes and starts a cluster; STATEFILE records its folder.
#                                    With PORT, CERT and KEY (PEM files) it also listens on
#                                    127.0.0.1:PORT, where "tester" logs in over TLS only
#   pgcluster.sh stop STATEFILE      stops it and removes its folder
#   pgcluster.sh halt STATEFILE      stops the server, keeping the data (start it with resume)
#   pgcluster.sh resume STATEFILE    starts a halted server again
#   pgcluster.sh createdb STATEFILE NAME [ROLE]
#                                    makes a fresh database and prints its connection URI
#                                    (ROLE: the password-checked role "tester", password
#                                    "tester-secret"; default the trusted superuser)
set -euo pipefail

bin=/usr/lib/postgresql/15/bin
command=${1:?command}
state=${2:?state file}

# Runs a command as the owner of the cluster.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env -- "$@"
  else
    "$@"
  fi
}

folder() { cat "$state"; }
# The cluster's port, recorded only for one that listens on TCP too.
port() { cat "$(folder)/port" 2>/dev/null || echo 5432; }

psql_super() {
  PGOPTIONS="-c client_min_messages=warning" \
  "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$(folder)" -p "$(port)" -U postgres -d postgres "$@"
}

wait_ready() {
  for _ in $(seq 1 100); do
    "$bin/pg_isready" -q -h "$(folder)" -p "$(port)" -U postgres && return 0
    sleep 0.1
  done
  echo "pgcluster: the server did not start; its log:" >&2
  cat "$(folder)/server.log" >&2 || true
  return 1
}

server_start() {
  local dir listen="" tls=""
  dir=$(folder)
  if [ -f "$dir/port" ]; then
    listen=127.0.0.1
    tls="-p $(port) -c ssl=on -c ssl_cert_file=$dir/server.pem -c ssl_key_file=$dir/server.key"
  fi
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
    -o "-c listen_addresses='$listen' -k $dir $tls -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
    start >/dev/null
  wait_ready
}

case "$command" in
  start)
    [ -x "$bin/initdb" ] || { echo "pgcluster: $bin/initdb is missing (install postgresql-15)" >&2; exit 1; }
    dir=$(mktemp -d /tmp/daz-pg.XXXXXX)
    chmod 755 "$dir"
    [ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$dir"
    echo "$dir" >"$state"
    as_owner "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log" >&2; exit 1; }
    # The role "tester" must give its password; everyone else on the socket is trusted.
    as_owner sh -c "printf '%s\n' 'local all tester scram-sha-256' 'local all all trust' \
      'hostssl all tester 127.0.0.1/32 scram-sha-256' >'$dir/data/pg_hba.conf'"
    if [ $# -ge 5 ]; then
      echo "$3" >"$dir/port"
      # The server reads its key only when it alone may.
      owner=(); [ "$(id -u)" -eq 0 ] && owner=(-o nobody -g nogroup)
      install -m 0644 "${owner[@]}" "$4" "$dir/server.pem"
      install -m 0600 "${owner[@]}" "$5" "$dir/server.key"
    fi
    server_start
    psql_super -c "CREATE ROLE tester LOGIN PASSWORD 'tester-secret' CREATEDB"
    ;;
  stop)
    [ -f "$state" ] || exit 0
    dir=$(folder)
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$dir" "$state"
    ;;
  halt)
    as_owner "$bin/pg_ctl" -D "$(folder)/data" -m fast -w stop >/dev/null
    ;;
  resume)
    server_start
    ;;
  createdb)
    name=${3:?database name}
    role=${4:-postgres}
    psql_super -c "DROP DATABASE IF EXISTS \"$name\" WITH (FORCE)" -c "CREATE DATABASE \"$name\" OWNER $role"
    [ -f "$(folder)/port" ] && at="&port=$(port)" || at=""
    echo "postgresql:///$name?host=$(folder)$at&user=$role"
    ;;
  *)
    echo "pgcluster: unknown command $command" >&2
    exit 2
    ;;
esac
