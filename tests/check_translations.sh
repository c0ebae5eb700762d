#!/usr/bin/env bash
# Fails while a text of the window has no English: lupdate reads the sources
# into a copy of each .ts file, as `update_translations` would, and every
# entry left unfinished there (new in the sources, or never translated) is
# printed with its context.
# Usage: check_translations.sh LUPDATE SOURCE_LIST INCLUDE_DIR TS_FILE...
# SOURCE_LIST holds the translated sources, one a line; further lupdate
# options come from KORVALEN_LUPDATE_OPTIONS (space-separated).
set -uo pipefail
lupdate="$1" list="$2" include="$3"
shift 3
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

bad=0
for ts in "$@"; do
    copy="$work/$(basename "$ts")"
    cp "$ts" "$copy"
    # shellcheck disable=SC2086
    if ! "$lupdate" -silent $KORVALEN_LUPDATE_OPTIONS "@$list" -I "$include" -ts "$copy" \
        >"$work/lupdate.log" 2>&1; then
        cat "$work/lupdate.log"
        echo "lupdate failed on $ts"
        exit 2
    fi
    # One line per unfinished message: context, then its source text.
    unfinished="$(awk '
        /<name>/ { ctx = $0; gsub(/.*<name>|<\/name>.*/, "", ctx) }
        /<source>/ { src = $0; gsub(/.*<source>|<\/source>.*/, "", src) }
        /type="unfinished"/ { print ctx ": " src }
    ' "$copy")"
    if [ -n "$unfinished" ]; then
        echo "$(basename "$ts"): $(printf '%s\n' "$unfinished" | wc -l) texts without a translation:"
        printf '  %s\n' "$unfinished"
        echo "(cmake --build <build> --target update_translations, then translate them)"
        bad=1
    fi
done
exit $bad
