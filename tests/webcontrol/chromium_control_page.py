#!/usr/bin/env python3
"""The control page in a real browser: headless Chromium, driven over its DevTools pipe (no
extra port), loads the page from VorixNET (off-screen, two simulated devices, loopback), checks
the show options and the marked one, clicks every button at its place on the screen and checks
that the query the browser sends carries exactly the value of the button table and that the
page comes back with the volume changed; changing the selection submits the show alone; "Exit"
sends nothing. Saves a screenshot to $VORIX_SCREENSHOT_DIR when set.

Usage: chromium_control_page.py VORIXNET DEVSIM PORT. Exit status 77 (skipped) without
chromium; CI installs it (scripts/setup-deps.sh)."""
import base64
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

SKIP = 77

# Button caption -> the "but" value a browser sends, and the volume (in tens) shown afterwards,
# in the page's order, starting from the volume 1000.
BUTTONS = [
    (" 0 ", "+0+", 0), ("10", "10", 10), ("20", "20", 20), ("30", "30", 30), ("40", "40", 40),
    ("50", "50", 50), ("60", "60", 60), ("70", "70", 70), ("80", "80", 80), ("90", "90", 90),
    ("100", "100", 100), (" - ", "+-+", 99), (" + ", "+%2B+", 100),
    ("-25%", "-25%25", 100), ("-7.5%", "-7.5%25", 100), ("PLAY", "PLAY", 100),
    ("STOP", "STOP", 100), ("+7.5%", "%2B7.5%25", 100), ("+25%", "%2B25%25", 100),
]
SHOWS = ["a", "b & <c>", "d"]


