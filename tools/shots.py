"""Screenshots of the program's windows: the real program, DuvOdedov2.exe, under Wine on an Xvfb
display of its own, inside a network namespace of its own, in English and in Korean, at the display
scales 100 %, 150 % and 200 % (--scales). It takes the main window on each of its four tabs and the
pairing states a simulated phone can bring about (the intro, the pairing-code popup over the dimmed main
window, a connected phone), then runs every tools/shots_*.py module in name order, and saves PNG files
into a folder whose name it prints: LANGUAGE-...-NAME.png at 100 %, LANGUAGE-...-NAME@PERCENT.png at the
other scales.

Each scale runs on a display and a Wine server of its own. Wine takes the screen's dpi from its prefix's
LogPixels values (HKCU\Control Panel\Desktop and HKLM\...\Hardware Profiles\Current\Software\Fonts):
a scale other than 100 % sets both to 96 x PERCENT / 100 while it runs and sets them back afterwards, so
that whatever else runs in the prefix sees them as they were. Its display is as much larger as the scale.

A module defines STEPS, a list of (name, function); function(ctx) drives the program into a state and
calls ctx.capture(name_suffix). ctx offers:
  ctx.program            the program lab (tests/e2e/lab/programproc.ProgramLab): find, wait_for, click...
  ctx.proc               the running program's process
  ctx.probe(*args)       runs tools/win_probe.exe with those arguments; returns its output
  ctx.phone(**kw)        a simulated phone (tests/e2e/lab/phone/sim.Phone) connected to the program;
                         closed after the step
  ctx.language           "en" or "ko"
  ctx.show_main(tab_id)  the main window shown on that tab (1001-1004); returns its window
  ctx.capture(name, window=None)
                         saves the whole screen, or that window's rectangle (a window or a handle);
                         returns the file's path
  ctx.web                the fake web API the program asks (tests/e2e/lab/fake_web.FakeWebApi); a step
                         may change its routes: the driver sets them back after each step
  ctx.relay              the fake relay server (tests/e2e/lab/fake_relay.FakeRelay) the program registers
                         with; ctx.relay_route() is the web API's answer that points the program to it
A step that fails is reported and the run goes on; the exit code is 1 when any step failed.

Pictures are put together from each shown window's own dump, in the windows' own order (see
ShotContext.screen): a dump of the whole X screen shows some of Wine's windows black. The e2e tests'
displays stay as they are: only this driver starts xcompmgr, on its own Xvfb.

Run through ./x shots: it starts in a private network namespace with only loopback up."""

import argparse
import importlib.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

import demo_env
import xscreen

demo_env.require_private_namespace()
demo_env.use_test_modules()

from lab import fake_relay, fake_web, programproc  # noqa: E402
from lab.fake_web import Reply  # noqa: E402
from lab.phone.sim import Phone  # noqa: E402

START_TIMEOUT = 120.0
COMMAND_SHOW = 32771
TAB_PAGES = {1001: "VuzEruridPairingWnd", 1002: "VuzEruridSettingsWnd", 1003: "VuzEruridHelpWnd",
             1004: "VuzEruridAboutWnd"}
TAB_NAMES = {1001: "pairing", 1002: "settings", 1003: "help", 1004: "about"}
PAINT_PAUSE = 0.6  # lets the windows paint before the picture is taken
UP_TO_DATE = Reply(200, "text/xml", b"<root><max_ver>1.0</max_ver><min_ver>1.0</min_ver>"
                                    b"<app_link>https://dl.test/x.ini</app_link></root>")


def say(text=""):
    print(text, flush=True)


class StepFailed(Exception):
    pass




