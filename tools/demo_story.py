"""What the demo's phone does once it is paired, shared by the program's demo (demo_program.py) and the
headless host's (demo.py): it lets the session settle and pings, lists a folder of a small tree and
searches it, moves the mouse and types, and has a power-off count-down cancelled. How the PC's side is
seen differs (the program's windows and files under Wine, the headless host's printed lines): the
demos hand that in."""

import itertools
import statistics
import time

import demo_env

demo_env.use_test_modules()

from lab.phone.sim import Phone, pong_for  # noqa: E402
from lab.phone.wire import FrameTimeout  # noqa: E402
from lab.player_session import Session  # noqa: E402

PINGS = 20
SETTLE_QUIET = 1.0  # the session has settled once the PC has sent nothing for this long
SETTLE_LIMIT = 20.0
PC_PINGS = 3  # what the PC sends a phone of protocol 1.6 right after the login
VIDEO = "direziraz"
AUDIO = "dazorodi"
# The small tree the demo lists and searches (folders end with "/"): a few video files and a subfolder.
TREE = [("holiday.mkv", 1234), ("birthday.mp4", 2048), ("concert.avi", 4096), ("Trips/", 0),
        ("Trips/holiday at sea.mp4", 512), ("Trips/holiday notes.txt", 64)]
KEYWORD = "holiday"  # searched among the video files: the notes are left out by the filter
MOVE = (30, 20)
TEXT = "Hello from the phone"
COUNT_DOWN = 30


class StepFailed(Exception):
    pass


def say(text=""):
    try:
        print(text, flush=True)
    except OSError:  # the output went away (a closed pipe or terminal); the demo still cleans up
        pass


current = {"step": None}


def begin(number, title):
    """Prints a step's numbered line; a failure from now on names this step."""
    current["step"] = f"{number}. {title}"
    say(current["step"])


def failed_step():
    """The step that was under way, as its numbered line says it."""
    return current["step"] or "before the first step"


def expect(condition, what):
    if not condition:
        raise StepFailed(what)


class DemoPhone(Phone):
    """A phone that answers each of the PC's pings the moment it arrives, as the phone app does."""

    def recv(self, timeout=10.0):
        message = super().recv(timeout)
        if message.get("cmd") == "ping" and self.conn is not None:
            self.send(pong_for(message))
        return message


def session_of(phone, login):
    """The paired phone's session: it keeps every message the PC sends (player_session.Session)."""
    return Session.of_phone(phone, login)


def of(target, cmd, **param):
    """A test of a message: this command for this target, with these param values."""
    return lambda m: (m.get("cmd") == cmd and m.get("targetapp") == target
                      and all(m.get("param", {}).get(k) == v for k, v in param.items()))


def new(session, predicate, what, timeout=15.0):
    """The first message from now on for which predicate is true; StepFailed when none comes in time."""
    try:
        return session.new(predicate, timeout)
    except AssertionError:
        raise StepFailed(f"{what} did not come within {timeout:.0f} s") from None


def pc_command(session, cmd, **param):
    """One of the PC's own commands, then a ping answered: the PC has dealt with the command by then."""
    session.phone.send({"cmd": cmd, "targetapp": "vuzerurid", "param": param})
    ping(session)


_pings = itertools.count(1)


def ping(session):
    """Round trip of one ping in seconds."""
    pingid = f"demo-{next(_pings)}"
    started = time.perf_counter()
    session.phone.send({"cmd": "ping", "targetapp": "vuzerurid", "param": {"pingid": pingid}})
    new(session, lambda m: m.get("cmd") == "pong" and m.get("param", {}).get("pingid") == pingid, f'pong "{pingid}"')
    return time.perf_counter() - started


def counted(messages):
    """"3 ping, 2 run" for these messages."""
    counts = {}
    for m in messages:
        counts[m.get("cmd")] = counts.get(m.get("cmd"), 0) + 1
    return ", ".join(f"{n} {cmd}" for cmd, n in counts.items()) or "nothing"


def pings(session, number):
    """Lets the session settle (the PC's own pings and the players' first reports go first), then pings."""
    begin(number, f"{PINGS} pings once the session has settled")
    deadline = time.monotonic() + SETTLE_LIMIT
    while True:
        expect(time.monotonic() < deadline, f"the PC kept sending for {SETTLE_LIMIT:.0f} s")
        try:
            session.messages.append(session.phone.recv(SETTLE_QUIET))
        except FrameTimeout:
            break
    first = list(session.messages)
    expect(sum(1 for m in first if m.get("cmd") == "ping") == PC_PINGS,
           f"the PC's own pings after the login: {counted(first)}")
    times = sorted(ping(session) * 1000 for _ in range(PINGS))
    say(f"   the PC's own first messages went ahead ({counted(first)}; each ping answered); after "
        f"{SETTLE_QUIET:.0f} s of quiet: median {statistics.median(times):.1f} ms, worst {times[-1]:.1f} ms")


