#!/bin/bash
# The application's start-up in a real window under Xvfb, driven as a
# person would, against our own services: (1) a first run downloads the
# content, shows the terms and goes on at a click on the tick; (2) a second
# run fetches only the manifest and shows no terms; (3) a first run offline
# shows the connection-required text and goes on once the services start;
# (4) a backup left behind is offered at the next start and the tick takes
# it. Every wait is on a support-log line or a request with a bound.
set -u
app="$1"
services="$2"

if [ "${3:-}" != "--inner" ]; then
  for tool in xvfb-run xdotool import convert; do
    if ! command -v "$tool" > /dev/null; then echo "SKIP: $tool missing"; exit 77; fi
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export SDL_AUDIODRIVER=dummy
  xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 1280x1024x24" bash "$0" "$app" "$services" --inner "$work"
  rc=$?
  [ $rc -ne 0 ] && { echo "--- support log"; for f in $(find "$work" -name supportLog.txt); do echo "== $f"; tail -15 "$f"; done; echo "--- requests"; tail -30 "$work/requests.log"; }
  exit $rc
fi

work="$4"
source "$(dirname "$0")/../support/scene_lib.sh"
# Support-log lines carry a date: count those holding the text.
count() { grep -cF -- "$1" "$out" 2> /dev/null; }
out=/dev/null
spid=""
stop_services() { [ -n "$spid" ] && kill "$spid" 2> /dev/null && wait "$spid" 2> /dev/null; spid=""; }
stop_app() {
  kill "$pid" 2> /dev/null
  local deadline=$((SECONDS + 10))
  while kill -0 "$pid" 2> /dev/null; do
    [ $SECONDS -ge $deadline ] && fail "the application did not end"
    sleep 0.05
  done
  pid=""
}
trap 'stop_services; [ -n "${pid:-}" ] && kill "$pid" 2> /dev/null' EXIT

# The services on a port of their own choice, or on the one given.
start_services() {
  rm -f "$work/port"
  "$services" --port-file "$work/port" --log "$work/requests.log" ${1:+--port "$1"} > /dev/null 2>&1 &
  spid=$!
  local deadline=$((SECONDS + 10))
  until [ -s "$work/port" ]; do
    [ $SECONDS -ge $deadline ] && fail "the services did not start"
    sleep 0.05
  done
  port=$(cat "$work/port")
}

# Starts the application on a home folder; $out is this run's support log
# (an earlier run's is set aside first).
start_app() {
  export PENVELLA_HOME="$1"
  out="$PENVELLA_HOME/Library/Caches/supportLog.txt"
  mkdir -p "$(dirname "$out")"
  [ -f "$out" ] && { cat "$out" >> "$work/earlier-runs.log"; rm -f "$out"; }
  "$app" --services "http://127.0.0.1:$2" --size 1024x768 > "$work/app.out" 2>&1 &
  pid=$!
  wid=""
  # A loaded machine (the whole suite in parallel) can take long to map the first window.
  local deadline=$((SECONDS + 60))
  until [ -n "$wid" ]; do
    [ $SECONDS -ge $deadline ] && fail "no window"
    wid=$(xdotool search --onlyvisible --pid "$pid" --name '^Penvella$' 2> /dev/null | head -1)
    sleep 0.05
  done
}

# Waits (at most $2 s) for a support-log line holding the text $1.
wait_text() {
  local deadline=$((SECONDS + ${2:-20}))
  until grep -qF -- "$1" "$out" 2> /dev/null; do
    [ $SECONDS -ge $deadline ] && fail "no support-log line with \"$1\""
    kill -0 "$pid" 2> /dev/null || fail "the application ended before \"$1\""
    sleep 0.05
  done
}
projects_line() { grep -qE 'BrowseProjects \(SHOW\)|projects screen is not built yet' "$out" 2> /dev/null; }
wait_projects() {
  local deadline=$((SECONDS + 20))
  until projects_line; do
    [ $SECONDS -ge $deadline ] && fail "the projects screen did not come"
    sleep 0.05
  done
}
# Clicks the tick of the terms (at the right of their bottom bar) until they count as accepted.
accept_terms() {
  wait_text "TandCs (SHOW)"
  local deadline=$((SECONDS + 20))
  until grep -qF "BUS TELL: msg_terms_accepted" "$out"; do
    [ $SECONDS -ge $deadline ] && fail "the tick did not accept the terms"
    xdotool mousemove --window "$wid" 726 619 click 1
    sleep 0.2
  done
}
requests_since() { tail -n +"$(( $1 + 1 ))" "$work/requests.log" | cut -d' ' -f3; }

