#!/usr/bin/env bash
# Builds the .deb from the build tree into a temporary folder, reads its
# control fields and contents, checks that this machine satisfies its
# dependencies, and installs it into a throwaway root (never the real one).
# Usage: check_deb.sh BUILD_DIR EXPECTED_FILES SOURCE_DIR
source "$(dirname "$0")/common.sh"
build=$1 expected=$2 source_dir=$3

# The version: 1.0.0, with the commit count and hash when built from git.
version=$(expected_package_version "$source_dir" 1.0.0)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$work/out/velvane-linux_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb") in: $(ls "$work/out") (configured at another commit?)"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = velvane-linux ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Maintainer)" = "Brackenfold <packages@brackenfold.com>" ] ||
  fail "Maintainer is '$(field Maintainer)'"
[ "$(field Homepage)" = https://brackenfold.com/velvane/ ] || fail "Homepage is '$(field Homepage)'"
[ "$(field Section)" = net ] || fail "Section is '$(field Section)'"
recommends=$(field Recommends) suggests=$(field Suggests)
[ "$recommends" = "libayatana-appindicator3-1, hunspell-en-us, xdg-utils, fonts-noto-color-emoji, \
fonts-wqy-microhei | fonts-noto-cjk, fonts-lohit-deva | fonts-noto-core, fonts-tlwg-loma-otf | fonts-noto-core" ] ||
  fail "Recommends is '$recommends'"
[ "$suggests" = "fonts-noto-cjk, fonts-noto-core" ] || fail "Suggests is '$suggests'"
# Where this machine has Debian's package lists, every package named there is
# one of them.
if apt-cache show --no-all-versions bubblewrap >/dev/null 2>&1; then
  for package in $(sed -E 's/\([^)]*\)//g; s/[,|]/ /g' <<<"$recommends, $suggests"); do
    apt-cache show --no-all-versions "$package" >/dev/null 2>&1 || fail "Debian has no package '$package'"
  done
fi
[ "$(field Description | sed -n 1p)" = "Velvane for Linux — A desktop client for ChatGPT / OpenAI Chat" ] ||
  fail "Description is '$(field Description | sed -n 1p)'"
depends=$(field Depends)
for package in libgtk-3-0 libwebkit2gtk-4.1-0 bubblewrap xdg-dbus-proxy; do
  grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
dpkg-deb --info "$deb" >/dev/null || fail "dpkg-deb cannot read the control archive"

# Every dependency is met by a package installed here (any one of its
# alternatives, at a version that satisfies it).
met_here() {
  local alternative name op version installed
  IFS='|' read -ra alternatives <<<"$1"
  for alternative in "${alternatives[@]}"; do
    read -r name op version <<<"$(tr -d '()' <<<"$alternative")"
    installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Version}\n' "$name" 2>/dev/null |
      awk '$1 == "ii" { print $2; exit }')
    [ -n "$installed" ] || continue
    [ -z "${op:-}" ] || dpkg --compare-versions "$installed" "$op" "$version" || continue
    return 0
  done
  return 1
}
IFS=',' read -ra entries <<<"$depends"
for entry in "${entries[@]}"; do
  met_here "$entry" || fail "this machine does not meet the dependency '$entry'"
done

dpkg-deb --contents "$deb" >"$work/contents"
awk '$1 ~ /^-/ { sub(/^\.\/usr\//, "", $6); print $6 }' "$work/contents" >"$work/files"
expect_file_list "package contents" "$work/files" "$expected"
for program in bin/velvane-linux lib/velvane-linux/velvane-linux; do
  grep -qE "^-rwxr-xr-x root/root .* \./usr/$program\$" "$work/contents" ||
    fail "$program is not an executable owned by root"
done

# Install into an empty root of our own. Its dpkg database is empty, so the
# dependencies are forced; the log goes nowhere rather than to the host's.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --log=/dev/null --force-depends --force-not-root -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log" >&2; fail "dpkg could not install the package"; }
dpkg --root="$root" -s velvane-linux | grep -qx 'Status: install ok installed' ||
  fail "the package is not installed in the throwaway root"
(cd "$root/usr" && find . -type f -printf '%P\n') >"$work/landed"
expect_file_list "installed package" "$work/landed" "$expected"
expect_icon_sizes "$root/usr"
expect_dbus_service "$root/usr" /usr

# The changelog's newest entry is this version, by this maintainer.
doc=$root/usr/share/doc/velvane-linux
zcat "$doc/changelog.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$(field Version)" ] ||
  fail "the changelog's newest entry is not version $(field Version)"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Maintainer)" = "$(field Maintainer)" ] ||
  fail "the changelog's newest entry is not by $(field Maintainer)"
grep -qx 'License: Expat' "$doc/copyright" && grep -q 'Permission is hereby granted' "$doc/copyright" ||
  fail "the copyright file lacks the licence"

# Debian's own checker: no error or warning, and the hardening it looks for
# (fortified functions, relro and bind-now) is there.
lintian --pedantic -I --fail-on error,warning "$deb" >"$work/lintian" 2>&1 ||
  { cat "$work/lintian" >&2; fail "lintian reports errors or warnings"; }
! grep -E ' hardening-' "$work/lintian" >&2 || fail "lintian finds hardening missing"
echo "deb: ok"
