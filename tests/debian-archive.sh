#!/bin/sh
# Prints the URI of the Debian archive this machine installs from: its apt
# source for the machine's own release.
set -eu
. /etc/os-release
{
  # shellcheck disable=SC2016 # awk's own variables
  cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk -v suite="$VERSION_CODENAME" '
    function stanza_ends() { if (has_suite && uri != "") print uri; uri = ""; has_suite = 0 }
    /^URIs:/ { uri = $2 }
    /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) has_suite = 1 }
    /^[ \t]*$/ { stanza_ends() }
    END { stanza_ends() }'
  sed 's/\[[^]]*\]//' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk -v suite="$VERSION_CODENAME" '$1 == "deb" && $3 == suite { print $2 }'
} | head -n 1
