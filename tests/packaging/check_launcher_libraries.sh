#!/usr/bin/env bash
# The launcher needs GLib and GIO only: the libraries it names, and those
# they bring, hold no GTK, GDK, X11 or WebKit.
# Usage: check_launcher_libraries.sh LAUNCHER
source "$(dirname "$0")/common.sh"
launcher=$1

libraries=$(ldd "$launcher") || fail "ldd cannot read $launcher"
heavy=$(grep -E 'lib(gtk|gdk|X11|webkit2gtk|javascriptcoregtk)' <<<"$libraries" || true)
[ -z "$heavy" ] || fail "the launcher loads: $heavy"
echo "launcher libraries: ok ($(wc -l <<<"$libraries") objects)"
