"""Folder benchmarks of the headless host, run by tools/bench.py (./x bench):
- "navi" of a folder of 50,000 files, until the whole reply has arrived, against the floor of
  `find DIR -maxdepth 1 -printf '%s %f\\n'` on the same folder;
- "search" over a tree of 200,000 files, until the end message, against `find DIR -iname '*WORD*'`,
  and the time to the first partial result.
The trees are made in a temporary folder and removed afterwards. With the Windows build the same runs
go through Wine (the tree reached through a drive link in the prefix); those are figures only.
"""

import os
import shutil
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

from hostproc import HeadlessHost, WineServer
from phone import packet
from phone.sim import Phone
from phone.wire import MSG_TYPE_JSON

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


def timed(fn, runs=RUNS):
    fn()  # warm the caches
    samples = []
    for _ in range(runs):
        started = time.perf_counter()
        fn()
        samples.append(time.perf_counter() - started)
    return statistics.median(samples)


def run_find(*args):
    subprocess.run(["find", *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def navi_once(phone, rpath, expected):
    phone.send({"cmd": "navi", "targetapp": "direziraz",
                "param": {"root": "$(drive)", "rpath": rpath, "type": "all"}})
    while True:
        _, payload = phone.conn.recv_frame(120.0)
        message = packet.loads(payload)
        if message.get("cmd") == "navi":
            break
    count = int(message["param"]["totalcount"])
    if count != expected:
        raise RuntimeError(f"navi listed {count} entries, expected {expected}")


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
        navi = timed(lambda: navi_once(phone, flat, FLAT_FILES + 1))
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
    print(f"{'':<52} {'host':>8} {'floor':>8} {'ratio':>6}")
    for build, figures in results.items():
        if figures is None:
            continue
        label = "native" if build == "native" else "Windows build under Wine"
        print(f"navi, {FLAT_FILES:,} files, whole reply ({label})".ljust(52) +
              f" {figures['navi'] * 1e3:>8.1f} {floors['navi'] * 1e3:>8.1f} {figures['navi'] / floors['navi']:>5.1f}x")
        print(f"search, {TREE_FOLDERS * TREE_FILES_PER_FOLDER:,} files, to the end ({label})".ljust(52) +
              f" {figures['search'] * 1e3:>8.1f} {floors['search'] * 1e3:>8.1f} "
              f"{figures['search'] / floors['search']:>5.1f}x")
        print(f"  first partial result ({label})".ljust(52) + f" {figures['first'] * 1e3:>8.1f}")
    print("floors: find -maxdepth 1 -printf '%s %f\\n' (navi), find -iname '*WORD*' (search)")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
