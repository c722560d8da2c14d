#!/usr/bin/env python3
"""Figures of the sync daemon against the local emulator.

  bench/daemon_figures.py [--bin build/bin] [--runs 5] [--idle-seconds 60]
                          [--only-goals] [--only-memory]

Prints, for a 10 KB and a 1 MB Markdown file:
  - save to Doc: from a local save (an editor's rename) until the Doc holds
    the edit;
  - Doc to file, event: after a Doc edit, from a save that changes only the
    file's layout (which wakes the daemon) until the file holds the Doc's
    edit: the reconcile alone;
  - Doc to file, tick: the same with --interval 1s and no local save, from
    the moment the Doc holds the edit (the backstop poll; includes the wait
    for the tick);
and, for scale, the emulator's own time to apply one typed edit to that Doc
(on 1 MB it is most of a push, and a tick that comes during it waits for
it). Beside their goals:
  - the Docs calls a push and a pull cost, the daemon's own write of the
    file included (the goal: 2 and 1);
  - the daemon's CPU time for a one-word push into a 1 MB Doc (0.15 s);
  - the daemon's peak memory with one 5 MB pair through its first pass and
    a one-word push (10 bytes per byte of Markdown).
For 50 linked pairs: the idle daemon's CPU time and memory over a minute.
Timings are medians of --runs runs; nothing here asserts a limit.
The API calls each outcome costs are pinned by the end-to-end test
DaemonE2ETest.APICallsPerOutcome. Needs Release binaries (`make build`, or
a Release build folder given with --bin).
"""

import argparse
import json
import os
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request


EXTRA = []


