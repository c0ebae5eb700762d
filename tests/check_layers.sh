#!/usr/bin/env bash
# Keeps the dependencies one-way: the window (src/app) composes the parts, the
# parts and the command-line tool stand on the headless session (src/session),
# the session on the engines (each part's engine/), which stand beside each
# other without knowing one another, and all of them on the GUI-free core/
# rules and the device backend; nothing below reaches up. The folder decides
# what a file may include. Prints every include that breaks that and fails
# then.
# Usage: check_layers.sh SOURCE_DIR QT_WIDGETS_INCLUDE_DIR
set -uo pipefail
root="$1"
widgets_dir="$2"
shift 2
cd "$root/src" || exit 2

# Every class header of Qt Widgets (QWidget, QLabel, ...), and the chart.
widget_headers="$(ls "$widgets_dir" | grep -E '^Q[A-Za-z]+$' | tr '\n' ' ') qcustomplot.h QtWidgets"

find . \( -name '*.h' -o -name '*.cpp' \) | sed 's#^\./##' | sort |
    xargs grep -HE '^#include ["<][^">]+[">]' /dev/null |
    awk -v widgets="$widget_headers" '
    BEGIN {
        n = split(widgets, w, " "); for (i = 1; i <= n; i++) widget[w[i]] = 1
        bad = 0
    }
    function report(msg) { print "layer violation: " msg; bad = 1 }
    {
        file = $0; sub(/:.*/, "", file)
        inc = $0; sub(/^[^:]*:#include [<"]/, "", inc); sub(/[>"].*$/, "", inc)
        seen[file] = 1
        local_inc = ($0 ~ /#include "/)
        base = inc; sub(/\.h$/, "", base)
        is_widget = !local_inc && ((inc in widget) || (base in widget))
        if (local_inc && file !~ /^app\// && inc ~ /^app\//)
            report(file " includes " inc ": only the window includes app/")
        if (file ~ /\/core\// && local_inc && inc !~ /\/core\//)
            report(file " includes " inc ": core/ stands on core/ alone")
        if (file ~ /^device\/backend\// && local_inc && inc !~ /\/core\// && inc !~ /^device\/backend\//)
            report(file " includes " inc ": the backend stands on core/ alone")
        if (file ~ /^widgets\// && local_inc && inc !~ /^widgets\// && inc !~ /\/core\//)
            report(file " includes " inc ": shared controls know no part")
        if (file ~ /^cli\// && local_inc && (inc ~ /^widgets\// || inc ~ /Part\.h$/))
            report(file " includes " inc ": the command-line tool runs without a screen")
        if ((file ~ /\/core\// || file ~ /^device\/backend\// || file ~ /^cli\//) && is_widget)
            report(file " includes Qt Widgets (" inc ")")
        if (file ~ /\/engine\//) {
            if (is_widget) report(file " is headless but includes Qt Widgets (" inc ")")
            part = file; sub(/\/.*/, "", part)
            if (local_inc && inc ~ /^session\//)
                report(file " includes " inc ": an engine knows nothing of the session above it")
            else if (local_inc && inc ~ /\/engine\// && inc !~ ("^" part "/engine/"))
                report(file " includes " inc ": engines stand beside each other; the session joins them")
            else if (local_inc && inc !~ /\/engine\// && inc !~ /\/core\// && inc !~ /^device\/backend\//)
                report(file " is headless but includes " inc ": engine/ stands on its own engine/, core/ and the backend")
        }
        if (file ~ /^session\//) {
            if (is_widget) report(file " is headless but includes Qt Widgets (" inc ")")
            if (local_inc && inc !~ /^session\// && inc !~ /\/engine\// && inc !~ /\/core\// && inc !~ /^device\/backend\//)
                report(file " includes " inc ": the session stands on the engines, core/ and the backend")
        }
        if (file ~ /^cli\// && local_inc && inc ~ /\// && inc !~ /^cli\// && inc !~ /^session\// && inc !~ /\/engine\// && inc !~ /\/core\// && inc !~ /^device\/backend\//)
            report(file " includes " inc ": the command-line tool stands on the headless folders alone")
    }
    END {
        if (bad) { print "layers: FAILED"; exit 1 }
        print "layers: app -> parts -> session -> engines -> core/backend, nothing reaches up"
    }'
