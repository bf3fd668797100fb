#!/bin/bash
# The application's main road in a real window under Xvfb, driven as a
# person would against our own services on a fresh home: the terms, the
# add card, two library drawings picked in the image picker, one dragged
# and its draw time stepped up, Play to the end, Save under a typed name,
# Back, the project's card and its open dialog; the saved document holds
# both drawings, the new place and time. Then the properties dialog of the
# reopened drawing: Outline, a swatch, tick, Save; the element changes in
# exactly those values. Every wait is on a support-log line, a file or a
# screenshot, with a bound. SCENE_SHOTS=folder keeps the pictures.
set -u
app="$1"
services="$2"

if [ "${3:-}" != "--inner" ]; then
  for tool in xvfb-run xdotool import convert unzip xmllint; do
    if ! command -v "$tool" > /dev/null; then echo "SKIP: $tool missing"; exit 77; fi
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export SDL_AUDIODRIVER=dummy
  xvfb-run -a -n $((100 + ($$ * 3) % 800)) -s "-screen 0 1280x1024x24" bash "$0" "$app" "$services" --inner "$work"
  rc=$?
  [ $rc -ne 0 ] && { echo "--- support log"; tail -40 "$work/home/Library/Caches/supportLog.txt"; echo "--- app output"; tail -20 "$work/app.out"; }
  exit $rc
fi

work="$4"
source "$(dirname "$0")/../support/scene_lib.sh"
export PENVELLA_HOME="$work/home"
out="$PENVELLA_HOME/Library/Caches/supportLog.txt"
mkdir -p "$(dirname "$out")"
pid=""
spid=""
# Support-log lines carry a date: count those holding the text.
count() { local n; n=$(grep -cF -- "$1" "$out" 2> /dev/null); echo "${n:-0}"; }
trap '[ -n "$spid" ] && kill "$spid" 2> /dev/null; [ -n "${pid:-}" ] && kill "$pid" 2> /dev/null' EXIT

# Waits (at most $3 s) until a support-log line holding $1 has come $2 times.
wait_count() {
  local deadline=$((SECONDS + ${3:-30}))
  until [ "$(count "$1")" -ge "$2" ]; do
    [ $SECONDS -ge $deadline ] && fail "no support-log line with \"$1\" ($2 times)"
    kill -0 "$pid" 2> /dev/null || fail "the application ended before \"$1\""
    sleep 0.05
  done
}
wait_text() { wait_count "$1" 1 "${2:-30}"; }
# Clicks at x, y until one more support-log line holding $3 has come.
click_until() {
  local n deadline=$((SECONDS + ${4:-30}))
  n=$(count "$3")
  until [ "$(count "$3")" -gt "$n" ]; do
    [ $SECONDS -ge $deadline ] && fail "a click at $1,$2 brought no \"$3\""
    kill -0 "$pid" 2> /dev/null || fail "the application ended before \"$3\""
    xdotool mousemove --window "$wid" "$1" "$2" click 1
    local settle=$((SECONDS + 1))
    until [ "$(count "$3")" -gt "$n" ] || [ $SECONDS -ge $settle ]; do sleep 0.05; done
  done
}
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }
# Waits (at most $4 s) until the window's pixel at x, y is near colour $3.
wait_pixel() {
  local deadline=$((SECONDS + ${4:-30})) got
  while :; do
    shot "$work/poll.png"
    got=$(pixel "$work/poll.png" "$1" "$2")
    near "$got" "$3" 24 && return 0
    [ $SECONDS -ge $deadline ] && fail "pixel $1,$2 is $got, not near $3"
    sleep 0.1
  done
}
# Clicks at x, y until the pixel at $3, $4 is near colour $5; a click that
# took is given 3 s to show before the next.
click_until_pixel() {
  local deadline=$((SECONDS + 30)) settle
  while :; do
    kill -0 "$pid" 2> /dev/null || fail "the application ended"
    xdotool mousemove --window "$wid" "$1" "$2" click 1
    settle=$((SECONDS + 3))
    while [ $SECONDS -lt $settle ]; do
      shot "$work/poll.png"
      near "$(pixel "$work/poll.png" "$3" "$4")" "$5" 24 && return 0
      sleep 0.1
    done
    [ $SECONDS -ge $deadline ] && fail "a click at $1,$2 did not turn $3,$4 to $5"
  done
}
doc() { unzip -p "$1" drawing; }
# The attributes of element $2 of a project file, one a line, but its picture.
attrs() { doc "$1" | xmllint --xpath "/drawing/element[$2]/@*" - | sed 's/" /"\n/g' | sed 's/^ *//' | grep -v '^drawingXML='; }
attr() { doc "$1" | xmllint --xpath "string(/drawing/element[$2]/@$3)" -; }

