#!/usr/bin/env bash
# tools/install-deps run by a user who is not root: with sudo it installs
# through sudo; without it, it names the missing packages and says how to
# install them instead of failing on a missing sudo. Every package reads as
# missing (a stand-in dpkg-query), and apt-get is never reached for real.
# Usage: check_install_deps.sh SOURCE_DIR
source "$(dirname "$0")/common.sh"
source_dir=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -m 777 "$work/bin" "$work/out"
for tool in bash grep id env; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
chmod 755 "$work/bin/dpkg-query"
cp "$source_dir/tools/install-deps" "$work/install-deps"
chmod 755 "$work/install-deps"

# As nobody, with only the tools above on PATH.
as_user() {
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -i PATH="$work/bin" "$work/bin/bash" "$work/install-deps" run >"$work/out/stdout" 2>"$work/out/stderr"
}

status=0
as_user || status=$?
[ "$status" -ne 0 ] || fail "install-deps succeeded without root and without sudo"
! grep -qi sudo "$work/out/stdout" "$work/out/stderr" || fail "it still speaks of sudo: $(cat "$work/out/stderr")"
grep -qx 'missing Debian packages: cmake g++ make .*' "$work/out/stderr" ||
  fail "the missing packages are not named: $(cat "$work/out/stderr")"
grep -q 'run this again as root' "$work/out/stderr" || fail "no word of root: $(cat "$work/out/stderr")"

# With sudo (a stand-in that records what it was asked), apt-get goes through it.
printf '#!/bin/sh\necho "$*" >>%s/out/sudo\n' "$work" >"$work/bin/sudo"
chmod 755 "$work/bin/sudo"
as_user || fail "install-deps failed with sudo: $(cat "$work/out/stderr")"
grep -qx 'apt-get update' "$work/out/sudo" || fail "no apt-get update through sudo: $(cat "$work/out/sudo")"
grep -q '^env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends cmake g++ make ' \
  "$work/out/sudo" || fail "no apt-get install through sudo: $(cat "$work/out/sudo")"
echo "install-deps: ok"
