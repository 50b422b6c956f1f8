#!/bin/sh
# Runs an arm64 Linux program under qemu-user, with the loader and the C
# library of the cross toolchain it was linked against. -L alone is not
# enough: for a folder it lacks, qemu falls back to this machine's own, and
# the loader would then take this machine's arm64 C library (libc6:arm64,
# installed for the package's dependencies) beside its own, a mismatched pair
# that hangs in fork. The library path keeps both from the same place.
sysroot=/usr/aarch64-linux-gnu
exec qemu-aarch64 -L "$sysroot" -E LD_LIBRARY_PATH="$sysroot/lib" "$@"
