#!/usr/bin/env bash
# The line tools on the 100 MB ASCII file of bench/peers_files.py (1,956,885 lines),
# each beside its peer in the same round:
#   sort          "Sort lines A to Z" by code point      beside  LC_ALL=C sort
#   sort-f        the same with "Ignore case"             beside  LC_ALL=C sort -f
#   sort-locale   in the locale's order (en_US.UTF-8)     beside  sort under en_US.UTF-8
#   dedupe        "Remove duplicate lines"                beside  mawk '!seen[$0]++'
#   crlf, lf      "Convert to CR LF", "Convert to LF" on the 100 MB file of CR LF and
#                 LF lines mixed (the goal: 1.0 s)
# The peers write to a file on tmpfs (/dev/shm). Tavolin's figure is
# build/bench/commands/bench_lines: the file loaded as the program loads it, then the
# command from its handler until the new text is in the window (offscreen), with the
# process's peak resident size. Prints every run, then the medians and the median of
# Tavolin's time divided by the peer's in the same round.
#
# Usage: bench/lines_peers.sh [--rounds N] [--build DIR] [--cache DIR]
#   --build DIR   a build with -DTAVOLIN_BENCH=ON (default: build-bench of this
#                 checkout, configured and built here)
#   --cache DIR   where the generated files stay (default ~/.cache/tavolin-peers)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
checkout=$(dirname "$here")
rounds=3
build="$checkout/build-bench"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/tavolin-peers"
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --cache) cache=$2; shift 2 ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2 ;;
  esac
done

# The locale the peer and Tavolin sort in.
if ! locale -a 2>/dev/null | grep -qix 'en_US.utf8'; then
  command -v localedef >/dev/null || apt-get install -y -qq locales >/dev/null
  localedef -i en_US -f UTF-8 en_US.UTF-8
fi
command -v mawk >/dev/null || apt-get install -y -qq mawk >/dev/null
command -v bc >/dev/null || apt-get install -y -qq bc >/dev/null

if [ ! -x "$build/bench/commands/bench_lines" ]; then
  cmake -S "$checkout" -B "$build" -DTAVOLIN_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
  nice -n 5 cmake --build "$build" -j2 --target bench_lines >/dev/null
fi
bench_lines="$build/bench/commands/bench_lines"

python3 "$here/peers_files.py" "$cache" >/dev/null
file="$cache/ascii.txt"
cat "$file" >/dev/null # in the page cache
out=$(mktemp -p /dev/shm lines-peers.XXXXXX)
trap 'rm -f "$out"' EXIT

seconds() { # runs the command, prints its wall time
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

declare -A runs
peer() {
  case $1 in
    sort) seconds env LC_ALL=C sort "$file" -o "$out" ;;
    sort-f) seconds env LC_ALL=C sort -f "$file" -o "$out" ;;
    sort-locale) seconds env LC_ALL=en_US.UTF-8 sort "$file" -o "$out" ;;
    dedupe) seconds sh -c "mawk '!seen[\$0]++' '$file' > '$out'" ;;
    *) echo "" ;;
  esac
}

works="sort sort-f sort-locale dedupe crlf lf"
for round in $(seq "$rounds"); do
  for work in $works; do
    p=$(peer "$work")
    input=$file
    case $work in crlf | lf) input="$cache/mixed.txt" ;; esac
    line=$(LC_ALL=en_US.UTF-8 QT_QPA_PLATFORM=offscreen "$bench_lines" "$input" "$work")
    read -r _ t peak xpeak xadded changed <<<"$line"
    printf 'round %s %-12s tavolin %6.2f s peak %5s MiB (%s x file, +%s x) %s   peer %s\n' \
      "$round" "$work" "$t" "$peak" "$xpeak" "$xadded" "$changed" "${p:-—}"
    runs[$work.t]+="$t "
    runs[$work.peak]+="$xpeak "
    [ -n "$p" ] && runs[$work.p]+="$p " && runs[$work.r]+="$(echo "$t / $p" | bc -l) "
  done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR ? a[int((NR+1)/2)] : "")}'; }
echo
printf '%-12s %10s %12s %10s %14s\n' work tavolin "peak x file" peer "tavolin/peer"
for work in $works; do
  printf '%-12s %9.2fs %12s %10s %14s\n' "$work" "$(median <<<"${runs[$work.t]}")" \
    "$(median <<<"${runs[$work.peak]}")" "$(median <<<"${runs[$work.p]:-}")" \
    "$(median <<<"${runs[$work.r]:-}")"
done
