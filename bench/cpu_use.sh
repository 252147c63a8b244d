#!/usr/bin/env bash
# What the real program costs the processor while a player looks at it: runs
# build/main/amber_vale on a private X display (Xvfb) and prints, for each
# stretch, the CPU time of the whole process (every thread, the video
# system's included) per second of the stretch, and the frames the main loop
# presented per second over the run (its own counters, written to the log at
# the end at the debug level).
#
#   bench/cpu_use.sh [build-dir] [-- stretch...]
#
# Stretches: "menu" (a new installation: the main menu with the name dialog
# open over it; a level and a mini-game are still to come, see actions_for).
# KILN_CPU_SECONDS is the measured time of each (default 20),
# KILN_CPU_WARMUP the time before it (default 25: the logos and loading).
# The goals: the idle menu at most 0.25 of a core and one presented frame per
# display refresh; a level with effects at most half a core. The figures are
# of a shared machine: repeat a run that looks noisy.
# Installs xvfb and xdotool when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
if [ $# -gt 0 ] && [ "$1" != "--" ]; then build=$1; shift; fi
[ "${1:-}" = "--" ] && shift
stretches=("$@")
[ ${#stretches[@]} -gt 0 ] || stretches=(menu)
seconds=${KILN_CPU_SECONDS:-20}
warmup=${KILN_CPU_WARMUP:-25}
case "$build" in /*) program="$build/main/amber_vale" ;; *) program="$PWD/$build/main/amber_vale" ;; esac
[ -x "$program" ] || { echo "no $program: build first"; exit 1; }

need=()
command -v Xvfb >/dev/null || need+=(xvfb)
command -v xdotool >/dev/null || need+=(xdotool)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
fi

work=$(mktemp -d)
xvfb=""
prog=""
cleanup() {
  [ -n "$prog" ] && kill -KILL "$prog" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A program folder of its own: the program and its data as built, and a log
# configuration that lets the loop's counters through.
mkdir "$work/program"
cp "$program" "$work/program/"
for entry in "$(dirname "$program")"/*; do
  name=$(basename "$entry")
  case "$name" in amber_vale|amber_vale.log|amber_vale.log.ini|CMakeFiles|*.cmake) ;;
    *) ln -s "$entry" "$work/program/$name" ;;
  esac
done
printf '[*] -5\n[Kiln.Loop] +*\n' >"$work/program/amber_vale.log.ini"

ticks=$(getconf CLK_TCK)
# The process's CPU time (user and system, every thread) in clock ticks.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }

# The clicks that lead to each stretch from the start, one xdotool command a
# line ("sleep N" waits). Only the menu so far: the X input xdotool makes
# does not reach the program on a display without a window manager, so the
# level and the mini-game wait for a way in.
actions_for() {
  case "$1" in
    menu) ;;
    *) echo "no way to the stretch '$1' yet" >&2; return 1 ;;
  esac
}

run_stretch() {
  local stretch=$1 display="" n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }
  done
  [ -n "$display" ] || { echo "no free X display number"; exit 1; }
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do xdotool -display "$display" getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
  rm -rf "$work/home" "$work/program/amber_vale.log"
  mkdir "$work/home"
  (cd "$work/program" && HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    DISPLAY="$display" SDL_AUDIODRIVER=dummy exec ./amber_vale >/dev/null 2>&1) &
  prog=$!
  sleep "$warmup"
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    case "$line" in
      "sleep "*) sleep "${line#sleep }" ;;
      *) eval "DISPLAY=$display xdotool $line" ;;
    esac
  done < <(actions_for "$stretch" || kill -TERM $$)
  local before after start end
  before=$(cpu_ticks "$prog"); main_before=$(cpu_ticks "$prog/task/$prog"); start=$(date +%s.%N)
  sleep "$seconds"
  after=$(cpu_ticks "$prog"); main_after=$(cpu_ticks "$prog/task/$prog"); end=$(date +%s.%N)
  kill -TERM "$prog" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$prog" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$prog" 2>/dev/null || true
  wait "$prog" 2>/dev/null || true
  prog=""
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
  # "The main loop ran N ms: U updates, F frames presented, S sleeps"
  local counters
  counters=$(grep -ho 'The main loop ran [0-9]* ms: [0-9]* updates, [0-9]* frames presented, [0-9]* sleeps' \
    "$work/program/amber_vale.log" 2>/dev/null | tail -1 || true)
  awk -v s="$stretch" -v b="$before" -v a="$after" -v mb="$main_before" -v ma="$main_after" -v t0="$start" -v t1="$end" -v hz="$ticks" -v c="$counters" '
    BEGIN {
      cores = (a - b) / hz / (t1 - t0)
      frames = "-"; updates = "-"
      if (c != "") {
        split(c, w, " ")
        ms = w[5]; frames = sprintf("%.1f", w[9] / (ms / 1000)); updates = sprintf("%.1f", w[7] / (ms / 1000))
      }
      printf "%-10s %10.3f %12.3f %14s %13s\n", s, cores, (ma - mb) / hz / (t1 - t0), frames, updates
    }'
}

printf '%-10s %10s %12s %14s %13s\n' stretch "cores" "main thread" "frames/s (run)" "updates/s"
for stretch in "${stretches[@]}"; do run_stretch "$stretch"; done
