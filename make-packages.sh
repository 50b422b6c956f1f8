#!/bin/sh
# Builds the packages: a .deb for Linux amd64 and arm64 and a .zip for each
# Windows architecture, all collected in build/packages/.
set -eu
cd "$(dirname "$0")"
rm -rf build/packages
mkdir -p build/packages
for preset in native linux-arm64 windows-x64 windows-x86; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  (cd "build/$preset" && rm -rf packages && cpack)
  find "build/$preset/packages" -maxdepth 1 -type f -exec cp {} build/packages/ \;
done
ls -l build/packages
