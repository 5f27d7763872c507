#!/usr/bin/env bash
# A private Firebird 3 server for the tests: its own port on 127.0.0.1 only, its own
# configuration, security database, lock folder and a SYSDBA password made at start.
# It runs as the user who starts it and serves the database files under its data folder.
#
#   scripts/fbserver.sh start   installs the server package if missing, starts the server
#   scripts/fbserver.sh env     prints the shell exports the server tests read
#   scripts/fbserver.sh stop    ends the server started by `start`
#
# LUMORA_FB_STATE (default: /tmp/lumora-fbserver-<uid>, mode 0700) holds everything it makes;
# LUMORA_FB_PORT (default 3053) is the port.
set -euo pipefail
STATE="${LUMORA_FB_STATE:-${TMPDIR:-/tmp}/lumora-fbserver-$(id -u)}"
PORT="${LUMORA_FB_PORT:-3053}"
HOST=127.0.0.1
SERVER_BIN=/usr/sbin/firebird
ISQL=isql-fb
SECURITY_SQL=/usr/share/firebird/3.0/security.sql

PID_FILE="$STATE/server.pid"
PASSWORD_FILE="$STATE/sysdba.password"
LOG_FILE="$STATE/server.log"
DATA_DIR="$STATE/data"

die() {
    echo "fbserver: $*" >&2
    exit 1
}

install_server() {
    if [[ -x $SERVER_BIN && -r $SECURITY_SQL ]] && command -v "$ISQL" >/dev/null; then
        return
    fi
    local sudo=""
    if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
    # The package would start the system-wide server at once; nothing here needs it, so
    # service starts are refused while it installs (unless the machine already decides).
    local policy=/usr/sbin/policy-rc.d made_policy=""
    if [[ ! -e $policy ]]; then
        printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
        $sudo chmod 0755 "$policy"
        made_policy=1
    fi
    local rc=0
    {
        $sudo apt-get update -qq &&
            $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
                firebird3.0-server firebird3.0-utils >/dev/null
    } || rc=$?
    if [[ -n $made_policy ]]; then $sudo rm -f "$policy"; fi
    ((rc == 0)) || die "firebird3.0-server could not be installed"
    [[ -x $SERVER_BIN ]] || die "$SERVER_BIN is missing after installation"
}

server_pid() {
    [[ -f $PID_FILE ]] || return 1
    local pid
    pid="$(cat "$PID_FILE")"
    [[ $pid =~ ^[0-9]+$ ]] || return 1
    # Only our own server counts, not whatever took over the number since.
    [[ "$(readlink "/proc/$pid/exe" 2>/dev/null)" == "$SERVER_BIN" ]] || return 1
    echo "$pid"
}

port_open() {
    (exec 3<>"/dev/tcp/$HOST/$PORT") 2>/dev/null
}

# Local addresses listening on the port (hex, as the kernel lists them).
listening_addresses() {
    local hexport
    hexport="$(printf '%04X' "$PORT")"
    awk -v p="$hexport" 'FNR > 1 { split($2, a, ":"); if (a[2] == p && $4 == "0A") print a[1] }' \
        /proc/net/tcp /proc/net/tcp6 2>/dev/null || true
}

show_logs() {
    echo "--- $LOG_FILE" >&2
    cat "$LOG_FILE" >&2 2>/dev/null || true
    local syslog=/var/log/firebird/firebird3.0.log
    if [[ -r $syslog ]]; then
        echo "--- $syslog (last lines)" >&2
        tail -n 20 "$syslog" >&2 || true
    fi
}

# Runs the client tools against this instance's configuration, in-process (embedded).
local_isql() {
    FIREBIRD="$STATE" FIREBIRD_LOCK="$STATE/lock" FIREBIRD_MSG="$STATE" "$ISQL" -q "$@"
}

