#!/bin/sh
# Runs a test program on a private session bus with its own unlocked keyring, in a throw-away data
# and runtime directory, so no keyring of the machine is touched. The password is a throw-away one:
# with an empty one the daemon creates no login keyring and asks a prompter that cannot show.
# With --no-login-keyring first, the daemon has no keyring at all: the first store asks to create
# one (the "new keyring" prompt of a desktop without a default keyring), which nobody answers here.
set -e
login=yes
if [ "$1" = "--no-login-keyring" ]; then login=no; shift; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -m 700 "$tmp/run" "$tmp/data"
export XDG_RUNTIME_DIR="$tmp/run" XDG_DATA_HOME="$tmp/data" HOME="$tmp" TD_KEYRING_LOGIN=$login
dbus-run-session -- sh -c '
  if [ "$TD_KEYRING_LOGIN" = yes ]; then
    eval "$(printf "td-test" | gnome-keyring-daemon --unlock --components=secrets)"
  else
    eval "$(gnome-keyring-daemon --start --components=secrets)"
  fi
  export GNOME_KEYRING_CONTROL
  exec "$@"' sh "$@"
