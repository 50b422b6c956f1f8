#!/bin/sh
# Builds the packages: a .deb for Linux amd64 and arm64, a .zip for each
# Windows architecture and a .zip of the web page's site, all collected in
# build/packages/. The same commit
# gives the same bytes: every date is SOURCE_DATE_EPOCH (the last commit's
# date unless given), and the umask is fixed, since cpack's staged tree and
# the .deb's own members take their modes from it.
set -eu
cd "$(dirname "$0")"
umask 022
rm -rf build/packages
mkdir -p build/packages
for preset in native linux-arm64 windows-x64 windows-x86 web; do
  # A build of its own, without the tests: a package needs only the programs.
  build="build/package-$preset"
  cmake --preset "$preset" -B "$build" -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build"
  (cd "$build" && rm -rf packages && cpack)
  find "$build/packages" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.zip' \) -exec cp {} build/packages/ \;
done
ls -l build/packages
