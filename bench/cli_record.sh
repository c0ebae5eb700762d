#!/usr/bin/env bash
# korvalen-cli record --format csv from the simulated device at 24000 stream
# reports a second for 30 s: samples per second written, reports lost, CPU.
#
#   bench/cli_record.sh [KORVALEN_CLI] [SECONDS] [RATE]
#
# The machine is shared: the load average is printed beside the figures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$root/build/test/korvalen-cli}"
seconds="${2:-30}"
rate="${3:-24000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/time -f '%U %S %e %M' -o "$work/time" \
  "$cli" record sim --sim-rate "$rate" --format csv -o "$work/rec.csv" --seconds "$seconds" \
  2>"$work/err" || { cat "$work/err"; exit 1; }
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

read -r user sys wall maxkb <"$work/time"
rows=$(($(wc -l <"$work/rec.csv") - 1))
summary="$(grep 'record: .* samples in' "$work/err" | tail -1)"
lost="$(sed -E 's/.*, ([0-9?]+) reports lost.*/\1/' <<<"$summary")"
asked=$((rate * 5 * ${seconds%.*}))
bytes=$(stat -c %s "$work/rec.csv")

echo "korvalen-cli record --format csv, sim at $rate stream reports/s (5 samples each), ${seconds} s"
echo "load average before / after:   $load_before / $load_after  ($(nproc) cores)"
echo "samples written:                $rows of $asked the device made ($(awk -v r="$rows" -v a="$asked" 'BEGIN{printf "%.1f", 100*r/a}') %)"
echo "samples per second written:     $(awk -v r="$rows" -v s="$seconds" 'BEGIN{printf "%.0f", r/s}')"
echo "reports lost (device queue):    $lost of $((rate * ${seconds%.*}))"
echo "CPU: user $user s, sys $sys s over $wall s wall: $(awk -v u="$user" -v s="$sys" -v w="$wall" 'BEGIN{printf "%.0f", 100*(u+s)/w}') % of one core"
echo "peak memory:                    $((maxkb / 1024)) MB"
echo "CSV written:                    $((bytes / 1000000)) MB"
echo "last progress line:             $(grep -v 'samples in' "$work/err" | grep 'record:' | tail -1)"