def make_tree(folder):
    for path, size in TREE:
        target = folder / path
        if path.endswith("/"):
            target.mkdir(parents=True, exist_ok=True)
        else:
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(b"\0" * size)


def shown_entry(entry):
    """An entry of a listing as the phone shows it."""
    if entry["filetype"] in ("folder", "drive"):
        return entry["filename"] + "\\"
    if entry["filetype"] == "dots":
        return ".."
    return f'{entry["filename"]} ({entry["filesize"]} bytes)'


def folder_and_search(session, number, rpath):
    """Lists the tree made by make_tree, reached as `rpath` (a path such as C:\\Demo Media\\), and searches it."""
    begin(number, f'The phone opens the folder {rpath} ("navi") and searches it')
    session.phone.send({"cmd": "navi", "targetapp": VIDEO, "param": {"root": "$(drive)", "rpath": rpath}})
    param = new(session, of(VIDEO, "navi"), 'the "navi" reply')["param"]
    expect((param.get("naviroot"), param.get("navirpath")) == ("$(drive)", rpath), f"another folder listed: {param}")
    files = param.get("files", [])
    expect(files and files[0]["filetype"] == "dots", f"no \"..\" entry first: {files}")
    listed = {f["filename"]: (f["filetype"], f["filesize"]) for f in files[1:]}
    made = {p.rstrip("/"): ("folder", "0") if p.endswith("/") else ("file", str(size))
            for p, size in TREE if "/" not in p.rstrip("/")}
    expect(listed == made, f"listed {listed}, the folder holds {made}")
    expect(param.get("totalcount") == str(len(files)), f'totalcount {param.get("totalcount")} for {len(files)} entries')
    say(f"   it lists {len(files)} entries: " + " | ".join(shown_entry(f) for f in files))
    session.phone.send({"cmd": "search", "targetapp": VIDEO, "param": {
        "type": "video", "searchid": "demo", "root": "$(drive)", "rpath": rpath, "searchword": KEYWORD}})
    found, parts = [], 0
    while True:
        result = new(session, of(VIDEO, "search", searchid="demo"), "a search result")["param"]
        if result.get("moredata") != "y":
            break
        parts += 1
        found += [f["ppath"] for f in result.get("files", [])]
    wanted = sorted(rpath + p.replace("/", "\\") for p, _ in TREE
                    if KEYWORD in p.rsplit("/", 1)[-1] and p.endswith((".mkv", ".mp4", ".avi")))
    expect(sorted(found) == wanted, f"the search found {found}, not {wanted}")
    say(f'   search "{KEYWORD}" among video files: {len(found)} found in {parts} messages, one per folder '
        f'({", ".join(f[len(rpath):] for f in found)}), then the end message')


def power_off_cancelled(session, number, pc):
    """A power-off count-down that the phone cancels. `pc` sees the PC's side: pc.popup() the popup once it
    shows (a description, or None), pc.picture() a screenshot of it (its path, or None), pc.popup_gone(),
    pc.carried_out() the power actions carried out and pc.proof, what shows that none was."""
    begin(number, 'The phone asks for a power-off ("poweroff"); the PC counts down, the phone cancels')
    started = len(session.messages)
    session.phone.send({"cmd": "poweroff", "targetapp": "vuzerurid", "param": {}})
    popup = pc.popup()
    expect(popup, "no count-down popup")
    first = new(session, of("vuzerurid", "poweroff", state="run"), 'the count-down\'s "run" message')
    expect(first["param"].get("count") == str(COUNT_DOWN - 1), f"the count-down starts at {first['param']}")
    picture = pc.picture()
    session.phone.send({"cmd": "poweroff", "targetapp": "vuzerurid", "param": {"action": "cancel"}})
    cancel = new(session, lambda m: of("vuzerurid", "poweroff")(m) and m["param"].get("state") != "run",
                 'the "cancel" message')
    expect(cancel["param"] == {"state": "cancel"}, f"after the cancel: {cancel}")
    expect(pc.popup_gone(), "the popup stays after the cancel")
    counts = [m["param"]["count"] for m in session.messages[started:] if of("vuzerurid", "poweroff", state="run")(m)]
    time.sleep(1.5)  # a count-down that still ran would be past its next second now
    ping(session)
    after = session.messages[session.messages.index(cancel) + 1:]
    expect(not any(of("vuzerurid", "poweroff", state="run")(m) for m in after), "the count-down went on")
    expect(pc.carried_out() == [], f"carried out: {pc.carried_out()}")
    shot = f"; screenshot: {picture}" if picture else ""
    say(f"   {popup}, counting {', '.join(counts)}{shot}")
    say(f'   the phone cancels: the PC answers "cancel", the popup is gone, no count follows, {pc.proof}')
