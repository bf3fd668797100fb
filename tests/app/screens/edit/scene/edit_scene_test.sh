#!/bin/bash
# The edit screen in a real window under Xvfb, driven as a person would:
# two library drawings added with Add picture, one dragged on the canvas,
# its tile dragged first, its draw time 0.5 s longer, its eye off and on,
# Play, Save, Back and the reopened project; then Copy, a new
# project, Paste and Save; Back with changes whose cross keeps the editor,
# and leaving without saving, which keeps the saved file byte for byte.
# Waits are on output and support-log lines, each with a bound.
set -u
prog="$1"
libraries="$2"

if [ "${3:-}" != "--inner" ]; then
  for tool in xvfb-run xdotool import convert unzip xmllint md5sum; do
    if ! command -v "$tool" > /dev/null; then echo "SKIP: $tool missing"; exit 77; fi
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export PENVELLA_HOME="$work/home"
  export SDL_AUDIODRIVER=dummy
  mkdir -p "$PENVELLA_HOME"
  xvfb-run -a -n $((200 + $$ % 700)) -s "-screen 0 1280x1024x24" bash "$0" "$prog" "$libraries" --inner "$work"
  rc=$?
  [ $rc -ne 0 ] && { echo "--- scene output"; cat "$work/out.log"; echo "--- scene errors"; tail -20 "$work/err.log"; }
  exit $rc
fi

work="$4"
out="$work/out.log"
source "$(dirname "$0")/../../../../support/scene_lib.sh"
supportlog="$PENVELLA_HOME/Library/Caches/supportLog.txt"
# How many times the support log holds "BUS TELL: $1".
told() { local n; n=$(grep -cF "(BUS TELL: $1)" "$supportlog" 2> /dev/null); echo "${n:-0}"; }
wait_told() {
  local deadline=$((SECONDS + ${3:-15}))
  until [ "$(told "$1")" -ge "$2" ]; do
    [ $SECONDS -ge $deadline ] && fail "the support log has no \"BUS TELL: $1\" ($2 times)"
    kill -0 "$pid" 2> /dev/null || fail "the scene ended before \"BUS TELL: $1\""
    sleep 0.05
  done
}
at() { grep "^button:$1:" "$out" | tail -1 | cut -d: -f3 | tr , ' '; }
click() { read -r x y <<< "$(at "$1")"; xdotool mousemove --window "$wid" "$x" "$y" click 1; }
element() { grep "^element:$1:" "$out" | tail -1 | cut -d: -f3 | tr , ' '; }
# A point of ink 28 to 140 px from x, y in a new screenshot, off the two
# lines through x, y where the selection frame has its turn and size
# handles (a press on the paper between strokes would pan instead).
ink() {
  shot "$work/ink.png"
  local p
  p=$(convert "$work/ink.png" -crop 301x301+$(($1 - 150))+$(($2 - 150)) +repage -colorspace gray -threshold 50% txt:- |
      awk -F'[,: ]+' '/#000000|gray\(0\)/ {
                        dx = $1 - 150; dy = $2 - 150; d = dx * dx + dy * dy
                        if (dx < 12 && dx > -12 || dy < 12 && dy > -12 || d < 28 * 28 || d > 140 * 140) next
                        if (best == "" || d < best) { best = d; x = $1; y = $2 } }
                      END { if (best != "") print x, y }')
  [ -n "$p" ] || return 1
  read -r px py <<< "$p"
  echo $(($1 - 150 + px)) $(($2 - 150 + py))
}
doc() { unzip -p "$1" drawing; }
attr() { doc "$1" | xmllint --xpath "string(/drawing/element[$2]/@$3)" -; }

