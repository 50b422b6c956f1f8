#!/bin/sh
# Installs what the tests need (Debian packages) and runs every test: the
# Linux build with warnings as errors, the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, Windows x64 under Wine and Windows x86 checked
# statically.
set -eu
cd "$(dirname "$0")"

PACKAGES="cmake ninja-build g++ googletest python3 git clang-format clang-tidy
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine64 icoutils librsvg2-bin libimage-exiftool-perl"

missing=""
for package in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $package"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -q
  # shellcheck disable=SC2086 # one word per package
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $missing
fi

failed=""
for preset in native-strict sanitize windows-x64 windows-x86; do
  echo "=== $preset"
  if cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" && ctest --preset "$preset"; then
    :
  else
    failed="$failed $preset"
  fi
done

if [ -n "$failed" ]; then
  echo "FAILED:$failed"
  exit 1
fi
echo "All tests passed on native-strict, sanitize, windows-x64 and windows-x86."
