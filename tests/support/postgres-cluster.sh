#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# A throwaway PostgreSQL cluster for the server tests.
#   postgres-cluster.sh start URI_FILE   initdb in a new temporary folder (as the postgres
#                                        system user when run as root), start it on a free
#                                        loopback port with its socket in that folder, and
#                                        write the address prefix of its databases
#                                        (postgresql://postgres@127.0.0.1:PORT/) to URI_FILE;
#                                        then a streaming read replica of it, made with
#                                        pg_basebackup, its address prefix in URI_FILE.replica
#   postgres-cluster.sh stop URI_FILE    stop both and remove their folder
set -eu
action=$1
uri_file=$2
state_file=$uri_file.folder

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ]; then
    echo "postgres-cluster: PostgreSQL is not installed (scripts/setup.sh installs it)" >&2
    exit 1
fi
as_owner() {
    if [ "$(id -u)" = 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

case $action in
start)
    if [ -f "$state_file" ]; then
        "$0" stop "$uri_file" || true
    fi
    folder=$(mktemp -d /tmp/zorvane-postgres-XXXXXX)
    if [ "$(id -u)" = 0 ]; then
        chown postgres "$folder"
    fi
    echo "$folder" >"$state_file"
    as_owner "$bin/initdb" -D "$folder/data" -U postgres --auth=trust --encoding=UTF8 \
        --locale=C.UTF-8 >"$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log" >&2; exit 1; }
    # start_on DATA_FOLDER LOG: starts a cluster on a free port and prints the port.
    start_on() {
        for attempt in 1 2 3 4 5; do
            port=$(( 20000 + $(od -An -N2 -tu2 /dev/urandom) % 40000 ))
            if as_owner "$bin/pg_ctl" -D "$1" -l "$2" -w -t 60 \
                -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$folder -c fsync=off -c max_connections=200" \
                start >/dev/null; then
                echo "$port"
                return 0
            fi
        done
        cat "$2" >&2
        return 1
    }
    port=$(start_on "$folder/data" "$folder/server.log")
    echo "postgresql://postgres@127.0.0.1:$port/" >"$uri_file"
    as_owner "$bin/pg_basebackup" -h 127.0.0.1 -p "$port" -U postgres -D "$folder/replica" -R \
        -X stream >"$folder/basebackup.log" 2>&1 || { cat "$folder/basebackup.log" >&2; exit 1; }
    replica_port=$(start_on "$folder/replica" "$folder/replica.log")
    echo "postgresql://postgres@127.0.0.1:$replica_port/" >"$uri_file.replica"
    exit 0
    ;;
stop)
    if [ -f "$state_file" ]; then
        folder=$(cat "$state_file")
        for cluster in replica data; do
            if [ -d "$folder/$cluster" ]; then
                as_owner "$bin/pg_ctl" -D "$folder/$cluster" -m immediate -w stop >/dev/null 2>&1 || true
            fi
        done
        rm -rf "$folder"
        rm -f "$state_file"
    fi
    rm -f "$uri_file" "$uri_file.replica"
    ;;
*)
    echo "usage: postgres-cluster.sh start|stop URI_FILE" >&2
    exit 2
    ;;
esac