# The services on a port of their own choice.
"$services" --port-file "$work/port" --log "$work/requests.log" > /dev/null 2>&1 &
spid=$!
deadline=$((SECONDS + 10))
until [ -s "$work/port" ]; do
  [ $SECONDS -ge $deadline ] && fail "the services did not start"
  sleep 0.05
done

"$app" --services "http://127.0.0.1:$(cat "$work/port")" --size 1024x768 > "$work/app.out" 2>&1 &
pid=$!
wid=""
deadline=$((SECONDS + 60))
until [ -n "$wid" ]; do
  [ $SECONDS -ge $deadline ] && fail "no window"
  wid=$(xdotool search --onlyvisible --pid "$pid" --name '^Penvella$' 2> /dev/null | head -1)
  sleep 0.05
done

# Start-up: the terms, ticked at the right of their bottom bar.
wait_text "TandCs (SHOW)" 60
wait_text "start-up layer removed" 60
click_until 726 619 "BUS TELL: msg_terms_accepted"
wait_text "BrowseProjects (SHOW)"
shot "$work/1_projects.png"

# The add card (first on the screen) makes a new project in the edit screen.
click_until 212 171 "BUS TELL: msg_hide_projects_screen"
wait_text "BUS TELL: msg_create_new_drawing"
shot "$work/2_editor.png"

# The picker: the libraries view (its button lit, the folder tiles white;
# a later opening starts on the recent drawings, so the button first), the
# first folder, the arrows, and a drawing in it known by its colour.
pick() {
  local x=$1 y=$2 colour=$3 adds
  click_until 150 25 "BrowseImages (SHOW)"
  # The first cell: a white folder tile, or the green arrow picked before.
  local deadline=$((SECONDS + 30)) got
  while :; do
    shot "$work/poll.png"
    got=$(pixel "$work/poll.png" 240 330)
    near "$got" FFFFFF 8 && break
    near "$got" 5DC30B 24 && { click_until_pixel 797 229 240 330 FFFFFF; break; }
    [ $SECONDS -ge $deadline ] && fail "the picker shows neither libraries nor recent drawings ($got)"
    sleep 0.1
  done
  shot "$work/3_libraries_$colour.png"
  click_until_pixel 248 311 "$x" "$y" "$colour"
  shot "$work/4_folder_$colour.png"
  adds=$(count "BUS TELL: msg_image_svg_bytes_add")
  click "$x" "$y"
  wait_count "BUS TELL: msg_image_svg_bytes_add" $((adds + 1))
}
# The green arrow down, then the blue arrow left, which stays selected.
pick 421 320 59BB0A
pick 507 309 0926AB
# Both lie on the middle of the view, the blue one on top, the picker gone.
wait_pixel 620 380 0A24B9
shot "$work/5_added.png"

# Drag the blue arrow by its body 120 right and 60 down (off the lines
# through its middle, where the frame has its handles); a person's drag
# lasts many frames: one small step per xdotool call.
ex=620; ey=330
xdotool mousemove --window "$wid" "$ex" "$ey" mousedown 1
for i in $(seq 1 24); do xdotool mousemove --window "$wid" $((ex + 5 * i)) $((ey + 5 * i / 2)); done
xdotool mouseup 1
# Its place on the canvas moves with it.
wait_pixel 740 420 0A25B3
shot "$work/6_dragged.png"
# Its draw time half a second longer: the plus of the popup over the second tile.
xdotool mousemove --window "$wid" 324 745 click 1
shot "$work/7_plus.png"

# Play (one press: a second would stop the run): it ends by showing every element again.
shows=$(count "BUS TELL: msg_quickelement_visible_change")
click 949 25
wait_count "BUS TELL: msg_quickelement_visible_change" $((shows + 1)) 120
shot "$work/8_played.png"

