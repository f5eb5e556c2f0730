#!/bin/sh
# wine_server.sh start|stop WINESERVER WINE: the test run's Wine session.
#   start  ends a server left by the test discovery, starts a persistent
#          one, and brings the prefix and Wine's system processes up, all
#          detached from the caller's output.
#   stop   ends the server and every Wine process of the prefix.
# WINEPREFIX and the other Wine variables come from the environment.
set -eu
action=$1 wineserver=$2 wine=$3
case $action in
start)
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
  "$wineserver" -p </dev/null >/dev/null 2>&1
  "$wine" wineboot.exe </dev/null >/dev/null 2>&1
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
