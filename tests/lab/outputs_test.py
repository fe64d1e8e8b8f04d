#!/usr/bin/env python3
"""What the lab does to files the user already has, whatever goes wrong.

usage: outputs_test.py LAB
Every case starts from a folder holding the user's old files and checks, after the command, its
status, its one line on standard error, the bytes of every old file and that no temporary is
left. A full disk is a small tmpfs where the machine lets us mount one, /dev/full otherwise.
"""
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

OLD = b"PRECIOUS\n"
RUN = ["run", "--seed", "1", "--frames", "50"]
STUDY = ["study", "--seeds", "0-2", "--frames", "300"]
NOBODY = 65534

failures = []


def check(condition: bool, message: str) -> None:
    if not condition:
        failures.append(message)


def is_log(data: bytes) -> bool:
    return data.startswith(b"srand 1\ninitgraph\n") and data.endswith(b"closegraph\n")


def is_table(data: bytes) -> bool:
    return data.startswith(b"contest,frame,slot,") and data.count(b"\n") == 1 + 50 * 30


def is_contests(data: bytes) -> bool:
    return data.startswith(b"seed,contest,first_frame,")


def old_file(work: Path, name: str, mode: int = 0o644) -> None:
    path = work / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(OLD)
    path.chmod(mode)


def mount_full_disk(folder: Path) -> bool:
    """A 64 KiB tmpfs at `folder`, holding an old t.csv, if the machine allows it."""
    folder.mkdir()
    if os.geteuid() != 0:
        return False
    result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(folder)],
                            capture_output=True)
    return result.returncode == 0


def dead_pid() -> int:
    child = subprocess.Popen(["true"])
    child.wait()
    return child.pid


# --- The cases: what is there before, the command, and what must be there after.
#
# Each case is (name, setup, arguments, status, error line or None, expected files), where setup
# prepares the folder (and may return keyword arguments for subprocess.run), and expected files
# maps each name that must be there to OLD, a check of the new bytes, or a check of the path.

def setup_plain(work):
    old_file(work, "old.log")
    old_file(work, "t.csv")


def setup_modes(work):
    old_file(work, "old.log", 0o600)
    old_file(work, "t.csv", 0o640)
    if os.geteuid() == 0:
        os.chown(work / "t.csv", NOBODY, NOBODY)


def setup_hard_link(work):
    old_file(work, "old.log")
    os.link(work / "old.log", work / "twin.log")


def as_nobody():
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def setup_sticky(work):
    """Another user's world-writable file in a sticky folder, as in /tmp."""
    (work / "shared").mkdir()
    (work / "shared").chmod(0o1777)
    old_file(work, "shared/their.log", 0o666)
    return {"preexec_fn": as_nobody} if os.geteuid() == 0 else {}


def setup_closed_folder(work):
    """A file the user may write in a folder the user may not."""
    (work / "closed").mkdir()
    old_file(work, "closed/open.log", 0o666)
    (work / "closed").chmod(0o555)
    return {"preexec_fn": as_nobody} if os.geteuid() == 0 else {}


def setup_links(work):
    os.symlink("missing.log", work / "dangling.log")
    old_file(work, "target.csv")
    os.symlink("target.csv", work / "link.csv")


def setup_read_only(work):
    old_file(work, "old.log", 0o444)
    if os.geteuid() == 0:  # root may write anything: the refusal is for a user who may not
        os.chown(work, NOBODY, NOBODY)
        os.chown(work / "old.log", NOBODY, NOBODY)
        return {"preexec_fn": lambda: (os.setgid(NOBODY), os.setuid(NOBODY))}
    return {}


def setup_stale(work):
    gone = dead_pid()
    old_file(work, f".organisms-lab.{gone}.3.tmp")
    old_file(work, f".organisms-lab.{gone}.4.old")  # the only copy of someone's old file
    # A live process proves nothing: a command writing here would hold the folder's lock.
    old_file(work, f".organisms-lab.{os.getpid()}.5.tmp")


def appended_stdout(work):
    old_file(work, "all.log")
    return {"stdout": open(work / "all.log", "ab")}


def setup_descriptor(work):
    old_file(work, "all.log")
    descriptor = os.open(work / "all.log", os.O_WRONLY | os.O_APPEND)
    return {"pass_fds": (descriptor,), "descriptor": descriptor}


