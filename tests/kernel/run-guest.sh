#!/usr/bin/env bash
# Runs the kernel checks: boots Debian's kernel in QEMU with the initramfs of
# make-initramfs.sh, and the guest runs the checks against real USB HID
# gadgets and writes one log and exit code per check into the results folder.
#
#   run-guest.sh WORK_DIR SOURCE_DIR CHECKS_PROGRAM GADGET_PROGRAM CHECK...
#       boots the guest once for all the checks named
#   run-guest.sh --result WORK_DIR CHECK
#       prints that check's log from the last boot; exits with its result
set -uo pipefail

fail() {
  echo "kernel checks: $*" >&2
  exit 1
}

if [ "${1:-}" = "--result" ]; then
  results="$2/results"
  [ -f "$results/$3.rc" ] || fail "no result for '$3': the guest did not run it (see the test kernel.guest)"
  cat "$results/$3.log"
  rc="$(cat "$results/$3.rc")"
  [ "$rc" = 124 ] && echo "kernel checks: '$3' ran out of time in the guest" >&2
  exit "$rc"
fi

[ $# -ge 5 ] || fail "usage: run-guest.sh WORK_DIR SOURCE_DIR CHECKS_PROGRAM GADGET_PROGRAM CHECK..."
work="$1"
source="$2"
checks="$3"
gadget="$4"
shift 4
names="$*"

# Time limits, in seconds: one check, the whole guest, and QEMU itself
# (which the guest's own limit should never reach).
check_timeout=180
guest_timeout=$((120 + 190 * $#))
qemu_timeout=$((guest_timeout + 120))

qemu="$(command -v qemu-system-x86_64)" ||
  fail "qemu-system-x86_64 is not installed; scripts/setup installs it (package qemu-system-x86)"

# The newest kernel that has both an image and its modules.
kver=""
for dir in $(ls -d /lib/modules/*/ 2>/dev/null | sort -V); do
  v="$(basename "$dir")"
  [ -f "/boot/vmlinuz-$v" ] && kver="$v"
done
[ -n "$kver" ] ||
  fail "no kernel with modules under /boot and /lib/modules; scripts/setup installs one (package linux-image-amd64)"
kernel="/boot/vmlinuz-$kver"
[ -r "$kernel" ] || fail "$kernel is not readable by $(id -un); run as root or make it readable"

here="$(cd "$(dirname "$0")" && pwd)"
key="$(cat "$here/init" "$here/make-initramfs.sh" | sha1sum | cut -c1-12)"
initramfs="$work/initramfs-$kver-$key.cpio.gz"
if [ ! -f "$initramfs" ]; then
  rm -f "$work"/initramfs-*.cpio.gz
  "$here/make-initramfs.sh" "$kver" "$here/init" "$initramfs" || fail "cannot build the initramfs"
fi

results="$work/results"
rm -rf "$results"
mkdir -p "$results"
cat >"$results/guest.conf" <<EOF
CHECKS='$checks'
GADGET='$gadget'
CATALOGUE='$source/packaging/Korvalen.ini'
RULE='$source/packaging/70-korvalen-hidraw.rules'
CHECK_NAMES='$names'
CHECK_TIMEOUT=$check_timeout
GUEST_TIMEOUT=$guest_timeout
EOF

# KVM only where it works: some machines offer a writable /dev/kvm on a CPU
# without virtualisation, and there the guest never prints a line. The CPU
# must have the flag, and a bare boot under KVM must reach the console within
# a few seconds (it then stops for want of a root; that is enough).
kvm_works() {
  [ -w /dev/kvm ] || return 1
  grep -qwE 'vmx|svm' /proc/cpuinfo || return 1
  local said
  said="$(timeout -k 2 10 "$qemu" -accel kvm -nodefaults -no-reboot -display none -m 256 \
    -kernel "$kernel" -append "console=ttyS0 panic=-1 loglevel=4" -serial stdio </dev/null 2>/dev/null |
    head -c 64)"
  [ -n "$said" ]
}
accel=(-accel tcg,thread=multi)
kvm_works && accel=(-accel kvm)

# A guest that has printed nothing after this long is not booting.
silent_limit=60

echo "kernel $kver, initramfs $(basename "$initramfs"), ${accel[1]%%,*}"
start=$SECONDS
timeout -k 10 "$qemu_timeout" "$qemu" "${accel[@]}" -nodefaults -no-reboot -display none \
  -m 2048 -smp 2 -kernel "$kernel" -initrd "$initramfs" \
  -append "console=ttyS0 panic=-1 loglevel=4 no_timer_check" \
  -serial "file:$results/console.log" \
  -virtfs local,path=/,mount_tag=root,security_model=none,readonly=on,multidevs=remap \
  -virtfs "local,path=$results,mount_tag=out,security_model=none" </dev/null >"$results/qemu.log" 2>&1 &
guest=$!
silent=0
while kill -0 "$guest" 2>/dev/null && [ ! -s "$results/console.log" ]; do
  if [ $((SECONDS - start)) -ge "$silent_limit" ]; then
    silent=1
    kill "$guest"
    break
  fi
  sleep 1
done
wait "$guest"
qrc=$?
echo "guest ran $((SECONDS - start)) s"
[ $silent -eq 1 ] && qrc=125

if [ $qrc -ne 0 ] || [ ! -f "$results/done" ]; then
  echo "--- QEMU output"
  cat "$results/qemu.log"
  echo "--- guest console (last 60 lines)"
  tail -n 60 "$results/console.log" 2>/dev/null
  [ $qrc -eq 124 ] && fail "QEMU did not finish within $qemu_timeout s"
  [ $qrc -eq 125 ] && fail "the guest printed nothing within $silent_limit s (${accel[1]%%,*}); ended"
  [ $qrc -ne 0 ] && fail "QEMU could not run the guest (exit code $qrc)"
  fail "the guest stopped before it ran every check"
fi
grep -E "korvalen-guest|udevd|insmod" "$results/console.log"
for t in $names; do
  rc="$(cat "$results/$t.rc" 2>/dev/null || echo none)"
  if [ "$rc" = 0 ]; then echo "  $t: passed"; else echo "  $t: FAILED ($rc)"; fi
done
exit 0
