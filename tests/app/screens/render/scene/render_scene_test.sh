#!/bin/bash
# Renders the project through the publish dialog in a real window under
# Xvfb, as a person would: a click on the Dropbox target starts the render;
# mid-render the dialog shows the frame being made and its progress; the
# cross stops it and the editor plays the project again. Every wait is on a
# condition with a bound; none is a fixed pause.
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
  xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 1280x1024x24" bash "$0" "$prog" --inner "$work"
  rc=$?
  [ $rc -ne 0 ] && { echo "--- scene output"; cat "$work/out.log"; echo "--- scene errors"; tail -20 "$work/err.log"; }
  exit $rc
fi

work="$3"
out="$work/out.log"
source "$(dirname "$0")/../../../../support/scene_lib.sh"

"$prog" > "$out" 2> "$work/err.log" &
pid=$!
wait_line dialog 30
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^render scene$' | head -1)
[ -n "$wid" ] || fail "no window"
IFS=, read -r tx ty <<< "$(grep '^target:' "$out" | cut -d: -f2)"
IFS=, read -r cx cy <<< "$(grep '^cross:' "$out" | head -1 | cut -d: -f2)"
IFS=, read -r px py pw ph <<< "$(grep '^picture:' "$out" | cut -d: -f2)"
shot "$work/still.png"

# The Dropbox target starts the render; wait for the 60th frame's report.
xdotool mousemove --window "$wid" "$tx" "$ty" click 1
deadline=$((SECONDS + 60))
until grep -q '^progress:60/' "$out"; do
  [ $SECONDS -ge $deadline ] && fail "the render did not reach frame 60"
  kill -0 "$pid" 2> /dev/null || fail "the scene ended during the render"
  sleep 0.05
done
shot "$work/rendering.png"
# The picture shows the frame being made: not one flat colour.
spread=$(convert "$work/rendering.png" -crop "${pw}x${ph}+${px}+${py}" -colorspace gray -format "%[fx:standard_deviation]" info:)
awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' || fail "the picture is blank (spread $spread)"

# The cross stops the render and gives the canvas back.
xdotool mousemove --window "$wid" "$cx" "$cy" click 1
wait_line closed 15
wait_line editing 5
grep -q '^progress:1/1$' "$out" && fail "the render completed after the cross"
# The editor plays.
xdotool key --window "$wid" p
wait_line finished_run 40
shot "$work/played.png"

# Each upload dialog: a panel with its fields drawn, closed by its cross.
n=0
for pair in d:dropbox y:youtube f:facebook; do
  key=${pair%%:*}; name=${pair#*:}
  n=$((n + 1))
  xdotool key --window "$wid" "$key"
  wait_line "upload:$name" 15
  IFS=, read -r ux uy uw uh <<< "$(grep '^panel:' "$out" | tail -1 | cut -d: -f2)"
  IFS=, read -r kx ky <<< "$(grep '^cross:' "$out" | tail -1 | cut -d: -f2)"
  shot "$work/$name.png"
  spread=$(convert "$work/$name.png" -crop "${uw}x${uh}+${ux}+${uy}" -colorspace gray -format "%[fx:standard_deviation]" info:)
  awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }' || fail "the $name dialog is blank (spread $spread)"
  xdotool mousemove --window "$wid" "$kx" "$ky" click 1
  wait_count upload_closed "$n" 10
done

xdotool key --window "$wid" q
deadline=$((SECONDS + 10))
while kill -0 "$pid" 2> /dev/null; do
  [ $SECONDS -ge $deadline ] && fail "the scene did not end after Q"
  sleep 0.05
done
[ -n "${SCENE_SHOTS:-}" ] && cp "$work"/*.png "$SCENE_SHOTS"
echo "PASS"
