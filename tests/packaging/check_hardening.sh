#!/usr/bin/env bash
# The release program carries Debian's hardening: a position-independent
# executable, the stack protector, fortified libc calls, read-only
# relocations bound at start. (Control-flow protection needs every object on
# the link built for it, Debian 12's C runtime included, so it is not asked.)
# Usage: check_hardening.sh PROGRAM...
source "$(dirname "$0")/common.sh"

for program in "$@"; do
  hardening-check --nocfprotection "$program" >&2 || fail "hardening-check rejects $program"
done
echo "hardening: ok"
