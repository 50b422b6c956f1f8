#!/bin/sh
# Runs a Windows program under wine64, in the prefix the test run set up.
: "${WINEPREFIX:?the prefix is set by the test run}"
export WINEPREFIX WINEDEBUG=-all
exec /usr/lib/wine/wine64 "$@"
