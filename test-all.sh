#!/bin/sh
# Installs what the tests need (Debian packages) and runs every test: the
# Linux build with warnings as errors, the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, Windows x64 and x86 under Wine (x86 in a chroot
# of its own), Linux arm64 under qemu-user, the page that runs both programs
# in headless Chromium (the web build), then the packages built and checked
# as users get them, and built twice more elsewhere to check that they come
# out the same.
# usage: ./test-all.sh [--busy[=N]] [STAGE...]  (no stage named: all of them)
#   --busy   keeps the machine busy while the stages run, as a shared machine
#            is: N processes that only spin (default: two per core)
set -eu
cd "$(dirname "$0")"

STAGES="native-strict sanitize windows-x64 windows-x86 linux-arm64 web packages reproducible"
busy=0
case "${1:-}" in
  --busy) busy=$((2 * $(nproc))) && shift ;;
  --busy=*) busy=${1#--busy=} && shift ;;
esac
case $busy in
  '' | *[!0-9]*) echo "--busy=N takes a number of processes, not: $busy" >&2; exit 2 ;;
esac
for name in "$@"; do
  case " $STAGES " in
    *" $name "*) ;;
    *) echo "unknown stage: $name (stages: $STAGES)" >&2; exit 2 ;;
  esac
done
# shellcheck disable=SC2086 # one word per stage
[ $# -gt 0 ] || set -- $STAGES

PACKAGES="cmake ninja-build g++ googletest python3 git clang-format clang-tidy
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine64 icoutils librsvg2-bin libimage-exiftool-perl
  xvfb xdotool imagemagick
  xterm openbox libglib2.0-bin desktop-file-utils appstream
  dpkg-dev file lintian man-db debootstrap valgrind strace
  g++-aarch64-linux-gnu libc6:arm64
  emscripten chromium nodejs clang-14 llvm-14-dev"

sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo
# Every download can fail once on a busy mirror: apt tries each file again,
# and tests/retry.sh runs the whole command again.
apt="tests/retry.sh apt-get -o Acquire::Retries=3"

missing=""
for package in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $package"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  # The arm64 package's dependencies are read from Debian's own arm64 C library.
  dpkg --print-foreign-architectures | grep -qx arm64 || $sudo dpkg --add-architecture arm64
  # shellcheck disable=SC2086 # one word per argument, one per package
  $sudo $apt update -q
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo $apt install -y -q $missing
fi

# The x86 tests run wine32 through qemu-i386 where the kernel runs no 32-bit
# code, and the arm64 tests run under qemu-aarch64: qemu-user 10 from the
# release's backports, on the archive this machine already uses (7.2 takes
# MAP_FIXED_NOREPLACE as a hint, and each wine32 start then takes a minute).
# Without qemu-user-binfmt: tests/wine-x86.sh registers i386 alone, privately.
if ! dpkg --compare-versions "$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null)" ge 1:10; then
  . /etc/os-release
  backports=/etc/apt/sources.list.d/$VERSION_CODENAME-backports.sources
  grep -qs "$VERSION_CODENAME-backports" /etc/apt/sources.list /etc/apt/sources.list.d/* ||
    printf 'Types: deb\nURIs: %s\nSuites: %s-backports\nComponents: main\nSigned-By: %s\n' "$(tests/debian-archive.sh)" \
      "$VERSION_CODENAME" /usr/share/keyrings/debian-archive-keyring.gpg | $sudo tee "$backports" >/dev/null
  # shellcheck disable=SC2086 # one word per argument
  $sudo $apt update -q
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo $apt install -y -q --no-install-recommends -t "$VERSION_CODENAME-backports" qemu-user
fi

# The busy processes end with this script, however it ends (Ctrl+C included:
# a background process of a script ignores it).
spinners=""
stop_spinning() {
  # shellcheck disable=SC2086 # one word per process
  [ -z "$spinners" ] || kill $spinners 2>/dev/null || true
  spinners=""
}
trap stop_spinning EXIT
trap 'stop_spinning; exit 130' INT
trap 'stop_spinning; exit 143' TERM
if [ "$busy" -gt 0 ]; then
  echo "Busy: $busy processes spinning on $(nproc) cores while the stages run"
  for _ in $(seq "$busy"); do
    sh -c 'while :; do :; done' &
    spinners="$spinners $!"
  done
fi

passed=0 failed=0 failures=""
stage() {
  echo "=== $1"
  name=$1
  shift
  started=$(date +%s)
  if "$@"; then
    passed=$((passed + 1))
    outcome=passed
  else
    failed=$((failed + 1))
    failures="$failures $name"
    outcome=failed
  fi
  echo "=== $name $outcome in $(($(date +%s) - started)) s"
}

for name in "$@"; do
  case $name in
    packages)
      stage packages sh -c './make-packages.sh && python3 tests/package_test.py --packages build/packages \
        --version "$(sed -n "s/^CMAKE_PROJECT_VERSION:STATIC=//p" build/package-native/CMakeCache.txt)"' ;;
    reproducible) stage reproducible python3 tests/reproducible_test.py ;;
    *) stage "$name" sh -c "cmake --preset $name >/dev/null && cmake --build --preset $name && ctest --preset $name" ;;
  esac
done

[ -z "$failures" ] || echo "Failed:$failures"
echo "Stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
