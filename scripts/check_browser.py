#!/usr/bin/env python3
"""Loads memory map pages that Tarnpack wrote into headless Chromium, from
disk, and checks them as a user's browser shows them.

Usage: check_browser.py CHROMIUM OUTDIR PAGE.html:PAGE.json [...]

For each page (with the JSON file that `Tarnpack map -j` wrote for the same
HDF file, as the facts to check against) it checks:
  - no console message of level error or warning, no uncaught exception, no
    log entry (a blocked load or a policy violation shows there);
  - no network request but the page itself;
  - one drawn run per run of the file, each at its memory position: inside
    the picture, left to right in address order, on the right side of every
    fold, with the raw file's name first in its tooltip;
  - a drawn block with its number in its tooltip for every block listed;
  - the table's rows equal to the blocks;
  - the folds: each one's stretch of address space holds no run;
  - a file that fails its checks: the failure marker drawn, and the reason
    from the JSON file in the page.
and takes a screenshot of the whole page (OUTDIR/<page>.png).

Chromium is driven over its DevTools pipe (file descriptors 3 and 4), with
nothing but the standard library.
"""
import base64
import fcntl
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.parse


class Browser:
    def __init__(self, chromium):
        self.profile = tempfile.TemporaryDirectory(prefix="map-check-")
        to_chrome_r, self.to_chrome = os.pipe()
        self.from_chrome, from_chrome_w = os.pipe()
        # The pipe's ends must be descriptors 3 (commands) and 4 (replies) in
        # the browser: moved out of the way first, then put there.
        low = (to_chrome_r, from_chrome_w)
        to_chrome_r = fcntl.fcntl(to_chrome_r, fcntl.F_DUPFD, 10)
        from_chrome_w = fcntl.fcntl(from_chrome_w, fcntl.F_DUPFD, 10)
        for fd in low:
            os.close(fd)
        def child_fds():
            os.dup2(to_chrome_r, 3)
            os.dup2(from_chrome_w, 4)
        args = [chromium, "--headless=new", "--remote-debugging-pipe", "--no-sandbox",
                "--disable-gpu", "--no-first-run", "--no-default-browser-check",
                "--disable-extensions", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--hide-scrollbars",
                "--force-color-profile=srgb", "--font-render-hinting=none",
                "--user-data-dir=" + self.profile.name, "about:blank"]
        self.proc = subprocess.Popen(args, preexec_fn=child_fds, pass_fds=(3, 4, to_chrome_r, from_chrome_w),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.next_id = 0
        self.buffer = b""
        self.events = []

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.time() > deadline:
                raise TimeoutError("no answer from the browser")
            chunk = os.read(self.from_chrome, 1 << 16)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None, timeout=30):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_chrome, json.dumps(message).encode() + b"\0")
        deadline = time.time() + timeout
        while True:
            reply = self._read_message(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def wait_for(self, method, timeout=30):
        deadline = time.time() + timeout
        for i, event in enumerate(self.events):
            if event.get("method") == method:
                return self.events.pop(i)
        while True:
            event = self._read_message(deadline)
            if event.get("method") == method:
                return event
            self.events.append(event)

    def close(self):
        try:
            self.send("Browser.close", timeout=5)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.profile.cleanup()


# Files of up to this many blocks have every block drawn and in the table.
PAGE_BLOCKS = 10000

# Runs in the page; returns what it shows, for the checks below.
FACTS_SCRIPT = r"""
(() => {
  const svg = document.getElementById('map');
  const box = svg.getBoundingClientRect();
  const scale = box.width / svg.viewBox.baseVal.width;
  const hex = s => parseInt(s, 16);
  const runs = [...svg.querySelectorAll('g.run')].map(g => {
    const r = g.querySelector('rect').getBoundingClientRect();
    return {run: +g.dataset.run, start: hex(g.dataset.start), end: hex(g.dataset.end),
            left: (r.left - box.left) / scale, right: (r.right - box.left) / scale,
            width: r.width, height: r.height, visible: r.width > 0 && r.height > 0,
            title: g.querySelector('title').textContent, raw: g.dataset.rawFile};
  });
  const blocks = [...svg.querySelectorAll('rect.block')].map(r => ({
    number: +r.dataset.block, title: r.querySelector('title').textContent}));
  const folds = [...svg.querySelectorAll('g.fold')].map(g => {
    const r = g.querySelector('rect').getBoundingClientRect();
    return {from: hex(g.dataset.from), to: hex(g.dataset.to),
            left: (r.left - box.left) / scale, right: (r.right - box.left) / scale,
            visible: r.width > 0 && r.height > 0};
  });
  const marker = document.getElementById('failure-marker');
  const markerBox = marker ? marker.getBoundingClientRect() : null;
  const rows = document.querySelectorAll('#blocks tbody tr:not(.failure-row)').length;
  const runRows = document.querySelectorAll('#runs tbody tr').length;
  return JSON.stringify({
    runs, blocks, folds, rows, runRows, svgWidth: svg.viewBox.baseVal.width,
    marker: markerBox ? {width: markerBox.width, height: markerBox.height} : null,
    failureText: (document.getElementById('failure') || {}).textContent || null,
    failureRow: (document.querySelector('#blocks tr.failure-row') || {}).textContent || null,
  });
})()
"""


def check_page(browser, session, page, facts_json, outdir):
    problems = []
    expect = json.load(open(facts_json, encoding="utf-8"))
    url = "file://" + os.path.abspath(page)
    browser.events.clear()
    browser.send("Page.navigate", {"url": url}, session, timeout=120)
    browser.wait_for("Page.loadEventFired", timeout=120)
    time.sleep(0.3)  # late messages, if any
    browser.send("Runtime.evaluate", {"expression": "1"}, session)
    for event in browser.events:
        method = event.get("method")
        params = event.get("params", {})
        if method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "warning", "assert"):
            problems.append(f"console {params.get('type')}: {params.get('args')}")
        elif method == "Runtime.exceptionThrown":
            problems.append(f"exception: {params.get('exceptionDetails')}")
        elif method == "Log.entryAdded":
            entry = params.get("entry", {})
            problems.append(f"log {entry.get('level')}: {entry.get('text')}")
        elif method == "Network.requestWillBeSent":
            requested = params.get("request", {}).get("url")
            if urllib.parse.unquote(requested or "") != urllib.parse.unquote(url):
                problems.append(f"network request: {requested}")
    result = browser.send("Runtime.evaluate", {"expression": FACTS_SCRIPT, "returnByValue": True},
                          session, timeout=120)
    shown = json.loads(result["result"]["value"])

    runs = expect["runs"]
    if len(shown["runs"]) != len(runs):
        problems.append(f"{len(shown['runs'])} runs drawn, the file has {len(runs)}")
    for drawn in shown["runs"]:
        want = runs[drawn["run"]]
        if (drawn["start"], drawn["end"]) != (want["start"], want["end"]):
            problems.append(f"run {drawn['run']} drawn at {drawn['start']:#x}, it is at {want['start']:#x}")
        if not drawn["visible"] or drawn["left"] < 0 or drawn["right"] > shown["svgWidth"] + 0.5:
            problems.append(f"run {drawn['run']} not drawn inside the picture: {drawn}")
        first_line = drawn["title"].split("\n")[0]
        if want["raw_file"] and first_line != want["raw_file"]:
            problems.append(f"run {drawn['run']} tooltip begins {first_line!r}, not {want['raw_file']!r}")
        for fold in shown["folds"]:
            if want["start"] >= fold["to"] and drawn["left"] < fold["right"] - 0.5:
                problems.append(f"run {drawn['run']} stands left of the fold it follows")
            if want["end"] <= fold["from"] and drawn["right"] > fold["left"] + 0.5:
                problems.append(f"run {drawn['run']} stands right of the fold it precedes")
            if want["start"] < fold["to"] and want["end"] > fold["from"]:
                problems.append(f"fold {fold['from']:#x}-{fold['to']:#x} hides run {drawn['run']}")
    by_lane_order = sorted(shown["runs"], key=lambda d: (d["start"], d["end"]))
    for a, b in zip(by_lane_order, by_lane_order[1:]):
        if a["start"] < b["start"] and a["left"] > b["left"] + 0.5:
            problems.append(f"run at {a['start']:#x} drawn right of the run at {b['start']:#x}")
    for fold in shown["folds"]:
        if not fold["visible"]:
            problems.append(f"fold {fold['from']:#x} not visible")

    listed = expect["blocks"]
    if expect["blocks_found"] <= PAGE_BLOCKS:
        if shown["rows"] != expect["blocks_found"] or shown["rows"] != len(listed):
            problems.append(f"{shown['rows']} table rows for {expect['blocks_found']} blocks")
    else:
        # A larger file: its runs listed, and its blocks with a checksum error.
        if shown["runRows"] != len(runs) or shown["rows"] != expect["checksum_errors"]:
            problems.append(f"{shown['runRows']} run rows for {len(runs)} runs, {shown['rows']} "
                            f"block rows for {expect['checksum_errors']} checksum errors")
    if expect["blocks_found"] <= PAGE_BLOCKS:
        numbers = sorted(b["number"] for b in shown["blocks"])
        if numbers != [b["number"] for b in listed]:
            problems.append(f"blocks drawn {numbers[:10]}..., listed {len(listed)}")
        for b in shown["blocks"]:
            if not b["title"].startswith(f"Block {b['number']}, type "):
                problems.append(f"block {b['number']} tooltip: {b['title'][:40]!r}")

    failure = expect["failure"]
    if failure:
        if not shown["marker"] or shown["marker"]["height"] <= 0:
            problems.append("no failure marker drawn")
        if not shown["failureText"] or failure["reason"] not in shown["failureText"]:
            problems.append(f"the reason {failure['reason']!r} is not said")
        if not shown["failureRow"]:
            problems.append("no failure row in the table")
    elif shown["marker"] or shown["failureText"]:
        problems.append("a failure marker on a file that passes its checks")

    # The whole page, as wide as the picture wants.
    metrics = browser.send("Page.getLayoutMetrics", {}, session)
    size = metrics["cssContentSize"]
    shot = browser.send("Page.captureScreenshot",
                        {"format": "png", "captureBeyondViewport": True,
                         "clip": {"x": 0, "y": 0, "width": size["width"],
                                  "height": min(size["height"], 4000), "scale": 1}}, session)
    name = os.path.splitext(os.path.basename(page))[0] + ".png"
    with open(os.path.join(outdir, name), "wb") as f:
        f.write(base64.b64decode(shot["data"]))
    return problems, len(shown["runs"]), shown["rows"], len(shown["folds"]), name


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    chromium, outdir = sys.argv[1], sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    browser = Browser(chromium)
    failed = 0
    try:
        target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            browser.send(domain + ".enable", {}, session)
        browser.send("Emulation.setDeviceMetricsOverride",
                     {"width": 1280, "height": 900, "deviceScaleFactor": 1, "mobile": False}, session)
        for pair in sys.argv[3:]:
            page, facts = pair.split(":", 1)
            problems, runs, rows, folds, shot = check_page(browser, session, page, facts, outdir)
            status = "ok" if not problems else "FAILED"
            print(f"{status}: {os.path.basename(page)}: {runs} runs, {rows} table rows, {folds} folds; "
                  f"screenshot {shot}")
            for p in problems:
                print("  " + p)
            failed += bool(problems)
    finally:
        browser.close()
    print(f"{len(sys.argv) - 3 - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
