"""Screenshot steps of the pairing page: waiting for the relay, the intro, a pairing key with its count-down,
an expired key, and a connected phone (see tools/shots.py for the ctx these steps get).

The key states need the program to reach a pincode service and a relay: the driver offers them as
`ctx.web` (tests/e2e/lab/fake_web.FakeWebApi, whose routes the steps set) and `ctx.relay`
(tests/e2e/lab/fake_relay.FakeRelay); without them those steps say so and take no picture. The connected
state needs `ctx.phone(**kw)`: a simulated phone (tests/e2e/lab/phone/sim.Phone) connected to the program,
not logged in yet; it pairs with the code of the authorisation popup.

Run on its own (inside a private network namespace with loopback up, with DISPLAY set to an Xvfb
display), it starts the program with a fake web API and relay itself and saves the pictures:
    python3 tools/shots_pairing.py OUTPUT_FOLDER [en|ko ...]
"""

import os
import subprocess
import sys
import time
from pathlib import Path

import demo_env

demo_env.use_test_modules()

from lab import pairing_page as pp  # noqa: E402

PAIRING_TAB = 1001
PHONE_NAMES = {"en": "Sam's Galaxy", "ko": "\uc9c0\uc218\uc758 \uac24\ub7ed\uc2dc"}


def _pincode(pincode, seconds):
    from lab.fake_web import Reply
    return Reply(200, "text/xml", f"<root><pincode>{pincode}</pincode><alivetime>{seconds}</alivetime></root>".encode())


def _probe(ctx):
    def run(*args):
        out = ctx.probe(*args)
        return out[1] if isinstance(out, tuple) else out
    return run


def _main(ctx):
    ctx.show_main(PAIRING_TAB)
    probe = _probe(ctx)
    main = pp.wait(lambda: pp.main_window(probe), 30)
    if not main:
        raise RuntimeError("the main window is not shown")
    return probe, main


def _to_intro(ctx, probe, main):
    relay = getattr(ctx, "relay", None)
    if relay is not None and not relay.wait_registered(1, 90):
        raise RuntimeError("the program did not register with the relay")
    state = pp.wait(lambda: pp.showing(probe, main), 30)
    if state == ["key"]:
        pp.click(probe, pp.state_window(probe, main, "key"), pp.CANCEL)
    if not pp.wait_state(probe, main, "intro", 60):
        raise RuntimeError(f"the pairing page shows {pp.showing(probe, main)}, not its intro")


def _key(ctx, pincode, seconds):
    web = getattr(ctx, "web", None)
    if web is None:
        print("shots_pairing: no pincode service (ctx.web): no key pictures", flush=True)
        return None
    probe, main = _main(ctx)
    _to_intro(ctx, probe, main)
    web.routes["/remote/getPincode.php"] = _pincode(pincode, seconds)
    pp.click(probe, pp.state_window(probe, main, "intro"), pp.REQUEST_KEY)
    if not pp.wait_state(probe, main, "key", 30):
        raise RuntimeError("no key shown")
    return probe, main


def relay_pending(ctx):
    """The page while the program has no relay: the relay goes away and cannot be found, the picture is
    taken, and the relay comes back."""
    relay, web = getattr(ctx, "relay", None), getattr(ctx, "web", None)
    if relay is None or web is None:
        print("shots_pairing: no relay (ctx.relay, ctx.web): no picture of the page waiting for it", flush=True)
        return
    probe, main = _main(ctx)
    if not relay.wait_registered(1, 90):
        raise RuntimeError("the program did not register with the relay")
    route = web.routes.pop("/remote/findRelay.php", None)
    registered = relay.registrations
    try:
        relay.drop_pc()
        if not pp.wait_state(probe, main, "pending", 30):
            raise RuntimeError(f"the pairing page shows {pp.showing(probe, main)}, not the wait for the relay")
        time.sleep(0.5)
        ctx.capture("pairing_relay_pending", window=main)
    finally:
        if route is not None:
            web.routes["/remote/findRelay.php"] = route
    if not relay.wait_registered(registered + 1, 90):
        raise RuntimeError("the program did not register with the relay again")
    if not pp.wait_state(probe, main, "intro", 30):
        raise RuntimeError(f"the pairing page shows {pp.showing(probe, main)}, not its intro")


def intro(ctx):
    probe, main = _main(ctx)
    if getattr(ctx, "relay", None) is None:
        print("shots_pairing: no relay (ctx.relay): no intro picture", flush=True)
        return
    _to_intro(ctx, probe, main)
    time.sleep(0.5)
    ctx.capture("pairing_intro", window=main)


def key_state(ctx):
    got = _key(ctx, 4821, 300)
    if got is None:
        return
    probe, main = got
    pp.wait(lambda: pp.key_view(probe, main).countdown not in (None, "05:00"), 5)
    ctx.capture("pairing_key", window=main)


def expired_key(ctx):
    got = _key(ctx, 4821, 2)
    if got is None:
        return
    probe, main = got
    if not pp.wait(lambda: pp.key_view(probe, main).retry_shown, 20):
        raise RuntimeError("the key did not expire")
    time.sleep(0.5)
    ctx.capture("pairing_key_expired", window=main)
    pp.click(probe, pp.state_window(probe, main, "key"), pp.CANCEL)  # back to the intro


