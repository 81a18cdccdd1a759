#!/usr/bin/env bash
# What each stage of a start loads: the launcher GLib and GIO only; the
# program proper GTK but no WebKitGTK, which comes with the engine's module
# once the window is on its way.
# Usage: check_program_libraries.sh LAUNCHER PROGRAM MODULE
source "$(dirname "$0")/common.sh"
launcher=$1 program=$2 module=$3

# Prints the libraries of `binary` that match `pattern`.
libraries_matching() {
  local binary=$1 pattern=$2 libraries
  libraries=$(ldd "$binary") || fail "ldd cannot read $binary"
  grep -E "$pattern" <<<"$libraries" || true
}

heavy=$(libraries_matching "$launcher" 'lib(gtk|gdk|X11|webkit2gtk|javascriptcoregtk)')
[ -z "$heavy" ] || fail "the launcher loads: $heavy"
engine=$(libraries_matching "$program" 'lib(webkit2gtk|javascriptcoregtk)')
[ -z "$engine" ] || fail "the program proper loads: $engine"
[ -n "$(libraries_matching "$module" 'libwebkit2gtk-4\.1')" ] || fail "the module does not load WebKitGTK"
echo "libraries of each stage: ok"
