#!/usr/bin/env bash
# Back-up throughput: zob-tape writing a full back-up of a tree onto a
# directory cartridge, against plain `tar -c` of the same tree to the same
# disk, and against zob-tape without its SHA-256 digests
# (ZOB_TAPE_NO_DIGEST=1, a switch only for this measurement), in the same
# run, taking turns.
#
#   bench/backup_bench.sh [BUILD-DIR] [ROUNDS]
#
# BENCH_DIR (default /tmp/zob-bench) holds the tree (made once by trees.py,
# about 1.1 GB: 30000 small files of 1 to 32 KiB in 300 folders and four
# files of 150 MiB),
# the drive directory and the plain archive. Prints each round and the best
# and the median time of each side, and their ratios (zob-tape / tar, and
# with digests / without).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="${1:-$here/../build}"
rounds="${2:-3}"
zt="$(cd "$bin" && pwd)/zob-tape"
[ -x "$zt" ] || { echo "backup_bench.sh: no zob-tape in $bin" >&2; exit 2; }
work="${BENCH_DIR:-/tmp/zob-bench}"
tree="$work/tree"
mkdir -p "$work"

python3 "$here/trees.py" benchmark "$tree" >/dev/null
size=$(du -sb "$tree" | cut -f1)
files=$(find "$tree" -type f | wc -l)
echo "tree: $tree, $((size / 1048576)) MiB in $files files"

export TAPE="$work/drive" ZOB_DRIVE_C="$tree"
rm -rf "$TAPE"
mkdir -p "$TAPE"
"$zt" insert bench >/dev/null
# Warm the page cache so that both sides read the tree from memory.
tar -cf /dev/null -C "$tree" .

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
best_tar=999999
best_zt=999999
all_tar=""
all_zt=""
all_nd=""
for r in $(seq 1 "$rounds"); do
  rm -f "$work/plain.tar"
  t0=$(now)
  tar -cf "$work/plain.tar" -C "$tree" .
  sync -f "$work/plain.tar" 2>/dev/null || sync
  t1=$(now)
  rm -f "$work/plain.tar"
  "$zt" check >/dev/null
  t2=$(now)
  "$zt" backup C 1 </dev/null >/dev/null
  sync -f "$TAPE/cartridges/bench/0001.tar" 2>/dev/null || sync
  t3=$(now)
  "$zt" check >/dev/null
  t4=$(now)
  ZOB_TAPE_NO_DIGEST=1 "$zt" backup C 1 </dev/null >/dev/null
  sync -f "$TAPE/cartridges/bench/0001.tar" 2>/dev/null || sync
  t5=$(now)
  tt=$(calc "$t1 - $t0")
  tz=$(calc "$t3 - $t2")
  tn=$(calc "$t5 - $t4")
  printf 'round %d: tar -c %.2f s   zob-tape backup %.2f s   without digests %.2f s\n' "$r" "$tt" "$tz" "$tn"
  all_tar="$all_tar $tt"
  all_zt="$all_zt $tz"
  all_nd="$all_nd $tn"
  best_tar=$(calc "($tt < $best_tar) ? $tt : $best_tar")
  best_zt=$(calc "($tz < $best_zt) ? $tz : $best_zt")
done
median() { printf '%s\n' $1 | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
med_tar=$(median "$all_tar")
med_zt=$(median "$all_zt")
med_nd=$(median "$all_nd")
printf 'median: tar -c %.2f s, zob-tape %.2f s, ratio %.3f\n' "$med_tar" "$med_zt" "$(calc "$med_zt / $med_tar")"
printf 'median: zob-tape with digests %.2f s, without %.2f s, digests cost %.1f%%\n' "$med_zt" "$med_nd" \
  "$(calc "($med_zt - $med_nd) / $med_nd * 100")"
ratio=$(calc "$best_zt / $best_tar")
printf 'best: tar -c %.2f s (%.0f MiB/s), zob-tape %.2f s (%.0f MiB/s), ratio %.3f (goal: at most 1.05)\n' \
  "$best_tar" "$(calc "$size / 1048576 / $best_tar")" \
  "$best_zt" "$(calc "$size / 1048576 / $best_zt")" "$ratio"
