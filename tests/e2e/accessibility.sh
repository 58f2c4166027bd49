#!/usr/bin/env bash
# A screen reader's view of the window over AT-SPI: the ribbon's buttons can be
# pressed and their menus opened, the status line and the encoding link read out
# their text, and the link can be pressed.
source "$(dirname "$0")/atspi_lib.sh"
# Popup menus are not part of the application's tree: count the program's windows.
windows() { xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | wc -l; }
expect_menu() { # runs the AT-SPI step, then a menu window must appear; Escape closes it
  local before
  before=$(windows)
  $ATSPI "$1" || fail "AT-SPI"
  for _ in $(seq 50); do [ "$(windows)" -gt "$before" ] && break; sleep 0.1; done
  [ "$(windows)" -gt "$before" ] || fail "$1 opened no menu"
  keys Escape
  for _ in $(seq 50); do [ "$(windows)" -eq "$before" ] && return 0; sleep 0.1; done
  fail "the menu of $1 did not close"
}
start_app
type_text "hello"
keys Return
type_text "abc"
$ATSPI "text=label=  Line: 2   |   Col: 4   |   Length: 9   |   Selected: 0   |   Zoom: 100%" \
  "text=link=UTF-8" \
  "actions=About=Press" \
  "actions=New=Press,ShowMenu" \
  "actions=Text=Press,ShowMenu" \
  "actions=Save file=Press" || fail "AT-SPI"
# Pressing a button runs its command.
$ATSPI "do=About=Press" || fail "AT-SPI"
ABOUT=$(wait_window "^About$")
xdotool windowfocus "$ABOUT" 2>/dev/null || true
keys Escape
# The drop-down part of New and the drop-down button Text open their menus.
expect_menu "do=New=ShowMenu"
expect_menu "do=Text=ShowMenu"
expect_menu "do=Bullets=Press"
# Pressing the encoding link opens the encoding menu.
expect_menu "do=UTF-8=Press"
$ATSPI "do=New=Press" || fail "AT-SPI"
expect_title "Tavolin v1.1 - [ Untitled 2 ]"
echo "accessibility: passed"
