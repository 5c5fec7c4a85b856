#!/usr/bin/env python3
"""Runs the README's example command lines as written, from a copy of the
repository's samples beside the build, and checks that each ends well and makes
what the README says it makes.

usage: readme_examples.py SOURCE_DIR BUILD_DIR

The README's complete .dlg file is shipped where it says a writer puts it, as the
README shows it. The examples are the indented lines of the README that start a program of the
build (`build/...`, `../../build/...`, `cd build/hosts && ./TrvEd ...`). Lines for a
desktop (Talkwright without --play among them), lines with a placeholder other than DIR (WORKSPACE, STEPS) and the
build script itself are left out; DIR and the README's /tmp/import become a
folder of the run, and the run's own folder is the home (~). The studio's lines keep
their preferences where their --registry says: the user's own registry file is
not touched by them. The README's copies
into the samples (`mkdir -p`, `cp` with relative paths) run too. The player that
the README's Verify Sound set-up names is one of the run's own, which notes the
recording it gets. A line the README marks "choose by typing numbers" is given
its choices on standard input.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

source, build = (os.path.abspath(a) for a in sys.argv[1:3])
readme = open(os.path.join(source, "README.md"), encoding="utf-8").read().splitlines()

examples = []
folder = ""
for line in readme:
    if not line.startswith("    ") or line.startswith("     "):
        continue
    text = line[4:]
    command, _, comment = text.partition("  #")
    command = command.strip()
    if command.startswith("cd ") and "&&" not in command:
        folder = command[3:].strip()
        continue
    # Copies into the samples, by relative paths, run as written from the root.
    if re.match(r"^(mkdir -p|cp) ", command) and not re.search(r"\s[/~]", command):
        examples.append(("", command, comment.strip()))
        continue
    if not re.match(r"^(\.\./\.\./build/|build/|cd build/hosts && )", command):
        continue
    if "on a desktop" in comment or re.search(r"\b(WORKSPACE|STEPS)\b", command):
        continue
    # Talkwright without a user script waits for the person at the desktop.
    if "talkwright/Talkwright" in command and "--play" not in command:
        continue
    examples.append((folder if command.startswith("../../") else "", command, comment.strip()))

failures = []
checked = 0
# The user's own registry file, as the programs find it with no --registry and no
# TORVA_REGISTRY_FILE: the run's folder is the home.
def user_registry(home):
    path = os.path.join(home, ".config/torva/registry")
    return open(path, "rb").read() if os.path.exists(path) else None


with tempfile.TemporaryDirectory() as root:
    os.symlink(build, os.path.join(root, "build"))
    for part in ("hosts/samples", "talkwright/samples"):
        shutil.copytree(os.path.join(source, part), os.path.join(root, part), symlinks=True)
    # The README's complete .dlg file is shipped where it says the writer puts it.
    at = next(i for i, l in enumerate(readme) if "A complete file, `Dialog/Market/Market.dlg`" in l)
    block = []
    for l in readme[at + 1:]:
        if l.startswith("    "):
            block.append(l[4:])
        elif block and l:
            break
        elif block:
            block.append("")
    market = os.path.join(root, "hosts/samples/Dialog/Market/Market.dlg")
    shipped = open(market, encoding="utf-8").read() if os.path.isfile(market) else None
    if shipped != "\n".join(block).strip() + "\n":
        failures.append(f"the shipped {market} is not the README's complete file: {shipped!r}")
    checked += 1
    out = os.path.join(root, "out")
    os.mkdir(out)
    # The player that the README's registry value points at (~/player), standing in
    # for the README's own: it notes the recording it was given.
    played = os.path.join(root, "played.txt")
    os.mkdir(os.path.join(root, "player"))
    with open(os.path.join(root, "player", "wmplayer.exe"), "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{played}'\n")
    os.chmod(os.path.join(root, "player", "wmplayer.exe"), 0o755)
    for where, command, comment in examples:
        run_command = re.sub(r"(?<=\s)DIR(?=[\s/])", out, command).replace("/tmp/import", out)
        stdin = "2\n1\n1\n1\n1\n" if "typing numbers" in comment else ""
        cwd = os.path.join(root, where)
        before = user_registry(root)
        env = {k: v for k, v in os.environ.items() if k not in ("TORVA_REGISTRY_FILE", "XDG_CONFIG_HOME")}
        done = subprocess.run(["bash", "-c", run_command], cwd=cwd, input=stdin, capture_output=True, text=True,
                              timeout=300, env=dict(env, HOME=root))
        checked += 1
        if done.returncode != 0:
            failures.append(f"`{command}` (in {where or 'the root'}) exited {done.returncode}: "
                            f"{(done.stderr or done.stdout)[-400:]}")
        if "TrvEd" in command:
            checked += 1
            if user_registry(root) != before:
                failures.append(f"`{command}` wrote the user's own registry file: give it --registry")
    # What the examples say they make.
    for made in ("out/frames/ragdoll-1.png", "out/frames/ragdoll-2.png", "Quest-Tobel.pdf"):
        if not os.path.isfile(os.path.join(root, made)):
            failures.append(f"no {made} after the examples: {sorted(os.listdir(root))}")
        checked += 1
    # Verify Sound, set up as the README says, started the player on the recording.
    recording = os.path.join(root, "talkwright/samples/Quest/Greet.wav")
    for _ in range(500):
        if os.path.exists(played):
            break
        time.sleep(0.01)
    heard = open(played).read() if os.path.exists(played) else ""
    if heard != recording + "\n":
        failures.append(f"Verify Sound started the player with {heard!r}, not {recording!r}")
    checked += 1
    # The README's test program run by hand, with its filter as written, from a folder
    # holding a file of the log's name: that folder is left as it was.
    by_hand = re.search(r"`(build/Src/Kernel/TrvLib_Core_tests --gtest_filter='[^']*')`", "\n".join(readme))
    started = os.path.join(root, "started-here")
    os.mkdir(started)
    with open(os.path.join(started, "Unknown.log"), "w") as f:
        f.write("a file of the user's\n")
    if not by_hand:
        failures.append("the README shows no test program run by hand")
    else:
        done = subprocess.run(["bash", "-c", f"'{root}/{by_hand.group(1).split()[0]}' {by_hand.group(1).partition(' ')[2]}"],
                              cwd=started, capture_output=True, text=True, timeout=300, env=dict(os.environ, HOME=started))
        kept = ""
        if os.path.exists(os.path.join(started, "Unknown.log")):
            with open(os.path.join(started, "Unknown.log")) as f:
                kept = f.read()
        if done.returncode != 0 or os.listdir(started) != ["Unknown.log"] or kept != "a file of the user's\n":
            failures.append(f"`{by_hand.group(1)}` exited {done.returncode} and left {sorted(os.listdir(started))} "
                            f"in the folder it was started in (Unknown.log: {kept!r})")
    checked += 1
    # Each program refuses an option it does not know by name, with its usage exit
    # code, before it makes anything (in its working folder, home or temporary folder).
    unknown = [("hosts/TrvEd -x", 2), ("hosts/TrvEd --bogus", 2), ("hosts/TrvEd -x.tws", 2), ("hosts/TrvDemo -x", 2),
               ("hosts/TalkrunHost Tavern --topic Welcome -x", 1), ("hosts/TalkrunHost -x", 1),
               ("Src/Plugins/Meshport/MakeStudioSamples -x", 2), ("platform/vss/VssNewDatabase -x store Studio alice", 2),
               ("platform/vss/VssNewDatabase --add-user -x bob", 2), ("platform/win32/RegValue -x", 2),
               ("talkwright/Talkwright -x", 2)]
    for command, code in unknown:
        empty = os.path.join(root, "empty")
        os.mkdir(empty)
        done = subprocess.run(["bash", "-c", f"'{root}/build/{command.split()[0]}' {command.partition(' ')[2]}"],
                              cwd=empty, input="secret\n", capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, HOME=empty, TMPDIR=empty, TORVA_REGISTRY_FILE=""))
        option = next(w for w in command.split()[1:] if w.startswith("-") and w not in ("--topic", "--add-user"))
        if done.returncode != code or f"unknown option {option}" not in done.stderr and "unknown switch" not in done.stderr:
            failures.append(f"`{command}` exited {done.returncode} (not {code}) saying {done.stderr[-300:]!r}")
        if os.listdir(empty):
            failures.append(f"`{command}` made {sorted(os.listdir(empty))}")
        shutil.rmtree(empty)
        checked += 1
    with open(os.path.join(root, "talkwright/samples/Quest.dlg"), encoding="utf-8", errors="replace") as f:
        saved = f.read()
    with open(os.path.join(source, "talkwright/samples/Quest.dlg"), encoding="utf-8", errors="replace") as f:
        if saved == f.read():
            failures.append("the save job left Quest.dlg as it was")
    checked += 1

if len(examples) < 14:
    failures.append(f"only {len(examples)} examples found in the README")
for f in failures:
    print("FAILED:", f)
print(f"{checked - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
