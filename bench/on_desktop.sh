#!/usr/bin/env bash
# Runs a benchmark that draws frames on a display as a desktop has it: an X server of its own with a
# window manager (openbox) managing the window. Without a window manager GDK asks the X server at
# every frame whether one has come, a round trip that waits until the server has drawn everything
# sent before it, so each frame would also count the server's own drawing.
#
#   bench/on_desktop.sh build/release/bin/bench_leaderboard      (after scripts/build release)
#
# Needs Xvfb (scripts/setup installs it) and openbox (apt-get install openbox).
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: bench/on_desktop.sh <benchmark> [args...]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is missing: run scripts/setup" >&2; exit 1; }
command -v openbox >/dev/null || { echo "openbox is missing: apt-get install openbox" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'kill $wm $xvfb 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$tmp"' EXIT
# A display number nobody holds; -noreset: a server that resets when its last client goes reloads
# the GL stack on the next start.
for n in $(seq 90 130); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
Xvfb ":$n" -screen 0 1920x1080x24 -noreset -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY=":$n"
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
HOME="$tmp" openbox >"$tmp/openbox.log" 2>&1 &
wm=$!
# The window manager is there once it has named its check window on the root window (the
# benchmark prints the name it found).
if command -v xprop >/dev/null; then
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
  done
else
  sleep 1
fi
"$@"
