#!/usr/bin/env bash
# Times kirtran against the plain tools a user would otherwise reach for,
# doing what kirtran does: dd bs=64K conv=fsync (a new file written and
# flushed, the floor for kirtran's new file) and the same + mv (the safe
# replace done by hand, the floor for in place); cp and iconv (which flush
# nothing) as information.  On a big generated DOS text, on a tiny one,
# where start-up and the flushes are all there is, and on a batch of small
# files through examples/recode-all.sh.  Ratios are taken between runs of
# adjacent rounds that stood in the same place (see paired_ratio), then
# their median: ROUNDS should be even.
#
#   bench/run.sh [SIZE]        SIZE like 1G (default), 256M, 4M, 1048576
#
# Environment:
#   SIZE=...        same as the argument (the argument wins)
#   ROUNDS=6        rounds (even); every command runs once per round
#   PAUSE=5         seconds of rest for the disk before each big run
#   UTF8=1          also time 866 -> UTF-8 and UTF-8 -> 1251 (0: not),
#                   each against dd copying a file of its output's size
#                   and against iconv doing the same conversion
#   SMALL_REPS=200  runs of the 1 KiB case per measurement
#   BATCH=2000      files of 4 KiB in the batch case
#   KIRTRAN=path    time this binary instead of building build-release
#   BASE=path       an older kirtran, timed beside it in the small cases:
#                   the difference is what the newer one's work costs
#   WORK=dir        work directory (default bench/out)
#   KEEP=1          leave the generated and output files in WORK
#   CXX=c++         compiler for the text generator
#
# Figures are printed, never judged: whether they are good is for a person
# to decide.  The script fails only when a command fails.

set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")

die() {
  echo "run.sh: $*" >&2
  exit 1
}

usage() {
  sed -n '2,27p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}

case ${1:-} in
  -h | --help)
    usage
    exit 0
    ;;
esac
(($# <= 1)) || die "one argument at most (the size); see --help"

# Sizes are binary: 1G is 1 GiB.
to_bytes() {
  local s=$1 n unit
  [[ $s =~ ^([0-9]+)([KkMmGg]?)(i?B)?$ ]] || die "bad size '$s'"
  n=${BASH_REMATCH[1]}
  unit=${BASH_REMATCH[2]}
  case $unit in
    K | k) n=$((n << 10)) ;;
    M | m) n=$((n << 20)) ;;
    G | g) n=$((n << 30)) ;;
  esac
  ((n > 0)) || die "size must be above 0"
  echo "$n"
}

human() {
  awk -v b="$1" 'BEGIN {
    if (b >= 2^30) printf "%.2f GiB", b / 2^30
    else if (b >= 2^20) printf "%.2f MiB", b / 2^20
    else if (b >= 2^10) printf "%.2f KiB", b / 2^10
    else printf "%d B", b }'
}

size=$(to_bytes "${1:-${SIZE:-1G}}")
rounds=${ROUNDS:-6}
pause=${PAUSE:-5}
[[ $pause =~ ^[0-9]+$ ]] || die "PAUSE must be a whole number of seconds"
reps=${SMALL_REPS:-200}
batch=${BATCH:-2000}
[[ $rounds =~ ^[1-9][0-9]*$ ]] || die "ROUNDS must be a positive number"
[[ $reps =~ ^[1-9][0-9]*$ ]] || die "SMALL_REPS must be a positive number"
[[ $batch =~ ^[1-9][0-9]*$ ]] || die "BATCH must be a positive number"
work=${WORK:-$here/out}
mkdir -p "$work"
work=$(cd "$work" && pwd)

# --- the binary -----------------------------------------------------------

if [[ -n ${KIRTRAN:-} ]]; then
  [[ -x $KIRTRAN && -f $KIRTRAN ]] || die "KIRTRAN=$KIRTRAN is not an executable file"
  kt=$(cd "$(dirname "$KIRTRAN")" && pwd)/$(basename "$KIRTRAN")