def full_stdout(work):
    old_file(work, "out/contests.csv")
    return {"stdout": open("/dev/full", "wb")}


def setup_study_link_to_full(work):
    old_file(work, "out/contests.csv")
    os.symlink("/dev/full", work / "out" / "summary.txt")


def setup_earlier_study(work, lab, extra):
    result = subprocess.run([lab] + STUDY + ["--out", "out"] + extra, cwd=work,
                            capture_output=True)
    assert result.returncode == 0, result.stderr
    (work / "out" / "notes.txt").write_bytes(OLD)


def appended(data: bytes) -> bool:
    return data.startswith(OLD) and is_log(data[len(OLD):])


def cases(lab: str, full_disk: bool):
    same_as_before = {}  # filled by the study cases' setup: name -> bytes

    def snapshot(work):
        for path in (work / "out").iterdir():
            same_as_before[path.name] = path.read_bytes()

    def earlier_then_snapshot(extra):
        def setup(work):
            setup_earlier_study(work, lab, extra)
            snapshot(work)
        return setup

    def as_before(name):
        return lambda path: path.read_bytes() == same_as_before.get(name)

    table = [
        ("a later output fails", setup_plain, RUN + ["--log", "old.log", "--table", "/dev/full"],
         1, "cannot write /dev/full: No space left on device", {"old.log": OLD, "t.csv": OLD}),
        ("a later output fails after --phylogeny", setup_plain,
         RUN + ["--phylogeny", "t.csv", "--png", "/dev/full"],
         1, "cannot write /dev/full: No space left on device", {"old.log": OLD, "t.csv": OLD}),
        ("a missing folder for the last output", setup_plain,
         RUN + ["--log", "old.log", "--table", "t.csv", "--png", "gone/end.png"],
         1, "cannot write gone/end.png: No such file or directory",
         {"old.log": OLD, "t.csv": OLD}),
        ("all written", setup_plain, RUN + ["--log", "old.log", "--table", "t.csv"],
         0, None, {"old.log": is_log, "t.csv": is_table}),
        ("mode and owner kept", setup_modes, RUN + ["--log", "old.log", "--table", "t.csv"],
         0, None, {"old.log": lambda p: stat.S_IMODE(p.stat().st_mode) == 0o600,
                   "t.csv": lambda p: stat.S_IMODE(p.stat().st_mode) == 0o640 and
                   (os.geteuid() != 0 or p.stat().st_uid == NOBODY)}),
        ("hard links kept", setup_hard_link, RUN + ["--log", "old.log"],
         0, None, {"old.log": is_log, "twin.log": lambda p: p.samefile(p.parent / "old.log")}),
        ("hard links kept on failure", setup_hard_link,
         RUN + ["--log", "old.log", "--table", "/dev/full"], 1, "No space left on device",
         {"old.log": OLD, "twin.log": OLD}),
        ("links written through", setup_links,
         RUN + ["--log", "dangling.log", "--table", "link.csv"], 0, None,
         {"dangling.log": lambda p: p.is_symlink(), "missing.log": is_log,
          "link.csv": lambda p: p.is_symlink(), "target.csv": is_table}),
        ("links on failure", setup_links,
         RUN + ["--log", "dangling.log", "--table", "link.csv", "--png", "/dev/full"],
         1, "No space left on device",
         {"dangling.log": lambda p: p.is_symlink(), "link.csv": lambda p: p.is_symlink(),
          "target.csv": OLD}),
        ("a read-only file is refused", setup_read_only, RUN + ["--log", "old.log"],
         1, "cannot write old.log: Permission denied", {"old.log": OLD}),
        # As cp would: into the file itself where it cannot be replaced, and no second name left.
        ("another user's file in a sticky folder", setup_sticky,
         RUN + ["--log", "shared/their.log"], 0, None,
         {"shared": lambda p: p.is_dir(), "shared/their.log": is_log}),
        ("a writable file in a closed folder", setup_closed_folder,
         RUN + ["--log", "closed/open.log"], 0, None,
         {"closed": lambda p: p.is_dir(), "closed/open.log": is_log}),
        ("a new file in a closed folder names the folder", setup_closed_folder,
         RUN + ["--log", "closed/open.log", "--table", "closed/new.csv"], 1,
         "cannot write closed/new.csv: cannot make files in closed: Permission denied",
         {"closed": lambda p: p.is_dir(), "closed/open.log": OLD}),
        ("hard links are one file", setup_hard_link,
         RUN + ["--log", "old.log", "--table", "twin.log"], 2,
         "--log and --table name the same file, twin.log", {"old.log": OLD, "twin.log": OLD}),
        ("a device twice", None, RUN + ["--log", "/dev/null", "--table", "/dev/null"], 0, None,
         {}),
        ("a name of 250 characters", None, RUN + ["--log", "n" * 250], 0, None,
         {"n" * 250: is_log}),
        ("stale temporaries removed", setup_stale, RUN + ["--log", "new.log"], 0, None,
         {"new.log": is_log,
          # an old file set aside by a killed command is kept while it is the only copy
          "*.old": OLD}),
        ("/dev/stdout appended to", appended_stdout, RUN + ["--log", "/dev/stdout"], 0, None,
         {"all.log": appended}),
        ("/dev/stdout on failure", appended_stdout,
         RUN + ["--log", "/dev/stdout", "--table", "/dev/full"], 1, "No space left on device",
         {"all.log": lambda data: data.startswith(OLD)}),
        ("- appended to", appended_stdout, RUN + ["--log", "-"], 0, None, {"all.log": appended}),
        ("/dev/fd/N appended to", setup_descriptor, RUN + ["--log", "/dev/fd/{descriptor}"],
         0, None, {"all.log": appended}),
        ("standard output closed", None, RUN + ["--log", "/dev/stdout"], 1,
         "cannot write /dev/stdout: Bad file descriptor", {}),
        ("standard output twice", None, RUN + ["--log", "-", "--table", "/dev/stdout"], 2,
         "--log and --table name the same file, /dev/stdout", {}),
        ("help onto a full disk", None, ["--help"], 1,
         "cannot write standard output: No space left on device", {}),
        ("a study's summary onto a full disk", setup_study_link_to_full, STUDY + ["--out", "out"],
         1, "cannot write out/summary.txt: No space left on device",
         {"out": lambda p: p.is_dir(), "out/contests.csv": OLD,
          "out/summary.txt": lambda p: p.is_symlink()}),
        ("a study's standard output on a full disk", full_stdout, STUDY + ["--out", "out"],
         1, "cannot write standard output: No space left on device",
         {"out": lambda p: p.is_dir(), "out/contests.csv": OLD}),
        ("an earlier study's files taken away",
         lambda work: setup_earlier_study(work, lab, ["--frames-table"]),
         STUDY + ["--out", "out"], 0, None,
         {"out": lambda p: p.is_dir(), "out/contests.csv": is_contests,
          "out/summary.txt": lambda data: data.startswith(b"seeds: 0-2"), "out/notes.txt": OLD,
          "out/summary.json": lambda p: p.is_file()}),
        ("an earlier study's files kept on failure", earlier_then_snapshot(["--frames-table"]),
         STUDY + ["--out", "out", "--plots"], 1, "No space left on device",
         {"out": lambda p: p.is_dir(), "out/contests.csv": as_before("contests.csv"),
          "out/frames.csv": as_before("frames.csv"), "out/summary.txt": as_before("summary.txt"),
          "out/summary.json": as_before("summary.json"), "out/notes.txt": OLD}),
        ("files of no study left alone", lambda work: old_file(work, "out/frames.csv"),
         STUDY + ["--out", "out"], 0, None,
         {"out": lambda p: p.is_dir(), "out/frames.csv": OLD, "out/contests.csv": is_contests,
          "out/summary.txt": lambda data: data.startswith(b"seeds: 0-2"),
          "out/summary.json": lambda p: p.is_file()}),
    ]
    def shards(work):
        for seeds in ("0-0", "1-1"):
            result = subprocess.run([lab, "study", "--seeds", seeds, "--frames", "4000",
                                     "--frames-table", "--out", f"s{seeds}"], cwd=work,
                                    capture_output=True)
            assert result.returncode == 0, result.stderr

    shard_files = {f"s{seeds}{name}": lambda p: p.exists() for seeds in ("0-0", "1-1")
                   for name in ("", "/contests.csv", "/frames.csv", "/summary.txt",
                                "/summary.json")}
    if full_disk:
        # frames.csv is what fills it; the smaller contests.csv fails only after it.
        table.append(
            ("a full disk for a merge", shards, ["merge", "s0-0", "s1-1", "--out", "full/m"], 1,
             "cannot write full/m/frames.csv: No space left on device",
             {"full": lambda p: p.is_dir(), "full/t.csv": OLD, **shard_files}))
        table.append(
            ("a full disk for the table only", setup_plain,
             ["run", "--seed", "1", "--frames", "200", "--log", "old.log", "--table",
              "full/t.csv"],
             1, "cannot write full/t.csv: No space left on device",
             {"old.log": OLD, "t.csv": OLD, "full": lambda p: p.is_dir(), "full/t.csv": OLD}))
    return table


