#!/usr/bin/env bash
# The product end to end on this computer: the emulator of the backend and
# the Docs API on a free loopback port, and the real skrib in a throw-away
# config folder. Every step that needs a skrib command runs only when the
# binary has that command; otherwise the emulator's side of the step is
# shown through its test-control API.
#
#   scripts/demo.sh [BUILD_DIR]     (make demo builds build/ first)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$root/build}/bin"
emulator="$bin/skrib-emulator"
skrib="$bin/skrib"

say() { printf '\n\033[1m== %s\033[0m\n' "$*"; }
note() { printf '   %s\n' "$*"; }
show() { sed 's/^/   | /'; }

if [[ ! -x "$emulator" ]]; then
  echo "demo: $emulator is missing; run make demo (it builds first)" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/skrib-demo-XXXXXX")"
emulator_pid="" daemon_pid=""
cleanup() {
  if [[ -n "$daemon_pid" ]] && kill -0 "$daemon_pid" 2>/dev/null; then
    kill -INT "$daemon_pid" 2>/dev/null || true
    wait "$daemon_pid" 2>/dev/null || true
  fi
  if [[ -n "$emulator_pid" ]]; then
    kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- helpers -----------------------------------------------------------------

# JSON field of stdin: json_get '["a"][0]["b"]'
json_get() { python3 -c 'import json,sys; v=json.load(sys.stdin)'"$1"'; print(v if isinstance(v,str) else json.dumps(v))'; }

control() {  # control METHOD PATH [BODY]
  curl -sS -X "$1" "$base$2" -H 'Content-Type: application/json' ${3:+--data "$3"}
}

doc_text() { control GET "/emulator/documents/$1/text"; }

# A skrib command exists once its --help no longer prints the general usage.
# Some commands go on after printing their help, so the probe runs with no
# sign-in, an unreachable backend, a browser that opens nothing and a short
# time limit: it can find out, but it cannot do anything.
mkdir -p "$work/probe/bin"
for opener in xdg-open open; do printf '#!/bin/sh\nexit 0\n' >"$work/probe/bin/$opener"; chmod +x "$work/probe/bin/$opener"; done
probe() {
  SKRIB_CONFIG_HOME="$work/probe/config" SKRIB_API_BASE=http://127.0.0.1:9 SKRIB_DOCS_BASE=http://127.0.0.1:9 \
    PATH="$work/probe/bin:$PATH" timeout 5 "$skrib" "$@" 2>&1 </dev/null || true
}
general_usage=""
if [[ -x "$skrib" ]]; then general_usage="$(probe --no-such-command)"; fi
has_cmd() {
  [[ -x "$skrib" ]] || return 1
  local out
  out="$(probe "$1" --help)"
  [[ -n "$out" && "$out" != "$general_usage" ]]
}

# Waits up to $2 seconds for a shell condition.
wait_for() {
  local cond="$1" secs="${2:-20}" i
  for ((i = 0; i < secs * 4; i++)); do
    if eval "$cond"; then return 0; fi
    sleep 0.25
  done
  return 1
}

sync_status() { control GET /emulator/syncs | json_get '["syncs"][0]["status"]' 2>/dev/null || true; }
report_count() { control GET /emulator/reports | json_get '["reports"]' | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))'; }

# --- the emulator ------------------------------------------------------------

say "Starting the emulator of the backend and the Google Docs API"
"$emulator" --port 0 --auto-approve --state "$work/emulator-state.json" >"$work/emulator.out" 2>"$work/emulator.err" &
emulator_pid=$!
wait_for '[[ -s "$work/emulator.out" ]]' 10 || { echo "demo: the emulator did not start" >&2; cat "$work/emulator.err" >&2; exit 1; }
base="$(head -n1 "$work/emulator.out")"
note "listening at $base (sign-in pages approve at once for this demo)"

