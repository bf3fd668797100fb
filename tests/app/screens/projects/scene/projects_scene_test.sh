#!/bin/bash
# Runs the projects screen in a real window under Xvfb and uses it as a
# person would: real X input by xdotool, screenshots by ImageMagick.
# Every wait is on a condition with a bound; none is a fixed pause.
set -u
prog="$1"

if [ "${2:-}" != "--inner" ]; then
  for tool in xvfb-run xdotool import compare convert; do
    if ! command -v "$tool" > /dev/null; then echo "SKIP: $tool missing"; exit 77; fi
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export PENVELLA_HOME="$work/home"
  mkdir -p "$PENVELLA_HOME"
  "$prog" --headless "$work/headless.png" || { echo "FAIL: headless snapshot"; exit 1; }
  xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 1280x1024x24" bash "$0" "$prog" --inner "$work"
  rc=$?
  [ $rc -ne 0 ] && { echo "--- scene output"; cat "$work/out.log"; echo "--- scene errors"; tail -20 "$work/err.log"; }
  exit $rc
fi

work="$3"
out="$work/out.log"
source "$(dirname "$0")/../../../../support/scene_lib.sh"
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }

"$prog" > "$out" 2> "$work/err.log" &
pid=$!
wait_line ready 30
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^projects scene$' | head -1)
[ -n "$wid" ] || fail "no window"

# Waits (at most $5 s) until the window's pixel at x, y is near colour $3 (within $4).
wait_pixel() {
  local deadline=$((SECONDS + $5)) got
  while :; do
    shot "$work/poll.png"
    got=$(pixel "$work/poll.png" "$1" "$2")
    near "$got" "$3" "$4" && return 0
    [ $SECONDS -ge $deadline ] && fail "pixel $1,$2 is $got, not near $3"
    sleep 0.05
  done
}

# The window shows what the headless stage draws: newest first, the add
# card, the WORK folder, Birthday (red), Road trip (green).
wait_pixel 826 171 D05858 24 10
shot "$work/window.png"
diff=$(compare -metric AE -fuzz 3% "$work/window.png" "$work/headless.png" null: 2>&1 | cut -d' ' -f1)
[ "${diff%.*}" -lt 2000 ] 2> /dev/null || fail "window and headless picture differ in $diff pixels"

click 212 171
wait_line "create"
click 826 171
wait_line "edit:Birthday:"

# Oldest first swaps the two cards.
click 150 743
wait_pixel 826 171 5E9A5E 24 10
click 826 171
wait_line "edit:Road trip:"

# Into the folder: the up tile, then Garden, which carries its folder.
click 519 171
wait_pixel 519 171 1565C0 70 10
shot "$work/folder.png"
click 519 171
wait_line "edit:Garden:work"
click 212 171
wait_pixel 826 171 5E9A5E 24 10

# The filter: type into its dialog and tick.
click 189 743
wait_pixel 512 300 FFFFFF 4 10
shot "$work/filter.png"
click 512 379
xdotool type --delay 20 "birth"
wait_pixel 250 379 FFFFFF 200 5
shot "$work/typed.png"
click 737 459
wait_line "filter:birth"
wait_pixel 826 171 EBEBEB 6 10
shot "$work/filtered.png"

click 948 743
wait_line "defaults"
# The About button ends the scene.
click 997 743
wait_line "about"
for _ in $(seq 1 100); do kill -0 "$pid" 2> /dev/null || break; sleep 0.05; done
kill -0 "$pid" 2> /dev/null && fail "the scene did not end"
[ -n "${SCENE_SHOTS:-}" ] && cp "$work"/*.png "$SCENE_SHOTS"
echo "PASS"
exit 0
