#!/usr/bin/env bash
# The .deb's version rises with every commit in dpkg's ordering, from the
# program's own 1.0.0; a tree exported without git, even unpacked inside
# another repository, configures as plain 1.0.0. The program's own version
# stays 1.0.0 in both.
# Usage: check_package_version.sh SOURCE_DIR BUILD_DIR
source "$(dirname "$0")/common.sh"
source_dir=$1 build=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version_of() { cmake -DSOURCE_DIR="$1" -DBASE_VERSION=1.0.0 -P "$source_dir/cmake/package_version.cmake"; }
configured_version() { sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$1/CPackConfig.cmake"; }
program_version() {
  sed -n 's/^inline constexpr std::string_view kVersion = "\(.*\)";$/\1/p' "$1/generated/manifest/identity.h"
}
newest_changelog_entry() { dpkg-parsechangelog -l "$1/packaging/changelog" -S Version; }

# A repository of its own, eleven commits long: at the tenth the count gains
# a digit, where comparing the versions as text would go wrong.
repo=$work/repo
in_repo() {
  GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 git -C "$repo" -c user.name=Test \
    -c user.email=test@example.org "$@"
}
mkdir "$repo"
in_repo init -q -b main
previous=1.0.0
for n in $(seq 1 11); do
  in_repo commit -q --allow-empty -m "commit $n"
  version=$(version_of "$repo")
  [ "$version" = "1.0.0+git$n.$(in_repo rev-parse --short HEAD)" ] ||
    fail "commit $n packages as '$version'"
  dpkg --compare-versions "$previous" lt "$version" || fail "$version is not newer than $previous"
  previous=$version
done
dpkg --compare-versions "$version" lt 1.0.1 || fail "$version is newer than the next release"

# This build tree: the version for its commit, the program's own unchanged.
expected=$(expected_package_version "$source_dir" 1.0.0)
[ "$(configured_version "$build")" = "$expected" ] ||
  fail "the build tree packages as '$(configured_version "$build")', not $expected (configured at another commit?)"
[ "$(newest_changelog_entry "$build")" = "$expected" ] ||
  fail "the changelog's newest entry is $(newest_changelog_entry "$build"), not $expected"
[ "$(program_version "$build")" = 1.0.0 ] || fail "the program says it is $(program_version "$build")"

# The project as committed, exported without git into the repository above,
# and configured only: building would prove nothing more about the version.
[ "$expected" != 1.0.0 ] || { echo "package version: ok (the source is no git work tree)"; exit 0; }
export=$repo/export
mkdir "$export"
git -C "$source_dir" archive HEAD | tar -x -C "$export"
[ "$(version_of "$export")" = 1.0.0 ] || fail "the export packages as '$(version_of "$export")'"
cmake -S "$export" -B "$work/build" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "the export does not configure"; }
[ "$(configured_version "$work/build")" = 1.0.0 ] ||
  fail "the export packages as '$(configured_version "$work/build")'"
[ "$(newest_changelog_entry "$work/build")" = 1.0.0 ] ||
  fail "the export's changelog starts at $(newest_changelog_entry "$work/build")"
[ "$(program_version "$work/build")" = 1.0.0 ] ||
  fail "the export's program says it is $(program_version "$work/build")"
echo "package version: ok"