def special_stdout(name: str, options: dict) -> dict:
    if name == "standard output closed":
        options["stdout"] = subprocess.DEVNULL
        options["preexec_fn"] = lambda: os.close(1)
    elif name == "help onto a full disk":
        options["stdout"] = open("/dev/full", "wb")
    elif name == "a study's summary onto a full disk":
        pass
    elif name == "an earlier study's files kept on failure":
        options["stdout"] = open("/dev/full", "wb")
    return options


def files_in(work: Path) -> list:
    return sorted(str(p.relative_to(work)) for p in work.rglob("*"))


def matches(expected, path: Path) -> bool:
    if expected is OLD:
        return not path.is_symlink() and path.read_bytes() == OLD
    try:
        return expected(path)
    except (TypeError, AttributeError):
        return path.is_file() and expected(path.read_bytes())


def run_case(lab: str, case, full_disk: bool) -> None:
    name, setup, arguments, status, words, expected = case
    with tempfile.TemporaryDirectory() as scratch:
        work = Path(scratch)
        work.chmod(0o755)
        if full_disk and name.startswith("a full disk for"):
            mount_full_disk(work / "full")
            old_file(work, "full/t.csv")
        try:
            options = (setup(work) if setup else None) or {}
            descriptor = options.pop("descriptor", None)
            arguments = [a.format(descriptor=descriptor) for a in arguments]
            options = special_stdout(name, options)
            options.setdefault("stdout", subprocess.PIPE)
            result = subprocess.run([lab] + arguments, cwd=work, stderr=subprocess.PIPE,
                                    timeout=120, **options)
            if descriptor is not None:
                os.close(descriptor)
            error = result.stderr.decode()
            if status == 0:
                check(result.returncode == 0, f"{name}: status {result.returncode}: {error!r}")
                check("organisms-lab:" not in error, f"{name}: said {error!r}")
            else:
                check(result.returncode == status, f"{name}: status {result.returncode}, "
                      f"not {status}: {error!r}")
                lines = [line for line in error.splitlines() if line.startswith("organisms-lab:")]
                check(len(lines) == 1 and words in lines[0],
                      f"{name}: expected one line with {words!r}: {error!r}")
            left = files_in(work)
            for pattern, want in expected.items():
                paths = (sorted(work.glob(pattern)) if "*" in pattern else
                         [work / pattern] if os.path.lexists(work / pattern) else [])
                check(len(paths) == 1, f"{name}: {pattern} is {'missing' if not paths else paths}")
                if paths:
                    check(matches(want, paths[0]), f"{name}: {pattern} is not as expected")
            named = {str(p.relative_to(work)) for pattern in expected
                     for p in (work.glob(pattern) if "*" in pattern else [work / pattern])}
            stray = [f for f in left if f not in named]
            check(not stray, f"{name}: left behind {stray}")
        finally:
            if (work / "full").is_mount():
                subprocess.run(["umount", str(work / "full")])