# (1) First run.
home1="$work/home1"
start_services
start_app "$home1" "$port"
wait_text "GetEssentials (SHOW)"
wait_text "start-up layer removed"
accept_terms
shot "$work/terms_done.png"
wait_projects
grep -q "terms/" "$work/requests.log" || fail "the terms page was not fetched"
grep -rq "ver" "$home1" --include='*seenTerms*' || fail "no seenTerms record written"
shot "$work/first_projects.png"
# The three sample cards (after the add card and the online card) show their thumbnails.
for box in 290x160+680+90 290x160+67+270 290x160+374+270; do
  colours=$(convert "$work/first_projects.png" -crop "$box" -format %k info:)
  [ "$colours" -gt 8 ] || fail "the card at $box shows no thumbnail ($colours colours)"
done
stop_app

# (2) Second run: only the manifest of the content.
before=$(wc -l < "$work/requests.log")
start_app "$home1" "$port"
wait_projects
grep -qF "TandCs (SHOW)" "$out" && fail "the terms showed again"
content=$(requests_since "$before" | grep -vE '^/(pn_ok\.txt|login|collect|services/)' | sed 's/?.*//' | sort -u)
[ "$content" = "/library/penvella20.xml" ] || fail "a second run fetched: $content"
shot "$work/second_projects.png"
stop_app
stop_services

# (3) Offline first run, then the services start on the address it was given.
offport=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
start_app "$work/home3" "$offport"
wait_count "Boolean=false (BUS TELL: msg_online_status_changed)" 2 20
wait_text "start-up layer removed"
shot "$work/offline.png"
# The download dialog's white panel in the middle, over the dimmed screen.
near "$(pixel "$work/offline.png" 600 470)" FFFFFF 16 && near "$(pixel "$work/offline.png" 512 410)" EBEBEB 16 || fail "no download dialog in the middle"
start_services "$offport"
wait_text "BUS TELL: msg_essentials_loaded" 30
accept_terms
wait_projects
shot "$work/online_after.png"
stop_app

# The message box's buttons (a 480 x 190 box in the middle of 1024 x 768).
TICK_X=676; TICK_Y=454; CROSS_X=726; CROSS_Y=454

# (4) A backup left behind: offered at the next start; the tick takes it.
sample=$(find "$home1" -name '*.drawing' | head -1)
[ -n "$sample" ] || fail "no sample project to stand for a backup"
cache=$(dirname "$(find "$home1" -name supportLog.txt | head -1)")
cp "$sample" "$cache/backup.plotlet"
start_app "$home1" "$port"
wait_projects
wait_text "ui.dialogs::DialogBase (SHOW)"
wait_text "start-up layer removed"
shot "$work/backup_question.png"
if grep -qF "no edit screen in this build" "$out"; then
  # Nothing can open it yet: the cross declines it, and it goes.
  deadline=$((SECONDS + 20))
  while [ -e "$cache/backup.plotlet" ]; do
    [ $SECONDS -ge $deadline ] && fail "the cross did not delete the backup"
    xdotool mousemove --window "$wid" "$CROSS_X" "$CROSS_Y" click 1
    sleep 0.2
  done
else
  deadline=$((SECONDS + 20))
  until grep -qF "BUS TELL: msg_hide_projects_screen" "$out"; do
    [ $SECONDS -ge $deadline ] && fail "the tick did not open the backup"
    xdotool mousemove --window "$wid" "$TICK_X" "$TICK_Y" click 1
    sleep 0.2
  done
  wait_text "EditScreen (SHOW)"
  shot "$work/backup_opened.png"
  # Back (the top bar's first button): the recovered copy is unsaved, so the save question
  # comes; leaving without saving closes the edit screen.
  deadline=$((SECONDS + 20))
  until grep -qF "SavePlotletDialog (SHOW)" "$out"; do
    [ $SECONDS -ge $deadline ] && fail "back did not ask to save"
    xdotool mousemove --window "$wid" 25 25 click 1
    sleep 0.3
  done
  # Its "close without saving" button at the left of its bottom bar.
  deadline=$((SECONDS + 20))
  until grep -qF "BUS TELL: msg_close_edit_screen" "$out"; do
    [ $SECONDS -ge $deadline ] && fail "leaving without saving did not close the edit screen"
    xdotool mousemove --window "$wid" 397 506 click 1
    sleep 0.3
  done
  wait_count "screens.projects::BrowseProjects (SHOW)" 2
  [ -e "$cache/backup.plotlet" ] && fail "the backup is still there after back"
  shot "$work/back_to_projects.png"
fi
stop_app

[ -n "${SCENE_SHOTS:-}" ] && cp "$work"/*.png "$SCENE_SHOTS"
echo "PASS"
