#!/usr/bin/env python3
"""RegValue: a value set is read back from the store it names, by the program and
by the next run; bad command lines, names past a limit, missing values and damaged
files are refused by name, and a refused change leaves the file as it was.

usage: reg_value_cases.py REGVALUE
"""
import fcntl
import os
import subprocess
import sys
import tempfile
import time

program = os.path.abspath(sys.argv[1])
failures = []
KEY = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MediaPlayer"
NAME = "Installation Directory"

with tempfile.TemporaryDirectory() as root:
    home = os.path.join(root, "home")
    os.mkdir(home)
    env = {k: v for k, v in os.environ.items() if k not in ("TORVA_REGISTRY_FILE", "XDG_CONFIG_HOME")}
    env["HOME"] = home
    own = os.path.join(root, "own-registry")
    folder = os.path.join(root, "a-folder")
    os.mkdir(folder)
    # Read-only places, for every user (root too, by their missing write bits).
    locked = os.path.join(root, "locked")
    os.mkdir(locked)
    read_only = os.path.join(root, "read-only")
    with open(read_only, "w") as f:
        f.write("")
    os.chmod(read_only, 0o444)
    a_file = os.path.join(root, "a-file")
    with open(a_file, "w") as f:
        f.write("x")

    # A store file cut after its first value: read as far as it is sound, never
    # written anew. Another of plain junk.
    whole = os.path.join(root, "whole")
    cut = os.path.join(root, "cut")
    junk = os.path.join(root, "junk")
    never = os.path.join(root, "never-made")

    def run(*args):
        return subprocess.run([program, *args], capture_output=True, text=True, env=env, timeout=30)

    # (arguments, exit code, text expected on standard output or error)
    cases = [
        (["set", KEY, NAME, "/opt/player one"], 0, f"{KEY}: {NAME} = /opt/player one in {home}/.config/torva/registry"),
        (["get", KEY, NAME], 0, "/opt/player one\n"),
        (["get", KEY.lower(), NAME.upper()], 0, "/opt/player one\n"),
        (["--registry", own, "get", KEY, NAME], 1, f"no text value '{NAME}'"),
        (["--registry", own, "set", KEY, NAME, "/srv/p"], 0, f"= /srv/p in {own}"),
        (["--registry", own, "get", KEY, NAME], 0, "/srv/p\n"),
        (["get", KEY, "Other"], 1, "no text value 'Other'"),
        (["set", "HKEY_NOWHERE\\A", NAME, "x"], 2, "unknown root in the key HKEY_NOWHERE\\A"),
        (["set", KEY, NAME], 2, "wrong number of arguments"),
        (["remove", KEY, NAME], 2, "unknown command"),
        ([], 2, "no command given"),
        (["--registry", folder, "set", KEY, NAME, "x"], 1, "could not be set"),
        # A place the store could not write is refused before anything is made there.
        (["--registry", os.path.join(locked, "registry"), "set", KEY, NAME, "x"], 1, f"the folder {locked} is read-only"),
        (["--registry", os.path.join(locked, "new", "registry"), "set", KEY, NAME, "x"], 1,
         f"the folder {locked} is read-only"),
        (["--registry", read_only, "set", KEY, NAME, "x"], 1, f"{read_only} is read-only"),
        (["--registry", os.path.join(a_file, "registry"), "set", KEY, NAME, "x"], 1, f"{a_file} is not a folder"),
        (["--registry"], 2, "--registry needs a file"),
        (["--registry", never, "get", KEY, NAME], 1, "(the file does not exist)"),
        (["-x", "set", KEY, NAME, "x"], 2, "unknown option -x"),
        (["--registry", never, "-x"], 2, "unknown option -x"),
        (["remove", KEY, NAME], 2, "unknown command remove"),
        # Past a limit: refused by name before anything is made.
        (["--registry", never, "set", KEY, "n" * 16384, "x"], 2, "a value name is at most 16383"),
        (["--registry", never, "set", KEY + "\\" + "k" * 256, NAME, "x"], 2, "a key name is at most 255"),
        (["--registry", never, "set", "HKEY_CURRENT_USER\\A\\\\B", NAME, "x"], 2, "an empty key name"),
        (["--registry", never, "set", ("HKEY_CURRENT_USER" + "\\k" * 16400), NAME, "x"], 2,
         "a key path below its root is at most 32767"),
        # Damaged: what is sound is read, nothing is written.
        (["--registry", cut, "get", KEY, NAME], 0, "the file is damaged"),
        (["--registry", cut, "get", KEY, "Later"], 1, "the file is damaged"),
        (["--registry", cut, "set", KEY, NAME, "/new"], 1, f"the registry file {cut} is damaged"),
        (["--registry", junk, "set", KEY, NAME, "/new"], 1, f"the registry file {junk} is damaged"),
        (["--registry", junk, "get", KEY, NAME], 1, "the file is damaged"),
    ]
    run("--registry", whole, "set", KEY, NAME, "/first")
    run("--registry", whole, "set", "HKEY_USERS\\Z", "Later", "/later")
    with open(whole, "rb") as f:
        image = f.read()
    with open(cut, "wb") as f:
        f.write(image[:-8])
    with open(junk, "wb") as f:
        f.write(b"not a registry file")
    os.chmod(locked, 0o555)
    for args, code, said in cases:
        done = run(*args)
        text = done.stdout + done.stderr
        if done.returncode != code or said not in text:
            failures.append(f"RegValue {args}: exit {done.returncode} (not {code}), said {text!r}, not {said!r}")
    if run("--registry", cut, "get", KEY, NAME).stdout != "/first\n":
        failures.append("the sound part of a cut file was not read")
    for damaged, was in ((cut, image[:-8]), (junk, b"not a registry file")):
        with open(damaged, "rb") as f:
            if f.read() != was:
                failures.append(f"the damaged file {damaged} was written")
        if os.path.exists(damaged + ".damaged") or os.path.exists(damaged + ".lock"):
            failures.append(f"a refused change to {damaged} left files beside it")
    if os.listdir(locked) or os.path.exists(read_only + ".lock") or os.path.getsize(read_only):
        failures.append(f"a refused change made {os.listdir(locked)} or wrote {read_only}")
    os.chmod(locked, 0o755)
    if [n for n in os.listdir(root) if n.startswith("never-made")]:
        failures.append(f"a refused command made a store file: {sorted(os.listdir(root))}")
    # Another program keeps the store's lock: the change waits a bounded time, then
    # is refused naming the lock and its holder, and the file stays as it was.
    kept = os.path.join(root, "kept")
    run("--registry", kept, "set", KEY, NAME, "/kept")
    with open(kept, "rb") as f:
        kept_image = f.read()
    holder = os.open(kept + ".lock", os.O_RDWR)
    fcntl.flock(holder, fcntl.LOCK_EX)
    try:
        started = time.monotonic()
        done = run("--registry", kept, "set", KEY, NAME, "/changed")
        took = time.monotonic() - started
    finally:
        os.close(holder)
    said = f"the lock on {kept}.lock is held by process {os.getpid()}"
    if done.returncode != 1 or said not in done.stderr or "nothing was changed" not in done.stderr:
        failures.append(f"RegValue under a kept lock: exit {done.returncode}, said {done.stderr!r}, not {said!r}")
    if took > 25:
        failures.append(f"RegValue under a kept lock waited {took:.1f} s")
    with open(kept, "rb") as f:
        if f.read() != kept_image:
            failures.append("RegValue changed the store while its lock was kept")
    if run("--registry", kept, "set", KEY, NAME, "/changed").returncode != 0:
        failures.append("RegValue could not set the value once the lock was free")
    # The store on a full disk: the change is refused saying the disk is full, and
    # the file stays as it was. A small file system of its own takes the right to
    # mount one; without it the case is skipped, saying so.
    full = os.path.join(root, "full")
    os.mkdir(full)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=128k,mode=0700", "tmpfs", full],
                      capture_output=True).returncode != 0:
        print("skipped: a change on a full disk: a small file system cannot be mounted here")
    else:
        try:
            store = os.path.join(full, "registry")
            run("--registry", store, "set", KEY, NAME, "/before")
            with open(store, "rb") as f:
                store_before = f.read()
            filler = os.open(os.path.join(full, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
            for size in (4096, 1):
                try:
                    while os.write(filler, b"\0" * size) > 0:
                        pass
                except OSError:
                    pass
            os.close(filler)
            done = run("--registry", store, "set", KEY, NAME, "/after")
            said = "the file cannot be written: the disk is full"
            if done.returncode != 1 or said not in done.stderr:
                failures.append(f"RegValue on a full disk: exit {done.returncode}, said {done.stderr!r}, not {said!r}")
            with open(store, "rb") as f:
                if f.read() != store_before:
                    failures.append("RegValue on a full disk changed the store")
        finally:
            subprocess.run(["umount", "-l", full], capture_output=True)
    # A name the folder holds in other letters is that file: the value goes into it,
    # its lock beside it, and no second store (nor lock) is made; a get by the
    # other spelling finds it.
    letters = os.path.join(root, "letters")
    os.mkdir(letters)
    run("--registry", os.path.join(letters, "reg"), "set", KEY, NAME, "/lower")
    done = run("--registry", os.path.join(letters, "REG"), "set", KEY, NAME, "/upper")
    if done.returncode != 0 or f"in {letters}/reg" not in done.stdout:
        failures.append(f"RegValue on REG beside reg: exit {done.returncode}, said {done.stdout + done.stderr!r}")
    if sorted(os.listdir(letters)) != ["reg", "reg.lock"]:
        failures.append(f"RegValue on REG beside reg made {sorted(os.listdir(letters))}")
    if run("--registry", os.path.join(letters, "REG"), "get", KEY, NAME).stdout != "/upper\n":
        failures.append("a get on REG did not find the value set in reg")
    # A link and an immutable file in the store's place are named for what they are,
    # and neither they nor what the link names change.
    target = os.path.join(root, "target")
    with open(target, "w") as f:
        f.write("theirs")
    linked = os.path.join(root, "linked")
    os.symlink(target, linked)
    done = run("--registry", linked, "set", KEY, NAME, "x")
    if done.returncode != 1 or f"{linked} is a link" not in done.stderr or open(target).read() != "theirs":
        failures.append(f"RegValue on a link: exit {done.returncode}, said {done.stderr!r}")
    fixed = os.path.join(root, "fixed")
    run("--registry", fixed, "set", KEY, NAME, "/fixed")
    if subprocess.run(["chattr", "+i", fixed], capture_output=True).returncode != 0:
        print("skipped: an immutable store: the flag cannot be set here")
    else:
        try:
            done = run("--registry", fixed, "set", KEY, NAME, "/changed")
            if done.returncode != 1 or f"{fixed} is marked immutable" not in done.stderr:
                failures.append(f"RegValue on an immutable file: exit {done.returncode}, said {done.stderr!r}")
        finally:
            subprocess.run(["chattr", "-i", fixed], capture_output=True)
    # The default store is the user's file named above, and nothing else was written.
    made = sorted(os.path.relpath(os.path.join(d, f), home) for d, _, fs in os.walk(home) for f in fs)
    if [m for m in made if not m.startswith(".config/torva/registry")]:
        failures.append(f"RegValue wrote more than the registry file in its home: {made}")

for f in failures:
    print("FAILED:", f)
print(f"{len(cases) + 12 - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