class Browser:
    """A CDP client over --remote-debugging-pipe (fd 3: to the browser, fd 4: from it)."""

    def __init__(self, binary, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        args = [binary, "--headless", "--remote-debugging-pipe", "--disable-gpu",
                "--no-first-run", "--no-default-browser-check", "--user-data-dir=" + profile,
                "--window-size=412,915", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")

        def fds():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.process = subprocess.Popen(args, preexec_fn=fds, pass_fds=(3, 4),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.time() > deadline:
                raise TimeoutError("no answer from the browser")
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                raise EOFError("the browser has gone")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, timeout=20):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if self.session and not method.startswith("Target."):
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.time() + timeout
        while True:
            reply = self._read_message(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)

    def wait_event(self, name, timeout=20):
        deadline = time.time() + timeout
        while True:
            for i, event in enumerate(self.events):
                if event["method"] == name:
                    return self.events.pop(i)
            self.events.append(self._read_message(deadline))

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        return result["result"].get("value")

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def write_shows(folder):
    os.makedirs(folder)
    samples = 100000  # one second per stream
    for stream in (1, 2):
        with open(os.path.join(folder, f"s_{stream:02d}.lsd"), "wb") as out:
            out.write(b"VNETSAMP" + struct.pack("<4I", 3, 0, 0, 0))
            out.write(bytes([0x10, 0x20, 0x30, 200, 120, 60]) * samples)
    for name in SHOWS:
        with open(os.path.join(folder, name + ".ini"), "w") as out:
            out.write("[Show]\nInifile_Version=1\nAudio_File=\nAudio_Offset=0\n"
                      "Number_of_Streams=2\nNumber_of_Projectors=2\n")
            for n in (1, 2):
                out.write(f"[Stream_{n:02d}]\nLaser_File=s_{n:02d}.lsd\nDevice_ID=\nDevice_IP=\n"
                          f"Device_Friendly_Name=R{n}\n")
            for n in (1, 2):
                out.write(f"[Projector_{n:02d}]\nSource_Stream={n:02d}\nDevice_ID=\n"
                          f"Device_Friendly_Name=WebSim-{n}\n")


def query_of(url):
    return urllib.parse.urlsplit(url).query


def main():
    vorixnet, devsim, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if chromium is None:
        print("SKIPPED: chromium is not installed (scripts/setup-deps.sh installs it)")
        return SKIP
    failures = []

    def check(condition, text):
        if not condition:
            failures.append(text)
            print("FAIL:", text)

    work = tempfile.mkdtemp(prefix="vorix-chromium-")
    processes = []
    browser = None
    try:
        shows = os.path.join(work, "shows")
        write_shows(shows)
        with open(os.path.join(work, "VorixNET.ini"), "w") as out:
            out.write(f"[Global]\nDefault_Tab=Sampler_Player\nShow_Folder={shows}/\n"
                      f"Webserver_Enable=1\nWebserver_Port={port}\n"
                      "Webserver_Address=127.0.0.1\n")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
                   VORIXNET_DISCOVERY_INTERFACES="127.0.0.1/8", XDG_CONFIG_HOME=work)
        processes.append(subprocess.Popen(
            [devsim, "--device", "name=WebSim-1", "--device", "name=WebSim-2"], env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(0.5)
        window = subprocess.Popen([vorixnet], cwd=work, env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True)
        processes.append(window)
        line = ""
        while "web control" not in line:
            line = window.stderr.readline()
            if not line:
                break
        print(line.strip())
        if "web control on" not in line:
            print("FAIL: the web control did not start")
            return 1
        # The rest of its standard error is read, so that it never blocks on writing it.
        threading.Thread(target=window.stderr.read, daemon=True).start()

        browser = Browser(chromium, os.path.join(work, "profile"))
        targets = browser.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        browser.session = browser.call(
            "Target.attachToTarget", {"targetId": page["targetId"], "flatten": True})["sessionId"]
        browser.call("Page.enable")
        browser.call("Network.enable")
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": 412, "height": 915, "deviceScaleFactor": 1, "mobile": True})
        base = f"http://127.0.0.1:{port}/index.html"

        def requests_to_server():
            sent = [e for e in browser.events if e["method"] == "Network.requestWillBeSent"
                    and e["params"]["request"]["url"].startswith(base)]
            browser.events = [e for e in browser.events if e not in sent]
            return [e["params"]["request"]["url"] for e in sent]

        def loaded():
            browser.wait_event("Page.loadEventFired")

        browser.call("Page.navigate", {"url": base})
        loaded()
        options = browser.evaluate(
            "[...document.querySelectorAll('option')].map(o => [o.value, o.text, o.selected])")
        check(options == [[str(i), name, i == 0] for i, name in enumerate(SHOWS)],
              f"options {options}")
        check(browser.evaluate("document.title") == "Vorix Web Control", "title")

        # Changing the selection submits the show alone; the page marks it.
        requests_to_server()
        browser.evaluate("(() => { const s = document.querySelector('select'); "
                         "s.selectedIndex = 2; s.dispatchEvent(new Event('change')); })()")
        loaded()
        sent = [query_of(u) for u in requests_to_server()]
        check(sent == ["show=2"], f"selection sent {sent}")
        check(browser.evaluate("document.querySelector('select').selectedIndex") == 2,
              "option 2 marked")

        for index, (caption, value, volume) in enumerate(BUTTONS):
            found = browser.call("Runtime.evaluate", {
                "expression": f"document.querySelectorAll(\"input[type='submit']\")[{index}]"})
            object_id = found["result"]["objectId"]
            check(browser.call("Runtime.callFunctionOn", {
                "objectId": object_id, "functionDeclaration": "function() { return this.value; }",
                "returnByValue": True})["result"]["value"] == caption, f"button {index} caption")
            browser.call("DOM.scrollIntoViewIfNeeded", {"objectId": object_id})
            quad = browser.call("DOM.getContentQuads", {"objectId": object_id})["quads"][0]
            x = sum(quad[0::2]) / 4
            y = sum(quad[1::2]) / 4
            for kind in ("mousePressed", "mouseReleased"):
                browser.call("Input.dispatchMouseEvent", {
                    "type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})
            loaded()
            sent = [query_of(u) for u in requests_to_server()]
            check(sent == [f"show=2&but={value}"], f"{caption!r} sent {sent}")
            text = browser.evaluate("document.body.innerText")
            check(f"Volume={volume}" in text, f"{caption!r}: volume {volume} not shown")
            check(browser.evaluate("document.querySelector('select').selectedIndex") == 2,
                  f"{caption!r}: option 2 no longer marked")

        shots = os.environ.get("VORIX_SCREENSHOT_DIR")
        browser.call("Runtime.evaluate", {"expression": "window.scrollTo(0, 0)"})
        shot = base64.b64decode(browser.call("Page.captureScreenshot", {"format": "png"})["data"])
        for folder in filter(None, [shots, work]):
            with open(os.path.join(folder, "web_control_page.png"), "wb") as out:
                out.write(shot)

        # "Exit" only tries to close the window: nothing reaches the server.
        found = browser.call("Runtime.evaluate", {
            "expression": "document.querySelector(\"input[value='Exit']\")"})
        object_id = found["result"]["objectId"]
        browser.call("DOM.scrollIntoViewIfNeeded", {"objectId": object_id})
        quad = browser.call("DOM.getContentQuads", {"objectId": object_id})["quads"][0]
        for kind in ("mousePressed", "mouseReleased"):
            browser.call("Input.dispatchMouseEvent", {
                "type": kind, "x": sum(quad[0::2]) / 4, "y": sum(quad[1::2]) / 4,
                "button": "left", "clickCount": 1})
        time.sleep(1.0)
        try:
            browser.call("Runtime.evaluate", {"expression": "1"}, timeout=3)
        except Exception:
            pass  # the page may have closed itself
        check(requests_to_server() == [], "Exit sent a request")
        check(window.poll() is None, "VorixNET ended")
    finally:
        if browser is not None:
            browser.close()
        for process in reversed(processes):
            process.terminate()
            try:
                process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                process.kill()
        if os.environ.get("VORIX_KEEP_WORK"):
            print("work folder:", work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print("FAILED" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
