#!/bin/sh
# private-xvfb.sh SCREEN COMMAND [ARG...]
# Runs COMMAND on an Xvfb of its own. The server picks a free display itself (-displayfd), so tests
# running side by side never share or race for one: a shared display ends under the other test, and
# a wrapper that runs out of tries runs its command on a display it never started.
# -noreset: a bare server resets when its last client leaves, and a client connecting during the reset
# (a report helper that took a screenshot and then opens its dialog) is turned away. A desktop session's
# server never resets while the session lasts.
set -u
screen="$1"
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/private-xvfb.XXXXXX") || exit 125
number="$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$number" >"$dir/server.log" 2>&1 &
server=$!
stop() {
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -rf "$dir"
}
# The server writes its display number once it accepts connections.
waited=0
while ! grep -q '^[0-9][0-9]*$' "$number" 2>/dev/null; do
    if ! kill -0 "$server" 2>/dev/null || [ "$waited" -ge 1200 ]; then
        echo "private-xvfb: Xvfb did not start:" >&2
        cat "$dir/server.log" >&2
        stop
        exit 125
    fi
    sleep 0.05
    waited=$((waited + 1))
done
DISPLAY=":$(cat "$number")" "$@"
status=$?
stop
exit "$status"