class ShotContext:
    def __init__(self, lab, proc, language, port, folder, display, web, relay, suffix=""):
        self.program = lab
        self.suffix = suffix  # "" at 100 %, "@PERCENT" at the other scales
        self.proc = proc
        self.web = web
        self.relay = relay
        self.language = language
        self.port = port
        self.folder = folder
        self.display = display
        self.prefix = ""
        self.step = ""
        self.saved = []
        self.phones = []

    def probe(self, *args):
        return self.program.probe(*args)[1]

    def relay_route(self):
        return relay_route(self.relay)

    def phone(self, **kw):
        kw.setdefault("answer_pings", True)
        phone = Phone(self.port, **kw)
        self.program.ns.call(phone.connect)
        self.phones.append(phone)
        return phone

    def main_window(self):
        found = self.program.find(programproc.MAIN_CLASS)
        return found[0] if found else None

    def show_main(self, tab_id=1001):
        lab = self.program
        if not lab.find(programproc.MAIN_CLASS, visible=True):
            for dialog in lab.dialogs():
                lab.probe("click", dialog.hwnd, COMMAND_SHOW)
        main = lab.wait_window(programproc.MAIN_CLASS, visible=True, timeout=30)
        if main is None:
            raise StepFailed("the main window did not show")
        lab.click(main, tab_id)
        page = TAB_PAGES.get(tab_id)
        if page and not lab.wait_for(lambda: any(c.text == page and c.visible for c in lab.children(main.hwnd)), 10):
            raise StepFailed(f"tab {tab_id}: its page {page} did not show")
        return main

    def rect(self, window):
        hwnd = window if isinstance(window, int) else window.hwnd
        values = self.probe("rect", hwnd).split()
        if len(values) != 4:
            raise StepFailed(f"no rectangle for window {hwnd}")
        return tuple(int(v) for v in values)

    def screen(self):
        """The screen as the user sees it (xscreen.screen: Wine's windows drawn one by one)."""
        return xscreen.screen(self.display, self.probe("stack"))

    def capture(self, name, window=None):
        time.sleep(PAINT_PAUSE)
        box = self.rect(window) if window is not None else None
        # a module's picture: LANGUAGE-AREA-STEP-NAME, with STEP left out when NAME starts with it
        step = "" if not self.step or name.startswith(self.step) else f"{self.step}-"
        target = self.folder / f"{self.language}-{self.prefix}{step}{name}{self.suffix}.png"
        target.write_bytes(self.screen().png(box))
        self.saved.append(target)
        say(f"    {target.name}")
        return target

    def end_step(self):
        for phone in self.phones:
            phone.close()
        self.phones = []
        lab = self.program
        lab.popup_gone(20)


# --- the main window's own states ------------------------------------------------------------------

def main_tabs(ctx):
    for tab_id, name in TAB_NAMES.items():
        main = ctx.show_main(tab_id)
        ctx.capture(f"main-{name}", window=main)


def pairing_states(ctx):
    lab = ctx.program
    main = ctx.show_main(1001)
    ctx.capture("pairing-intro", window=main)
    phone = ctx.phone(name="Shots Phone")

    def shown_code():
        code = lab.shown_code(30)
        if not code:
            raise StepFailed("the pairing popup shows no code")
        ctx.capture("pairing-code-popup", window=main)
        popup = lab.find(programproc.AUTH_CLASS, visible=True)
        if popup:
            ctx.capture("pairing-code-popup-window", window=popup[0])
        return code

    phone.pair(shown_code, timeout=30)
    lab.popup_gone(20)
    ctx.capture("pairing-connected", window=ctx.show_main(1001))


OWN_STEPS = [("main", main_tabs), ("pairing", pairing_states)]


def module_steps():
    """(module name, STEPS) of every tools/shots_*.py, in name order."""
    found = []
    for path in sorted(Path(__file__).resolve().parent.glob("shots_*.py")):
        spec = importlib.util.spec_from_file_location(path.stem, path)
        module = importlib.util.module_from_spec(spec)
        try:
            spec.loader.exec_module(module)
            found.append((path.stem, list(getattr(module, "STEPS", []))))
        except Exception:
            say(f"  {path.name} could not be loaded:")
            say(traceback.format_exc())
            found.append((path.stem, None))
    return found


def relay_route(relay):
    return Reply(200, "text/xml", f"<root><ip>127.0.0.1</ip><port>{relay.pc_port}</port></root>".encode())


def set_routes(web, relay):
    web.routes.clear()
    web.routes["/auth/auth.zun"] = UP_TO_DATE
    web.routes["/remote/findRelay.php"] = relay_route(relay)
    web.routes["/remote/delPincode.php"] = Reply(200, "text/xml", b"<root><retVal>0</retVal></root>")


