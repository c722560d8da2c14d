#!/usr/bin/env bash
# The product end to end on this computer: the emulator of the backend and
# the Docs API on a free loopback port, and the real skrib in a throw-away
# config folder. Each step shows the Markdown file and the Doc before and
# after it, the Doc drawn with its structure (headings, lists, code).
#
#   scripts/demo.sh [BUILD_DIR]     (make demo builds build/ first)
#
# Colour only on a terminal; without one (CI, a pipe) the output is plain
# text and the demo ends without waiting.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
if [[ ! -d "$build" ]]; then
  echo "demo: no build folder $build; run make demo (it builds first)" >&2
  exit 1
fi
bin="$(cd "$build" && pwd)/bin"
emulator="$bin/skrib-emulator"
skrib="$bin/skrib"
view="$root/scripts/demo_view.py"

for program in "$emulator" "$skrib"; do
  if [[ ! -x "$program" ]]; then
    echo "demo: $program is missing; run make demo (it builds first)" >&2
    exit 1
  fi
done

color=0
[[ -t 1 ]] && color=1
if ((color)); then width="$(tput cols 2>/dev/null || echo 100)"; else width="${COLUMNS:-100}"; fi

say() {
  if ((color)); then printf '\n\033[1m== %s\033[0m\n' "$*"; else printf '\n== %s\n' "$*"; fi
}
note() { printf '   %s\n' "$*"; }
show() { sed 's/^/   | /'; }
# What a command prints, with what only this run has (the throw-away folder,
# the Doc's ID, the sign-in page's callback) left out.
tidy() {
  sed -e "s|$work/|…/|g" -e "s|/cli/start?[^ ]*|/cli/start?…|g" -e 's/block(s): [0-9a-f, ]*$/block(s)/' \
    ${doc:+-e "s|$doc|…|g"}
}

work="$(mktemp -d "${TMPDIR:-/tmp}/skrib-demo-XXXXXX")"
emulator_pid="" daemon_pid="" doc=""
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

# The file and the Doc side by side, under a label.
sides() {
  if [[ -n "$doc" ]]; then control GET "/emulator/documents/$doc" >"$work/doc.json"; else rm -f "$work/doc.json"; fi
  local flags=(--width "$width")
  ((color)) && flags+=(--color)
  python3 "$view" "$1" "$notes" "$work/doc.json" "${flags[@]}"
}

# Replaces text in the Markdown file, as an editor saves it.
edit_file() {
  python3 -c 'import sys; p, old, new = sys.argv[1:]; t = open(p).read(); open(p, "w").write(t.replace(old, new, 1))' \
    "$notes" "$1" "$2"
}

doc_text() { control GET "/emulator/documents/$doc/text"; }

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

# --- the emulator ------------------------------------------------------------

say "Starting the emulator of the backend and the Google Docs API"
"$emulator" --port 0 --auto-approve --state "$work/emulator-state.json" >"$work/emulator.out" 2>"$work/emulator.err" &
emulator_pid=$!
wait_for '[[ -s "$work/emulator.out" ]]' 10 || { echo "demo: the emulator did not start" >&2; cat "$work/emulator.err" >&2; exit 1; }
base="$(head -n1 "$work/emulator.out")"
note "listening at $base (its sign-in page approves at once for this demo)"

export SKRIB_CONFIG_HOME="$work/config"
export SKRIB_API_BASE="$base"
export SKRIB_DOCS_BASE="$base"
# The "browser" of this demo follows the sign-in redirects without a window,
# so skrib's loopback callback receives its answer. `add` restarts a running
# background service; stand-ins that report none keep the demo away from
# this user's own.
mkdir -p "$work/tools"
for opener in xdg-open open; do
  printf '#!/bin/sh\n(curl -s -L -o /dev/null "$1" &)\n' >"$work/tools/$opener"
done
for tool in systemctl launchctl; do printf '#!/bin/sh\nexit 1\n' >"$work/tools/$tool"; done
chmod +x "$work/tools/"*
export PATH="$work/tools:$PATH"
cd "$work"

notes="$work/notes.md"

# --- sign in -----------------------------------------------------------------

say "1. Sign this computer in"
note "\$ skrib login"
"$skrib" login 2>&1 | tidy | show
note "\$ skrib token   (checks the sign-in; the access token itself is never shown)"
"$skrib" token 2>&1 | show

# --- link --------------------------------------------------------------------

say "2. Write a Markdown file and link it to a new Google Doc"
cat >"$notes" <<'EOF'
# Demo notes

Written on **this computer**, in Markdown.

## To do

- buy milk
- call Ana

```sh
skrib run
```
EOF
sides "before: a new file, no Doc yet"
note "\$ skrib add notes.md --create --title \"Demo notes\""
"$skrib" add notes.md --create --title "Demo notes" >"$work/add.out" 2>&1 || true
doc="$(control GET /emulator/syncs | json_get '["syncs"][0]["google_doc_id"]' 2>/dev/null || true)"
tidy <"$work/add.out" | show
if [[ -z "$doc" ]]; then
  echo "demo: skrib add linked nothing" >&2
  exit 1
