#!/bin/sh
# Runs a test program on a private session bus with its own unlocked keyring, in a throw-away data
# and runtime directory, so no keyring of the machine is touched. The password is a throw-away one:
# with an empty one the daemon creates no login keyring and asks a prompter that cannot show.
set -e
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -m 700 "$tmp/run" "$tmp/data"
export XDG_RUNTIME_DIR="$tmp/run" XDG_DATA_HOME="$tmp/data" HOME="$tmp"
dbus-run-session -- sh -c '
  eval "$(printf "td-test" | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
  exec "$@"' sh "$@"
