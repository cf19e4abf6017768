#!/usr/bin/env bash
# Start of the program against a bare GTK 3 window: exec to the shown window, each program started
# many times, interleaved, and the medians reported with their ratio.
#
#   bench/start_vs_bare.sh [runs]        (default 30 runs of each; after scripts/build release)
#
# Programs, all with TADARIMA_EXIT_AFTER_FIRST_FRAME=1 where it applies (the launcher quits when its
# window is mapped, which it does after the application's first frame):
#   bare       bench's bare_gtk_window: a 1280x720 window, ended after its first draw
#   signed-out tadarima_capture against the demo service, no session: the sign-in screen
#   signed-in  tadarima_capture against the demo service with the demo account's session (token in
#              the preference file, first-run setup done, server engine): the start-up checks'
#              page or the main shell, whichever is drawn first
# Every start gets a fresh copy of its data folder (preferences, settings); the cache folder is
# shared, as on a desktop after the first start. One untimed start of each comes first.
# Without a display the script runs itself under xvfb-run, without a session bus under
# dbus-run-session (GApplication, the accessibility bus and the Secret Service lookup then behave
# as on a desktop). Wall time is the time from exec to the process's end; cpu is user + system.
# Environment: TADARIMA_BUILD_DIR (default build/release), TADARIMA_BENCH_NICE (a nice value for the
# timed starts, e.g. -10 on a busy machine; needs root), TADARIMA_BENCH_BASELINE (the bin folder of
# an earlier release build, e.g. a copy of build/release/bin: its starts, signed-out-base and
# signed-in-base, are interleaved with the others, for a before and after under the same load).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-30}
build=${TADARIMA_BUILD_DIR:-$here/build/release}
bin="$build/bin"
bare="$bin/bare_gtk_window"
for p in "$bin/tadarima_capture" "$bin/demo_service" "$bare"; do
  [ -x "$p" ] || { echo "missing $p: scripts/build release (benchmarks on)" >&2; exit 1; }
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec dbus-run-session -- "$0" "$@"
fi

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

nice_cmd=()
[ -n "${TADARIMA_BENCH_NICE:-}" ] && nice_cmd=(nice -n "$TADARIMA_BENCH_NICE")

# CPU seconds of the shell's finished children so far (user + system). `times` runs in this shell
# (a command substitution would report a subshell's children).
child_cpu() {
  times >"$work/times"
  # second line: "XmY.YYYs XmY.YYYs"
  awk 'NR == 2 { s = 0; for (i = 1; i <= 2; i++) { split($i, a, "m"); sub("s", "", a[2]); s += a[1] * 60 + a[2] } printf "%.3f", s }' "$work/times"
}

declare -A wall cpu
# start KIND [warm]: one start; appends its wall and cpu milliseconds. A warm start is untimed and
# runs for a few seconds past its first frame, as a desktop's first start would, so what the program
# keeps for its next starts (fontconfig's cache of the app fonts) is there.
start() {
  local kind=$1 warm=${2:-} data="$work/data" report="$work/report" before after c0 c1 status=0
  rm -rf "$data" "$report"
  if [ "$kind" = bare ]; then
    mkdir -p "$data"
  else
    cp -a "$work/template/${kind%-base}" "$data"
  fi
  child_cpu >"$work/c0"
  before=$EPOCHREALTIME
  local life=(env TADARIMA_EXIT_AFTER_FIRST_FRAME=1)
  [ -n "$warm" ] && [ "$kind" != bare ] && life=(timeout -s TERM 4)
  env HOME="$work" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
    TADARIMA_BASE_URL="$url" TADARIMA_LAUNCHER_REPORT="$report" \
    "${life[@]}" "${nice_cmd[@]}" "${prog[$kind]}" >"$work/$kind.log" 2>&1 || status=$?
  after=$EPOCHREALTIME
  [ -n "$warm" ] && [ "$status" -eq 124 ] && status=0
  child_cpu >"$work/c1"
  c0=$(<"$work/c0") c1=$(<"$work/c1")
  if [ "$status" -ne 0 ] || { [ "$kind" != bare ] && ! grep -q "size=" "$report" 2>/dev/null; }; then
    echo "$kind: the start failed (status $status):" >&2
    cat "$work/$kind.log" >&2
    exit 1
  fi
  wall[$kind]+="$(awk -v a="$before" -v b="$after" 'BEGIN { printf "%.1f", (b - a) * 1000 }') "
  cpu[$kind]+="$(awk -v a="$c0" -v b="$c1" 'BEGIN { printf "%.0f", (b - a) * 1000 }') "
}

median() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m }'; }

declare -A prog=([bare]="$bare" [signed-out]="$bin/tadarima_capture" [signed-in]="$bin/tadarima_capture")
kinds=(bare signed-out signed-in)
apps=(signed-out signed-in)
if [ -n "${TADARIMA_BENCH_BASELINE:-}" ]; then
  [ -x "$TADARIMA_BENCH_BASELINE/tadarima_capture" ] || { echo "no tadarima_capture in $TADARIMA_BENCH_BASELINE" >&2; exit 1; }
  prog[signed-out-base]="$TADARIMA_BENCH_BASELINE/tadarima_capture"
  prog[signed-in-base]="$TADARIMA_BENCH_BASELINE/tadarima_capture"
  kinds=(bare signed-out-base signed-out signed-in-base signed-in)
  apps=(signed-out-base signed-out signed-in-base signed-in)
fi
for k in "${kinds[@]}"; do start "$k" warm; done  # untimed: page cache, keyring activation, caches
wall=() cpu=()
for _ in $(seq "$runs"); do
  for k in "${kinds[@]}"; do start "$k"; done
done

bare_wall=$(median <<<"${wall[bare]}")
bare_cpu=$(median <<<"${cpu[bare]}")
printf "%-15s %6s runs  median exec to shown window %7s ms  cpu %6s ms\n" bare "$runs" "$bare_wall" "$bare_cpu"
for k in "${apps[@]}"; do
  w=$(median <<<"${wall[$k]}")
  c=$(median <<<"${cpu[$k]}")
  printf "%-15s %6s runs  median exec to shown window %7s ms  cpu %6s ms  ratio %s (cpu %s)\n" "$k" "$runs" "$w" "$c" \
    "$(awk -v a="$w" -v b="$bare_wall" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v a="$c" -v b="$bare_cpu" 'BEGIN { printf "%.2f", a / b }')"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

# What the dynamic loader has to do: the application library's exported symbols and relocations,
# and the shared objects each program has loaded by its end.
objects() {
  local kind=$1
  rm -rf "$work/data" "$work"/ld.*
  if [ "$kind" = bare ]; then mkdir -p "$work/data"; else cp -a "$work/template/$kind" "$work/data"; fi
  env HOME="$work" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
    TADARIMA_BASE_URL="$url" TADARIMA_EXIT_AFTER_FIRST_FRAME=1 LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" \
    "${prog[$kind]}" >/dev/null 2>&1
  cat "$work"/ld.* | grep -o 'file=[^ ]*  *\[[0-9]*\]; *generating link map' | awk '{ print $1 }' | sort -u | wc -l
}
app="$bin/lib/libtadarima_app.so"
echo "libtadarima_app.so: $(nm -D --defined-only "$app" | wc -l) exported symbols, $(readelf -rW "$app" | grep -c ' R_X86_64_') relocations"
echo "shared objects loaded: bare $(objects bare), signed-out $(objects signed-out), signed-in $(objects signed-in)"
