#!/usr/bin/env bash
# The real window on a real X server: starts its own Xvfb, opens the program
# without options, checks where and how large its window is, presses "Redraw
# Diagram" with the mouse as a user would, and checks the picture on screen
# against the program's own headless drawing of the chart.
#
#   window_e2e.sh PROGRAM
#
# OSTRIVAL_E2E_SHOT=FILE keeps the screenshot after the press.
set -euo pipefail

program=${1:?usage: window_e2e.sh PROGRAM}
for tool in Xvfb xdotool xwininfo xprop import stream od cmp; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/deps.sh installs it)"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/ostrival-e2e.XXXXXX")
xvfb_pid=""
app_pid=""
stop() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
cleanup() {
    stop "$app_pid"
    stop "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

failures=0
check() {  # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAIL: $what"
        failures=$((failures + 1))
    fi
}

# --- an X server of our own, on a display number it picks itself ---------
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
unset XAUTHORITY
echo "Xvfb on $DISPLAY"

# --- the window -------------------------------------------------------------
# Under AddressSanitizer, its strict string checks take libxkbcommon-x11's
# strndup of an X reply (not NUL-terminated, and read only up to its length)
# for an overflow; the rest of its checks stay on.
QT_QPA_PLATFORM=xcb ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0" \
    "$program" </dev/null >"$work/app.log" 2>&1 &
app_pid=$!
wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ostrival$' | head -n 1) || true
[ -n "$wid" ] || { echo "FAIL: no visible window named Ostrival"; cat "$work/app.log"; exit 1; }

info=$(xwininfo -id "$wid")
field() { sed -n "s/^ *$1: *\\(-\\?[0-9]*\\).*/\\1/p" <<<"$info"; }
check "client area 310 x 361 (got $(field Width) x $(field Height))" \
    test "$(field Width)x$(field Height)" = 310x361
check "at (224, 114) (got $(field 'Absolute upper-left X'), $(field 'Absolute upper-left Y'))" \
    test "$(field 'Absolute upper-left X'),$(field 'Absolute upper-left Y')" = 224,114
hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
check "a window manager is told the size is fixed" \
    grep -q "minimum size: 310 by 361" <<<"$hints"
check "... at both ends" grep -q "maximum size: 310 by 361" <<<"$hints"

# --- pictures ---------------------------------------------------------------
# rgb FILE.png OUT.rgb [GEOMETRY]: raw 8-bit RGB of the picture or a part of it.
rgb() {
    if [ $# -gt 2 ]; then
        stream -map rgb -storage-type char -extract "$3" "$1" "$2"
    else
        stream -map rgb -storage-type char "$1" "$2"
    fi
}
# pixel FILE.rgb WIDTH X Y: "R G B"
pixel() {
    od -An -v -tu1 -j $((($4 * $2 + $3) * 3)) -N 3 "$1" | xargs
}
shoot() {
    import -window "$wid" "$work/$1.png" && rgb "$work/$1.png" "$work/$1.rgb"
}

# The chart as the program draws it headless; it lies at (8, 64) in the window.
"$program" --save "$work/chart.png" </dev/null
rgb "$work/chart.png" "$work/chart.rgb"

# The plot rectangle from the grey axis lines of that picture: the left axis is
# the column, the bottom axis the row, with the most axis-grey pixels; each
# runs just outside the plot from end to end.
read -r axis_x axis_y right top < <(
    od -An -v -tu1 -w3 "$work/chart.rgb" | awk -v w=290 '
        { i = NR - 1; x = i % w; y = int(i / w)
          if ($1 == 128 && $2 == 128 && $3 == 128) { col[x]++; row[y]++; grey[x "," y] = 1 } }
        END {
            for (x in col) if (col[x] > col[ax] + 0) ax = x
            for (y in row) if (row[y] > row[ay] + 0) ay = y
            r = ax; while (grey[(r + 1) "," ay]) r++
            t = ay; while (grey[ax "," (t - 1)]) t--
            print ax, ay, r, t
        }')
left=$((axis_x + 1))
bottom=$((axis_y - 1))
echo "plot: x $left..$right, y $top..$bottom"
[ "$right" -gt $((left + 100)) ] && [ "$bottom" -gt $((top + 100)) ] ||
    { echo "FAIL: no plot rectangle found in the chart picture"; exit 1; }
plot_geometry="$((right - left + 1))x$((bottom - top + 1))+$((8 + left))+$((64 + top))"

# Window pixel of chromaticity (x, y).
at() {
    awk -v x="$1" -v y="$2" -v l="$left" -v r="$right" -v t="$top" -v b="$bottom" \
        'function round(v) { return int(v + 0.5) }
         BEGIN { print 8 + l + round(x * (r - l) / 0.85), 64 + b - round(y * (b - t) / 0.85) }'
}

shoot before
rgb "$work/before.png" "$work/before-plot.rgb" "$plot_geometry"
check "before the press the plot is black" test "$(tr -d '\0' <"$work/before-plot.rgb" | wc -c)" -eq 0

xdotool mousemove --window "$wid" 64 24 click 1
read -r gx gy < <(at 0.2 0.7)
drawn=""
for _ in $(seq 100); do
    shoot after
    read -r r g b < <(pixel "$work/after.rgb" 310 "$gx" "$gy")
    if [ "$g" -ge 200 ]; then drawn=yes; break; fi
    sleep 0.1
done
check "the press draws the diagram" test -n "$drawn"
check "the program is still running" kill -0 "$app_pid"

read -r r g b < <(pixel "$work/after.rgb" 310 "$gx" "$gy")
check "saturated green at (0.2, 0.7): $r $g $b" test "$g" -ge 200 -a "$r" -le 60 -a "$b" -le 60
read -r wx wy < <(at 0.313 0.329)
read -r r g b < <(pixel "$work/after.rgb" 310 "$wx" "$wy")
check "near white at the white point (0.313, 0.329): $r $g $b" test "$r" -ge 200 -a "$g" -ge 200 -a "$b" -ge 200
for xy in "0.7 0.7" "0.05 0.05" "0.6 0.6"; do
    read -r px py < <(at $xy)
    read -r r g b < <(pixel "$work/after.rgb" 310 "$px" "$py")
    check "black outside the locus at ($xy): $r $g $b" test "$r $g $b" = "0 0 0"
done

# The window and the command line draw through the same renderer: the whole
# chart, axes and labels included, is the same picture.
rgb "$work/after.png" "$work/after-chart.rgb" "290x290+8+64"
check "the chart on screen is the headless drawing, pixel for pixel" \
    cmp -s "$work/after-chart.rgb" "$work/chart.rgb"

if [ -n "${OSTRIVAL_E2E_SHOT:-}" ]; then
    cp "$work/after.png" "$OSTRIVAL_E2E_SHOT"
fi

if [ "$failures" -ne 0 ]; then
    echo "--- program output"
    cat "$work/app.log"
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
