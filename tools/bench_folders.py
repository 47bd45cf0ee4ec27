"""Folder benchmarks of the headless host, run by tools/bench.py (./x bench):
- "navi" of a folder of 50,000 files, until the whole reply has arrived, against the floor of
  `find DIR -maxdepth 1 -printf '%s %f\\n'` on the same folder;
- "search" over a tree of 200,000 files, until the end message, against `find DIR -iname '*WORD*'`,
  and the time to the first partial result.
The trees are made in a temporary folder and removed afterwards. With the Windows build the same runs
go through Wine (the tree reached through a drive link in the prefix), against a Windows-side floor: a bare
FindFirstFileExW enumeration of the same trees under Wine (tools/find_floor.cpp, timed inside its process),
so that Wine's own cost is not counted as ours.
"""

import os
import shutil
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

from lab.hostproc import REPO, HeadlessHost, WineServer
from lab.phone import packet
from lab.phone.sim import Phone
from lab.phone.wire import MSG_TYPE_JSON

DRIVE = "B"
FLAT_FILES = 50_000
TREE_FOLDERS = 400  # 20 x 20, 500 files each
TREE_FILES_PER_FOLDER = 500
WORD = "needle"
MATCH_EVERY = 40  # one folder in 40 holds a match
RUNS = 5


def make_flat(folder, count):
    folder.mkdir(parents=True)
    for i in range(count):
        with open(folder / f"clip{i:05d}.mp4", "wb") as f:
            f.write(b"x" * (i % 64))


def make_tree(root):
    root.mkdir(parents=True)
    (root / f"{WORD}-top.mkv").touch()  # the first partial result comes from the top folder
    n = 0
    for a in range(20):
        for b in range(20):
            folder = root / f"d{a:02d}" / f"e{b:02d}"
            folder.mkdir(parents=True)
            for i in range(TREE_FILES_PER_FOLDER):
                name = f"{WORD}{i}.mkv" if i == 0 and n % MATCH_EVERY == 0 else f"song{i:03d}.mp3"
                (folder / name).touch()
            n += 1


def timed(fn, runs=RUNS, measured=False):
    """Median seconds of `runs` calls of fn after one to warm the caches; with measured, fn returns its
    own time."""
    fn()
    samples = []
    for _ in range(runs):
        started = time.perf_counter()
        own = fn()
        samples.append(own if measured else time.perf_counter() - started)
    return statistics.median(samples)


