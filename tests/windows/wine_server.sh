#!/bin/sh
# SPDX-License-Identifier: MIT
# wine_server.sh start|stop WINESERVER WINE: the test run's Wine session.
#   start  makes the prefix if it is new, lets a server left by the test
#          discovery end, starts a persistent one and brings Wine's system
#          processes up, all detached from the caller's output.
#   stop   ends the server and every Wine process of the prefix.
# WINEPREFIX and the other Wine variables come from the environment.
set -eu
action=$1 wineserver=$2 wine=$3
case $action in
start)
  log=$WINEPREFIX.log
  : >"$log"
  # A new prefix is made by Wine itself (a few seconds); the server that
  # made it is let go before the persistent one starts.
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot.exe </dev/null >>"$log" 2>&1 || true
  fi
  # A server still running (from making the prefix or listing the tests)
  # ends by itself seconds after its last program and saves the registry;
  # one left by an interrupted run is ended.
  rc=0
  timeout 10 "$wineserver" -w >/dev/null 2>&1 || rc=$?
  if [ $rc -eq 124 ]; then
    "$wineserver" -k >/dev/null 2>&1 || true
    "$wineserver" -w >/dev/null 2>&1 || true
  fi
  if ! { "$wineserver" -p && "$wine" wineboot.exe; } </dev/null >>"$log" 2>&1; then
    cat "$log"
    echo "wineserver for $WINEPREFIX: cannot start"
    exit 1
  fi
  echo "wineserver for $WINEPREFIX: running"
  ;;
stop)
  "$wineserver" -k >/dev/null 2>&1 || true
  echo "wineserver for $WINEPREFIX: stopped"
  ;;
*)
  echo "usage: $0 start|stop WINESERVER WINE" >&2
  exit 2
  ;;
esac