def connected(ctx):
    probe, main = _main(ctx)
    phone = ctx.phone(name=PHONE_NAMES.get(ctx.language, "Sam's Galaxy"), answer_pings=True)

    def shown_code():
        code = pp.shown_code(probe, 30)
        if not code:
            raise RuntimeError("the authorisation popup shows no code")
        return code

    try:
        phone.pair(shown_code, timeout=30)
        if not pp.wait_state(probe, main, "connected", 30):
            raise RuntimeError(f"the page shows {pp.showing(probe, main)}, not the connected phone")
        time.sleep(0.5)
        ctx.capture("pairing_connected", window=main)
        pp.click(probe, pp.state_window(probe, main, "connected"), pp.DISCONNECT)
        phone.expect("disconnect", 20)
        phone.wait_closed(10)
    finally:
        phone.close()


def _notice(probe, main):
    """The notice's (paused line, failed line), or None when it does not show."""
    window = next((c for c in pp.children(probe, main) if c.text == pp.NOTICE and c.visible), None)
    if window is None:
        return None
    return (pp.label(probe, window, pp.PAUSED_LABEL) or "", pp.label(probe, window, pp.FAILED_LABEL) or "")


def paused(ctx):
    """Two pairings of five wrong codes each: pairing pauses, and the page says so with its resume button;
    then the user resumes and the page still tells of the pairings that failed."""
    probe, main = _main(ctx)
    for _ in range(2):
        phone = ctx.phone(name="Guesser")
        reply = phone.login()
        if reply.get("resultcode") != "3":
            raise RuntimeError(f"no pairing: {reply}")
        for _ in range(5):
            phone.auth("0000")  # the shown code, whatever it is, is another one in all but 1 of 10000 cases
        phone.wait_closed(10)
        phone.close()
    notice = pp.wait(lambda: _notice(probe, main), 20)
    if not notice or not notice[0]:
        raise RuntimeError(f"the page shows no pause: {notice}")
    time.sleep(0.5)
    ctx.capture("pairing_paused", window=main)
    window = next(c for c in pp.children(probe, main) if c.text == pp.NOTICE)
    pp.click(probe, window, pp.RESUME)
    if not pp.wait(lambda: (_notice(probe, main) or ("x", ""))[0] == "", 20):
        raise RuntimeError("the pause did not end")
    time.sleep(0.5)
    ctx.capture("pairing_failed_count", window=main)


STEPS = [("pairing_relay_pending", relay_pending), ("pairing_intro", intro), ("pairing_key", key_state), ("pairing_key_expired", expired_key),
         ("pairing_connected", connected), ("pairing_paused", paused)]


# ---- on its own ----

class _Context:
    def __init__(self, lab, web, relay, language, folder, display):
        self.program = lab
        self.web = web
        self.relay = relay
        self.language = language
        self.folder = Path(folder)
        self.display = display

    def probe(self, *args):
        return self.program.probe(*args)[1]

    def show_main(self, tab_id):
        main = pp.wait(lambda: pp.main_window(self.probe), 120)
        if not main:
            raise RuntimeError("the main window did not come up")
        self.program.probe("click", main, tab_id)

    def phone(self, **kw):
        from lab.phone.sim import Phone
        port = self.program.wait_listening(30)
        phone = Phone(port, **kw)
        self.program.ns.call(phone.connect)
        return phone

    def capture(self, name, window=None):
        import xwd_png
        dump = subprocess.run(["xwd", "-root", "-silent", "-display", self.display], capture_output=True,
                              timeout=30, check=True)
        target = self.folder / f"{name}_{self.language}.png"
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(xwd_png.xwd_to_png(dump.stdout))
        print(f"saved {target}", flush=True)


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    import tempfile
    from lab import fake_relay, fake_web, programproc
    from lab.fake_web import Reply
    display = os.environ.get("DISPLAY")
    if not display:
        print("DISPLAY is not set")
        return 2
    languages = argv[2:] or ["en", "ko"]
    with tempfile.TemporaryDirectory() as work:
        lab = programproc.ProgramLab(work, prefix="duvshot")
        try:
            web = fake_web.FakeWebApi(lab.ns)
            relay = fake_relay.FakeRelay(lab.ns)
            web.routes["/remote/findRelay.php"] = Reply(
                200, "text/xml", f"<root><ip>127.0.0.1</ip><port>{relay.pc_port}</port></root>".encode())
            web.routes["/remote/delPincode.php"] = Reply(200, "text/xml", b"<root><retVal>0</retVal></root>")
            for language in languages:
                lab.reset_state({"WebApiUrl": web.base(), "LastLangCode": language})
                lab.start()
                ctx = _Context(lab, web, relay, language, argv[1], display)
                for name, step in STEPS:
                    print(f"{language}: {name}", flush=True)
                    step(ctx)
                lab.stop_all()
            relay.stop()
            web.stop()
        finally:
            lab.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
