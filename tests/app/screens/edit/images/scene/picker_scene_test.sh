#!/bin/bash
# The image picker in a real window under Xvfb, driven as a person would:
# the libraries view shows its folder tiles, a click opens a folder whose
# library thumbnails show, a click on a drawing answers with its bytes. Then
# the bitmap import shows its four distinct style tiles, and the hand
# preview's hand moves between two pictures. Every wait is on a condition
# with a bound; none is a fixed pause. SCENE_SHOTS=folder keeps the pictures.
set -u
prog="$1"
manifest="$2"

if [ "${3:-}" != "--inner" ]; then
  for tool in xvfb-run xdotool import convert compare; do
    if ! command -v "$tool" > /dev/null; then echo "SKIP: $tool missing"; exit 77; fi
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export PENVELLA_HOME="$work/home"
  export SDL_AUDIODRIVER=dummy
  mkdir -p "$PENVELLA_HOME"
  xvfb-run -a -n $((100 + ($$ + 400) % 800)) -s "-screen 0 1280x1024x24" bash "$0" "$prog" "$manifest" --inner "$work"
  rc=$?
  [ $rc -ne 0 ] && { echo "--- scene output"; cat "$work/out.log"; echo "--- scene errors"; tail -20 "$work/err.log"; }
  exit $rc
fi

work="$4"
out="$work/out.log"
source "$(dirname "$0")/../../../../../support/scene_lib.sh"

"$prog" "$manifest" > "$out" 2> "$work/err.log" &
pid=$!
wait_line "folders:12" 30
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^picker scene$' | head -1)
[ -n "$wid" ] || fail "no window"
shot "$work/libraries.png"

# A click on the first folder tile opens it; its drawings' thumbnails show.
IFS=, read -r fx fy <<< "$(grep '^folder:' "$out" | head -1 | cut -d: -f2)"
xdotool mousemove --window "$wid" "$fx" "$fy" click 1
until grep -q '^cell:' "$out"; do kill -0 "$pid" || fail "the scene ended"; sleep 0.05; [ $SECONDS -gt 60 ] && fail "no folder opened"; done
shot "$work/folder.png"
# Thumbnails are drawings: the folder view holds many colours, not a blank grid.
colours=$(convert "$work/folder.png" -colors 64 -unique-colors -format "%w" info:)
[ "$colours" -ge 8 ] || fail "the folder shows $colours colours"

# A click on a drawing answers with its SVG bytes.
IFS=, read -r cx cy <<< "$(grep '^cell:' "$out" | head -1 | cut -d: -f2)"
xdotool mousemove --window "$wid" "$cx" "$cy" click 1
deadline=$((SECONDS + 20))
until grep -q '^answered:msg_image_svg_bytes_add:[1-9]' "$out"; do
  [ $SECONDS -ge $deadline ] && fail "no SVG answer"; sleep 0.05
done

# The bitmap import: four style tiles, each different from the others.
xdotool key --window "$wid" b
wait_line "tiles:4" 30
shot "$work/import.png"
convert "$work/import.png" -crop 600x170+212+180 +repage "$work/tiles.png"
distinct=$(convert "$work/tiles.png" -colors 32 -unique-colors -format "%w" info:)
[ "$distinct" -ge 4 ] || fail "the tiles show $distinct colours"

# The hand preview: the hand moves between two pictures taken apart.
xdotool key --window "$wid" h
wait_line "playing" 30
shot "$work/hand1.png"
n=0
while :; do
  shot "$work/hand2.png"
  diff=$(compare -metric AE "$work/hand1.png" "$work/hand2.png" null: 2>&1 | cut -d' ' -f1)
  [ "${diff%.*}" -gt 200 ] && break
  n=$((n + 1)); [ $n -gt 200 ] && fail "the preview does not move"
done

[ -n "${SCENE_SHOTS:-}" ] && cp "$work"/*.png "$SCENE_SHOTS"
xdotool key --window "$wid" q
wait "$pid"
echo "picker scene: ok"
