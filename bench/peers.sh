#!/usr/bin/env bash
# Tavolin side by side with Geany (and Kate with --kate), in interleaved rounds on the
# same generated files, each run under Xvfb in a fresh home with a hot file cache.
#
# A run starts the editor with the work's file(s) and measures the time until a shown
# window of the editor names the file in its title and then answers a window
# manager's ping (_NET_WM_PING, answered only from the event loop): the window is idle
# with the file shown. Memory is the peak resident size (VmHWM) once it is idle.
# Works:
#   start     start with a 1 KB file
#   many      start with 50 small files, until the last of them is shown
#   many1000  the same with 1,000 small files
#   many2000  the same with 2,000 small files
#   ascii     open 100 MB of code-like ASCII lines
#   utf8      open 100 MB mixing Cyrillic, CJK and Latin
#   mixed     open 100 MB with CR LF and LF endings mixed
#   utf16     open 50 MB of the mixed scripts in UTF-16 LE
#   line20    open a file of one 20 MB line
#   big       open 1 GB (the ASCII file ten times; only with --big)
#   typing    at the end of the 100 MB ASCII file, letters typed at a steady pace:
#             the editor's CPU time (all threads, /proc/PID/stat) per key
# Prints every run, then per work the median of each editor (wall time, the editor's
# CPU time until idle, which a busy machine disturbs less, and memory) and the median
# over the rounds of Tavolin's figure divided by the best peer's in the same round. Beside it,
# "rg -i --count-matches" on the 100 MB files (Tavolin's Count: bench/search).
#
# Usage: bench/peers.sh [--rounds N] [--kate] [--big] [--build DIR] [--cache DIR] [--works "W..."]
#   --build DIR   a Tavolin build (default: build-test of this checkout if it has the
#                 program, else build-peers, configured and built here)
#   --cache DIR   where the generated files stay (default ~/.cache/tavolin-peers)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
checkout=$(dirname "$here")
rounds=3
with_kate=0
with_big=0
build=""
cache="${XDG_CACHE_HOME:-$HOME/.cache}/tavolin-peers"
works="start many many1000 many2000 ascii utf8 mixed utf16 line20 typing"
typing_keys=100 # letters typed per run ...
typing_pace=50  # ... one every this many ms

while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --kate) with_kate=1; shift ;;
    --big) with_big=1; shift ;;
    --build) build=$2; shift 2 ;;
    --cache) cache=$2; shift 2 ;;
    --works) works=$2; shift 2 ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2 ;;
  esac
done
[ "$with_big" = 1 ] && [[ " $works " != *" big "* ]] && works="$works big"

editors=(tavolin geany)
[ "$with_kate" = 1 ] && editors+=(kate)

# --- what the benchmark needs ---------------------------------------------------------

install_needs() {
  local missing=() pair
  local needs=(geany:geany Xvfb:xvfb xdotool:xdotool xdpyinfo:x11-utils rg:ripgrep python3:python3)
  [ "$with_kate" = 1 ] && needs+=(kate:kate)
  for pair in "${needs[@]}"; do
    command -v "${pair%%:*}" >/dev/null || missing+=("${pair#*:}")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

tavolin_binary() {
  if [ -z "$build" ]; then
    build="$checkout/build-test"
    [ -x "$build/app/tavolin" ] || build="$checkout/build-peers"
  fi
  if [ ! -x "$build/app/tavolin" ]; then
    echo "building Tavolin in $build" >&2
    cmake -S "$checkout" -B "$build" >/dev/null
    cmake --build "$build" --target tavolin -j"$(nproc)" >/dev/null
  fi
  readlink -f "$build/app/tavolin"
}

editor_version() {
  case $1 in
    tavolin) echo "Tavolin ($(git -C "$checkout" rev-parse --short HEAD))" ;;
    geany) geany --version 2>/dev/null | head -n1 ;;
    kate) kate --version 2>/dev/null | tail -n1 ;;
  esac
}

# --- the display and the runs ---------------------------------------------------------