def run_find(*args):
    subprocess.run(["find", *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def windows_floors(server):
    """{"navi": s, "search": s}: medians of find_floor.exe under Wine on the drive link, or None without it."""
    exe = Path(os.environ.get("DUV_WINDOWS_BUILD", REPO / "build/windows")) / "tools/find_floor.exe"
    if not exe.is_file():
        return None
    floors = {}
    for name, args, entries in (("navi", ["list", f"{DRIVE}:\\flat\\"], FLAT_FILES),
                                ("search", ["search", f"{DRIVE}:\\tree\\", WORD], None)):
        done = subprocess.run([str(REPO / "scripts/wine-run.sh"), str(exe), *args, str(RUNS)], env=server.env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600)
        fields = done.stdout.split()
        if done.returncode != 0 or len(fields) != 3 or (entries is not None and int(fields[0]) != entries):
            raise RuntimeError(f"find_floor {args[0]}: exit {done.returncode}, {done.stdout.strip()!r}")
        floors[name] = float(fields[2]) / 1e3
    return floors


def navi_once(phone, rpath, expected):
    """Seconds from the request until the whole reply has arrived (the phone's own reading of it is not
    counted: the compact reply begins with its "cmd" member)."""
    started = time.perf_counter()
    phone.send({"cmd": "navi", "targetapp": "direziraz",
                "param": {"root": "$(drive)", "rpath": rpath, "type": "all"}})
    while True:
        _, payload = phone.conn.recv_frame(120.0)
        if payload.startswith(b'{"cmd":"navi"'):
            arrived = time.perf_counter() - started
            break
    count = int(packet.loads(payload)["param"]["totalcount"])
    if count != expected:
        raise RuntimeError(f"navi listed {count} entries, expected {expected}")
    return arrived


_search_ids = iter(range(1, 1_000_000))


def search_once(phone, rpath, expected, first_times):
    searchid = str(next(_search_ids))
    started = time.perf_counter()
    phone.send({"cmd": "search", "targetapp": "direziraz",
                "param": {"type": "all", "searchid": searchid, "root": "$(drive)", "rpath": rpath,
                          "searchword": WORD}})
    found = 0
    first = None
    while True:
        _, payload = phone.conn.recv_frame(300.0)
        message = packet.loads(payload)
        if message.get("cmd") != "search" or message["param"].get("searchid") != searchid:
            continue
        if message["param"]["moredata"] == "n":
            break
        if first is None:
            first = time.perf_counter() - started
        found += int(message["param"]["totalcount"])
    if found != expected:
        raise RuntimeError(f"search found {found}, expected {expected}")
    first_times.append(first)


def measure(build, base, bench_root, windows_drive_link=None):
    host, missing = HeadlessHost.for_build(build, base / f"data-{build}")
    if host is None:
        return None, missing
    if build == "native":
        host.command += ["--drive", f"{DRIVE}={bench_root}"]
    host.start()
    try:
        phone = Phone(host.port, name="Bench Phone", answer_pings=True).connect()
        phone.pair(host.next_authcode)
        phone.listen(2.0, until=lambda p: len(p.pings_passed_over()) >= 3)
        flat = f"{DRIVE}:\\flat\\"
        navi = timed(lambda: navi_once(phone, flat, FLAT_FILES + 1), measured=True)
        firsts = []
        matches = TREE_FOLDERS // MATCH_EVERY + 1
        search = timed(lambda: search_once(phone, f"{DRIVE}:\\tree\\", matches, firsts))
        phone.close()
    finally:
        host.stop()
    return {"navi": navi, "search": search, "first": statistics.median(firsts)}, None


def main():
    base = Path(tempfile.mkdtemp(prefix="duv-bench-folders-"))
    link = None
    server = None
    wine_floors = None
    try:
        bench_root = base / "drive"
        make_flat(bench_root / "flat", FLAT_FILES)
        make_tree(bench_root / "tree")
        floors = {
            "navi": timed(lambda: run_find(str(bench_root / "flat"), "-maxdepth", "1", "-printf", "%s %f\n")),
            "search": timed(lambda: run_find(str(bench_root / "tree"), "-iname", f"*{WORD}*")),
        }
        results = {}
        results["native"], _ = measure("native", base, bench_root)
        try:
            server = WineServer()
            server.start()
            link = server.prefix / "dosdevices" / f"{DRIVE.lower()}:"
            if link.is_symlink():
                link.unlink()
            link.symlink_to(bench_root)
            results["windows"], missing = measure("windows", base, bench_root)
            if results["windows"] is None:
                print(f"Wine figures skipped: {missing}")
            else:
                try:
                    wine_floors = windows_floors(server)
                except (RuntimeError, OSError, subprocess.SubprocessError) as e:
                    print(f"Wine floor skipped: {e}")
        except Exception as e:  # Wine missing or not starting: the native figures still count
            print(f"Wine figures skipped: {e}")
            results["windows"] = None
    finally:
        if link is not None and link.is_symlink():
            link.unlink()
        if server is not None:
            server.stop()
        shutil.rmtree(base, ignore_errors=True)

    print()
    print(f"folders (median of {RUNS} runs, milliseconds)")
    print(f"{'':<52} {'host':>8}  floors (ratio)")
    for build, figures in results.items():
        if figures is None:
            continue
        label = "native" if build == "native" else "Windows build under Wine"
        against = [("find", floors)]
        if build == "windows":
            against = [("find", floors)] + ([("Wine floor", wine_floors)] if wine_floors else [])
        for what, title in (("navi", f"navi, {FLAT_FILES:,} files, whole reply ({label})"),
                            ("search", f"search, {TREE_FOLDERS * TREE_FILES_PER_FOLDER:,} files, to the end ({label})")):
            print(title.ljust(52) + f" {figures[what] * 1e3:>8.1f}" +
                  "".join(f"  {name}: {floor[what] * 1e3:.1f} ({figures[what] / floor[what]:.1f}x)"
                          for name, floor in against))
        print(f"  first partial result ({label})".ljust(52) + f" {figures['first'] * 1e3:>8.1f}")
    print("floors: find -maxdepth 1 -printf '%s %f\\n' (navi), find -iname '*WORD*' (search), natively;")
    print("  Wine floor: tools/find_floor.exe, FindFirstFileExW over the same trees under Wine (timed inside it)")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
