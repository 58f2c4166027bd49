# Sourced, first thing, by the tests that read the window over AT-SPI: the test runs in
# a session bus of its own (the accessibility bus starts from it on demand), then sets
# up as lib.sh does, with Qt's accessibility on and $ATSPI to run atspi.py steps.
if [ -z "${TAVOLIN_OWN_SESSION_BUS:-}" ]; then
  export TAVOLIN_OWN_SESSION_BUS=1
  exec dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
ATSPI="/usr/bin/python3 $HERE/atspi.py"
