# Shell helpers for the window tests that drive a scene program under a
# virtual display. The sourcing script sets `work` (its folder), `out` (the
# scene's output log), `pid` (the scene) and `wid` (its window) before use.

# Stops the test; with SCENE_SHOTS=folder the pictures taken so far are kept.
fail() { echo "FAIL: $*"; [ -n "${SCENE_SHOTS:-}" ] && cp "$work"/*.png "$SCENE_SHOTS" 2> /dev/null; [ -n "${pid:-}" ] && kill "$pid" 2> /dev/null; exit 1; }

# How many times the scene has printed the line $1.
count() { grep -cxF -- "$1" "$out"; }

# Waits (at most $3 s, default 15) until the line $1 has been printed at least $2 times.
wait_count() {
  local deadline=$((SECONDS + ${3:-15}))
  until [ "$(count "$1")" -ge "$2" ]; do
    [ $SECONDS -ge $deadline ] && fail "no line \"$1\" ($2 times)"
    kill -0 "$pid" 2> /dev/null || fail "the scene ended before \"$1\""
    sleep 0.05
  done
}

# Waits (at most $2 s, default 15) until the scene has printed the line $1.
wait_line() { wait_count "$1" 1 "${2:-15}"; }

shot() { import -window "$wid" "$1" 2> /dev/null; }
# The colour (RRGGBB) of the pixel at x, y of a screenshot file.
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: | tail -c 6; }
# True when two RRGGBB colours differ by at most $3 in each channel.
near() {
  local a=$1 b=$2 tol=$3 i
  for i in 0 2 4; do
    local d=$(( 16#${a:$i:2} - 16#${b:$i:2} ))
    [ ${d#-} -le "$tol" ] || return 1
  done
}
