#!/usr/bin/env bash
# Soak run (not in CI): for an hour (or the given seconds), inside a private network
# namespace, the SDK streams a looping file to simulated terminals while its clock steps
# an hour forward and back (tools/soak: soak-sdk), and the manager (tesmo-man, with a
# demonstration bundle) takes file-transfer churn (a simulated terminal connects,
# downloads everything and leaves, or drops in the middle of a download) and HTTP churn
# (/hello and ranges of a container's payload). Every minute one line gives the resident
# memory and descriptors of both processes and the churn's counts; the end gives the
# figures and every error. Exit status 1 when anything failed.
# Needs root (network namespaces). Usage: scripts/soak.sh [seconds]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-3600}

if [ "${TESMO_SOAK_INSIDE:-}" != 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "soak: needs root for a private network namespace" >&2
    exit 1
  fi
  bash "$top/scripts/build.sh" release >/dev/null
  exec env TESMO_SOAK_INSIDE=1 unshare --net -- bash "$0" "$seconds"
fi

# Only ever inside the fresh namespace made above: loopback, and a veth pair whose
# address the manager puts into container runners.
links=$(ip -o link show | awk -F': ' '{print $2}' | tr '\n' ' ')
if [ "$links" != "lo " ]; then
  echo "soak: not inside a fresh private network namespace (links: $links)" >&2
  exit 1
fi
ip link set lo up
ip link add soak0 type veth peer name soak1
ip link set soak0 up
ip link set soak1 up
ip addr add 10.77.0.1/24 dev soak0
addr=10.77.0.1

bin="$top/build/release"
work=$(mktemp -d)
log="$work/soak.log"
stop="$work/stop"
mkdir -p "$work/config/Vostrel" "$work/data" "$work/tmp" "$work/runtime" "$work/counts"
bash "$top/tools/make-bundle/make-bundle.sh" demo "$work/bundle.tar"
printf '[bundle]\npath=%s\n' "$work/bundle.tar" >"$work/config/Vostrel/tesmo-man.conf"
sox -n -r 48000 -c 1 -b 16 "$work/tone.wav" synth 20 sine 440 vol 0.3

say() { echo "soak: $*" | tee -a "$log"; }

pids=()
cleanup() {
  touch "$stop"
  for p in "${pids[@]}"; do
    kill "$p" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}
trap cleanup EXIT

XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" TMPDIR="$work/tmp" \
  XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
  "$bin/app/tesmo-man" -c >"$work/tesmo-man.log" 2>&1 &
man=$!
pids+=("$man")
for _ in $(seq 300); do
  grep -q "Server started on tcp port 9208" "$work/tesmo-man.log" &&
    grep -q "http server bound to tcp port 18835" "$work/tesmo-man.log" && break
  sleep 0.1
done
grep -q "Server started on tcp port 9208" "$work/tesmo-man.log" || {
  say "tesmo-man did not start"
  cat "$work/tesmo-man.log"
  exit 1
}

"$bin/tools/soak/soak-sdk" --file "$work/tone.wav" --seconds "$seconds" --terminals 4 \
  --step-seconds 300 --report-seconds 30 >"$work/soak-sdk.log" 2>&1 &
sdk=$!
pids+=("$sdk")

count() { echo $(($(cat "$work/counts/$1" 2>/dev/null || echo 0) + 1)) >"$work/counts/$1"; }
value() { cat "$work/counts/$1" 2>/dev/null || echo 0; }

# File-transfer churn: whole updates, and every fourth time a terminal that drops in the
# middle of a download (the shell's "Killed" notes for those go to churn-stderr.txt).
(
  n=0
  while [ ! -e "$stop" ]; do
    n=$((n + 1))
    if [ $((n % 4)) -eq 0 ]; then
      timeout -s KILL 0.3 "$bin/tools/terminal-sim/murlo/murlo-client" --server "$addr" \
        --arch armv7 --type speaker download:1 >/dev/null 2>&1 || true
      count murlo_dropped
    elif timeout 60 "$bin/tools/terminal-sim/murlo/murlo-client" --server "$addr" \
      --did "SOAK-$n" --arch armv7 --type speaker update >"$work/murlo-last.txt" 2>&1; then
      count murlo_ok
    else
      count murlo_failed
      { echo "--- murlo-client run $n failed:"; cat "$work/murlo-last.txt"; } >>"$work/errors.txt"
    fi
    sleep 0.2
  done
) 2>>"$work/churn-stderr.txt" &
pids+=("$!")

# HTTP churn: the greeting and ranges of the container's payload.
(
  n=0
  while [ ! -e "$stop" ]; do
    n=$((n + 1))
    from=$(((n * 7919) % 400000))
    if [ "$(timeout 30 curl -sS --fail "http://$addr:18835/hello" 2>>"$work/curl-errors.txt")" = "Hello, world!" ] &&
      [ "$(timeout 30 curl -sS --fail -r "$from-$((from + 9999))" \
        "http://$addr:18835/kub-container-firmware-data" 2>>"$work/curl-errors.txt" | wc -c)" -eq 10000 ]; then
      count http_ok
    else
      count http_failed
      echo "--- curl round $n failed" >>"$work/errors.txt"
    fi
  done
) &
pids+=("$!")

rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo -; }
fds() { ls "/proc/$1/fd" 2>/dev/null | wc -l; }

say "work folder $work; $seconds s; one line a minute"
say "t_s man_rss_kib man_fds sdk_rss_kib sdk_fds murlo_ok murlo_dropped murlo_failed http_ok http_failed"
start=$(date +%s)
manDied=0
while kill -0 "$sdk" 2>/dev/null; do
  sleep 60 &
  wait $! || true
  t=$(($(date +%s) - start))
  if ! kill -0 "$man" 2>/dev/null; then
    manDied=1
    say "t=$t tesmo-man is gone"
    break
  fi
  say "$t $(rss "$man") $(fds "$man") $(rss "$sdk") $(fds "$sdk") $(value murlo_ok)" \
    "$(value murlo_dropped) $(value murlo_failed) $(value http_ok) $(value http_failed)"
done
sdkStatus=0
wait "$sdk" || sdkStatus=$?
touch "$stop"

# Growth over the run: the last sample against the first (taken after a minute of warm-up).
say "growth, last sample / first: $(awk '$1 == "soak:" && $2 ~ /^[0-9]+$/ {
    if (!n++) { r0 = $3; f0 = $4 } r = $3; f = $4 }
  END { if (n) printf "tesmo-man rss %d -> %d KiB (x%.3f), fds %d -> %d", r0, r, r / r0, f0, f }' "$log")"
say "growth, last sample / first: $(awk '$1 == "soak-sdk:" && $2 ~ /^t=/ {
    for (i = 2; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
    if (!n++) { r0 = v["rss_kib"]; f0 = v["fds"] } r = v["rss_kib"]; f = v["fds"]; p = v["packets"] }
  END { if (n) printf "soak-sdk rss %d -> %d KiB (x%.3f), fds %d -> %d, %d audio packets", r0, r, r / r0, f0, f, p }' "$work/soak-sdk.log")"
say "soak-sdk reports (every 30 s; the last ones):"
{ grep -E "t=|ERROR|state|error" "$work/soak-sdk.log" || true; } | tail -8 | tee -a "$log"
status=0
if [ "$sdkStatus" -ne 0 ]; then
  say "ERROR soak-sdk exited with $sdkStatus"
  status=1
fi
if [ "$manDied" -ne 0 ]; then
  say "ERROR tesmo-man died"
  status=1
fi
if [ "$(value murlo_failed)" -ne 0 ] || [ "$(value http_failed)" -ne 0 ]; then
  say "ERROR churn failures:"
  head -50 "$work/errors.txt" | tee -a "$log"
  status=1
fi
if grep -qiE "ERROR: AddressSanitizer|runtime error|terminate called|Segmentation" "$work/tesmo-man.log"; then
  say "ERROR in tesmo-man's log"
  status=1
fi
say "tesmo-man warnings: $(grep -c -i "warn" "$work/tesmo-man.log" || true) lines"
say "logs in $work"
exit "$status"
