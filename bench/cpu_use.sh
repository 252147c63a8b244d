#!/usr/bin/env bash
# What the real program costs the processor while a player looks at it: runs
# build/main/amber_vale on a private X display (Xvfb) and prints, for each
# stretch, the CPU time of the whole process (every thread, the video
# system's included) and of its main thread per second of the stretch, and
# the frames the main loop presented per second over the whole run (its own
# counters, written to the log at the end at the debug level: they take in
# the loading and the way to the stretch too).
#
#   bench/cpu_use.sh [build-dir] [-- stretch...]
#
# Stretches:
#   menu       a new installation: the main menu with the name dialog open;
#   level      the first level's hidden-object game (the task list in
#              by-title mode), its first lesson closed;
#   mini_game  the shifter mini-game (the first step of the second chapter's
#              level), its first lesson closed.
# Every run has a program folder of its own with a configuration of its own
# and a new HOME. The level and the mini-game are reached the way a
# developer does: debug/@cheating with debug/@start_level_id ("0;0" the
# first level, "1;0" the second chapter's first level, the levels before it
# marked done) and debug/@skip_dialogs; the first trophy room opened in the
# run starts that level. The input, from xdotool: the name dialog answered
# ("Bench"), the menu's "Trophy room", the letter's arrow and the lesson's OK
# clicked. The window gets the input focus first (xdotool windowfocus):
# without a window manager nothing else gives it, and typed keys are lost.
# The tutor's intervals are set long, so that no further lesson covers the
# stretch. The clicks are at the places of the 1024x768 screen.
# KILN_CPU_SECONDS is the measured time of each stretch (default 20),
# KILN_CPU_WARMUP the time before the first input (default 25: the logos and
# loading). KILN_CPU_SHOTS, when set, is a folder that gets a picture of the
# screen at the end of each stretch (<stretch>.png; needs xwd and
# ImageMagick's convert), to check that the stretch was what it says.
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
  case "$name" in amber_vale|amber_vale.log|amber_vale.log.ini|config|CMakeFiles|*.cmake) ;;
    *) ln -s "$entry" "$work/program/$name" ;;
  esac
done
printf '[*] -5\n[Kiln.Loop] +*\n' >"$work/program/amber_vale.log.ini"
app_config="$(dirname "$program")/config/config.cfg.xml"
[ -f "$app_config" ] || { echo "no $app_config: build first"; exit 1; }

# The program's configuration for a stretch: the built one, with the
# developer start at the given level (none when empty).
configure() {
  local start=$1 cheating=false file="$work/program/config/config.cfg.xml"
  [ -n "$start" ] && cheating=true
  rm -rf "$work/program/config"
  cp -r "$(dirname "$app_config")" "$work/program/config"
  sed -i -e "s/start_level_id=\"[^\"]*\"/start_level_id=\"$start\" skip_dialogs=\"$cheating\"/" \
    -e "s/cheating=\"[^\"]*\"/cheating=\"$cheating\"/" \
    -e 's/play_mode_prefer="[^"]*"/play_mode_prefer="by_title"/' \
    -e 's/remind_interval="[^"]*"/remind_interval="100000"/' \
    -e 's/teach_time_interval_min="[^"]*"/teach_time_interval_min="100000"/' "$file"
  grep -q "start_level_id=\"$start\"" "$file" && grep -q " cheating=\"$cheating\"" "$file" ||
    { echo "cannot set the developer start in $file"; exit 1; }
}

ticks=$(getconf CLK_TCK)
# The process's CPU time (user and system, every thread) in clock ticks.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }

# The level each stretch starts at (see configure), and the input that leads
# to it from the start, one xdotool command a line ("sleep N" waits).
start_level_for() {
  case "$1" in
    menu) echo "" ;;
    level) echo "0;0" ;;
    mini_game) echo "1;0" ;;
    *) echo "no stretch '$1' (menu, level, mini_game)" >&2; return 1 ;;
  esac
}
actions_for() {
  [ "$1" = menu ] && return 0
  # A player named, then the menu's "Trophy room": the start level begins.
  printf '%s\n' "search --name 'Amber Vale' windowfocus --sync" "type --delay 100 Bench" "key Return" "sleep 4" \
    "mousemove 512 537 sleep 0.3 click 1" "sleep 5"
  case "$1" in
    # The letter's arrow, the level's loading, the first lesson's OK.
    level) printf '%s\n' "mousemove 931 703 sleep 0.3 click 1" "sleep 15" "mousemove 363 479 sleep 0.3 click 1" "sleep 3" ;;
    # The first lesson's OK.
    mini_game) printf '%s\n' "mousemove 510 407 sleep 0.3 click 1" "sleep 3" ;;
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
  configure "$(start_level_for "$stretch")"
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
  done < <(actions_for "$stretch")
  local before after start end
  before=$(cpu_ticks "$prog"); main_before=$(cpu_ticks "$prog/task/$prog"); start=$(date +%s.%N)
  sleep "$seconds"
  after=$(cpu_ticks "$prog"); main_after=$(cpu_ticks "$prog/task/$prog"); end=$(date +%s.%N)
  if [ -n "${KILN_CPU_SHOTS:-}" ]; then
    mkdir -p "$KILN_CPU_SHOTS"
    convert=/usr/bin/convert; [ -x "$convert" ] || convert=convert
    xwd -root -display "$display" | "$convert" xwd:- "$KILN_CPU_SHOTS/$stretch.png" || echo "no picture of $stretch" >&2
  fi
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

for stretch in "${stretches[@]}"; do start_level_for "$stretch" >/dev/null || exit 1; done
printf '%-10s %10s %12s %14s %13s\n' stretch "cores" "main thread" "frames/s (run)" "updates/s"
for stretch in "${stretches[@]}"; do run_stretch "$stretch"; done
