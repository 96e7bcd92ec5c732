#!/usr/bin/env bash
# Prepares the demo folder and starts zob there.
#
#   demo/run-demo.sh [BUILD-DIR] [zob switches...]
#
# BUILD-DIR holds the built zob and zob-tape (default: build/ beside demo/).
# The folder is $ZOB_DEMO_DIR, or $HOME/spoolwise-demo: ZOB.CMD, a ZOB.DRV
# mapping C: and D: to two sample directories, and a drive directory of
# cartridges (tape/) with set-1 to set-7 and modified; set-1 is in the
# drive, and ZOB_TAPE_CHANGER=1 lets the drive load the cartridge of the
# set zob asks for. The sample files and cartridges are made once and kept
# afterwards.
# demo-env.sh in the folder sets TAPE, PATH and the drive variables for
# using zob-tape by hand:  . ~/spoolwise-demo/demo-env.sh; zob-tape list
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bin="${1:-$here/../build}"
[ $# -gt 0 ] && shift
if [ ! -x "$bin/zob" ] || [ ! -x "$bin/zob-tape" ]; then
  echo "run-demo.sh: no built zob and zob-tape in $bin (give the build directory)" >&2
  exit 2
fi
bin="$(cd "$bin" && pwd)"
demo="${ZOB_DEMO_DIR:-$HOME/spoolwise-demo}"
mkdir -p "$demo"
demo="$(cd "$demo" && pwd)"
cp "$here/ZOB.CMD" "$demo/ZOB.CMD"

fill_c() {
  local c="$1"
  mkdir -p "$c/letters" "$c/accounts/2025" "$c/accounts/2026" "$c/src/tools"
  for i in $(seq 1 40); do
    printf 'Letter %d\n\nDear reader,\nthis is sample letter number %d of the demo drive C:.\n' \
      "$i" "$i" > "$c/letters/letter-$(printf %03d "$i").txt"
  done
  for y in 2025 2026; do
    for m in $(seq 1 12); do
      seq 1 500 | awk -v y="$y" -v m="$m" '{ printf "%d-%02d,item %d,%d.%02d\n", y, m, $1, $1 % 97, $1 % 100 }' \
        > "$c/accounts/$y/month-$(printf %02d "$m").csv"
    done
  done
  printf '#!/bin/sh\necho "hello from drive C:"\n' > "$c/src/tools/hello.sh"
  chmod +x "$c/src/tools/hello.sh"
  head -c 4194304 /dev/urandom > "$c/src/tools/data.bin"
}

fill_d() {
  local d="$1"
  mkdir -p "$d/photos/holiday" "$d/music" "$d/notes"
  for i in $(seq 1 12); do head -c $((200000 + i * 5000)) /dev/urandom > "$d/photos/holiday/img-$i.jpg"; done
  for i in $(seq 1 5); do head -c 3000000 /dev/urandom > "$d/music/track-$i.ogg"; done
  for i in $(seq 1 25); do echo "note $i: remember to back up" > "$d/notes/note-$i.txt"; done
}

[ -d "$demo/drive-c" ] || { mkdir -p "$demo/drive-c"; fill_c "$demo/drive-c"; }
[ -d "$demo/drive-d" ] || { mkdir -p "$demo/drive-d"; fill_d "$demo/drive-d"; }
cat > "$demo/ZOB.DRV" <<DRV
* The demo's drives: letter, colon, directory.
C: $demo/drive-c
D: $demo/drive-d
DRV

export TAPE="$demo/tape"
export PATH="$bin:$PATH"
# The demo's drive loads the cartridge of the set zob asks for by itself.
export ZOB_TAPE_CHANGER=1
# A cartridge for each of the seven sets a set-up can rotate and one for
# the Modified Files tape, so that "zob 5" or an unattended run on the
# stored number of sets finds its tape as well as "zob 3" does.
mkdir -p "$TAPE"
made=no
for n in 1 2 3 4 5 6 7 8; do
  name="set-$n"
  [ "$n" -eq 8 ] && name=modified
  [ -d "$TAPE/cartridges/$name" ] && continue
  zob-tape insert "$name" >/dev/null
  zob-tape label "$n" >/dev/null
  made=yes
done
[ "$made" = yes ] && zob-tape insert set-1 >/dev/null

cat > "$demo/demo-env.sh" <<ENV
# . this file to use zob-tape by hand on the demo's tape drive
export TAPE='$TAPE'
export PATH='$bin':"\$PATH"
export ZOB_DRIVE_C='$demo/drive-c' ZOB_DRIVE_D='$demo/drive-d'
export ZOB_TAPE_CHANGER=1
ENV

# what_happened CODE: what zob's exit code says about the run, from the
# history it left; the status is 0 when a back-up was recorded.
what_happened() {
  local code=$1 line="" mark="" user=no
  for a in "${@:2}"; do case "$a" in /[tT]*) user=yes ;; esac; done
  if [ "$code" -ge 1 ] && [ "$code" -le 8 ]; then
    line=$(sed -n "${code}p" LastArc.dt 2>/dev/null | tr -d '"\r')
    mark=${line:10:1}
    local tape="set $code"
    [ "$code" -eq 8 ] && tape="the Modified Files tape"
    if [ "$user" = yes ]; then
      echo "zob ended with exit code $code: $tape was recorded (user-controlled, /T: no tape program ran)"
    elif [ "$mark" = "+" ] || [ "$mark" = "D" ]; then
      echo "zob ended with exit code $code: $tape was written and verified"
    else
      echo "zob ended with exit code $code: $tape was written"
    fi
    return 0
  fi
  case "$code" in
    0) echo "zob ended with exit code 0: the back-up failed or was cancelled, and nothing was recorded" ;;
    99) echo "zob ended with exit code 99: help, a command-line error, a cancel on the main screen or another zob in the folder; nothing was recorded" ;;
    *) if [ "$code" -gt 128 ]; then
         echo "zob ended with exit code $code: signal $((code - 128)) ended it, and nothing was recorded"
       else
         echo "zob ended with exit code $code: nothing was recorded"
       fi ;;
  esac
  return 1
}

cd "$demo"
status=0
zob "$@" || status=$?
if what_happened "$status" "$@"; then
  echo "See what was written:  . $demo/demo-env.sh && zob-tape list   (scripts/demo again for the next set)"
else
  exit 1
fi