work=$(mktemp -d)
xvfb=""
pid=""
cleanup() {
  stop_editor
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_display() {
  Xvfb -displayfd 5 -noreset -screen 0 1600x1200x24 -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    if [ -s "$work/display" ]; then
      DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
      export DISPLAY
      xdpyinfo >/dev/null 2>&1 && return 0
    fi
    sleep 0.1
  done
  echo "no Xvfb display could be started" >&2
  exit 1
}

# Starts an editor in a fresh home and runtime folder (its own instance, default
# settings, no saved session) with the given files; sets pid.
start_editor() {
  local editor=$1 home
  shift
  home=$(mktemp -d "$work/home.XXXX")
  mkdir -p "$home/config" "$home/data" "$home/cache" "$home/state" "$home/run"
  chmod 700 "$home/run"
  local command=("$tavolin")
  case $editor in
    geany) command=(geany --new-instance) ;;
    kate) command=(kate --new) ;;
  esac
  # No session bus: none of them needs one to edit, and without an address D-Bus
  # would launch a bus of its own for the run.
  env DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state" \
    XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb \
    "${command[@]}" "$@" >"$work/editor.log" 2>&1 &
  pid=$!
}

stop_editor() {
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}

peak_mib() { awk '/^VmHWM/ {printf "%d", $2 / 1024}' "/proc/$1/status"; }
cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) * 1000 / hz}' "/proc/$1/stat"; }

files_of() { # WORK → the files it opens
  case $1 in
    start) echo "$cache/small.txt" ;;
    many) printf '%s\n' "${many[@]}" ;;
    many1000) printf '%s\n' "${many2000[@]:0:1000}" ;;
    many2000) printf '%s\n' "${many2000[@]}" ;;
    ascii | typing) echo "$cache/ascii.txt" ;;
    utf8 | mixed | utf16 | line20 | big) echo "$cache/$1.txt" ;;
  esac
}

# Opens the work's files in the editor and waits until it is idle with the last of them
# shown (all three editors show the last file named on the command line);
# sets seconds, cpu (the editor's CPU seconds until then), win and peak (the editor
# keeps running).
open_idle() {
  local editor=$1 what=$2 files since out timeout=60
  mapfile -t files < <(files_of "$what")
  case $what in big | many1000 | many2000) timeout=300 ;; esac
  since=$EPOCHREALTIME
  start_editor "$editor" "${files[@]}"
  if ! out=$(python3 "$here/xidle.py" wait "$pid" "$since" "$(basename "${files[-1]}" | sed 's/\./\\./g')" "$timeout"); then
    seconds="" cpu="" win="" peak=""
    return 1
  fi
  read -r win seconds <<<"$out"
  cpu=$(echo "$(cpu_ms "$pid") / 1000" | bc -l)
  sleep 0.3
  peak=$(peak_mib "$pid")
}

# Letters at a steady pace at the end of the file: CPU ms of the editor per key.
typing_cpu() {
  local win=$1 before text
  xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
  xdotool key ctrl+End
  python3 "$here/xidle.py" ping "$win" 60 >/dev/null
  sleep 0.5
  text=$(python3 -c "print(('lorem ipsum dolor sit amet ' * 10)[:$typing_keys])")
  before=$(cpu_ms "$pid")
  xdotool type --delay "$typing_pace" "$text"
  python3 "$here/xidle.py" ping "$win" 60 >/dev/null
  sleep 0.5
  echo "($(cpu_ms "$pid") - $before) / $typing_keys" | bc -l
}

# "work editor round" → the run's figure, peak memory and CPU until idle (read by name
# in figures_of and ratio_of)
declare -A result memory cpu_until

# shellcheck disable=SC2034 # the tables are read by name
run_one() { # ROUND WORK EDITOR
  local round=$1 what=$2 editor=$3 seconds cpu win peak figure unit=s
  if ! open_idle "$editor" "$what"; then
    printf 'round %d  %-7s %-8s did not finish\n' "$round" "$what" "$editor"
    stop_editor
    return 0
  fi
  figure=$seconds
  if [ "$what" = typing ]; then
    figure=$(typing_cpu "$win")
    unit="ms CPU per key"
    peak=$(peak_mib "$pid")
  fi
  stop_editor
  result["$what $editor $round"]=$figure
  memory["$what $editor $round"]=$peak
  cpu_until["$what $editor $round"]=$cpu
  printf 'round %d  %-7s %-8s %8.3f %s (%.2f s CPU until idle), peak %s MiB\n' \
    "$round" "$what" "$editor" "$figure" "$unit" "$cpu" "$peak"
}

