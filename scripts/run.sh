#!/usr/bin/env bash
# Builds if needed and starts Korvani.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset debug >/dev/null

# ---- demo server: a run whose settings name no server (or `--demo`) starts
# the seeded demo school and points this run, and only this run, at it: the
# program gets its own config, data, cache and runtime folders, the demo CA
# is trusted through that run's settings file, and no session bus is passed
# on, so demo tokens never reach the desktop keyring.
demo=0
if [[ "${1:-}" == "--demo" ]]; then
    demo=1
    shift
fi
user_settings="${XDG_CONFIG_HOME:-$HOME/.config}/Korvani/Korvani/settings.ini"
names_server() {
    [[ -f "$user_settings" ]] &&
        awk '/^\[/{s=($0=="[server]")} s && /^[[:space:]]*host[[:space:]]*=[[:space:]]*[^[:space:]]/{f=1} END{exit !f}' \
            "$user_settings"
}
if [[ $demo == 0 ]] && names_server; then
    cmake --build --preset debug --target Korvani
    exec build/debug/bin/Korvani "$@"
fi

cmake --build --preset debug --target Korvani korv_demo_server
profile="$(mktemp -d "${TMPDIR:-/tmp}/korvani-demo.XXXXXX")"
mkdir -p "$profile/config" "$profile/data" "$profile/cache" "$profile/run"
chmod 700 "$profile/run"
demo_pid=""
cleanup() {
    if [[ -n "$demo_pid" ]]; then kill "$demo_pid" 2>/dev/null || true; wait "$demo_pid" 2>/dev/null || true; fi
    rm -rf "$profile"
}
trap cleanup EXIT
build/debug/bin/korv_demo_server --settings "$profile/config/Korvani/Korvani/settings.ini" >"$profile/demo.log" 2>&1 &
demo_pid=$!
for _ in $(seq 1 300); do
    grep -q "DEMO SERVER READY" "$profile/demo.log" 2>/dev/null && break
    kill -0 "$demo_pid" 2>/dev/null || { cat "$profile/demo.log" >&2; exit 1; }
    sleep 0.1
done
grep -q "DEMO SERVER READY" "$profile/demo.log" || { echo "demo server did not start" >&2; exit 1; }
grep -v "DEMO SERVER READY" "$profile/demo.log"
env -u DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
    XDG_CACHE_HOME="$profile/cache" XDG_RUNTIME_DIR="$profile/run" build/debug/bin/Korvani "$@"