export SKRIB_CONFIG_HOME="$work/config"
export SKRIB_API_BASE="$base"
export SKRIB_DOCS_BASE="$base"
# The "browser" of this demo follows the sign-in and picker redirects without
# a window, so the loopback callbacks of skrib receive their answer.
mkdir -p "$work/fake-browser"
for opener in xdg-open open; do
  printf '#!/bin/sh\n(curl -s -L -o /dev/null "$1" &)\n' >"$work/fake-browser/$opener"
  chmod +x "$work/fake-browser/$opener"
done
export PATH="$work/fake-browser:$PATH"

notes="$work/notes.md"
printf '# Demo notes\n\nWritten on this computer.\n' >"$notes"

# --- sign in -----------------------------------------------------------------

say "1. Sign this computer in"
if has_cmd login; then
  note "running: skrib login"
  "$skrib" login 2>&1 | show
else
  note "skrib login is not built yet; the sign-in page hands a device token to the callback:"
  location="$(curl -s -o /dev/null -w '%{redirect_url}' "$base/cli/start?cb=http%3A%2F%2F127.0.0.1%3A9%2Fcb&label=demo")"
  note "${location%%token=*}token=<64 hex digits>"
fi
control GET /emulator/devices | json_get '["devices"]' | python3 -c '
import json,sys
for d in json.load(sys.stdin): print("   the backend now knows device %s (%s)" % (d["label"], d["id"]))'
if has_cmd token && [[ -s "$SKRIB_CONFIG_HOME/skrib/credentials.json" ]]; then
  note "running: skrib token   (checks the sign-in; the access token itself is never shown)"
  "$skrib" token 2>&1 | show
fi

# --- link --------------------------------------------------------------------

say "2. Link a new Markdown file to a new Google Doc"
doc=""
if has_cmd add && [[ -s "$SKRIB_CONFIG_HOME/skrib/credentials.json" ]]; then
  # add restarts the background service when one is running; stand-ins that
  # report none keep the demo away from this user's own service.
  mkdir -p "$work/no-service"
  for tool in systemctl launchctl; do printf '#!/bin/sh\nexit 1\n' >"$work/no-service/$tool"; chmod +x "$work/no-service/$tool"; done
  note "running: skrib add $notes --create --title \"skrib demo\""
  PATH="$work/no-service:$PATH" "$skrib" add "$notes" --create --title "skrib demo" 2>&1 | show
  doc="$(control GET /emulator/syncs | json_get '["syncs"][0]["google_doc_id"]' 2>/dev/null || true)"
fi
if [[ -z "$doc" ]]; then
  note "skrib add is not available; creating the Doc through the emulator instead"
  doc="$(control POST /emulator/documents '{"title":"skrib demo","text":"Demo notes\nWritten on this computer."}' |
    json_get '["documentId"]')"
fi
note "the Doc is $doc"

# --- the daemon --------------------------------------------------------------

daemon=0
say "3. Start the sync daemon"
if has_cmd run && [[ -n "$(control GET /emulator/syncs | json_get '["syncs"]' | tr -d '[]')" ]]; then
  note "running: skrib run --interval 2s   (polls the Doc every 2 seconds for this demo)"
  "$skrib" run --interval 2s >"$work/daemon.log" 2>&1 &
  daemon_pid=$!
  daemon=1
  if wait_for '[[ "$(sync_status)" == synced ]]' 30; then
    note "first sync done; the Doc now reads:"
  else
    note "the first sync did not finish; the pair's status is \"$(sync_status)\"; the Doc reads:"
  fi
  doc_text "$doc" | show
else
  note "skrib run is not available (or nothing is linked); the Doc as it stands:"
  doc_text "$doc" | show
fi

# --- local edit --------------------------------------------------------------

say "4. Edit the local file"
printf '\nA paragraph added locally.\n' >>"$notes"
note "appended \"A paragraph added locally.\" to notes.md"
if ((daemon)); then
  wait_for 'doc_text "$doc" | grep -q "added locally"' 20 || note "(the Doc has not caught up yet)"
  note "the Doc now reads:"
  doc_text "$doc" | show
else
  note "without the daemon nothing carries it to the Doc"