warm_cache() { cat "$cache"/*.txt "$cache"/many/*.txt "$cache"/many2000/*.txt >/dev/null; }

rg_seconds() { # WORD FILE → seconds of one count
  local since=$EPOCHREALTIME
  rg -i --count-matches -- "$1" "$2" >/dev/null
  echo "$EPOCHREALTIME - $since" | bc -l
}

# --- the summary ----------------------------------------------------------------------

median() { sort -g | awk '{v[NR] = $1} END {if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

figures_of() { # WORK EDITOR TABLE → the figures over the rounds, one a line
  local -n table=$3
  local r
  for r in $(seq "$rounds"); do
    [ -n "${table["$1 $2 $r"]:-}" ] && echo "${table["$1 $2 $r"]}"
  done
  return 0
}

ratio_of() { # WORK TABLE → the median over rounds of Tavolin's figure / the best peer's
  local -n figures=$2
  local r e best ours v
  for r in $(seq "$rounds"); do
    ours=${figures["$1 tavolin $r"]:-}
    best=""
    for e in "${editors[@]:1}"; do
      v=${figures["$1 $e $r"]:-}
      [ -z "$v" ] && continue
      if [ -z "$best" ] || (($(echo "$v < $best" | bc -l))); then best=$v; fi
    done
    [ -n "$ours" ] && [ -n "$best" ] && echo "$ours / $best" | bc -l
  done | median
}

summary() {
  local what e cell
  echo
  printf '| Work |'
  for e in "${editors[@]}"; do printf ' %s |' "$(editor_version "$e")"; done
  printf ' Tavolin / best peer |\n|---|'
  for e in "${editors[@]}"; do printf -- '---|'; done
  printf -- '---|\n'
  for what in $works; do
    printf '| %s |' "$what"
    for e in "${editors[@]}"; do
      cell=$(figures_of "$what" "$e" result | median)
      if [ -z "$cell" ]; then printf ' — |'; continue; fi
      if [ "$what" = typing ]; then
        printf ' %.2f ms, %s MiB |' "$cell" "$(figures_of "$what" "$e" memory | median)"
      else
        printf ' %.2f s (CPU %.2f s), %s MiB |' "$cell" "$(figures_of "$what" "$e" cpu_until | median)" \
          "$(figures_of "$what" "$e" memory | median)"
      fi
    done
    cell=$(ratio_of "$what" result)
    if [ -z "$cell" ]; then
      printf ' — |\n'
    elif [ "$what" = typing ]; then
      printf ' %.2f×, %.2f× memory |\n' "$cell" "$(ratio_of "$what" memory)"
    else
      printf ' %.2f× time, %.2f× memory |\n' "$cell" "$(ratio_of "$what" memory)"
    fi
  done
  printf '\nrg -i --count-matches (median of %d): needle in 100 MB ASCII %.3f s, привет in 100 MB UTF-8 %.3f s\n' \
    "$rounds" "$(printf '%s\n' "${rg_ascii[@]}" | median)" "$(printf '%s\n' "${rg_utf8[@]}" | median)"
}

# --- the run --------------------------------------------------------------------------

install_needs
tavolin=$(tavolin_binary)
big_flag=()
[ "$with_big" = 1 ] && big_flag=(--big)
python3 "$here/peers_files.py" "$cache" "${big_flag[@]}"
many=()
for i in $(seq -w 1 50); do many+=("$cache/many/f$i.txt"); done
many2000=()
for i in $(seq -w 1 2000); do many2000+=("$cache/many2000/f$i.txt"); done
start_display
echo "$(date -u '+%F %R UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, $tavolin"
rg_ascii=()
rg_utf8=()
for round in $(seq "$rounds"); do
  warm_cache
  rg_ascii+=("$(rg_seconds needle "$cache/ascii.txt")")
  rg_utf8+=("$(rg_seconds привет "$cache/utf8.txt")")
  for what in $works; do
    # each round starts with another editor, so that none always runs first
    for i in "${!editors[@]}"; do
      run_one "$round" "$what" "${editors[$(((i + round) % ${#editors[@]}))]}"
    done
  done
done
summary
