#!/usr/bin/env bash
# Start of the program against two peers: exec to its first frame on the screen, every program
# started many times, interleaved, with min/median/max and both ratios per start kind.
#
#   bench/start_vs_bare.sh [runs]        (default 30 runs of each; after scripts/build release)
#
# Programs:
#   bare-c      bench's bare_gtk_window: a GTK 3 C window of 1280x720
#   bare-gtkmm  bench's bare_gtkmm_window: a non-unique Gtk::Application, a 1280x720 window with one
#               label and one entry (what a gtkmm program pays before anything of its own)
#   signed-out  tadarima_capture against the demo service, no session: the sign-in screen
#   signed-in   tadarima_capture against the demo service with the demo account's session (token in
#               the preference file, first-run setup done, server engine): the start-up checks'
#               page or the main shell, whichever is drawn first
# Each start is timed by first_frame_watch: from its exec to the first damage the X server reports
# inside a window the program mapped (the server has drawn the frame), then the program is killed;
# neither its teardown nor the start of a wrapper is timed. The X server is an Xvfb of our own,
# started with -noreset (one that resets when its last client goes reloads the GL stack at every
# start), under a session bus of our own (dbus-run-session: GApplication, the accessibility bus and
# the Secret Service lookup then behave as on a desktop).
# Every start gets a fresh copy of its data folder (preferences, settings); the cache folder is
# shared, as on a desktop after the first start. One untimed start of each comes first; the
# program's runs for a few seconds past its first frame, so that what it keeps for later starts
# (fontconfig's cache of the app fonts) is there. Each round runs the kinds in a rotated order.
# The ratios are per round (a start over its peer of the same round), as min/median/max.
# Environment: TADARIMA_BUILD_DIR (default build/release), TADARIMA_BENCH_NICE (a nice value for
# everything the script starts, e.g. -10 on a busy machine; needs root), TADARIMA_BENCH_BASELINE
# (the bin folder of an earlier release build, e.g. a copy of build/release/bin: its starts,
# signed-out-base and signed-in-base, are interleaved with the others, for a before and after under
# the same load), TADARIMA_BENCH_OBJECTS (a folder: the shared objects each kind had loaded at its
# first frame, one file per kind).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-30}
build=${TADARIMA_BUILD_DIR:-$here/build/release}
bin="$build/bin"
watch="$bin/first_frame_watch"
for p in "$bin/tadarima_capture" "$bin/demo_service" "$bin/bare_gtk_window" "$bin/bare_gtkmm_window" "$watch"; do
  [ -x "$p" ] || { echo "missing $p: scripts/build release (benchmarks on)" >&2; exit 1; }
done

if [ -z "${TD_START_BENCH_INNER:-}" ]; then
  if [ -n "${TADARIMA_BENCH_NICE:-}" ]; then
    exec nice -n "$TADARIMA_BENCH_NICE" env -u TADARIMA_BENCH_NICE "$0" "$@"
  fi
  outer=$(mktemp -d)
  xvfb=
  trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$outer"' EXIT
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1920x1080x24 3>"$outer/display" >"$outer/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$outer/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$outer/xvfb.log" >&2; exit 1; }
    sleep 0.1
  done
  [ -s "$outer/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  # The bus and the services it starts write to a log; the script itself to fds 3 and 4.
  status=0
  exec 3>&1 4>&2
  env -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS DISPLAY=":$(head -n1 "$outer/display")" GDK_BACKEND=x11 \
    TD_START_BENCH_INNER=1 dbus-run-session -- "$0" "$@" >"$outer/bus.log" 2>&1 || status=$?
  exit $status
fi
exec 1>&3 2>&4 3>&- 4>&-

work=$(mktemp -d)
svc=
cleanup() {
  [ -n "$svc" ] && kill "$svc" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$bin/demo_service" --port 0 >"$work/service.log" 2>&1 &
svc=$!
url=
for _ in $(seq 100); do
  url=$(sed -n 's/^listening on //p' "$work/service.log")
  [ -n "$url" ] && break
  kill -0 "$svc" 2>/dev/null || { cat "$work/service.log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$url" ] || { echo "the demo service did not start" >&2; exit 1; }

app_id=id.tadarima.desktop
mkdir -p "$work/cache" "$work/config" "$work/template/signed-out" "$work/template/signed-in/$app_id"
cat >"$work/template/signed-in/$app_id/preferences.json" <<'JSON'
{"tadarima_assets_ready":true,"tadarima_name":"Demo Tadarima","tadarima_token":"demo-token-7","tadarima_token_place":"file","tadarima_uid":7}
JSON
chmod 700 "$work/template/signed-in/$app_id"
chmod 600 "$work/template/signed-in/$app_id/preferences.json"
echo '{"engine":"server","exploreGrid":false}' >"$work/template/signed-in/$app_id/settings.json"

declare -A prog=([bare-c]="$bin/bare_gtk_window" [bare-gtkmm]="$bin/bare_gtkmm_window"
  [signed-out]="$bin/tadarima_capture" [signed-in]="$bin/tadarima_capture")
kinds=(bare-c bare-gtkmm signed-out signed-in)
apps=(signed-out signed-in)
if [ -n "${TADARIMA_BENCH_BASELINE:-}" ]; then
  [ -x "$TADARIMA_BENCH_BASELINE/tadarima_capture" ] || { echo "no tadarima_capture in $TADARIMA_BENCH_BASELINE" >&2; exit 1; }
  prog[signed-out-base]="$TADARIMA_BENCH_BASELINE/tadarima_capture"
  prog[signed-in-base]="$TADARIMA_BENCH_BASELINE/tadarima_capture"
  kinds=(bare-c bare-gtkmm signed-out-base signed-out signed-in-base signed-in)
  apps=(signed-out-base signed-out signed-in-base signed-in)
fi

# The environment of one start of KIND, with a fresh data folder.
fresh_env() {
  local kind=$1 data="$work/data"
  rm -rf "$data"
  case $kind in
    bare-*) mkdir -p "$data" ;;
    *) cp -a "$work/template/${kind%-base}" "$data" ;;
  esac
  start_env=(env HOME="$work" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
    TADARIMA_BASE_URL="$url")
}

