#!/usr/bin/env bash
# Runs every benchmark program of the build (bench/bench_*) and prints one table of the
# ratios they measure: each row compares one of ours with its baseline, both measured in the
# same run, against the row's target.
#
#   scripts/bench.sh [--quick] [--no-build] [--build-dir DIR] [BENCHMARK FLAG...]
#
# --quick         a short time per benchmark: shows that every benchmark runs; its figures
#                 mean little, so a missed target does not change the exit status
# --no-build      run what is built; otherwise the build directory is configured when it
#                 is not yet and brought up to date first
# --build-dir DIR the build directory (default: $QZW_BUILD_DIR, else build)
# Other arguments go to every benchmark program (e.g. --benchmark_min_time=0.5).
#
# A program that prints no ratio of its own gives one row per benchmark, with no baseline.
#
# Exit status: 0 when every target is met, 1 when one is missed or a row could not be
# measured, 2 when a benchmark program fails or measures nothing, or for bad usage.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
build=1
dir=${QZW_BUILD_DIR:-build}
flags=()
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --no-build) build=0 ;;
    --build-dir)
      [ $# -ge 2 ] || { echo "bench.sh: --build-dir needs a directory" >&2; exit 2; }
      dir=$2
      shift
      ;;
    -h | --help)
      sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    --benchmark_*) flags+=("$1") ;;
    *)
      echo "bench.sh: unknown argument '$1' (see scripts/bench.sh --help)" >&2
      exit 2
      ;;
  esac
  shift
done
if [ "$quick" = 1 ]; then
  flags=(--benchmark_min_time=0.01 --benchmark_repetitions=2 "${flags[@]}")
fi

if [ "$build" = 1 ]; then
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  ninja -C "$dir" >/dev/null
fi

programs=()
for program in "$dir"/bench/bench_*; do
  [ -f "$program" ] && [ -x "$program" ] && programs+=("$program")
done
if [ ${#programs[@]} -eq 0 ]; then
  echo "bench.sh: no benchmark programs in $dir/bench (configured with -DQZW_BENCH=OFF?)" >&2
  exit 2
fi

logs=$(mktemp -d "${TMPDIR:-/tmp}/qzw-bench.XXXXXX")
trap 'rm -rf "$logs"' EXIT
rows=$logs/rows
: >"$rows"
failed=0
for program in "${programs[@]}"; do
  name=${program##*/bench_}
  log=$logs/$name.log
  echo "bench.sh: running $name" >&2
  # (pipefail: the program's own failure fails the pipeline.)
  if ! "$program" --benchmark_color=false "${flags[@]}" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' >"$log"; then
    echo "bench.sh: $name failed; its output:" >&2
    tail -20 "$log" >&2
    failed=1
    continue
  fi
  # A ratio line: "A / B = 1.23x (target at most 1.5x): met [1.2 us / 0.98 us]"; the target
  # and the times are there when the program has them.
  before=$(wc -l <"$rows")
  sed -n -E 's/^([^ ]+) \/ ([^ ]+) = ([0-9.]+x)( \(target ([^)]*)\): (met|NOT met))?( \[(.*) \/ (.*)\])?$/\1 \/ \2\t\8\t\9\t\3\t\5\t\6/p' \
    "$log" | sed "s/^/$name\t/" >>"$rows"
  # A benchmark that could not run names why: its rows are not measured.
  sed -n -E "s/^([^ ]+) +ERROR OCCURRED: '(.*)'$/$name\t\1\t-\t-\t-\t-\tnot measured: \2/p" "$log" |
    sort -u >>"$rows"
  # A program that compares nothing itself: each of its benchmarks is a row of its own, its
  # median time (or its only time) with no baseline.
  if [ "$(wc -l <"$rows")" = "$before" ]; then
    awk -v program="$name" '
      # A time as the ratio lines give it: three digits and a unit that suits it.
      function shown(value, unit,    s, n) {
        s = value * (unit == "ns" ? 1e-9 : unit == "us" ? 1e-6 : unit == "ms" ? 1e-3 : 1)
        split("ns us ms s", units, " ")
        n = 1
        s *= 1e9
        while (n < 4 && s >= 1000) { s /= 1000; n++ }
        return sprintf("%.3g %s", s, units[n])
      }
      $2 ~ /^[0-9.]+$/ && $3 ~ /^(ns|us|ms|s)$/ {
        bench = $1
        if (bench ~ /_(mean|stddev|cv)$/) next
        if (bench ~ /_median$/) { sub(/_median$/, "", bench); median[bench] = shown($2, $3) }
        else if (!(bench in single)) single[bench] = shown($2, $3)
        if (!(bench in seen)) { seen[bench] = 1; order[++n] = bench }
      }
      END {
        for (i = 1; i <= n; i++) {
          b = order[i]
          printf "%s\t%s\t%s\t-\t-\t-\t-\n", program, b, (b in median) ? median[b] : single[b]
        }
      }' "$log" >>"$rows"
  fi
  if [ "$(wc -l <"$rows")" = "$before" ]; then
    echo "bench.sh: $name measured nothing; its output:" >&2
    tail -20 "$log" >&2
    failed=1
  fi
done

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
echo
echo "Machine: ${cpu:-unknown CPU}, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$quick" = 1 ] && echo "Quick run (--quick): a short time per benchmark; the figures are indicative only."
echo
awk -F'\t' '
  { for (i = 1; i <= 7; i++) { v = ($i == "") ? "-" : $i; cell[NR, i] = v;
      if (length(v) > width[i]) width[i] = length(v) } }
  END {
    split("program|measurement|ours|baseline|ratio|target|met", head, "|")
    for (i = 1; i <= 7; i++) if (length(head[i]) > width[i]) width[i] = length(head[i])
    line = ""; rule = ""
    for (i = 1; i <= 7; i++) {
      line = line (i < 7 ? sprintf("%-*s  ", width[i], head[i]) : head[i])
      r = ""; for (j = 0; j < width[i]; j++) r = r "-"
      rule = rule r (i < 7 ? "  " : "")
    }
    print line; print rule
    for (n = 1; n <= NR; n++) {
      line = ""
      for (i = 1; i < 7; i++)
        line = line sprintf(i >= 3 && i <= 5 ? "%*s  " : "%-*s  ", width[i], cell[n, i])
      print line cell[n, 7]
    }
  }' "$rows"

missed=$(awk -F'\t' '$7 == "NOT met" || $7 ~ /^not measured/' "$rows" | wc -l)
targets=$(awk -F'\t' '$7 != "" && $7 != "-"' "$rows" | wc -l)
echo
echo "$((targets - missed)) of $targets targets met."
if [ "$failed" = 1 ]; then
  exit 2
elif [ "$missed" -gt 0 ] && [ "$quick" = 0 ]; then
  exit 1
fi
exit 0
