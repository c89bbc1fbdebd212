#!/bin/sh
# Builds the Debian package, checks what it holds and, as root, installs it
# with dpkg, runs the installed program and its manual page, removes it and
# checks that nothing is left.  Installs into the running system: a machine
# that already has kirtran installed is left alone.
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

cmake -S . -B build-pkg -DKIRTRAN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
cmake --build build-pkg -j2
rm -f build-pkg/kirtran_*.deb
(cd build-pkg && cpack -G DEB)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-pkg/CMakeCache.txt)
deb=build-pkg/kirtran_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || problem "no $deb"
echo "package-test: built $deb"

# ---- What the package says and holds.
field() {
  dpkg-deb -f "$deb" "$1"
}
[ "$(field Package)" = kirtran ] || problem "package name $(field Package)"
[ "$(field Version)" = "$version" ] || problem "version $(field Version)"
[ "$(field Section)" = utils ] || problem "section $(field Section)"
field Maintainer | grep -q '<.*@.*>' || problem "no maintainer address"
field Description | grep -q 'code pages 866 and 1251' ||
  problem "no description"
echo "package-test: depends on: $(field Depends)"
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in ./usr/bin/kirtran ./usr/share/man/man1/kirtran.1 \
  ./usr/share/doc/kirtran/README.md \
  ./usr/share/doc/kirtran/examples/recode-all.sh \
  ./usr/share/doc/kirtran/examples/recode-all.cmd \
  ./usr/share/doc/kirtran/examples/sample-866.txt; do
  printf '%s\n' "$contents" | grep -qxF "$path" || problem "$path missing"
done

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
  [ "$(man -w kirtran)" = /usr/share/man/man1/kirtran.1 ] ||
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