failed() {
  echo "$1: the start failed:" >&2
  cat "$work/$1.log" >&2
  exit 1
}

# Untimed: page cache, the accessibility bus, fontconfig's caches.
for k in "${kinds[@]}"; do
  fresh_env "$k"
  status=0
  "${start_env[@]}" timeout -s TERM 4 "${prog[$k]}" >"$work/$k.log" 2>&1 || status=$?
  [ "$status" -eq 124 ] || failed "$k"
done

declare -A wall cpu
loads=
for r in $(seq "$runs"); do
  loads+="$(cut -d' ' -f1 /proc/loadavg) "
  n=${#kinds[@]}
  for i in $(seq 0 $((n - 1))); do
    k=${kinds[$(((i + r) % n))]}
    fresh_env "$k"
    out=$("${start_env[@]}" "$watch" "${prog[$k]}" 2>"$work/$k.log") || failed "$k"
    # The application's library must have started: an empty window is drawn too.
    grep -q '\[embed\]' "$work/$k.log" && failed "$k"
    read -r ms c <<<"$out"
    wall[$k]+="$ms "
    cpu[$k]+="$c "
  done
done

# stats: min median max of the numbers on stdin.
stats() {
  tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%8.2f %8.2f %8.2f", v[1], m, v[NR] }'
}
median() { stats | awk '{ print $2 }'; }
# ratios A B: the per-round ratios of A's starts over B's.
ratios() {
  paste <(tr ' ' '\n' <<<"${wall[$1]}" | sed '/^$/d') <(tr ' ' '\n' <<<"${wall[$2]}" | sed '/^$/d') |
    awk '{ printf "%.4f ", $1 / $2 }'
}

echo "exec to the first frame on the X server, $runs interleaved runs of each (ms; cpu: the program's user + system)"
printf "%-16s %8s %8s %8s   %s\n" kind min median max "cpu median"
for k in "${kinds[@]}"; do
  printf "%-16s %s   %s\n" "$k" "$(stats <<<"${wall[$k]}")" "$(median <<<"${cpu[$k]}")"
done
echo "ratios, per round (min median max)"
for k in "${apps[@]}"; do
  for peer in bare-gtkmm bare-c; do
    printf "%-16s / %-11s %s\n" "$k" "$peer" "$(ratios "$k" "$peer" | stats)"
  done
done
echo "load average (1 min) at each round: $(stats <<<"$loads" | awk '{ printf "min %s median %s max %s", $1, $2, $3 }')"

# What the dynamic loader has to do: the application library's exported symbols and relocations,
# and the shared objects each program had loaded by its first frame.
objects() {
  local kind=$1
  rm -rf "$work"/ld.*
  fresh_env "$kind"
  "${start_env[@]}" "$watch" env LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" "${prog[$kind]}" >/dev/null 2>&1
  cat "$work"/ld.* | grep -o 'file=[^ ]*  *\[[0-9]*\]; *generating link map' | awk '{ sub("file=", "", $1); print $1 }' |
    sort -u >"$work/objects.$kind"
  [ -n "${TADARIMA_BENCH_OBJECTS:-}" ] && mkdir -p "$TADARIMA_BENCH_OBJECTS" &&
    cp "$work/objects.$kind" "$TADARIMA_BENCH_OBJECTS/$kind.txt"
  wc -l <"$work/objects.$kind"
}
app="$bin/lib/libtadarima_app.so"
echo "libtadarima_app.so: $(nm -D --defined-only "$app" | wc -l) exported symbols, $(readelf -rW "$app" | grep -c ' R_X86_64_') relocations"
line="shared objects loaded by the first frame:"
for k in "${kinds[@]}"; do line+=" $k $(objects "$k"),"; done
echo "${line%,}"
