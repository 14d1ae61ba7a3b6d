#!/bin/sh
# Runs the keyring suite of the test binary ($1) twice: once on a private session
# bus with a throw-away gnome-keyring unlocked by a throw-away password, once with
# no reachable bus. The user's own keyring and bus are never touched.
set -eu
binary=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -m 0700 "$scratch/home" "$scratch/runtime"

HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" \
  XDG_RUNTIME_DIR="$scratch/runtime" TOVANEL_REAL_KEYRING=1 \
  dbus-run-session -- sh -c '
    eval "$(printf %s throwaway-password | gnome-keyring-daemon --unlock --components=secrets)"
    export GNOME_KEYRING_CONTROL
    "$1" --gtest_filter=LibsecretKeyring.RoundTripsAgainstARealKeyring
  ' keyring-test "$binary"

env -u DISPLAY -u WAYLAND_DISPLAY HOME="$scratch/home" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/runtime/no-bus" TOVANEL_NO_SESSION_BUS=1 \
  "$binary" --gtest_filter=LibsecretKeyring.NoSessionBusIsNoAccess
