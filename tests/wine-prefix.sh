#!/bin/sh
# start: keeps one wineserver alive for the whole test run, and makes the
# prefix if it is new; stop: ends that wineserver.
: "${WINEPREFIX:?the prefix is set by the test run}"
export WINEPREFIX WINEDEBUG=-all
case "$1" in
  start)
    mkdir -p "$WINEPREFIX"
    # A server already running for this prefix is kept.
    /usr/lib/wine/wineserver64 --persistent 2>/dev/null
    # wineboot makes a new prefix and starts Wine's own services. Started
    # here, they hold none of a test's channels open after the test ends.
    /usr/lib/wine/wine64 wineboot --init </dev/null >/dev/null 2>&1 ;;
  stop)
    /usr/lib/wine/wineserver64 --kill ;;
esac
