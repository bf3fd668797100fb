#!/bin/bash
# Plays a project canvas in a real window under Xvfb, driven as a person
# would: a tap selects, a drag pans, the wheel zooms, P plays. The run must
# end within its timeline plus 2 s with its MP3 music playing, and the last
# picture shows every element (the handwriting text as ink in its box).
# Every wait is on a condition with a bound; none is a fixed pause.
set -u
prog="$1"
gif="$2"

if [ "${3:-}" != "--inner" ]; then
  for tool in xvfb-run xdotool import convert; do
    if ! command -v "$tool" > /dev/null; then echo "SKIP: $tool missing"; exit 77; fi
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export PENVELLA_HOME="$work/home"
  export SDL_AUDIODRIVER=dummy
  mkdir -p "$PENVELLA_HOME"
  xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 1280x1024x24" bash "$0" "$prog" "$gif" --inner "$work"
  rc=$?
  [ $rc -ne 0 ] && { echo "--- scene output"; cat "$work/out.log"; echo "--- scene errors"; tail -20 "$work/err.log"; }
  exit $rc
fi

work="$4"
out="$work/out.log"
source "$(dirname "$0")/../../../support/scene_lib.sh"

"$prog" "$gif" > "$out" 2> "$work/err.log" &
pid=$!
wait_count ready 1 30
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^canvas scene$' | head -1)
[ -n "$wid" ] || fail "no window"
read -r fx fy <<< "$(grep '^first:' "$out" | head -1 | cut -d: -f2)"

# A tap on the first element selects it.
xdotool mousemove --window "$wid" "$fx" "$fy" click 1
wait_count show_properties 1
# A drag on the empty canvas pans the camera.
moves=$(count update_container_pos)
xdotool mousemove --window "$wid" 20 740 mousedown 1 mousemove --window "$wid" 60 720 mousemove --window "$wid" 90 700 mouseup 1
wait_count update_container_pos $((moves + 1))
# The wheel zooms.
zooms=$(count zoom_change)
xdotool mousemove --window "$wid" 512 384 click 4
wait_count zoom_change $((zooms + 1))

# Play: the run ends within its timeline plus 2 s.
xdotool key --window "$wid" p
wait_count finished_run 1 30
played=$(grep '^played:' "$out" | cut -d: -f2)
total=$(grep '^total:' "$out" | cut -d: -f2)
[ "$played" -le $((total + 2000)) ] || fail "the run took $played ms for a timeline of $total ms"

# The last picture shows every element in its colour.
shot "$work/end.png"
while IFS=, read -r x y colour; do
  got=$(pixel "$work/end.png" "$x" "$y")
  near "$got" "$colour" 48 || fail "at $x,$y the picture is $got, not near $colour"
done < <(grep '^at:' "$out" | cut -d: -f2)
IFS=, read -r ix iy iw ih <<< "$(grep '^ink:' "$out" | cut -d: -f2)"
[ "${iw:-0}" -gt 10 ] && [ "${ih:-0}" -gt 5 ] || fail "no box for the text"
dark=$(convert "$work/end.png" -crop "${iw}x${ih}+${ix}+${iy}" -colorspace Gray -threshold 50% -negate -format "%[fx:mean]" info:)
awk -v d="$dark" 'BEGIN { exit !(d > 0.01) }' || fail "the text's box holds no ink ($dark)"
music=$(grep '^music:' "$out" | cut -d: -f2)
[ "${music:-0}" -ge 1000 ] || fail "the music played only ${music:-0} ms"

xdotool key --window "$wid" q
deadline=$((SECONDS + 10))
while kill -0 "$pid" 2> /dev/null; do
  [ $SECONDS -ge $deadline ] && fail "the scene did not end after Q"
  sleep 0.05
done
[ -n "${SCENE_SHOTS:-}" ] && cp "$work"/end.png "$SCENE_SHOTS"
echo "PASS"
