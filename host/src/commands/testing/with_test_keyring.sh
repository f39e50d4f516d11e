#!/bin/bash
# Runs a command inside a private D-Bus session with a fresh, unlocked GNOME
# Keyring in a throwaway HOME, so tests never see or touch the user's own
# keyring. Works headless and as root.
#
#   with_test_keyring.sh <command> [args...]
set -euo pipefail

if [ -z "${FOLIORAY_TEST_KEYRING_SESSION:-}" ]; then
  export FOLIORAY_TEST_KEYRING_SESSION=1
  # dbus-daemon's note about the fd limit is harmless noise as root.
  exec dbus-run-session -- "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/folioray-keyring.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home"
export XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# An empty password would make the daemon ask for one through a GUI prompt.
eval "$(printf '%s' 'folioray-test' | gnome-keyring-daemon --unlock 2>/dev/null)"
eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)"
export GNOME_KEYRING_CONTROL

"$@"
