#!/usr/bin/env bash
# A staged install (DESTDIR) of the build tree: exactly the expected files,
# icons of the sizes their folders name, and a desktop entry and metainfo
# that the freedesktop and AppStream validators accept.
# Usage: check_install.sh BUILD_DIR EXPECTED_FILES
source "$(dirname "$0")/common.sh"
build=$1 expected=$2

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /usr/local >/dev/null
root=$stage/usr/local

(cd "$root" && find . -type f -printf '%P\n') >"$stage/files"
[ "$(find "$stage" -mindepth 1 -maxdepth 1 ! -name files)" = "$stage/usr" ] ||
  fail "files installed outside the prefix"
expect_file_list "staged install" "$stage/files" "$expected"
[ -x "$root/bin/velvane-linux" ] || fail "the launcher is not executable"
[ -x "$root/lib/velvane-linux/velvane-linux" ] || fail "the program is not executable"
expect_icon_sizes "$root"

desktop=$root/share/applications/com.brackenfold.velvane.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
appstreamcli validate --no-net "$root/share/metainfo/com.brackenfold.velvane.metainfo.xml" ||
  fail "appstreamcli rejects the metainfo"

# What the application menu shows and starts.
for line in 'Name=Velvane for Linux' 'Comment=A desktop client for ChatGPT / OpenAI Chat' \
  'Exec=velvane-linux' 'Icon=com.brackenfold.velvane' 'Terminal=false' 'Type=Application' \
  'Categories=Network;Chat;' 'StartupWMClass=velvane-linux' 'DBusActivatable=true'; do
  grep -qxF "$line" "$desktop" || fail "the desktop entry lacks '$line'"
done
expect_dbus_service "$root" /usr/local
echo "staged install: ok"