def run_language(lab, web, relay, language, folder, display, modules, failures, only, suffix=""):
    say(f"{language}{suffix}:")
    set_routes(web, relay)
    registered = relay.registrations
    lab.reset_state({"LastLangCode": language, "WebApiUrl": web.base()})
    proc = lab.start()
    port = lab.wait_listening(START_TIMEOUT)
    if not port or lab.wait_window(programproc.MAIN_CLASS, visible=True, timeout=START_TIMEOUT) is None:
        failures.append(f"{language}: the program did not start")
        lab.stop_all()
        return
    # Every picture shows the program as it is with its relay server: registered.
    if not relay.wait_registered(registered + 1, 60):
        failures.append(f"{language}: the program did not register with the relay")
    ctx = ShotContext(lab, proc, language, port, folder, display, web, relay, suffix)
    groups = [("mainwnd", OWN_STEPS)] + [(name, steps) for name, steps in modules]
    for group, steps in groups:
        if steps is None:
            failures.append(f"{language}: {group} could not be loaded")
            continue
        for name, function in steps:
            if only and not any(f"{group}/{name}".startswith(o) or group == o for o in only):
                continue
            ctx.prefix = f"{group.removeprefix('shots_')}-" if group != "mainwnd" else ""
            ctx.step = name if group != "mainwnd" else ""
            say(f"  {group}: {name}")
            try:
                function(ctx)
            except Exception as e:
                failures.append(f"{language}: {group}/{name}: {e}")
                say(f"    failed: {e}")
                say(traceback.format_exc())
            finally:
                try:
                    ctx.end_step()
                except Exception as e:
                    failures.append(f"{language}: {group}/{name}: after the step: {e}")
                set_routes(web, relay)
            if proc.poll() is not None:
                failures.append(f"{language}: the program ended during {group}/{name}")
                return
    lab.stop_all()


def main():
    parser = argparse.ArgumentParser(description="screenshots of the program's windows")
    parser.add_argument("--out", help="the folder for the pictures (default: build/shots/TIME)")
    parser.add_argument("--languages", default="en,ko", help="comma-separated language codes")
    parser.add_argument("--only", default="", help="comma-separated GROUP or GROUP/STEP prefixes to run "
                                                   "(say mainwnd,shots_popups/status); default: all")
    parser.add_argument("--scales", default="100,150,200", help="comma-separated display scales in percent")
    args = parser.parse_args()
    for path in (programproc.PROGRAM, programproc.PROBE, programproc.FAKE_LAUNCHER):
        if not path.is_file():
            say(f"{path} not found: build the windows preset first")
            return 1
    folder = Path(args.out) if args.out else programproc.REPO / "build/shots" / time.strftime("%Y%m%d-%H%M%S")
    folder.mkdir(parents=True, exist_ok=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    work = Path(tempfile.mkdtemp(prefix="duv-shots-"))
    failures = []
    started = time.monotonic()
    modules = module_steps()
    only = [o.strip() for o in args.only.split(",") if o.strip()]
    say(f"pictures go to {folder}")
    try:
        for percent in [int(p) for p in args.scales.split(",") if p.strip()]:
            run_scale(percent, work, folder, args.languages.split(","), modules, failures, only)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    saved = sorted(folder.glob("*.png"))
    say()
    say(f"{len(saved)} pictures in {time.monotonic() - started:.0f} s: {folder}")
    for failure in failures:
        say(f"FAILED {failure}")
    return 1 if failures else 0


def run_scale(percent, work, folder, languages, modules, failures, only):
    """Every language at one display scale, on a display and a Wine server of its own."""
    xvfb = redirection = None
    suffix = "" if percent == 100 else f"@{percent}"
    try:
        # the 100 % screen is the one the pictures were always taken on; the others as much larger
        xvfb, display = xscreen.start_xvfb(size=(1280 * percent // 100, 1024 * percent // 100))
        os.environ["DISPLAY"] = display
        redirection = xscreen.start_redirection(display, say)
        say(f"scale {percent} % (display {display})")
        lab = programproc.ProgramLab(work / f"scale{percent}", prefix="duvshot")
        web = relay = None
        kept = None
        try:
            if percent != 100:
                kept = lab.log_pixels()
                dpi = 96 * percent // 100
                if not lab.set_log_pixels({key: dpi for key in programproc.DPI_KEYS}):
                    failures.append(f"{percent} %: LogPixels could not be set")
                    return
            web = fake_web.FakeWebApi(lab.ns)
            relay = fake_relay.FakeRelay(lab.ns)
            for language in languages:
                run_language(lab, web, relay, language.strip(), folder, display, modules, failures, only, suffix)
        finally:
            if relay is not None:
                relay.stop()
            if web is not None:
                web.stop()
            try:
                lab.stop_all()
                if kept is not None and not lab.set_log_pixels(kept):
                    failures.append(f"{percent} %: LogPixels could not be set back to {kept}")
            finally:
                lab.close()
    except Exception as e:
        failures.append(f"{percent} %: the run could not go on: {e}")
    finally:
        xscreen.stop(redirection)
        xscreen.stop(xvfb)


if __name__ == "__main__":
    sys.exit(main())