# Two library drawings, from the shipped libraries.
mkdir -p "$work/pics"
unzip -q -o "$(ls "$libraries"/*.zip | head -1)" -d "$work/pics"
mapfile -t pics < <(find "$work/pics" -name '*.svg' | sort | head -2)
[ ${#pics[@]} -eq 2 ] || fail "no library drawings"

"$prog" "${pics[@]}" > "$out" 2> "$work/err.log" &
pid=$!
wait_count ready 1 30
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^edit scene$' | head -1)
[ -n "$wid" ] || fail "no window"

# Add picture twice: each drawing is prepared and selected.
click add_picture
wait_count show_properties 1
click add_picture
wait_count show_properties 2
wait_told msg_image_svg_bytes_add 2

shot "$work/added.png"
# The camera frame is white paper; the top bar and the bottom bar lie outside it.
near "$(pixel "$work/added.png" 20 80)" FFFFFF 8 || fail "the paper is not white"
dark=$(convert "$work/added.png" -crop 1024x576+0+64 -colorspace gray -threshold 50% -format "%[fx:1-mean]" info:)
awk -v d="$dark" 'BEGIN { exit !(d > 0.0005 && d < 0.5) }' || fail "the drawings cover $dark of the frame"

# Both lie in the middle of the view; drag the upper, selected one 120 right and 60 down.
p=$(ink $(element 1)) || fail "no ink near the added drawing"
read -r ex ey <<< "$p"
# A person's drag lasts many frames: one small step per xdotool call.
xdotool mousemove --window "$wid" "$ex" "$ey" mousedown 1
for i in $(seq 1 24); do xdotool mousemove --window "$wid" $((ex + 5 * i)) $((ey + 5 * i / 2)); done
xdotool mouseup 1
wait_count up:1 1

# The dragged drawing's tile goes first: hold its popup, drag it left past the other tile.
read -r tx ty <<< "$(at popup)"
xdotool mousemove --window "$wid" "$tx" "$ty" mousedown 1
wait_count drag_on 1
for i in $(seq 1 30); do xdotool mousemove --window "$wid" $((tx - 8 * i)) "$ty"; done
xdotool mouseup 1
wait_count order_changed 1
# Still selected: its draw time half a second longer, and its eye off and on again.
click plus
eyes=$(told msg_quickelement_visible_change)
click popup_eye
wait_told msg_quickelement_visible_change $((eyes + 1))
click popup_eye
wait_told msg_quickelement_visible_change $((eyes + 2))

# Play: the run ends and every element is shown again.
click play
wait_count finished_run 1 60
wait_told msg_quickelement_visible_change $((eyes + 3))

# Save, Back, and the project comes back from its file.
click save
wait_told msg_saved_plotlet 1
file=$(grep '^saved:' "$out" | tail -1 | cut -d: -f2-)
[ -f "$file" ] || fail "no project file"
unzip -tq "$file" > /dev/null || fail "the project file is not a sound zip"
[ "$(doc "$file" | xmllint --xpath 'count(/drawing/element)' -)" = 2 ] || fail "the saved project does not hold two elements"
# The dragged drawing is now the first element, moved and half a second longer.
x1=$(attr "$file" 1 currentPosX)
x2=$(attr "$file" 2 currentPosX)
awk -v a="$x1" -v b="$x2" 'BEGIN { exit !(a - b > 60) }' || fail "the dragged drawing is at $x1, the other at $x2"
t1=$(attr "$file" 1 targetTime)
t2=$(attr "$file" 2 targetTime)
awk -v a="$t1" -v b="$t2" 'BEGIN { d = a - b; exit !(d > 499 && d < 501) }' || fail "draw times $t1 and $t2"
id2=$(attr "$file" 1 elementID)
closes=$(told msg_close_edit_screen)
click back
wait_told msg_close_edit_screen $((closes + 1))
wait_told msg_plotlet_fully_loaded 1 30
wait_count loaded 1
[ "$(attr "$file" 1 currentPosX)" = "$x1" ] || fail "reopening changed the file"

# Copy the dragged drawing, paste it into a new project and save that. The
# reopened project may still be moving its camera: ask for the places again
# until the drawing's ink is where they say.
deadline=$((SECONDS + 15))
until p=$(ink $(element 0)); do
  [ $SECONDS -ge $deadline ] && fail "no ink near the reopened drawing"
  asked=$(count elements)
  xdotool key --window "$wid" e
  wait_count elements $((asked + 1))
done
read -r ex ey <<< "$p"
shows=$(count show_properties)
xdotool mousemove --window "$wid" "$ex" "$ey" click 1
wait_count show_properties $((shows + 1)) 
click copy
xdotool key --window "$wid" n
wait_count new_project 1
click paste
wait_count show_properties $((shows + 2))
click save
wait_told msg_saved_plotlet 2
file2=$(grep '^saved:' "$out" | tail -1 | cut -d: -f2-)
[ "$file2" != "$file" ] || fail "the paste was saved over the first project"
[ "$(doc "$file2" | xmllint --xpath 'count(/drawing/element)' -)" = 1 ] || fail "the new project does not hold the pasted drawing"
[ "$(attr "$file2" 1 elementID)" != "$id2" ] || fail "the pasted drawing kept the copied id"

# Back with changes: the save question comes first and its cross keeps the editor.
click paste
wait_count show_properties $((shows + 3))
sum=$(md5sum < "$file2")
click back
wait_count "save_dialog:exit" 1
xdotool key --window "$wid" c
wait_count "save_dialog:cross" 1
[ "$(told msg_close_edit_screen)" = $((closes + 1)) ] || fail "the cross closed the editor"
# Leaving without saving keeps the file as it was.
click back
wait_count "save_dialog:exit" 2
xdotool key --window "$wid" l
wait_told msg_close_edit_screen $((closes + 2))
[ "$(md5sum < "$file2")" = "$sum" ] || fail "leaving without saving changed the file"
shot "$work/end.png"

xdotool key --window "$wid" q
wait "$pid" 2> /dev/null
echo "PASS"
