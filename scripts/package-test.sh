#!/bin/sh
# Builds the Debian package from debian/ with dpkg-buildpackage, holds it
# to lintian, checks what it holds and, as root, installs it with dpkg,
# runs the installed program, its manual page and its autopkgtest, removes
# it and checks that nothing is left.  Installs into the running system: a
# machine that already has kirtran installed is left alone.
#
#   scripts/package-test.sh        (scripts/test.sh runs it after ctest)
set -eu
cd "$(dirname "$0")/.."
repo=$(pwd)

scripts/deps.sh test

problem() {
  echo "package-test: $*" >&2
  exit 1
}

version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
deb=$(scripts/build-deb.sh) || problem "the package was not built"
changes=build-deb/kirtran_${version}_${arch}.changes
echo "package-test: built $deb"

# No error or warning; the pedantic and informational tags are shown.
# lintian warns against running as root: then it runs as nobody, on a copy
# of the results that nobody may read.
lint() {
  if [ "$(id -u)" != 0 ]; then
    lintian "$@" "$changes"
    return
  fi
  lint_dir=$(mktemp -d "${TMPDIR:-/tmp}/kirtran-lintian-XXXXXX")
  cp build-deb/*.changes build-deb/*.deb build-deb/*.buildinfo "$lint_dir"
  chmod -R a+rX "$lint_dir"
  lint_status=0
  (cd "$lint_dir" && HOME=$lint_dir setpriv --reuid=nobody --regid=nogroup \
    --clear-groups lintian "$@" "${changes##*/}") || lint_status=$?
  rm -rf "$lint_dir"
  return "$lint_status"
}
lint --pedantic --info --fail-on error,warning ||
  problem "lintian has errors or warnings"
echo "package-test: lintian: no error, no warning"

# ---- What the package says and holds.
field() {
  dpkg-deb -f "$deb" "$1"
}
[ "$(field Package)" = kirtran ] || problem "package name $(field Package)"
[ "$(field Version)" = "$version" ] || problem "version $(field Version)"
[ "$(field Section)" = utils ] || problem "section $(field Section)"
field Maintainer | grep -q '<.*@.*>' || problem "no maintainer address"
field Description | grep -q 'code pages 866, 1251 and UTF-8' ||
  problem "no description"
echo "package-test: depends on: $(field Depends)"
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in ./usr/bin/kirtran ./usr/share/man/man1/kirtran.1.gz \
  ./usr/share/doc/kirtran/README.md.gz \
  ./usr/share/doc/kirtran/copyright \
  ./usr/share/doc/kirtran/changelog.gz \
  ./usr/share/doc/kirtran/examples/recode-all.sh \
  ./usr/share/doc/kirtran/examples/recode-all.cmd \
  ./usr/share/doc/kirtran/examples/sample-866.txt; do
  printf '%s\n' "$contents" | grep -qxF "$path" || problem "$path missing"
done
# Compressed by debhelper once it grows past 4 KiB.
printf '%s\n' "$contents" |
  grep -qxE '\./usr/share/doc/kirtran/CHANGELOG\.md(\.gz)?' ||
  problem "CHANGELOG.md missing"

# The version of project() in CMakeLists.txt, which the program shows.
cmake_version=$(sed -n 's/^project(kirtran VERSION \([^ ]*\) .*/\1/p' \
  CMakeLists.txt)
[ "$version" = "$cmake_version" ] ||
  problem "debian/changelog says $version, CMakeLists.txt $cmake_version"

# Linked as Debian's policy asks: dynamically, hardened, stripped.
unpacked=build-deb/unpacked
dpkg-deb -x "$deb" "$unpacked"
program=$unpacked/usr/bin/kirtran
elf() {
  LC_ALL=C readelf "$@" "$program"
}
elf -h | grep -q 'Type: *DYN' || problem "not a position-independent program"
elf -l | grep -q INTERP || problem "not dynamically linked"
elf -l | grep -q GNU_RELRO || problem "no read-only relocations (relro)"
elf -d | grep -q 'BIND_NOW' || problem "symbols not bound at start (bindnow)"
elf -S | grep -q '\.symtab' && problem "not stripped"
grep -q -- '-D_FORTIFY_SOURCE=2' build-deb/build.log ||
  problem "not compiled with _FORTIFY_SOURCE"