fi

# --- Doc edit ----------------------------------------------------------------

say "5. Edit the Doc as a person would in the Docs editor"
end="$(control GET "/emulator/documents/$doc" | json_get '["body"]["content"][-1]["endIndex"]')"
control POST "/emulator/documents/$doc/edit" \
  "{\"action\":\"insertText\",\"index\":$((end - 1)),\"text\":\"\\nA paragraph typed in the Doc.\"}" >/dev/null
note "typed \"A paragraph typed in the Doc.\" at the end of the Doc"
if ((daemon)); then
  wait_for 'grep -q "typed in the Doc" "$notes"' 20 || note "(the file has not caught up yet)"
fi
note "the local file now reads:"
show <"$notes"

# --- conflict ----------------------------------------------------------------

say "6. Make conflicting edits on both sides"
if ((daemon)); then
  kill -STOP "$daemon_pid"  # hold the daemon so both edits land before it looks
fi
python3 - "$notes" <<'EOF'
import sys
p = sys.argv[1]
text = open(p).read().replace("Written on this computer.", "Written on this computer, edited locally.")
open(p, "w").write(text)
EOF
note "local: \"Written on this computer.\" became \"Written on this computer, edited locally.\""
body="$(control GET "/emulator/documents/$doc")"
range="$(printf '%s' "$body" | python3 -c '
import json,sys
d = json.load(sys.stdin)
for el in d["body"]["content"]:
    p = el.get("paragraph")
    if not p: continue
    text = "".join(e.get("textRun", {}).get("content", "") for e in p["elements"])
    if text.startswith("Written on this computer"):
        print(el["startIndex"], el["endIndex"] - 1); break')"
if [[ -n "$range" ]]; then
  read -r start stop <<<"$range"
  control POST "/emulator/documents/$doc/edit" "{\"edits\":[
    {\"action\":\"deleteText\",\"startIndex\":$start,\"endIndex\":$stop},
    {\"action\":\"insertText\",\"index\":$start,\"text\":\"Written on this computer, edited in the Doc.\"}]}" >/dev/null
  note "Doc: the same paragraph became \"Written on this computer, edited in the Doc.\""
fi
if ((daemon)); then
  kill -CONT "$daemon_pid"
  touch "$notes"
  # The backup is written before the file: wait for the file itself.
  wait_for 'grep -q "edited in the Doc" "$notes"' 20 || true
  note "the Doc wins a conflict; the local file now reads:"
  show <"$notes"
  if [[ -e "$notes.bak" ]]; then
    note "and the local version was backed up first, to notes.md.bak:"
    show <"$notes.bak"
  fi
  # The engine's own write to the file wakes the daemon once more, and that
  # quiet reconcile reports "synced" again; the clash is in its log.
  if wait_for 'grep -q "clash_resolved" "$work/daemon.log"' 10; then
    note "the daemon reported: $(grep "clash_resolved" "$work/daemon.log" | tail -n1)"
  fi
  note "the pair's status now: $(sync_status)"
else
  note "without the daemon the two sides stay apart"
fi

# --- stop --------------------------------------------------------------------

say "7. Stop the daemon"
if ((daemon)); then
  kill -INT "$daemon_pid"
  wait "$daemon_pid" 2>/dev/null || true
  daemon_pid=""
  note "what the daemon printed:"
  show <"$work/daemon.log"
fi
note "reports the backend received, latest last:"
control GET /emulator/reports | python3 -c '
import json,sys
for r in json.load(sys.stdin)["reports"][-6:]:
    if r["kind"] == "offline": print("   device %s went offline" % r["device_id"])
    else: print("   pair %s: %s %s" % (r["sync_id"], r["status"], ("(" + r["detail"] + ")") if r["detail"] else ""))'
note "the dashboard shows each device online or offline, each pair's status and each Doc's text"

say "Dashboard: $base/"
if [[ -t 0 ]]; then
  read -r -p "   press Enter to stop the emulator and clean up " _ || true
fi
