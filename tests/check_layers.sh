#!/usr/bin/env bash
# Keeps the dependencies one-way: the window (src/app) composes the parts, the
# parts stand on the GUI-free core/ rules and the device backend, and nothing
# below reaches up. Prints every include that breaks that and fails then.
# Usage: check_layers.sh SOURCE_DIR QT_WIDGETS_INCLUDE_DIR [HEADLESS_FILE...]
set -uo pipefail
root="$1"
widgets_dir="$2"
shift 2
cd "$root/src" || exit 2

# Every class header of Qt Widgets (QWidget, QLabel, ...), and the chart.
widget_headers="$(ls "$widgets_dir" | grep -E '^Q[A-Za-z]+$' | tr '\n' '|')qcustomplot.h|QtWidgets"
widget_headers="${widget_headers%|}"
bad=0
report() {
    echo "layer violation: $1"
    bad=1
}

# Project includes of a file, one per line.
project_includes() { grep -hoE '^#include "[^"]+"' "$1" | sed -E 's/#include "(.*)"/\1/'; }
widget_includes() { grep -hnE "^#include <($widget_headers)(\\.h)?>" "$1"; }

while IFS= read -r f; do
    case "$f" in
    app/*) continue ;;
    esac
    while IFS= read -r inc; do
        case "$inc" in
        app/*) report "$f includes $inc: only the window includes app/" ;;
        esac
        case "$f" in
        */core/*)
            case "$inc" in
            */core/*) ;;
            *) report "$f includes $inc: core/ stands on core/ alone" ;;
            esac
            ;;
        device/backend/*)
            case "$inc" in
            */core/* | device/backend/*) ;;
            *) report "$f includes $inc: the backend stands on core/ alone" ;;
            esac
            ;;
        widgets/*)
            case "$inc" in
            widgets/* | */core/*) ;;
            *) report "$f includes $inc: shared controls know no part" ;;
            esac
            ;;
        cli/*)
            case "$inc" in
            widgets/* | *Part.h) report "$f includes $inc: the command-line tool runs without a screen" ;;
            esac
            ;;
        esac
    done < <(project_includes "$f")
    case "$f" in
    */core/* | device/backend/* | cli/*)
        if w="$(widget_includes "$f")" && [ -n "$w" ]; then
            report "$f includes Qt Widgets: ${w//$'\n'/, }"
        fi
        ;;
    esac
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's#^\./##' | sort)

# What runs without a screen must not pull in widgets, nor a part that has them.
for f in "$@"; do
    rel="${f#src/}"
    [ -f "$rel" ] || { report "headless source $f is missing"; continue; }
    if w="$(widget_includes "$rel")" && [ -n "$w" ]; then
        report "$rel is headless but includes Qt Widgets: ${w//$'\n'/, }"
    fi
    while IFS= read -r inc; do
        case "$inc" in
        widgets/* | *Part.h | app/*) report "$rel is headless but includes $inc" ;;
        esac
    done < <(project_includes "$rel")
done

if [ "$bad" -ne 0 ]; then
    echo "layers: FAILED"
    exit 1
fi
echo "layers: app -> parts -> core/backend, nothing reaches up"
