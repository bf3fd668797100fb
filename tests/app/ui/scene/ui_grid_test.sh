#!/bin/bash
# The paged grid in a real window under Xvfb, driven as a person would: the
# wheel pages it, three clicks of the horizontal wheel make a swipe, a click
# picks a tile once the swipe has settled, a click opens the folder and picks
# a tile inside it. Every wait is on a line with a bound; none is a fixed pause.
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
  xvfb-run -a -n $((100 + ($$ + 400) % 800)) -s "-screen 0 1280x1024x24" bash "$0" "$prog" --inner "$work"
  rc=$?
  [ $rc -ne 0 ] && { echo "--- scene output"; cat "$work/out.log"; echo "--- scene errors"; tail -20 "$work/err.log"; }
  exit $rc
fi

work="$3"
out="$work/out.log"
source "$(dirname "$0")/../../../support/scene_lib.sh"

"$prog" --grid > "$out" 2> "$work/err.log" &
pid=$!
wait_line ready 30
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^grid scene$' | head -1)
[ -n "$wid" ] || fail "no window"
at() { grep "^tile:$1:" "$out" | tail -1 | cut -d: -f3 | tr ',' ' '; }
read -r cx cy <<< "$(at 5)"
[ -n "${cx:-}" ] || fail "no tile 5 on the first page"

# The wheel pages down and back up.
xdotool mousemove --window "$wid" 512 300 click 5
wait_count page:2 1
xdotool click 4
wait_count page:1 1
# Three clicks of the horizontal wheel to the right are a swipe to the next
# page, three to the left one back; a tile picked meanwhile is ignored.
xdotool click 7 click 7 click 7
wait_count page:2 2
# (the window takes no second swipe within 400 ms; the guard lasts 1 s)
wait_count guard:off 1 5
xdotool click 6 click 6 click 6
wait_count page:1 2
xdotool mousemove --window "$wid" "$cx" "$cy" click 1
wait_count guard:off 2 5
[ "$(count pick:5)" -eq 0 ] || fail "a tile was picked while the swipe settled"
xdotool mousemove --window "$wid" "$cx" "$cy" click 1
wait_line pick:5
shot "$work/page1.png"
got=$(pixel "$work/page1.png" "$((cx + 60))" "$((cy + 40))")
near "$got" "$(printf '%06X' $(( 0x204080 + (5 % 6) * 0x1E0000 + (5 % 4) * 0x003000 )))" 24 || fail "tile 5 shows $got"

# The folder opens on a click and shows its three tiles after the up tile.
read -r fx fy <<< "$(at Box)"
[ -n "${fx:-}" ] || fail "no folder tile"
xdotool mousemove --window "$wid" "$fx" "$fy" click 1
wait_line folder:Box:3
xdotool key --window "$wid" t
wait_line tiles
read -r ix iy <<< "$(at f2)"
[ -n "${ix:-}" ] || fail "no tile f2 in the folder"
xdotool mousemove --window "$wid" "$ix" "$iy" click 1
wait_line pick:f2
shot "$work/folder.png"
got=$(pixel "$work/folder.png" "$((ix + 60))" "$((iy + 40))")
near "$got" 30A050 24 || fail "the folder's tile shows $got"

xdotool key --window "$wid" q
deadline=$((SECONDS + 10))
while kill -0 "$pid" 2> /dev/null; do
  [ $SECONDS -ge $deadline ] && fail "the scene did not end after Q"
  sleep 0.05
done
[ -n "${SCENE_SHOTS:-}" ] && cp "$work"/*.png "$SCENE_SHOTS"
echo "PASS"
