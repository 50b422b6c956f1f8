#!/bin/sh
# Checks this build's own C++ sources against .clang-tidy and, with --format,
# every C++ source in the tree against .clang-format.
# usage: style-check.sh SOURCE_DIR BUILD_DIR [--format] [-- clang-tidy extra arguments]
set -eu
source_dir=$1 build_dir=$2
shift 2
if [ "${1:-}" = --format ]; then
  shift
  (cd "$source_dir" && git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)
fi
[ "${1:-}" = -- ] && shift
extra=""
for arg in "$@"; do extra="$extra -extra-arg=$arg"; done
# shellcheck disable=SC2086 # one word per extra argument
run-clang-tidy -quiet -p "$build_dir" $extra "^$source_dir/(?!build/)" >"$build_dir/clang-tidy.log" 2>&1 || {
  grep -E 'error:|warning:' "$build_dir/clang-tidy.log"
  exit 1
}
