#!/usr/bin/env bash
# Builds the guest's initramfs from the installed Debian packages: the static
# busybox, the guest init, and the modules that the USB gadget, the HID host
# side and the 9p root need, with their dependencies in load order.
#
#   make-initramfs.sh KERNEL_VERSION INIT_SCRIPT OUTPUT
#
# The archive is rebuilt only when the kernel or the init script changed: the
# caller keys OUTPUT by both.
set -euo pipefail

kver="$1"
init="$2"
out="$3"

moddir="/lib/modules/$kver"
busybox="$(command -v busybox || true)"
[ -f "$moddir/modules.dep" ] || { echo "no modules for kernel $kver in $moddir" >&2; exit 1; }
[ -n "$busybox" ] || { echo "busybox is not installed (package busybox-static)" >&2; exit 1; }
applets="$("$busybox" --list)"
if ! grep -qx insmod <<<"$applets" || ldd "$busybox" >/dev/null 2>&1; then
  echo "$busybox is not the static busybox (package busybox-static)" >&2
  exit 1
fi

# What the guest needs; the dependencies come from modules.dep.
wanted=(
  virtio_pci 9pnet_virtio 9p        # the host's root over 9p
  configfs libcomposite usb_f_hid   # the gadget, configured through configfs
  dummy_hcd                         # device and host side of one virtual bus
  usbhid hid-generic                # the host side's HID driver and hidraw
)

# "name path" per module, dependencies before the modules that need them.
order="$(awk -v wanted="${wanted[*]}" '
  function key(p) { sub(/.*\//, "", p); sub(/\.ko.*/, "", p); gsub(/-/, "_", p); return p }
  function visit(n,   i, d, k) {
    if (n in seen) return
    if (!(n in path)) { print "module " n " not found" > "/dev/stderr"; failed = 1; return }
    seen[n] = 1
    k = split(deps[n], d, " ")
    for (i = 1; i <= k; i++) visit(key(d[i]))
    print n, path[n]
  }
  { m = $1; sub(/:$/, "", m); n = key(m); path[n] = m; $1 = ""; deps[n] = $0 }
  END {
    k = split(wanted, w, " ")
    for (i = 1; i <= k; i++) { n = w[i]; gsub(/-/, "_", n); visit(n) }
    exit failed
  }' "$moddir/modules.dep")" || { echo "missing modules for kernel $kver" >&2; exit 1; }

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage"/{bin,modules,proc,sys,dev,root,out}
cp "$busybox" "$stage/bin/busybox"
cp "$init" "$stage/init"
chmod 755 "$stage/init"
while read -r name rel; do
  src="$moddir/$rel"
  # busybox insmod takes plain ELF objects only.
  case "$src" in
    *.ko) cp "$src" "$stage/modules/$name.ko" ;;
    *.ko.xz) xz -dc "$src" >"$stage/modules/$name.ko" ;;
    *.ko.zst) zstd -qdc "$src" >"$stage/modules/$name.ko" ;;
    *.ko.gz) gzip -dc "$src" >"$stage/modules/$name.ko" ;;
    *) echo "unknown module format: $src" >&2; exit 1 ;;
  esac
  echo "$name" >>"$stage/modules/order"
done <<<"$order"

mkdir -p "$(dirname "$out")"
(cd "$stage" && find . | sort | cpio -o -H newc --quiet | gzip -1) >"$out.tmp"
mv "$out.tmp" "$out"