# Save: the save dialog, a typed name, its tick.
click_until 75 25 "SavePlotletDialog (SHOW)"
click 512 331
xdotool type --window "$wid" --delay 40 "Road"
shot "$work/9_save_dialog.png"
click_until 626 506 "BUS TELL: msg_saved_plotlet"
mapfile -t files < <(find "$PENVELLA_HOME/Documents" -maxdepth 1 -name '*.drawing' ! -name 'sample_*')
[ ${#files[@]} -eq 1 ] || fail "saving made ${#files[@]} new project files"
file=${files[0]}
unzip -tq "$file" > /dev/null || fail "the project file is not a sound zip"
[ "$(doc "$file" | xmllint --xpath 'count(/drawing/element)' -)" = 2 ] || fail "the saved project does not hold two elements"
id=$(basename "$file" .drawing)
xmllint --xpath "string(//item[uniqueID='$id']/title)" "$PENVELLA_HOME/Documents/penvellaProjects.xml" | grep -qx Road ||
  fail "the project list does not call it by the typed name"

# Back: the projects screen, the new project's card first after the add
# card and the online card; its open dialog shows the typed name; open.
click_until 25 25 "BUS TELL: msg_close_edit_screen"
wait_count "BrowseProjects (SHOW)" 2
# The card after the add card and the online card shows the saved blue arrow.
wait_pixel 850 200 4256C3
shot "$work/10_back.png"
click_until 826 171 "OpenPlotletDialog (SHOW)"
shot "$work/11_open_dialog.png"
loads=$(count "BUS TELL: msg_plotlet_fully_loaded")
click_until 626 506 "BUS TELL: msg_open_plotlet"
wait_count "BUS TELL: msg_plotlet_fully_loaded" $((loads + 1))

# The document: the blue arrow (second) moved and half a second longer than the green.
x1=$(attr "$file" 1 currentPosX); x2=$(attr "$file" 2 currentPosX)
y1=$(attr "$file" 1 currentPosY); y2=$(attr "$file" 2 currentPosY)
awk -v a="$x2" -v b="$x1" -v c="$y2" -v d="$y1" 'BEGIN { exit !(a - b > 60 && c - d > 25) }' ||
  fail "the dragged drawing is at $x2,$y2, the other at $x1,$y1"
t1=$(attr "$file" 1 targetTime); t2=$(attr "$file" 2 targetTime)
awk -v a="$t2" -v b="$t1" 'BEGIN { d = a - b; exit !(d > 499 && d < 501) }' || fail "draw times $t1 and $t2"
attrs "$file" 1 > "$work/green_before.attrs"
attrs "$file" 2 > "$work/before.attrs"

# The reopened blue arrow's tile selects it; its popup opens the properties
# dialog: the effect one step on (Outline), the swatch shown with it, a
# swatch of the colour dialog (column 2, row 3), the tick.
wait_pixel 740 420 0926AB 60
shot "$work/12_reopened.png"
n=$(count "PropertiesDialog (SHOW)")
deadline=$((SECONDS + 30))
until [ "$(count "PropertiesDialog (SHOW)")" -gt "$n" ]; do
  [ $SECONDS -ge $deadline ] && fail "the popup did not open the properties dialog"
  click 180 710
  click 279 673
  settle=$((SECONDS + 1))
  until [ "$(count "PropertiesDialog (SHOW)")" -gt "$n" ] || [ $SECONDS -ge $settle ]; do sleep 0.05; done
done
click_until_pixel 759 374 445 419 000000
shot "$work/13_outline.png"
click_until 445 419 "SelectColour (SHOW)"
shot "$work/14_colours.png"
click_until 422 311 "BUS TELL: msg_properties_colour_selected"
click_until 718 589 "BUS TELL: msg_replace_properties"
shot "$work/15_changed.png"
# Save: the dialog again, with the name it has; its tick.
click_until 75 25 "SavePlotletDialog (SHOW)"
click_until 626 506 "BUS TELL: msg_saved_plotlet"
attrs "$file" 2 > "$work/after.attrs"
changed=$(diff "$work/before.attrs" "$work/after.attrs" | grep '^>' | cut -c3- | tr '\n' ' ')
[ "$changed" = 'colourEffect="1" textColour="12982824" ' ] || fail "the element changed in: $changed"
attrs "$file" 1 | cmp -s - "$work/green_before.attrs" || fail "the other drawing changed too"
shot "$work/16_saved.png"

kill "$pid" 2> /dev/null
[ -n "${SCENE_SHOTS:-}" ] && cp "$work"/*.png "$SCENE_SHOTS"
echo "PASS"
