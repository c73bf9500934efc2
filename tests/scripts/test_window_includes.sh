#!/usr/bin/env bash
# The window folders meet through host interfaces: no source of one window's
# folder includes the window class of another; app/ itself connects them.
set -uo pipefail
app="$1"
folders=(editor mainwin viewer tools settings)
fails=0
for own in "${folders[@]}"; do
    for other in "${folders[@]}"; do
        [ "$own" = "$other" ] && continue
        for header in "$app/$other"/frm*.h; do
            [ -e "$header" ] || continue
            name="$(basename "$header")"
            if grep -l "#include \"$name\"" "$app/$own"/*.cpp "$app/$own"/*.h 2>/dev/null; then
                echo "FAIL: $own includes $other's $name" >&2
                fails=$((fails + 1))
            fi
        done
    done
    if grep -l '#include "AppWiring.h"' "$app/$own"/*.cpp "$app/$own"/*.h 2>/dev/null; then
        echo "FAIL: $own includes the program's wiring" >&2
        fails=$((fails + 1))
    fi
done
# Nor does one window library link another's: the editor and the settings take
# shared icons and rules from the core; only the main window hosts others' panes.
for own in editor viewer tools settings; do
    for lib in vlr_mainwin vlr_editor vlr_settingswin; do
        [[ "$lib" == "vlr_$own"* ]] && continue
        if grep -E "target_link_libraries\(.*\b$lib\b" "$app/$own/CMakeLists.txt" >/dev/null; then
            echo "FAIL: $own links $lib" >&2
            fails=$((fails + 1))
        fi
    done
done
exit $((fails > 0))
