# Shared by the packaging checks: failing, comparing file lists, the
# package's version.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Compares a list of files (one a line, any order) with the expected list.
expect_file_list() {
  local what=$1 actual=$2 expected=$3
  diff -u <(sort "$expected") <(sort "$actual") >&2 || fail "$what: files differ from $expected"
}

# Checks that each hicolor icon under `root` has the size its folder names.
expect_icon_sizes() {
  local root=$1 icon size
  for icon in "$root"/share/icons/hicolor/*/apps/*.png; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    file -b "$icon" | grep -q "^PNG image data, ${size/x/ x }," ||
      fail "$icon is not a ${size} PNG: $(file -b "$icon")"
  done
}

# The D-Bus service under `root` (the install prefix) starts the program
# installed there, as a GApplication service.
expect_dbus_service() {
  local root=$1 prefix=$2 service
  service=$root/share/dbus-1/services/com.brackenfold.velvane.service
  diff -u <(printf '%s\n' '[D-BUS Service]' 'Name=com.brackenfold.velvane' \
    "Exec=$prefix/bin/velvane-linux --gapplication-service") "$service" >&2 ||
    fail "the D-Bus service $service is not the expected one"
}

# The version a .deb built from `source_dir` carries: `base`, then
# "+git<commits>.<short hash>" when the folder is the top of a git work tree.
expected_package_version() {
  local source_dir=$1 base=$2 top
  top=$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null) || top=""
  if [ -n "$top" ] && [ "$(realpath "$top")" = "$(realpath "$source_dir")" ]; then
    echo "$base+git$(git -C "$source_dir" rev-list --count HEAD).$(git -C "$source_dir" rev-parse --short HEAD)"
  else
    echo "$base"
  fi
}