fi
sides "after: linked; the new Doc stays empty until the first sync"

# --- the daemon --------------------------------------------------------------

say "3. Start the sync daemon: the first sync"
note "\$ skrib run --interval 2s &   (polls the Doc every 2 seconds for this demo)"
"$skrib" run --interval 2s >"$work/daemon.log" 2>&1 &
daemon_pid=$!
wait_for '[[ "$(sync_status)" == synced ]]' 30 || note "(the first sync has not finished: the pair is \"$(sync_status)\")"
sides "after: the Doc has the file's heading, list and code"

# --- local edit --------------------------------------------------------------

say "4. Edit the local file"
sides "before"
edit_file "- call Ana" $'- call Ana\n- water the plants'
note "added \"- water the plants\" to the list in notes.md"
wait_for 'doc_text | grep -q "water the plants"' 20 || note "(the Doc has not caught up yet)"
sides "after: the Doc has a third list item"

# --- Doc edit ----------------------------------------------------------------

say "5. Edit the Doc as a person would in the Docs editor"
sides "before"
# At the end of the paragraph under the heading, as a person clicks there,
# presses Enter and types.
at="$(control GET "/emulator/documents/$doc" | python3 -c '
import json,sys
for el in json.load(sys.stdin)["body"]["content"]:
    text = "".join(e.get("textRun", {}).get("content", "") for e in el.get("paragraph", {}).get("elements", []))
    if text.startswith("Written on"):
        print(el["endIndex"] - 1)
        break')"
control POST "/emulator/documents/$doc/edit" \
  "{\"action\":\"insertText\",\"index\":$at,\"text\":\"\\nA paragraph typed in the Doc.\"}" >/dev/null
note "typed a new paragraph, \"A paragraph typed in the Doc.\", below the first one"
wait_for 'grep -q "typed in the Doc" "$notes"' 20 || note "(the file has not caught up yet)"
sides "after: the file has the new paragraph"

# --- conflict ----------------------------------------------------------------

say "6. Make conflicting edits on both sides"
sides "before"
kill -STOP "$daemon_pid"  # hold the daemon so both edits land before it looks
edit_file "in Markdown." "in Markdown, edited locally."
note "in the file: \"in Markdown.\" became \"in Markdown, edited locally.\""
range="$(control GET "/emulator/documents/$doc" | python3 -c '
import json,sys
d = json.load(sys.stdin)
for el in d["body"]["content"]:
    for e in el.get("paragraph", {}).get("elements", []):
        run = e.get("textRun", {}).get("content", "")
        at = run.find("in Markdown.")
        if at >= 0:
            start = e["startIndex"] + len(run[:at].encode("utf-16-le")) // 2
            print(start, start + len("in Markdown."))
            sys.exit()')"
if [[ -n "$range" ]]; then
  read -r start stop <<<"$range"
  control POST "/emulator/documents/$doc/edit" "{\"edits\":[
    {\"action\":\"deleteText\",\"startIndex\":$start,\"endIndex\":$stop},
    {\"action\":\"insertText\",\"index\":$start,\"text\":\"in Markdown, edited in the Doc.\"}]}" >/dev/null
  note "in the Doc: the same words became \"in Markdown, edited in the Doc.\""
fi
kill -CONT "$daemon_pid"
touch "$notes"
# The backup is written before the file: wait for the file itself.
wait_for 'grep -q "edited in the Doc" "$notes"' 20 || note "(the file has not caught up yet)"
sides "after: the Doc wins the conflict"
if [[ -e "$notes.bak" ]]; then
  note "and the local version was backed up first, to notes.md.bak:"
  show <"$notes.bak"
fi

# --- stop --------------------------------------------------------------------

say "7. Stop the daemon"
kill -INT "$daemon_pid"
wait "$daemon_pid" 2>/dev/null || true
daemon_pid=""
note "what the daemon printed (a run of the same line shown once, with its count):"
tidy <"$work/daemon.log" | sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[+-][0-9]{2}:[0-9]{2} //' | uniq -c | sed -E 's/^ *1 (.*)$/\1/; s/^ *([0-9]+) (.*)$/\2   (×\1)/' | show
note "what the backend heard last (the dashboard shows the same):"
control GET /emulator/syncs >"$work/syncs.json"
control GET /emulator/reports | python3 -c '
import json,sys
names = {s["id"]: s["local_path"].rsplit("/", 1)[-1] for s in json.load(open(sys.argv[1]))["syncs"]}
for r in json.load(sys.stdin)["reports"][-4:]:
    if r["kind"] == "offline": print("   this computer went offline")
    else: print("   %s: %s%s" % (names.get(r["sync_id"], "a pair"), r["status"], (" (" + r["detail"] + ")") if r["detail"] else ""))' \
  "$work/syncs.json"

# The dashboard is only there while the emulator runs, so it is offered only
# to someone at a terminal who can keep it running.
if [[ -t 0 && -t 1 ]]; then
  say "Dashboard: $base/"
  read -r -p "   open it in a browser; press Enter to stop the emulator and clean up " _ || true
fi
