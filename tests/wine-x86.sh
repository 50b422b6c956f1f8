#!/bin/sh
# Runs Windows x86 programs under wine32, in a Debian chroot kept in the build
# tree (WINE_X86_ROOT): natively where the kernel runs 32-bit code, otherwise
# through qemu-i386. The source tree and the build tree (the chroot's parent)
# keep their paths inside the chroot.
# usage: wine-x86.sh setup            makes the chroot if it is not there yet
#        wine-x86.sh start | stop     as tests/wine-prefix.sh, inside the chroot;
#                                     start makes the chroot first
#        wine-x86.sh PROGRAM [ARGS]   runs a Windows program
# Needs root: debootstrap and chroot.
set -eu
: "${WINE_X86_ROOT:?the chroot is set by the test run}"
: "${WINEPREFIX:?the prefix is set by the test run}"
root=$WINE_X86_ROOT
tests=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$tests")
build_dir=$(dirname "$root")
export WINEPREFIX WINEDEBUG=-all

# Runs a command in the chroot, in a mount namespace of its own with /proc,
# /dev and the two trees mounted: nothing stays mounted after it. With
# --user, also in a user namespace with a binfmt_misc of its own, so that an
# entry for qemu-i386 lasts as long as the command.
inside() {
  user=""
  [ "$1" = --user ] && user="--user --map-root-user" && shift
  # shellcheck disable=SC2016,SC2086 # expanded by the inner shell; one word per option
  unshare $user --mount --propagation private sh -eu -c '
    root=$1 source_dir=$2 build_dir=$3 user=$4
    shift 4
    mount --rbind /proc "$root/proc"
    mount --rbind /dev "$root/dev"
    for dir in "$source_dir" "$build_dir"; do
      mkdir -p "$root$dir"
      mount --bind "$dir" "$root$dir"
    done
    if [ -n "$user" ]; then
      # Kernels before 6.7 have one binfmt_misc only: the whole machine.
      mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null || true
      # Where the kernel does not run the i386 dynamic loader itself, i386
      # programs go to qemu-i386 (F: opened now, from outside the chroot).
      if ! "$root/lib/ld-linux.so.2" --version >/dev/null 2>&1; then
        printf "%s" ":qemu-i386:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:/usr/bin/qemu-i386:F" \
          >/proc/sys/fs/binfmt_misc/register
      fi
    fi
    exec chroot "$root" sh -c "cd \"\$0\" 2>/dev/null || cd /; exec \"\$@\"" "$PWD" "$@"
  ' sh "$root" "$source_dir" "$build_dir" "$user" "$@"
}

# Debian with wine, wine64 and wine32 in the chroot; done once, marked as done
# by .ready so that a broken attempt starts again from nothing.
setup() {
  [ -e "$root/.ready" ] && return
  . /etc/os-release
  mirror=$("$tests/debian-archive.sh")
  [ -n "$mirror" ] || { echo "no apt source for $VERSION_CODENAME" >&2; exit 1; }
  # A download that fails is tried again (tests/retry.sh), each try from an
  # empty root; what earlier tries fetched stays in the cache beside it.
  cache=$build_dir/x86-root-debs
  mkdir -p "$cache"
  : >"$build_dir/x86-root.log"
  "$tests/retry.sh" sh -c 'rm -rf "$1" && debootstrap --variant=minbase --cache-dir="$2" "$3" "$1" "$4"' \
    sh "$root" "$cache" "$VERSION_CODENAME" "$mirror" >>"$build_dir/x86-root.log" 2>&1 ||
    { tail -n 20 "$build_dir/x86-root.log" >&2; exit 1; }
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # A chroot made afresh after any failure needs no fsync after each file.
  echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
  # The source tree has the same path inside, and so has tests/retry.sh.
  apt="$tests/retry.sh apt-get -o Acquire::Retries=3"
  inside sh -c "dpkg --add-architecture i386 && $apt update -q &&
    DEBIAN_FRONTEND=noninteractive $apt install -y -q --no-install-recommends wine wine64 wine32:i386 &&
    apt-get clean" >>"$build_dir/x86-root.log" 2>&1 || { tail -n 20 "$build_dir/x86-root.log" >&2; exit 1; }
  touch "$root/.ready"
}

case "$1" in
  setup) setup ;;
  start) setup && inside --user "$tests/wine-prefix.sh" start ;;
  stop) [ ! -e "$root/.ready" ] || inside --user "$tests/wine-prefix.sh" stop ;;
  *) inside --user /usr/lib/wine/wine "$@" ;;
esac
