#!/usr/bin/env python3
"""Each program against the places its command line names: a file or folder that
is missing, a folder where a file goes (or a file where a folder goes), and a
read-only place (no write bits: read-only for root too). One table a program:
the arguments, the exit code and what standard error says. A run refused so,
or one that ends at once, writes nothing: not in the working folder, not in the
home (the user's registry file among it), not in the places.

usage: program_places.py BUILD_DIR
"""
import os
import subprocess
import sys
import tempfile

build = os.path.abspath(sys.argv[1])
failures = []
checked = 0

with tempfile.TemporaryDirectory() as root:
    home, work, places = (os.path.join(root, n) for n in ("home", "work", "places"))
    for d in (home, work, places):
        os.mkdir(d)
    names = {
        "{MISSING}": os.path.join(places, "missing"),
        "{FOLDER}": os.path.join(places, "folder"),
        "{FILE}": os.path.join(places, "file.txt"),
        "{LOCKED}": os.path.join(places, "locked"),
    }
    os.mkdir(names["{FOLDER}"])
    os.mkdir(names["{LOCKED}"])
    with open(names["{FILE}"], "w") as f:
        f.write("// a comment\n")

    def named(text):
        for key, value in names.items():
            text = text.replace(key, value)
        return text

    def everything():
        return sorted(os.path.relpath(os.path.join(at, n), root) for at, dirs, ns in os.walk(root) for n in ns + dirs)

    env = {k: v for k, v in os.environ.items() if k not in ("TORVA_REGISTRY_FILE", "XDG_CONFIG_HOME", "DISPLAY")}
    env.update(HOME=home, TMPDIR=home)
    tables = {
        "hosts/TrvDemo": [
            (["{MISSING}"], 2, "{MISSING}: cannot read the file: it does not exist"),
            (["{FOLDER}"], 2, "{FOLDER}: cannot read the file: it is a folder"),
            (["{FILE}/x.txt"], 2, "{FILE}/x.txt: cannot read the file: it does not exist"),
        ],
        "Src/Plugins/Meshport/MakeStudioSamples": [
            (["{FILE}"], 1, "cannot write the samples into {FILE}: {FILE} is not a folder; nothing was written"),
            (["{FILE}/sub"], 1, "{FILE} is not a folder"),
            (["{LOCKED}"], 1, "the folder {LOCKED} is read-only"),
            (["{LOCKED}/sub"], 1, "the folder {LOCKED} is read-only"),
        ],
        "talkwright/Talkwright": [
            # Headless without a script nobody could use the windows: it ends at once.
            ([], 2, "running headless (--headless, or no display) without a script"),
            (["--headless", "{FILE}"], 2, "running headless (--headless, or no display) without a script"),
            (["{MISSING}"], 2, "running headless (--headless, or no display) without a script"),
            (["/p"], 2, "/p needs the file to print (/p FILE)"),
            (["-pt", "{FILE}", "Printer", "Driver", "Port"], 1, "/pt (print to a named printer) is not available"),
            (["--play"], 2, "--play needs the file of a user script"),
            (["--play", "{MISSING}", "{FILE}"], 2, "cannot read the script {MISSING}: it does not exist"),
            (["--play", "{FOLDER}", "{FILE}"], 2, "cannot read the script {FOLDER}: it is a folder"),
        ],
    }
    os.chmod(names["{LOCKED}"], 0o555)
    for program, table in tables.items():
        for args, code, said in table:
            before = everything()
            done = subprocess.run([os.path.join(build, program)] + [named(a) for a in args], cwd=work, env=env,
                                  capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
            checked += 1
            what = f"{program} {' '.join(args)}"
            if done.returncode != code or named(said) not in done.stderr:
                failures.append(f"{what}: exit {done.returncode} (not {code}), said {done.stderr[-400:]!r}")
            if everything() != before:
                failures.append(f"{what}: made {sorted(set(everything()) - set(before))}")
    os.chmod(names["{LOCKED}"], 0o755)

for f in failures:
    print("FAILED:", f)
print(f"{checked - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
