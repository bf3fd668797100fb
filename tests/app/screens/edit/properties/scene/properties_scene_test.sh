#!/bin/bash
# Edits an element in the properties dialog in a real window under Xvfb,
# as a person would: Outline, a swatch, flip once, rotation +1, MOVE IN
# from the east, draw time +0.5, tick; then the paper: a colour, then a
# texture. The element and the options must differ in exactly those
# fields; a later opening closed by its cross must change nothing. Every
# wait is on a condition with a bound; none is a fixed pause.
set -u
prog="$1"

if [ "${2:-}" != "--inner" ]; then
  for tool in xvfb-run xdotool import convert; do
    if ! command -v "$tool" > /dev/null; then echo "SKIP: $tool missing"; exit 77; fi
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export PENVELLA_HOME="$work/home"
  export SDL_AUDIODRIVER=dummy
  mkdir -p "$PENVELLA_HOME"
  xvfb-run -a -n $((100 + ($$ * 7) % 800)) -s "-screen 0 1280x1024x24" bash "$0" "$prog" --inner "$work"
  rc=$?
  [ $rc -ne 0 ] && { echo "--- scene output"; cat "$work/out.log"; echo "--- scene errors"; tail -20 "$work/err.log"; }
  exit $rc
fi

work="$3"
out="$work/out.log"
source "$(dirname "$0")/../../../../../support/scene_lib.sh"

# The last position printed under a name, as "x y".
at() { grep "^pos:$1:" "$out" | tail -1 | cut -d: -f3 | tr , ' '; }
# Presses at a named position and waits for the line $2 to be printed once more.
press() {
  local n; n=$(count "$2")
  read -r x y <<< "$(at "$1")"
  xdotool mousemove --window "$wid" "$x" "$y" click 1
  wait_count "$2" $((n + 1))
}

"$prog" > "$out" 2> "$work/err.log" &
pid=$!
wait_count dialog_open 1 30
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^properties scene$' | head -1)
[ -n "$wid" ] || fail "no window"

press effectplus effect
press swatch colour_open
press c23 colour_closed
grep -qx "colour:c61a28" "$out" || fail "the swatch told no C61A28"
press flip flipped
press rotplus rotated
press movein style
press east direction
press drawplus timed

# The preview is not blank and the swatch shows the picked colour.
shot "$work/dialog.png"
read -r sx sy <<< "$(at swatch)"
near "$(pixel "$work/dialog.png" "$sx" "$sy")" C61A28 24 || fail "the swatch is $(pixel "$work/dialog.png" "$sx" "$sy")"
read -r px py <<< "$(at preview)"
spread=$(convert "$work/dialog.png" -crop 180x180+$((px - 90))+$((py - 90)) -colorspace gray -format "%[fx:standard_deviation]" info:)
awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' || fail "the preview is blank (spread $spread)"

press tick "paper_open"
changed=$(grep '^changed:' "$out" | tail -1 | cut -d: -f2)
[ "$changed" = "colourEffect,drawStyle,flipHoriz,movinCompass,rotation,targetTime,textColour" ] \
  || fail "the element changed in: $changed"

press paper_colour_button colour_open
press c60 colour_closed
grep -qx "paper_colour:60bb9c" "$out" || fail "the paper colour told no 60BB9C"
press texture4 "options:4,60bb9c,0"
options=$(grep '^options_changed:' "$out" | tail -1 | cut -d: -f2)
[ "$options" = "paperColour,paperStyle" ] || fail "the options changed in: $options"

# A new opening with changes, closed by the cross: nothing changes.
wait_count dialog_open 2 30
press rotplus rotated
press flip flipped
press cross "unchanged:yes"
grep -qx "unchanged:no" "$out" && fail "the cross changed the project"

xdotool key --window "$wid" q
deadline=$((SECONDS + 10))
while kill -0 "$pid" 2> /dev/null; do
  [ $SECONDS -ge $deadline ] && fail "the scene did not end after Q"
  sleep 0.05
done
[ -n "${SCENE_SHOTS:-}" ] && cp "$work"/dialog.png "$SCENE_SHOTS"
echo "PASS"
