#!/bin/sh
# start: makes the Wine prefix if it is new and keeps one wineserver alive for
# the whole test run; stop: ends that wineserver.
: "${WINEPREFIX:?the prefix is set by the test run}"
export WINEPREFIX WINEDEBUG=-all
case "$1" in
  start)
    mkdir -p "$WINEPREFIX"
    # A server already running for this prefix is kept.
    /usr/lib/wine/wineserver64 --persistent 2>/dev/null
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || exit 1
    fi ;;
  stop)
    /usr/lib/wine/wineserver64 --kill ;;
esac
