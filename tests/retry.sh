#!/bin/sh
# Runs a command that downloads, again when it fails: a busy mirror refuses a
# connection or cuts a file short now and then, and the next try goes
# through. Each failed try is said on standard error; after the last one the
# command's own status is this script's.
# usage: retry.sh [--tries N] COMMAND [ARGS...]   (default: 3 tries)
set -u
tries=3
if [ "${1:-}" = --tries ]; then
  tries=$2
  shift 2
fi
case $tries in
  '' | *[!0-9]* | 0) echo "retry.sh: --tries takes a number from 1 up, not: $tries" >&2; exit 2 ;;
esac
[ $# -gt 0 ] || { echo "usage: retry.sh [--tries N] COMMAND [ARGS...]" >&2; exit 2; }

try=1
while :; do
  "$@" && exit 0
  status=$?
  if [ "$try" -ge "$tries" ]; then
    echo "retry.sh: $1 failed $tries times (status $status); giving up" >&2
    exit "$status"
  fi
  echo "retry.sh: $1 failed (status $status), try $try of $tries; trying again" >&2
  # A mirror that refused a moment ago is given a moment to recover: 5 s,
  # then 10 s, ... (RETRY_PAUSE seconds instead of 5, for the tests).
  sleep $((${RETRY_PAUSE:-5} * try))
  try=$((try + 1))
done