else
  echo "building the release binary (log: $work/build.log)"
  if ! { cmake -S "$repo" -B "$repo/build-release" -DKIRTRAN_TESTS=OFF &&
    cmake --build "$repo/build-release" -j2; } >"$work/build.log" 2>&1; then
    tail -n 40 "$work/build.log" >&2
    die "build failed"
  fi
  kt=$repo/build-release/kirtran
fi
base=
if [[ -n ${BASE:-} ]]; then
  [[ -x $BASE && -f $BASE ]] || die "BASE=$BASE is not an executable file"
  base=$(cd "$(dirname "$BASE")" && pwd)/$(basename "$BASE")
fi

# kirtran writes its temporary file into the current directory, so running
# from the work directory keeps every file of a run on one file system,
# as it would be for a user recoding a file in place.
cd "$work"

big_files=(in.txt out.txt f.txt f.txt.new mid.txt mid.out plain.txt
  plain.kt plain.ic small.txt small.out cmd.log rss u8.txt)
cleanup() {
  if [[ ${KEEP:-0} != 1 ]]; then
    rm -f -- "${big_files[@]}" small.out.* ktr[0-9]*.tmp
    rm -rf batch batch.out
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- the input texts ------------------------------------------------------

gen=$work/gen
if [[ ! -x $gen || $here/gen.cc -nt $gen ]]; then
  "${CXX:-c++}" -std=c++17 -O2 -o "$gen" "$here/gen.cc" || die "cannot compile gen.cc"
fi

echo "generating $(human "$size") of CP866 text"
t0=${EPOCHREALTIME//[!0-9]/}
"$gen" "$size" in.txt
"$gen" $((1 << 20)) mid.txt
"$gen" $((1 << 20)) plain.txt --no-box
"$gen" 1024 small.txt
rm -rf batch batch.out
mkdir batch
"$gen" 4096 batch/0.txt
for ((i = 1; i < batch; i++)); do cp batch/0.txt "batch/$i.txt"; done
t1=${EPOCHREALTIME//[!0-9]/}
echo "  done in $(awk -v u=$((t1 - t0)) 'BEGIN { printf "%.2f s", u / 1e6 }')"

# --- output check ---------------------------------------------------------

# Box drawing has no place in 1251, and iconv -c drops it where kirtran
# writes a look-alike, so only the box-free text can be compared byte for
# byte.
"$kt" /off plain.txt plain.kt >cmd.log 2>&1 || {
  cat cmd.log >&2
  die "kirtran failed on plain.txt"
}
iconv -f CP866 -t CP1251 plain.txt >plain.ic || die "iconv failed on plain.txt"
if cmp -s plain.kt plain.ic; then
  check="kirtran output equals iconv output (1 MiB without box drawing)"
else
  cmp plain.kt plain.ic >&2 || true
  die "kirtran output differs from iconv -f CP866 -t CP1251"
fi
rm -f plain.kt plain.ic

utf8=${UTF8:-1}
if ((utf8)); then
  # The same text in UTF-8, checked against iconv on the way.
  "$kt" /off /utf8 in.txt u8.txt >cmd.log 2>&1 || {
    cat cmd.log >&2
    die "kirtran /utf8 failed on in.txt"
  }
  iconv -f CP866 -t UTF-8 in.txt | cmp -s - u8.txt ||
    die "kirtran /utf8 output differs from iconv -f CP866 -t UTF-8"
  u8size=$(stat -c %s u8.txt)
  check+="; kirtran /utf8 output equals iconv -f CP866 -t UTF-8"
fi

# --- timing helpers -------------------------------------------------------

if [[ -x /usr/bin/time ]] && /usr/bin/time -f '%M %w %c' -o rss true 2>/dev/null; then
  have_time=1
else
  have_time=0
  echo "note: /usr/bin/time (GNU time) not found: wall times only, no memory"
  echo "      figures; 'apt-get install time' adds them"
fi

declare -A times rss switches

# Runs one command, adding its wall time (microseconds) and max RSS (KiB)
# to the lists kept under the label.  Output goes to cmd.log, shown when
# the command fails.
timed() {
  local label=$1 t0 t1 rc=0
  shift
  t0=${EPOCHREALTIME//[!0-9]/}
  if ((have_time)); then
    /usr/bin/time -f '%M %w %c' -o rss "$@" >cmd.log 2>&1 || rc=$?
  else
    "$@" >cmd.log 2>&1 || rc=$?
  fi
  t1=${EPOCHREALTIME//[!0-9]/}
  if ((rc != 0)); then
    cat cmd.log >&2
    die "exit code $rc from: $*"
  fi
  times[$label]+="$((t1 - t0)) "
  if ((have_time)); then
    local line
    line=$(tail -n 1 rss)
    read -r peak voluntary involuntary <<<"$line"
    rss[$label]+="$peak "
    switches[$label]+="$((voluntary + involuntary)) "
  fi
}

# Writeback of the previous run's output would otherwise land in the next
# run's time; the cache stays warm, so the input is read from memory in
# every run alike.  The pause is for the disk under it: on a virtual disk
# a flush run right after gigabytes of writes took five times as long
# here, and after a few seconds' rest it did not.
settle() {
  sync
  sleep "$pause"
}

median() {
  tr ' ' '\n' <<<"$1" | grep . | sort -n |
    awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
maximum() { tr ' ' '\n' <<<"$1" | grep . | sort -n | tail -n 1; }
minimum() { tr ' ' '\n' <<<"$1" | grep . | sort -n | head -n 1; }

# The safe replace done by hand: flushed copy beside the file, then one
# rename, as kirtran does it.  Both scripts get their names as $1, $2 from
# sh -c, so they are kept unexpanded here.
# shellcheck disable=SC2016
by_hand='dd if="$1" of="$1.new" bs=64K conv=fsync status=none && mv "$1.new" "$1"'
# iconv -c skips what 1251 lacks; some glibc versions then exit with 1
# although the output is complete.
# shellcheck disable=SC2016
iconv_to='iconv -c -f CP866 -t CP1251 "$1" >"$2" || [ $? -eq 1 ]'
# shellcheck disable=SC2016
iconv_to_utf8='iconv -f CP866 -t UTF-8 "$1" >"$2"'
# shellcheck disable=SC2016
iconv_from_utf8='iconv -c -f UTF-8 -t CP1251 "$1" >"$2" || [ $? -eq 1 ]'

small_loop() {
  local i
  for ((i = 0; i < reps; i++)); do
    "$@" small.txt "small.out.$i" >/dev/null 2>&1 || die "exit code $? from: $* small.txt small.out.$i"
  done
}

# Each of the many small runs writes a new file, as cp and kirtran do in the
# big case; replacing an existing file would add a flush to disk per run.
small_timed() {
  local label=$1 t0 t1
  shift
  rm -f small.out.*
  sync
  t0=${EPOCHREALTIME//[!0-9]/}
  small_loop "$@"
  t1=${EPOCHREALTIME//[!0-9]/}
  times[$label]+="$((t1 - t0)) "
}

# The example script over the batch, into a new directory each time.
batch_timed() {
  local label=$1 t0 t1
  rm -rf batch.out
  sync
  t0=${EPOCHREALTIME//[!0-9]/}
  KIRTRAN=$2 sh "$repo/examples/recode-all.sh" batch batch.out >cmd.log 2>&1 ||
    die "exit code $? from recode-all.sh with $2"
  t1=${EPOCHREALTIME//[!0-9]/}
  times[$label]+="$((t1 - t0)) "
}

# --- the runs ---------------------------------------------------------------

echo "timing: $rounds rounds, big file $(human "$size"), small file 1 KiB x $reps"
# One run of each big case.  Where a run stands in the round changes its
# time by seconds here (the disk is still busy with what came before), so
# kirtran and the tool it is compared with swap places every round.
run_a() {
  rm -f out.txt
  settle
  timed a "$kt" /off in.txt out.txt
  [[ $(stat -c %s out.txt) == "$size" ]] || die "out.txt has the wrong size"
}
run_b() {
  rm -f f.txt
  cp in.txt f.txt
  settle
  timed b "$kt" /off f.txt
}
run_c() {
  rm -f out.txt
  settle
  timed c cp in.txt out.txt
}
run_f() {
  rm -f out.txt
  settle
  timed f dd if=in.txt of=out.txt bs=64K conv=fsync status=none
}
run_d() {
  rm -f f.txt f.txt.new
  cp in.txt f.txt
  settle
  timed d sh -c "$by_hand" _ f.txt
}
# 866 -> UTF-8 and its floor, dd writing a file of the output's size;
# UTF-8 -> 1251 and its floor, dd writing a file of its output's size
# (the 866 text's).
run_g() {
  rm -f out.txt
  settle
  timed g "$kt" /off /utf8 in.txt out.txt
  [[ $(stat -c %s out.txt) == "$u8size" ]] || die "out.txt has the wrong size"
}
run_h() {
  rm -f out.txt
  settle
  timed h dd if=u8.txt of=out.txt bs=64K conv=fsync status=none
}
run_i() {
  rm -f out.txt
  settle
  timed i "$kt" /off u8.txt out.txt
  [[ $(stat -c %s out.txt) == "$size" ]] || die "out.txt has the wrong size"
}
run_j() {
  rm -f out.txt
  settle
  timed j dd if=in.txt of=out.txt bs=64K conv=fsync status=none
}

for ((r = 1; r <= rounds; r++)); do
  echo "  round $r/$rounds"
  if ((r % 2)); then
    run_a
    run_c
    run_f
    run_b
    run_d
  else
    run_f
    run_c
    run_a
    run_d
    run_b
  fi

  rm -f out.txt
  settle
  timed e sh -c "$iconv_to" _ in.txt out.txt

  if ((utf8)); then
    if ((r % 2)); then
      run_g
      run_h
      run_i
      run_j
    else
      run_h
      run_g
      run_j
      run_i
    fi
    rm -f out.txt
    settle
    timed ku sh -c "$iconv_to_utf8" _ in.txt out.txt
    rm -f out.txt
    settle
    timed kf sh -c "$iconv_from_utf8" _ u8.txt out.txt
  fi

  rm -f mid.out
  timed mid "$kt" /off mid.txt mid.out

  rm -f small.out
  timed small1 "$kt" /off small.txt small.out

  small_timed ks "$kt" /off
  small_timed cs cp
  batch_timed kb "$kt"
  if [[ -n $base ]]; then
    small_timed bs "$base" /off
    batch_timed bb "$base"
  fi
done
rm -f out.txt f.txt f.txt.new small.out.*
rm -rf batch.out

# --- report ---------------------------------------------------------------

sec() { awk -v u="$1" 'BEGIN { printf "%.3f", u / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "n/a" }'; }
mem() {
  if ((have_time)); then
    awk -v k="$1" 'BEGIN { if (k >= 10240) printf "%.1f MiB", k / 1024; else printf "%d KiB", k }'
  else
    echo "n/a"
  fi
}

declare -A med
for l in a b c d e f g h i j ku kf ks cs kb bs bb; do
  if [[ -n ${times[$l]:-} ]]; then med[$l]=$(median "${times[$l]}"); fi
done

# The median of the ratios of runs that stood in the same place of their
# round.  The big cases swap places every round, and where a run stands
# can change its time several times over (the disk is still busy with what
# came before), so a run is set against the other command's run of the
# next round, where that one stood in its place: round 1's first against
# round 2's first, round 1's second against round 2's second.  Adjacent
# rounds, so the machine's drift cancels too.
paired_ratio() {
  local -a x y
  read -r -a x <<<"${times[$1]}"
  read -r -a y <<<"${times[$2]}"
  local i list=""
  for ((i = 0; i + 1 < ${#x[@]}; i += 2)); do
    list+="$(awk -v a="${x[$i]}" -v b="${y[$((i + 1))]}" 'BEGIN { printf "%d", a * 1000 / b }') "
    list+="$(awk -v a="${x[$((i + 1))]}" -v b="${y[$i]}" 'BEGIN { printf "%d", a * 1000 / b }') "
  done
  [[ -n $list ]] || { echo "n/a"; return; }
  awk -v m="$(median "$list")" 'BEGIN { printf "%.2f", m / 1000 }'
}

# The median of the ratios of runs made in the same round: cp keeps its
# place, second in every round, and kirtran is before it in one round and
# after it in the next.
round_ratio() {
  local -a x y
  read -r -a x <<<"${times[$1]}"
  read -r -a y <<<"${times[$2]}"
  local i list=""
  for ((i = 0; i < ${#x[@]}; i++)); do
    list+="$(awk -v a="${x[$i]}" -v b="${y[$i]}" 'BEGIN { printf "%d", a * 1000 / b }') "
  done
  awk -v m="$(median "$list")" 'BEGIN { printf "%.2f", m / 1000 }'
}

row() {
  local label=$1 text=$2 m=${med[$1]}
  local lo hi rate peak=""
  lo=$(minimum "${times[$label]}")
  hi=$(maximum "${times[$label]}")
  rate=$(awk -v b="$size" -v u="$m" 'BEGIN { printf "%.0f", b / 2^20 / (u / 1e6) }')
  local cs=n/a
  if ((have_time)); then
    peak=$(maximum "${rss[$label]}")
    cs=$(median "${switches[$label]}")
  fi
  printf '  %s  %-34s %9s s %8s-%-8s %7s MiB/s %10s %8s\n' "$label" "$text" \
    "$(sec "$m")" "$(sec "$lo")" "$(sec "$hi")" "$rate" "$(mem "${peak:-0}")" "$cs"
}

echo
echo "kirtran benchmark: $(human "$size") CP866 text, CR LF, $rounds rounds interleaved"
echo "binary: $kt"
echo "files in $work (warm cache, sync before each run)"
echo
printf '     %-34s %11s %17s %13s %10s %8s\n' "command" "median" "min-max (s)" "throughput" "max RSS" "switches"
row a "kirtran /off IN OUT (new file)"
row b "kirtran /off F (in place)"
row c "cp IN OUT"
row f "dd bs=64K conv=fsync IN OUT"
row d "dd conv=fsync F F.new && mv"
row e "iconv -c -f CP866 -t CP1251"
echo
echo "  each round's times (s), in the order of the rounds"
for l in a b c f d; do
  printf '    %s ' "$l"
  for t in ${times[$l]}; do printf ' %s' "$(sec "$t")"; done
  echo
done
echo
echo "  ratios (median of the ratios of runs in the same place; see the script)"
printf '    %-42s %6s\n' "kirtran new file / dd conv=fsync (a/f)" "$(paired_ratio a f)"
printf '    %-42s %6s\n' "kirtran in place / dd conv=fsync+mv (b/d)" "$(paired_ratio b d)"
echo "  for information: tools that flush nothing"
printf '    %-42s %6s\n' "kirtran new file / cp          (a/c)" "$(round_ratio a c)"
printf '    %-42s %6s\n' "kirtran new file / iconv       (a/e)" "$(round_ratio a e)"
if ((utf8)); then
  echo
  echo "  UTF-8: 866 -> UTF-8 of $(human "$size") ($(human "$u8size") out), UTF-8 -> 1251 back"
  for l in g h i j ku kf; do
    printf '    %-3s' "$l"
    case $l in
      g) printf '%-38s' "kirtran /off /utf8 IN OUT" ;;
      h) printf '%-38s' "dd conv=fsync of the UTF-8 size" ;;
      i) printf '%-38s' "kirtran /off UTF8IN OUT (to 1251)" ;;
      j) printf '%-38s' "dd conv=fsync of the 1251 size" ;;
      ku) printf '%-38s' "iconv -f CP866 -t UTF-8" ;;
      kf) printf '%-38s' "iconv -c -f UTF-8 -t CP1251" ;;
    esac
    printf '%9s s' "$(sec "${med[$l]}")"
    if ((have_time)); then printf '  %10s' "$(mem "$(maximum "${rss[$l]}")")"; fi
    echo
  done
  printf '    %-42s %6s\n' "866 -> UTF-8 / dd of its size    (g/h)" "$(paired_ratio g h)"
  printf '    %-42s %6s\n' "UTF-8 -> 1251 / dd of its size   (i/j)" "$(paired_ratio i j)"
  printf '    %-42s %6s\n' "iconv / kirtran, 866 -> UTF-8  (ku/g)" "$(round_ratio ku g)"
  printf '    %-42s %6s\n' "iconv / kirtran, UTF-8 -> 1251 (kf/i)" "$(round_ratio kf i)"
fi
echo
echo "  1 KiB file, $reps runs per measurement, each to a new file"
per_k=$(awk -v u="${med[ks]}" -v n="$reps" 'BEGIN { printf "%.3f", u / n / 1000 }')
per_c=$(awk -v u="${med[cs]}" -v n="$reps" 'BEGIN { printf "%.3f", u / n / 1000 }')
printf '    %-42s %6s ms per run\n' "kirtran /off small small.out" "$per_k"
printf '    %-42s %6s ms per run\n' "cp small small.out" "$per_c"
printf '    %-42s %6s\n' "kirtran / cp" "$(round_ratio ks cs)"
per_kb=$(awk -v u="${med[kb]}" -v n="$batch" 'BEGIN { printf "%.3f", u / n / 1000 }')
echo
echo "  $batch files of 4 KiB through examples/recode-all.sh, into a new directory"
printf '    %-42s %6s ms per file\n' "kirtran" "$per_kb"
if [[ -n $base ]]; then
  echo
  echo "  against BASE=$base (medians; what the newer one's work costs)"
  per_bs=$(awk -v u="${med[bs]}" -v n="$reps" 'BEGIN { printf "%.3f", u / n / 1000 }')
  per_bb=$(awk -v u="${med[bb]}" -v n="$batch" 'BEGIN { printf "%.3f", u / n / 1000 }')
  printf '    %-42s %6s ms per run, %s more\n' "1 KiB: BASE" "$per_bs" \
    "$(awk -v a="$per_k" -v b="$per_bs" 'BEGIN { printf "%.3f", a - b }')"
  printf '    %-42s %6s ms per file, %s more\n' "batch: BASE" "$per_bb" \
    "$(awk -v a="$per_kb" -v b="$per_bb" 'BEGIN { printf "%.3f", a - b }')"
  printf '    %-42s %6s\n' "1 KiB: kirtran / BASE" "$(round_ratio ks bs)"
  printf '    %-42s %6s\n' "batch: kirtran / BASE" "$(round_ratio kb bb)"
fi
echo
echo "  kirtran peak memory (largest max RSS of $rounds runs)"
if ((have_time)); then
  printf '    %-42s %10s\n' "1 KiB input" "$(mem "$(maximum "${rss[small1]}")")"
  printf '    %-42s %10s\n' "1 MiB input" "$(mem "$(maximum "${rss[mid]}")")"
  printf '    %-42s %10s\n' "$(human "$size") input, new file" "$(mem "$(maximum "${rss[a]}")")"
  printf '    %-42s %10s\n' "$(human "$size") input, in place" "$(mem "$(maximum "${rss[b]}")")"
else
  echo "    n/a (no /usr/bin/time; 'apt-get install time' adds it)"
fi
echo
echo "  check: $check"
