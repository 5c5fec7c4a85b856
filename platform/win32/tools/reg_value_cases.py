#!/usr/bin/env python3
"""RegValue: a value set is read back from the store it names, by the program and
by the next run; bad command lines and missing values are refused by name.

usage: reg_value_cases.py REGVALUE
"""
import os
import subprocess
import sys
import tempfile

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
    ]
    for args, code, said in cases:
        done = run(*args)
        text = done.stdout + done.stderr
        if done.returncode != code or said not in text:
            failures.append(f"RegValue {args}: exit {done.returncode} (not {code}), said {text!r}, not {said!r}")
    # The default store is the user's file named above, and nothing else was written.
    made = sorted(os.path.relpath(os.path.join(d, f), home) for d, _, fs in os.walk(home) for f in fs)
    if [m for m in made if not m.startswith(".config/torva/registry")]:
        failures.append(f"RegValue wrote more than the registry file in its home: {made}")

for f in failures:
    print("FAILED:", f)
print(f"{len(cases) + 1 - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
