#!/usr/bin/env bash
# The window under GTK's platform theme on a real X screen (Xvfb), light and dark,
# and dark again at twice the pixel density: the desktop's palette and fonts reach
# the text area, every ribbon icon stays legible, every ribbon command within reach.
# Usage: desktop_themes.sh PATH_TO_TAVOLIN PATH_TO_TST_DESKTOP
source "$(dirname "$0")/lib.sh"
TEST_BIN=${2:?usage: desktop_themes.sh PATH_TO_TAVOLIN PATH_TO_TST_DESKTOP}
run_theme() { # expected palette, environment settings, then -- and the test functions
  local expect=$1 settings=() functions=()
  shift
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do settings+=("$1"); shift; done
  [ $# -gt 0 ] && { shift; functions=("$@"); }
  env QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=gtk3 TAVOLIN_EXPECT_PALETTE="$expect" "${settings[@]}" \
    "$TEST_BIN" "${functions[@]}" >"$WORK/test.log" 2>&1 ||
    { cat "$WORK/test.log" >&2; fail "tst_desktop ($expect ${settings[*]})"; }
  grep -q '^Totals: [0-9]* passed, 0 failed' "$WORK/test.log" || { cat "$WORK/test.log" >&2; fail "tst_desktop"; }
}
run_theme light GTK_THEME=Adwaita
run_theme dark GTK_THEME=Adwaita:dark
# At twice the density: the colours and the reach (the icons' pixels are measured at 1x).
run_theme dark GTK_THEME=Adwaita:dark QT_SCALE_FACTOR=2 -- desktopPalette everyCommandReachable
echo "desktop themes: passed"