class Emulator:
    def __init__(self, binary):
        self.proc = subprocess.Popen(
            [binary, "--port", "0", "--write-quota", "0", "--read-quota", "0"] + EXTRA,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.base = self.proc.stdout.readline().strip()
        self.edit_times = []

    def call(self, method, path, body=None, token=None, form=None):
        data = None
        headers = {}
        if body is not None:
            data = json.dumps(body).encode()
            headers["Content-Type"] = "application/json"
        if form is not None:
            data = urllib.parse.urlencode(form).encode()
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        if token:
            headers["Authorization"] = "Bearer " + token
        req = urllib.request.Request(self.base + path, data=data, method=method, headers=headers)
        with urllib.request.urlopen(req) as r:
            text = r.read().decode()
            return json.loads(text) if text and "json" in r.headers.get("Content-Type", "") else text

    def sign_in(self, device_id):
        class NoRedirect(urllib.request.HTTPRedirectHandler):
            def redirect_request(self, *args):
                return None
        opener = urllib.request.build_opener(NoRedirect)
        data = urllib.parse.urlencode({"cb": "http://127.0.0.1:9/cb", "did": device_id, "label": device_id}).encode()
        try:
            opener.open(self.base + "/cli/approve", data)
        except urllib.error.HTTPError as e:
            return re.search(r"token=([^&]+)", e.headers["Location"]).group(1)
        raise RuntimeError("sign-in did not redirect")

    def create_doc(self, text=""):
        return self.call("POST", "/emulator/documents", {"text": text})["documentId"]

    def text(self, doc):
        return self.call("GET", "/emulator/documents/%s/text" % doc)

    def append(self, doc, text):
        """Appends a paragraph; returns the moment the edit was in the Doc.
        The emulator's own time for the edit is kept in edit_times: on a
        1 MB Doc it is most of a push's time as well."""
        d = self.call("GET", "/emulator/documents/" + doc)
        end = d["body"]["content"][-1]["endIndex"]
        sent = time.monotonic()
        self.call("POST", "/emulator/documents/%s/edit" % doc,
                  {"action": "insertText", "index": end - 1, "text": "\n" + text})
        done = time.monotonic()
        self.edit_times.append(done - sent)
        return done

    def written(self):
        """Whether a Docs write has been applied since the call log was
        cleared: cheap to poll, unlike reading a 1 MB Doc."""
        return any(c["status"] == 200 for c in self.call("GET", "/emulator/calls?route=docs.batchUpdate")["calls"])

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait()


class Device:
    def __init__(self, emu, skrib, device_id="bench"):
        self.emu, self.skrib = emu, skrib
        self.home = tempfile.mkdtemp(prefix="skrib-bench-")
        self.token = emu.sign_in(device_id)
        os.makedirs(self.home + "/skrib", mode=0o700)
        with open(self.home + "/skrib/credentials.json", "w") as f:
            json.dump({"api_base": emu.base, "device_token": self.token, "device_id": device_id}, f)
        os.makedirs(self.home + "/notes")

    def link(self, name, text, doc):
        path = self.home + "/notes/" + name
        with open(path, "w") as f:
            f.write(text)
        sync = self.emu.call("POST", "/api/syncs", {"local_path": path, "google_doc_id": doc}, token=self.token)
        # Recorded on this computer too, as `skrib add` does: the daemon
        # syncs only the pairs linked here.
        links = self.home + "/skrib/links"
        os.makedirs(links, mode=0o700, exist_ok=True)
        sync_id = sync["sync"]["id"]
        with open("%s/%s.json" % (links, sync_id), "w") as f:
            json.dump({"sync_id": sync_id, "local_path": path, "doc_id": doc}, f)
        return path

    def run(self, *flags):
        env = dict(os.environ, SKRIB_CONFIG_HOME=self.home, HOME=self.home, SKRIB_DOCS_BASE=self.emu.base)
        proc = subprocess.Popen([self.skrib, "run", *flags], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, bufsize=1)
        while True:
            line = proc.stdout.readline()
            if not line:
                raise RuntimeError("daemon ended before watching")
            # The daemon's lines start with their time.
            if " watching " in " " + line:
                return proc

    def cleanup(self):
        shutil.rmtree(self.home, ignore_errors=True)


def save_by_rename(path, text):
    with open(path + ".swp~", "w") as f:
        f.write(text)
    os.rename(path + ".swp~", path)


def file_holds(path, marker):
    """Whether the file holds `marker`, read again only when it was
    replaced or written: rereading 1 MB every poll would compete with the
    daemon for the CPU."""
    st = os.stat(path)
    key = (path, st.st_ino, st.st_mtime_ns, st.st_size)
    if file_holds.last.get(path) == key:
        return False
    file_holds.last[path] = key
    with open(path) as f:
        return marker in f.read()


file_holds.last = {}


def wait_until(predicate, timeout=120):
    start = time.monotonic()
    while not predicate():
        if time.monotonic() - start > timeout:
            raise RuntimeError("timed out")
        time.sleep(0.002)
    return time.monotonic() - start


def markdown_of_size(size):
    # Paragraphs of about 1 KB: a 1 MB file has about a thousand blocks.
    words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor".split()
    paragraphs, total, i = [], 0, 0
    while total < size:
        p = " ".join(words[(i + k) % len(words)] for k in range(150)) + " %d." % i
        paragraphs.append(p)
        total += len(p) + 2
        i += 1
    return "\n\n".join(paragraphs) + "\n"


def stop(proc):
    proc.send_signal(signal.SIGINT)
    proc.wait(timeout=30)


def doc_text(markdown):
    """The plain Doc text whose Markdown form is `markdown` (paragraphs
    only): the emulator makes such a Doc at once, where pushing the file
    into an empty Doc would measure the emulator."""
    return "\n".join(p for p in markdown.split("\n\n") if p.strip())


def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime + stime


def proc_status(pid, key):
    for line in open("/proc/%d/status" % pid):
        if line.startswith(key + ":"):
            return int(line.split()[1])
    return 0


def docs_calls(emu):
    return sum(1 for c in emu.call("GET", "/emulator/calls")["calls"] if c["route"].startswith("docs."))


def settle():
    """Long enough for the debounce of a save and the reconcile it wakes:
    what comes after a write, such as the write of the file reported back
    by the watcher, is counted too."""
    time.sleep(1.5)


def push_one_word(emu, path, text, i):
    """Saves `text` with one more word in its first paragraph; returns the
    new text once the Doc holds it and the daemon has settled."""
    text = text.replace(" ", " word%d " % i, 1)
    emu.call("DELETE", "/emulator/calls")
    save_by_rename(path, text)
    wait_until(emu.written)
    settle()
    return text


def call_counts(emu, skrib, runs):
    """Docs calls per push and per pull (woken by a save), medians."""
    dev = Device(emu, skrib, "calls")
    text = markdown_of_size(10 * 1024)
    doc = emu.create_doc(doc_text(text))
    path = dev.link("calls.md", text, doc)
    pushes, pulls = [], []
    try:
        proc = dev.run()
        settle()
        for i in range(runs):
            text = push_one_word(emu, path, text, i)
            pushes.append(docs_calls(emu))
            marker = "Doc edit %d." % i
            emu.append(doc, marker)
            emu.call("DELETE", "/emulator/calls")
            save_by_rename(path, text + "\n\n")  # layout only: wakes the daemon, which pulls
            wait_until(lambda: file_holds(path, marker))
            settle()
            pulls.append(docs_calls(emu))
            text = open(path).read()
        stop(proc)
    finally:
        dev.cleanup()
    return statistics.median(pushes), statistics.median(pulls)


def push_cpu(emu, skrib, runs):
    """The daemon's CPU time for a one-word push into a 1 MB Doc, median."""
    dev = Device(emu, skrib, "cpu")
    text = markdown_of_size(1024 * 1024)
    doc = emu.create_doc(doc_text(text))
    path = dev.link("cpu.md", text, doc)
    used = []
    try:
        proc = dev.run()
        settle()
        for i in range(runs):
            before = cpu_seconds(proc.pid)
            text = push_one_word(emu, path, text, i)
            used.append(cpu_seconds(proc.pid) - before)
        stop(proc)
    finally:
        dev.cleanup()
    return statistics.median(used)


def peak_memory(emu, skrib, size, pull=False):
    """The daemon's peak RSS in KiB with one pair of `size` bytes of
    Markdown, through its first pass and a one-word push, or (with `pull`)
    a paragraph added in the Doc and written into the file."""
    dev = Device(emu, skrib, "rss")
    text = markdown_of_size(size)
    doc = emu.create_doc(doc_text(text))
    path = dev.link("rss.md", text, doc)
    try:
        proc = dev.run("--interval", "1s") if pull else dev.run()
        settle()
        if pull:
            emu.append(doc, "Added in the Doc, pulled.")
            wait_until(lambda: file_holds(path, "Added in the Doc, pulled."))
            settle()
        else:
            push_one_word(emu, path, text, 0)
        hwm = proc_status(proc.pid, "VmHWM")
        stop(proc)
        return hwm, len(text.encode())
    finally:
        dev.cleanup()


def print_peak_memory(emu, skrib):
    for pull, through in ((False, "a push"), (True, "a pull")):
        hwm, size = peak_memory(emu, skrib, 5 * 1024 * 1024, pull)
        print("peak RSS with one 5 MB pair, through %s: %.0f MB, %.1f bytes per byte of Markdown (goal 10, 60 MB)"
              % (through, hwm / 1024, hwm * 1024 / size))


def latencies(emu, skrib, size, runs):
    dev = Device(emu, skrib, "lat%d" % size)
    doc = emu.create_doc("")
    text = markdown_of_size(size)
    path = dev.link("big.md", text, doc)
    save, event, tick = [], [], []
    pause = random.Random(size)
    try:
        proc = dev.run()  # the first pass pushes the whole file
        for i in range(runs):
            text = text.replace("\n", "\n\nLocal edit %d.\n" % i, 1)
            marker = "Local edit %d." % i
            emu.call("DELETE", "/emulator/calls")
            start = time.monotonic()
            save_by_rename(path, text)
            wait_until(emu.written)
            save.append(time.monotonic() - start)
            if marker not in emu.text(doc):
                raise RuntimeError("the Doc was written without the local edit")
            time.sleep(0.3)  # let the echo settle

            marker = "Doc edit %d." % i
            emu.append(doc, marker)
            start = time.monotonic()
            save_by_rename(path, text + "\n\n")  # layout only: wakes the daemon, no local edit
            wait_until(lambda: file_holds(path, marker))
            event.append(time.monotonic() - start)
            time.sleep(0.3)
            text = open(path).read()
        stop(proc)

        proc = dev.run("--interval", "1s")
        for i in range(runs):
            marker = "Tick edit %d." % i
            start = emu.append(doc, marker)
            wait_until(lambda: file_holds(path, marker))
            tick.append(time.monotonic() - start)
            # The pull's own write wakes one more reconcile, which would take
            # the next edit early; after it, a random pause puts the next
            # edit anywhere in the period.
            time.sleep(0.3 + pause.uniform(0, 1))
        stop(proc)
    finally:
        dev.cleanup()
    return statistics.median(save), statistics.median(event), statistics.median(tick)


def idle(emu, skrib, seconds):
    dev = Device(emu, skrib, "idle")
    try:
        for i in range(50):
            dev.link("note%02d.md" % i, "Note %d\n\nSome text.\n" % i, emu.create_doc("Note %d\nSome text." % i))
        proc = dev.run()
        time.sleep(1)

        before, start = cpu_seconds(proc.pid), time.monotonic()
        time.sleep(seconds)
        used = cpu_seconds(proc.pid) - before
        elapsed = time.monotonic() - start
        rss, hwm = proc_status(proc.pid, "VmRSS"), proc_status(proc.pid, "VmHWM")
        stop(proc)
        return used, elapsed, rss, hwm
    finally:
        dev.cleanup()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default="build/bin")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--idle-seconds", type=float, default=60)
    ap.add_argument("--only-goals", action="store_true", help="print the figures that have goals, then stop")
    ap.add_argument("--only-memory", action="store_true", help="print the peak-memory figure alone")
    args = ap.parse_args()
    skrib, emulator = os.path.join(args.bin, "skrib"), os.path.join(args.bin, "skrib-emulator")
    emu = Emulator(emulator)
    try:
        if args.only_memory:
            print_peak_memory(emu, skrib)
            return 0
        push_calls, pull_calls = call_counts(emu, skrib, args.runs)
        print("Docs calls per push %g (goal 2), per pull %g (goal 1), the daemon's own file write included"
              % (push_calls, pull_calls))
        print("CPU of a one-word push into a 1 MB Doc: %.2f s (goal 0.15 s)" % push_cpu(emu, skrib, args.runs))
        print_peak_memory(emu, skrib)
        if args.only_goals:
            return 0
        for size, label in ((10 * 1024, "10 KB"), (1024 * 1024, "1 MB")):
            emu.edit_times = []
            save, event, tick = latencies(emu, skrib, size, args.runs)
            print("%-6s save to Doc %7.0f ms   Doc to file (event) %7.0f ms   Doc to file (1s tick) %7.0f ms"
                  "   (the emulator applies one typed edit in %.0f ms)"
                  % (label, save * 1000, event * 1000, tick * 1000, statistics.median(emu.edit_times) * 1000))
        used, elapsed, rss, hwm = idle(emu, skrib, args.idle_seconds)
        print("idle, 50 pairs: %.2f s CPU in %.0f s (%.3f%%), RSS %d KiB (peak %d KiB)"
              % (used, elapsed, 100 * used / elapsed, rss, hwm))
    finally:
        emu.stop()


if __name__ == "__main__":
    sys.exit(main())