echo "package-test: dynamically linked, PIE, relro, bindnow, fortify, stripped"

# ---- Installed for real.
if [ "$(id -u)" != 0 ]; then
  echo "package-test: SKIPPED installing the package: that needs root"
  exit 0
fi
if dpkg-query -W -f='${Status}' kirtran 2>/dev/null | grep -q installed ||
  [ -e /usr/bin/kirtran ]; then
  echo "package-test: SKIPPED installing: kirtran is installed on this" \
    "machine already, and is left as it is"
  exit 0
fi

# One test run at a time installs; dpkg's own lock may be held a while by
# an apt-get elsewhere.
exec 9>/var/lock/kirtran-package-test.lock
flock -w 600 9 || problem "another package test holds the lock"
dpkg_retrying() {
  tries=0
  until dpkg "$@"; do
    tries=$((tries + 1))
    [ "$tries" -lt 30 ] || return 1
    echo "package-test: dpkg failed, perhaps locked; again in 5 s"
    sleep 5
  done
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kirtran-package-XXXXXX")
installed=
cleanup() {
  [ -z "$installed" ] || dpkg -r kirtran >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

dpkg_retrying -i "$deb"
installed=yes
dpkg -L kirtran >"$scratch/files"

[ "$(command -v kirtran)" = /usr/bin/kirtran ] ||
  problem "kirtran on the PATH is $(command -v kirtran || echo nothing)"
[ "$(kirtran --version)" = "kirtran $version" ] ||
  problem "kirtran --version says $(kirtran --version)"

# The package's own smoke test, run by autopkgtest on this machine (the
# null runner) against the installed package.
autopkgtest --no-built-binaries build-deb/kirtran -- null \
  >build-deb/autopkgtest.log 2>&1 ||
  problem "autopkgtest failed; see build-deb/autopkgtest.log"
grep -q '^smoke  *PASS' build-deb/autopkgtest.log ||
  problem "autopkgtest did not run the smoke test"
echo "package-test: autopkgtest smoke test passed"

# The installed sample, recoded in place by the installed program.
examples=/usr/share/doc/kirtran/examples
cp "$examples/sample-866.txt" "$scratch/sample.txt"
(cd "$scratch" && kirtran /off sample.txt) || problem "kirtran failed: $?"
iconv -f CP1251 -t UTF-8 "$scratch/sample.txt" | grep -q 'Пример текста' ||
  problem "the sample was not recoded to 1251"
[ -z "$(find "$scratch" -name 'ktr*.tmp')" ] || problem "temporary file left"

# The installed example script, finding kirtran on the PATH.
mkdir "$scratch/group"
printf 'Привет\r\n' | iconv -f UTF-8 -t CP866 >"$scratch/group/a b.txt"
sh "$examples/recode-all.sh" "$scratch/group" ||
  problem "recode-all.sh failed"
printf 'Привет\r\n' | iconv -f UTF-8 -t CP1251 |
  cmp -s - "$scratch/group/a b.txt" || problem "recode-all.sh did not recode"

if command -v man >/dev/null 2>&1; then
  [ "$(man -w kirtran)" = /usr/share/man/man1/kirtran.1.gz ] ||
    problem "man does not find kirtran(1)"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings kirtran 2>&1 >/dev/null)
  [ -z "$warnings" ] || problem "man kirtran warns: $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=80 man kirtran 2>/dev/null |
    grep -q "kirtran $version" || problem "man kirtran shows no version"
  echo "package-test: man kirtran renders without warnings"
else
  echo "package-test: man-db is not installed: man kirtran not tried"
fi

dpkg_retrying -r kirtran
installed=
status=$(dpkg-query -W -f='${db:Status-Abbrev}' kirtran 2>/dev/null || true)
case $status in
  "" | un*) ;;
  *) problem "after dpkg -r the package is still known: $status" ;;
esac
while IFS= read -r path; do
  if [ -e "$path" ] && [ ! -d "$path" ]; then
    problem "left after dpkg -r: $path"
  fi
done <"$scratch/files"
[ ! -e /usr/share/doc/kirtran ] || problem "/usr/share/doc/kirtran left"
echo "package-test: installed, ran, removed cleanly ($repo/$deb)"
