#!/bin/bash
# Runs the toolkit scene in a real window under Xvfb and drives it as a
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
source "$(dirname "$0")/../../../support/scene_lib.sh"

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
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }

"$prog" > "$out" 2> "$work/err.log" &
pid=$!
wait_line ready 30
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^ui scene$' | head -1)
[ -n "$wid" ] || fail "no window"

# The window shows what the headless stage draws.
shot "$work/window.png"
diff=$(compare -metric AE -fuzz 3% "$work/window.png" "$work/headless.png" null: 2>&1 | cut -d' ' -f1)
[ "${diff%.*}" -lt 2000 ] 2> /dev/null || fail "window and headless picture differ in $diff pixels"

# The search box took the focus by itself: type, then Return.
xdotool type --delay 20 "kittens"
xdotool key Return
wait_line "search:kittens (key)"
# The search button acts on the pointer going down.
click 787 239
wait_line "search:kittens (button)"

# Each value control, pressed where a person would.
click 222 299
wait_line "tickbox:true"
click 377 339
wait_line "combo:medium"
click 347 379
wait_line "spinner:13 fps"
# A press on the spinner's value asks through the input dialog (its own
# tick answers; Return does not).
click 287 381
wait_pixel 512 300 FFFFFF 4 5
shot "$work/ask.png"
# Wherever the caret starts, the old text goes.
xdotool key --delay 30 End BackSpace BackSpace Home Delete Delete
xdotool type --delay 30 "20"
click 537 454
wait_line "spinner:20 fps"
wait_pixel 512 300 EBEBEB 6 5
# The slider's knob dragged to the end of its line, in steps the server has
# taken each before the next (one jump could reach a loaded app before the press).
xdotool mousemove --sync --window "$wid" 222 424
xdotool mousedown 1
for x in 260 300 340 380 402; do xdotool mousemove --sync --window "$wid" "$x" 424; done
wait_line "slider:1"
xdotool mouseup 1
click 567 299
wait_line "colour:3366cc"
click 752 339
wait_line "switch:2"

# The zoom bar: a move, then zoom-in held (a step every 100 ms, its press
# layer shown) until five steps, then released: the label shows the zoom.
click 595 386
wait_line "zoom:100% at 0,-10"
xdotool mousemove --window "$wid" 689 386 mousedown 1
wait_line "zoom:161% at 0,-10"
wait_pixel 678 376 E7665A 14 5
xdotool mouseup 1
shot "$work/zoom.png"
# The label's text darkens its place beside the bar, empty before the first write.
mean() { convert "$1" -crop 50x25+757+374 -colorspace gray -format "%[fx:mean]" info:; }
before=$(mean "$work/window.png") after=$(mean "$work/zoom.png")
awk -v a="$before" -v b="$after" 'BEGIN { exit !(b < a - 0.03) }' || fail "no zoom label ($before, then $after)"
click 739 386
wait_line "zoom-to-fit"
steps=$(grep -c "^zoom:[0-9]*% at 0,-10$" "$out")
# No step after the release: the fit is the very next line after the last one.
grep -A1 "^zoom:.*% at 0,-10$" "$out" | tail -1 | grep -qx "zoom-to-fit" || fail "the zoom kept repeating"
expected_zoom=$(printf 'zoom:%s%% at 0,-10\n' 100 110 121 133 146 161 177 195 214 236 259 285 314 | head -n "$steps")
[ "$(grep "^zoom:[0-9]*% at 0,-10$" "$out")" = "$expected_zoom" ] || fail "zoom steps: $(grep '^zoom:' "$out" | tr '\n' ' ')"

# The tick: its press layer (0xE4382A at 0.75 over the white bar) stays shown.
click 757 599
wait_line tick
wait_pixel 734 576 EB6A5F 10 5
cp "$work/poll.png" "$work/tick.png"

# Busy: the overlay (0x474747 at 0.75) covers the blank-out (black at 0.5 over white), then goes.
click 746 523
wait_line busy
wait_pixel 20 20 555555 12 5
cp "$work/poll.png" "$work/busy.png"
wait_line busy-end 10
wait_pixel 20 20 7F7F7F 6 5

# The cross closes the dialog and the scene ends.
click 807 599
wait_line cross
deadline=$((SECONDS + 10))
while kill -0 "$pid" 2> /dev/null; do
  [ $SECONDS -ge $deadline ] && fail "the scene did not end after the cross"
  sleep 0.05
done

expected=$'ready\nsearch:kittens (key)\nsearch:kittens (button)\ntickbox:true\ncombo:medium\nspinner:13 fps\nspinner:20 fps\nslider:1\ncolour:3366cc\nswitch:2\nzoom-to-fit\ntick\nbusy\nbusy-end\ncross'
[ "$(grep -v '^zoom:' "$out")" = "$expected" ] || fail "unexpected log: $(cat "$out")"
# SCENE_SHOTS=folder keeps the pictures for a look.
[ -n "${SCENE_SHOTS:-}" ] && cp "$work"/window.png "$work"/headless.png "$work"/tick.png "$work"/busy.png "$work"/ask.png "$work"/zoom.png "$SCENE_SHOTS"
echo "PASS"