# The package's library folder (firebird.msg, plugins.conf) for this machine's architecture.
fb_lib() {
    local d
    for d in /usr/lib/*/firebird/3.0; do
        if [[ -r $d/firebird.msg ]]; then
            echo "$d"
            return
        fi
    done
    die "no Firebird 3.0 library folder under /usr/lib"
}

write_config() {
    local lib
    lib="$(fb_lib)"
    mkdir -p "$STATE/lock" "$DATA_DIR"
    cat >"$STATE/firebird.conf" <<EOF
# Private test server: loopback only, its own port and security database.
RemoteBindAddress = $HOST
RemoteServicePort = $PORT
SecurityDatabase = $STATE/security3.fdb
DatabaseAccess = Restrict $DATA_DIR
ExternalFileAccess = None
UdfAccess = None
AuthServer = Srp
UserManager = Srp
ServerMode = Super
EOF
    cp "$lib/plugins.conf" "$STATE/plugins.conf"
    cp "$lib/firebird.msg" "$STATE/firebird.msg"
    # The engine loads its character sets (WIN1254 among them) from intl/ under its root;
    # a link is not enough, the module and its configuration are copied.
    mkdir -p "$STATE/intl"
    cp "$lib/intl/libfbintl.so" "$lib/intl/fbintl.conf" "$STATE/intl/"
    : >"$STATE/databases.conf"
}

make_security_db() {
    local sec="$STATE/security3.fdb" password="$1"
    rm -f "$sec"
    echo "create database '$sec';" | local_isql >/dev/null
    local_isql -i "$SECURITY_SQL" "$sec" >/dev/null
    # SYSDBA with the new password, through the security database itself.
    echo "create or alter user SYSDBA password '$password' using plugin Srp; commit;" |
        local_isql -user SYSDBA "$sec" >/dev/null
}

start() {
    local pid
    if pid="$(server_pid)"; then
        port_open || die "server $pid runs but port $PORT is closed; see $LOG_FILE"
        echo "fbserver: already running (pid $pid, $HOST/$PORT)"
        return
    fi
    install_server
    if port_open; then die "port $PORT on $HOST is taken by another program"; fi
    umask 077
    mkdir -p "$STATE"
    # A folder someone else made (or a link to one) is never used.
    [[ -d $STATE && ! -L $STATE && -O $STATE ]] || die "$STATE is not a folder of your own"
    chmod 0700 "$STATE"
    write_config
    local password
    password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 20)"
    make_security_db "$password"
    (
        umask 077
        printf '%s\n' "$password" >"$PASSWORD_FILE"
    )
    chmod 0600 "$PASSWORD_FILE"
    # Leftover database files of an earlier run are not kept.
    rm -rf "$DATA_DIR" && mkdir -p "$DATA_DIR"

    # setsid: the server leaves the caller's process group and terminal alone.
    FIREBIRD="$STATE" FIREBIRD_LOCK="$STATE/lock" FIREBIRD_MSG="$STATE" \
        setsid "$SERVER_BIN" -e "$STATE" -el "$STATE/lock" -em "$STATE" \
        </dev/null >"$LOG_FILE" 2>&1 &
    pid=$!
    echo "$pid" >"$PID_FILE"
    for _ in $(seq 1 400); do  # up to 20 s, looked at every 50 ms
        if port_open; then
            # Loopback only: anything else listening on the port stops the server again.
            local addr
            for addr in $(listening_addresses); do
                if [[ $addr != 0100007F ]]; then
                    stop
                    die "the server listens on $addr (hex), not only on $HOST"
                fi
            done
            echo "fbserver: started (pid $pid, $HOST/$PORT, data $DATA_DIR)"
            return
        fi
        if ! kill -0 "$pid" 2>/dev/null; then break; fi
        sleep 0.05
    done
    stop >/dev/null
    echo "fbserver: the server did not open $HOST/$PORT within 20 s" >&2
    show_logs
    exit 1
}

stop() {
    local pid
    if ! pid="$(server_pid)"; then
        rm -f "$PID_FILE"
        return
    fi
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 200); do  # up to 10 s, looked at every 50 ms, then no more asking
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
    rm -f "$PID_FILE" "$PASSWORD_FILE"
    echo "fbserver: stopped (pid $pid)"
}

print_env() {
    server_pid >/dev/null || die "not running; start it with: $0 start"
    printf 'export LUMORA_TEST_FB_HOST=%q\n' "$HOST"
    printf 'export LUMORA_TEST_FB_PORT=%q\n' "$PORT"
    printf 'export LUMORA_TEST_FB_PASSWORD=%q\n' "$(cat "$PASSWORD_FILE")"
    printf 'export LUMORA_TEST_FB_DIR=%q\n' "$DATA_DIR"
}

case "${1:-}" in
start) start ;;
stop) stop ;;
env) print_env ;;
*)
    echo "usage: $0 start|stop|env" >&2
    exit 2
    ;;
esac