def socket_output(lab: str) -> None:
    """A socket is written as a stream."""
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "sock")
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(path)
        server.listen(1)
        received = bytearray()

        def serve():
            connection, _ = server.accept()
            while chunk := connection.recv(1 << 16):
                received.extend(chunk)
            connection.close()
        thread = threading.Thread(target=serve)
        thread.start()
        result = subprocess.run([lab] + RUN + ["--log", "sock"], cwd=work, capture_output=True,
                                timeout=60)
        thread.join(timeout=60)
        server.close()
        check(result.returncode == 0, f"socket: {result.returncode} {result.stderr!r}")
        check(is_log(bytes(received)), "socket: the log did not arrive")
        check(stat.S_ISSOCK(os.lstat(path).st_mode), "socket: replaced")


def broken_pipe(lab: str) -> None:
    """A reader that goes away (| head -1) is a file error: one line, old files intact."""
    with tempfile.TemporaryDirectory() as scratch:
        work = Path(scratch)
        old_file(work, "t.csv")
        process = subprocess.Popen([lab, "run", "--seed", "1", "--frames", "1000000", "--log",
                                    "-", "--table", "t.csv"], cwd=work, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        process.stdout.readline()
        process.stdout.close()
        error = process.stderr.read().decode()
        process.wait(timeout=60)
        check(process.returncode == 1, f"broken pipe: status {process.returncode}: {error!r}")
        check(error == "organisms-lab: cannot write standard output: Broken pipe\n",
              f"broken pipe: said {error!r}")
        check((work / "t.csv").read_bytes() == OLD, "broken pipe: t.csv changed")
        check(files_in(work) == ["t.csv"], f"broken pipe: left {files_in(work)}")


def wait_for_temporary(folder: Path, process: subprocess.Popen) -> None:
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and process.poll() is None:
        if any(p.name.startswith(".organisms-lab.") for p in folder.iterdir()):
            time.sleep(0.2)  # well into the work
            return
        time.sleep(0.02)


STOP_SIGNALS = [signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE, signal.SIGTERM, signal.SIGINT,
                signal.SIGUSR1, signal.SIGUSR2]


def closed_descriptors(lab: str) -> None:
    """A standard descriptor closed at the start is no place for an output to land: writing to
    it fails the command, and nothing else goes astray."""
    cases = [  # (name, arguments, descriptors closed, status, the files there after)
        ("a study, standard error closed", STUDY + ["--out", "out"], (2,), 1, []),
        ("a study, standard output closed", STUDY + ["--out", "out"], (1,), 1, []),
        ("the table to a closed standard output", RUN + ["--log", "l.log", "--table", "-"], (1,),
         1, []),
        ("a run that writes neither", RUN + ["--log", "l.log"], (0, 1, 2), 0, ["l.log"]),
        ("a descriptor never given", RUN + ["--log", "l.log", "--table", "/dev/fd/3"], (), 1,
         []),
        ("help to a closed standard output", ["--help"], (1,), 1, []),
    ]
    for name, arguments, closed, status, files in cases:
        with tempfile.TemporaryDirectory() as scratch:
            work = Path(scratch)

            def close():
                for descriptor in closed:
                    os.close(descriptor)
            result = subprocess.run([lab] + arguments, cwd=work, preexec_fn=close,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
            check(result.returncode == status, f"{name}: status {result.returncode}, not {status}")
            check(files_in(work) == files, f"{name}: left {files_in(work)}")
            if files:
                check(is_log((work / files[0]).read_bytes()), f"{name}: {files[0]} is no log")
            if 2 not in closed and status == 1:
                check(b"Bad file descriptor" in result.stderr, f"{name}: said {result.stderr!r}")


def put_back_when_one_cannot_be_placed(lab: str) -> None:
    """The last output cannot be put in place (its folder takes new files but lets none be
    renamed over): the outputs already in place get their old bytes back, and the next command
    there removes what the failed one could not."""
    with tempfile.TemporaryDirectory() as scratch:
        work = Path(scratch)
        for name in ("old.log", "t.csv", "d/end.png"):
            old_file(work, name, 0o600)
        if subprocess.run(["chattr", "+a", str(work / "d")], capture_output=True).returncode:
            print("no append-only folder here: the put-back case is not run")
            return
        try:
            result = subprocess.run(
                [lab] + RUN + ["--log", "old.log", "--table", "t.csv", "--png", "d/end.png"],
                cwd=work, capture_output=True, timeout=60)
        finally:
            subprocess.run(["chattr", "-a", str(work / "d")])
        error = result.stderr.decode()
        check(result.returncode == 1, f"put back: status {result.returncode}: {error!r}")
        check(error == "organisms-lab: cannot write d/end.png: Operation not permitted\n",
              f"put back: said {error!r}")
        for name in ("old.log", "t.csv", "d/end.png"):
            path = work / name
            check(path.read_bytes() == OLD and stat.S_IMODE(path.stat().st_mode) == 0o600,
                  f"put back: {name} is not the old file")
        left = [f for f in files_in(work) if not f.startswith("d/.organisms-lab.")]
        check(left == ["d", "d/end.png", "old.log", "t.csv"], f"put back: left {left}")
        again = subprocess.run([lab] + RUN + ["--log", "d/new.log"], cwd=work,
                               capture_output=True)
        check(again.returncode == 0, f"after put back: {again.returncode} {again.stderr!r}")
        check(files_in(work) == ["d", "d/end.png", "d/new.log", "old.log", "t.csv"],
              f"after put back: the next run left {files_in(work)}")
        check((work / "d/end.png").read_bytes() == OLD, "after put back: d/end.png changed")


def signals_mid_command(lab: str) -> None:
    """A stop signal mid-run or mid-study: status 130, one line, old files as they were."""
    for number in STOP_SIGNALS:
        name = signal.Signals(number).name
        for command in ("run", "study"):
            with tempfile.TemporaryDirectory() as scratch:
                work = Path(scratch)
                if command == "run":
                    setup_plain(work)
                    arguments = ["run", "--seed", "1", "--frames", "100000000", "--log",
                                 "old.log", "--table", "t.csv"]
                    folder = work
                else:
                    setup_earlier_study(work, lab, [])
                    arguments = ["study", "--seeds", "0-100", "--frames", "2000000",
                                 "--frames-table", "--plots", "--jobs", "2", "--out", "out"]
                    folder = work / "out"
                before = {p: p.read_bytes() for p in folder.iterdir() if p.is_file()}
                process = subprocess.Popen([lab] + arguments, cwd=work, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE)
                wait_for_temporary(folder, process)
                process.send_signal(number)
                what = f"{name} mid-{command}"
                try:
                    _, error = process.communicate(timeout=60)
                except subprocess.TimeoutExpired:
                    process.kill()
                    _, error = process.communicate()
                    check(False, f"{what}: did not stop")
                error = error.decode()
                check(process.returncode == 130, f"{what}: status {process.returncode}: {error!r}")
                check(error == f"organisms-lab: interrupted by {name}: no file written\n",
                      f"{what}: said {error!r}")
                after = {p: p.read_bytes() for p in folder.iterdir() if p.is_file()}
                check(after == before, f"{what}: the folder changed: "
                      f"{sorted(p.name for p in set(after) ^ set(before))}")


def killed_then_cleaned(lab: str) -> None:
    """SIGKILL leaves its temporaries; the next command writing there removes them."""
    with tempfile.TemporaryDirectory() as scratch:
        work = Path(scratch)
        setup_plain(work)
        process = subprocess.Popen([lab, "run", "--seed", "1", "--frames", "100000000", "--log",
                                    "old.log", "--table", "t.csv"], cwd=work)
        wait_for_temporary(work, process)
        process.kill()
        process.wait()
        left = [p.name for p in work.iterdir() if p.name.startswith(".organisms-lab.") and
                p.name != ".organisms-lab.lock"]
        check(len(left) == 2, f"SIGKILL: expected its two temporaries, found {left}")
        check((work / "old.log").read_bytes() == OLD, "SIGKILL: old.log changed")
        result = subprocess.run([lab] + RUN + ["--log", "new.log"], cwd=work, capture_output=True)
        check(result.returncode == 0, f"after SIGKILL: {result.returncode} {result.stderr!r}")
        check(files_in(work) == ["new.log", "old.log", "t.csv"],
              f"after SIGKILL: the next run left {files_in(work)}")


def main() -> int:
    lab = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as probe:
        full_disk = mount_full_disk(Path(probe) / "full")
        if full_disk:
            subprocess.run(["umount", str(Path(probe) / "full")])
        else:
            print("no tmpfs could be mounted: the full disk is /dev/full only")
    # The lab must be reachable by the unprivileged user of the read-only case.
    with tempfile.TemporaryDirectory() as home:
        os.chmod(home, 0o755)
        copy = os.path.join(home, "organisms-lab")
        shutil.copy(lab, copy)
        for case in cases(copy, full_disk):
            run_case(copy, case, full_disk)
    socket_output(lab)
    broken_pipe(lab)
    closed_descriptors(lab)
    put_back_when_one_cannot_be_placed(lab)
    signals_mid_command(lab)
    killed_then_cleaned(lab)
    # Above all, the system's own names for the standard streams are still links.
    for name in ("/dev/stdout", "/dev/stderr"):
        check(os.path.islink(name), f"{name} is no longer a link")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
