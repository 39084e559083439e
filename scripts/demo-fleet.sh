#!/usr/bin/env bash
# Runs inside a private network namespace (scripts/run.sh starts it with
# unshare --net): builds a small network that exists only here, starts the demo site
# (scripts/demo-site.fleet, options in scripts/demo-fleet.args, paths there relative to
# this folder) and runs the manager, whose scans reach only those terminals.
# The manager gets a home, settings store, log folder and temporary folder of its own,
# so the user's settings, logs and a running manager of theirs are left alone.
# Usage: demo-fleet.sh <build dir> [tesmo-man arguments...]
#        demo-fleet.sh <build dir> --shell [command...]
#   --shell: instead of the window, a shell (or the command) with tesmo-cli on its PATH, in
#   the same network and with the same settings; $DEMO_BUNDLE names the fleet's bundle.
set -euo pipefail
bin=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)

bash "$here/demo-network.sh"
home=$(mktemp -d)
trap 'kill "${simpid:-}" 2>/dev/null || true; rm -rf "$home"' EXIT
# What the terminals hear and the manager's logs stay readable after the run.
demo="$bin/demo"
mkdir -p "$demo/logs"

sim="$bin/tools/terminal-sim/terminal-sim"
if [ -x "$sim" ]; then
  out="$demo/terminal-sim.log"
  (cd "$here" && exec "$sim" $(cat demo-fleet.args)) >"$out" 2>&1 &
  simpid=$!
  for _ in $(seq 100); do grep -q '^terminal-sim ready' "$out" && break; sleep 0.05; done
  if ! grep -q '^terminal-sim ready' "$out"; then
    echo "run: terminal-sim did not start:" >&2
    cat "$out" >&2
    exit 1
  fi
  echo "run: $(grep '^terminal-sim ready' "$out") on 10.77.0.0/24 (private namespace): the demo site"
  echo "run: press \"Search\" (搜索); each tab lists its type; see docs/user-guide.md"
  echo "run: the terminals log what they hear and do to $out"
else
  echo "run: terminal-sim is not built; the manager runs in an empty private network"
fi

# The site's update bundle, built with GNU tar, and the demo's own settings
# (scripts/demo-settings.ini) that point the manager at it and let the update dialog take
# ten terminals at once after a first one (the canary).
bash "$here/../tools/make-bundle/make-bundle.sh" demo "$demo/demo-bundle.tar"
mkdir -p "$home/.config/Vostrel" "$home/.local/share" "$home/tmp"
sed "s|@DEMO@|$demo|g" "$here/demo-settings.ini" >"$home/.config/Vostrel/tesmo-man.conf"
echo "run: update bundle: $demo/demo-bundle.tar (several terminals run older software;"
echo "run: select them and press \"Update device\" (升级设备): ten at a time after a first"
echo "run: one; \"Save Report\" (保存报告) offers $demo/update-report.csv)"
echo "run: manager logs: $demo/logs"

# The display's credentials stay where they are when HOME moves.
if [ -n "${DISPLAY:-}" ] && [ -z "${XAUTHORITY:-}" ] && [ -f "${HOME:-}/.Xauthority" ]; then
  export XAUTHORITY="$HOME/.Xauthority"
fi
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  TMPDIR="$home/tmp" TESMO_LOG_DIR="$demo/logs"

if [ "${1:-}" = "--shell" ]; then
  shift
  export PATH="$bin/app:$PATH" DEMO_BUNDLE="$demo/demo-bundle.tar"
  if [ $# -eq 0 ]; then
    echo "run: a shell in the demo network: try \"tesmo-cli scan\"; exit to end the demo"
    bash -i
  else
    "$@"
  fi
  exit
fi

bash "$here/with-display.sh" "$bin/app/tesmo-man" "$@"
