#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, all at once: run.sh <folder of fuzz_* binaries> <seconds>
#
# Each target starts from its seeds (fuzz/corpus/<name>/, read only) and from the corpus it grew
# on earlier runs (<folder>/corpus/<name>/, where new inputs go), with the dictionary of its kind
# of input (fuzz/dict/). A failing input is saved as <folder>/artifacts/<name>-crash-... (or
# -leak-, -timeout-, -oom-); the log of each run is <folder>/logs/<name>.log. Prints one line per
# target: executions, coverage, outcome. Exits 1 when any target failed. Each target's -max_len
# is set below by the kind of its input.
set -u
bin=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$bin/corpus" "$bin/artifacts" "$bin/logs"

names=()
pids=()
for target in "$bin"/fuzz_*; do
  [ -x "$target" ] || continue
  name=${target##*/fuzz_}
  mkdir -p "$bin/corpus/$name"
  # The longest input of each kind: forms past the 16-bit counts (70,000 bytes), command-line
  # arguments and the texts the readers take of 100,000 bytes.
  case $name in
    *forms) dict=forms max_len=70000 ;;
    real_reader | integer_readers) dict=numbers max_len=100000 ;;
    design_options) dict=design max_len=100000 ;;
    *) dict=arguments max_len=100000 ;;
  esac
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len="$max_len" \
    -dict="$here/dict/$dict.dict" -print_final_stats=1 -artifact_prefix="$bin/artifacts/$name-" \
    "$bin/corpus/$name" "$here/corpus/$name" >"$bin/logs/$name.log" 2>&1 &
  names+=("$name")
  pids+=($!)
done

failed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  log="$bin/logs/$name.log"
  if wait "${pids[$i]}"; then outcome=ok; else outcome=FAILED; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
  printf '%-18s %10s runs  %-10s %s\n' "$name" "${runs:-?}" "${cov:-}" "$outcome"
  if [ "$outcome" = FAILED ]; then
    grep -E 'fuzz check failed|^input:|ERROR: |SUMMARY|Test unit written' "$log" | head -20
  fi
done
exit $failed
