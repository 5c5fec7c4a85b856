#!/usr/bin/env python3
"""A large conversation (a chain of 100,000 nodes, some 14 MB) under a table of
address-space caps, through both programs that read it: Talkwright opens and saves
it, TalkrunHost loads it to play. Every run ends in one of two ways: it does its
work, or it ends saying that memory ran out. Never a crash, never the file blamed
("damaged", "cannot read", a bare "Cannot open"), and the file on disk is the one
that was there before, or the whole saved one.

usage: conversation_short_of_memory.py TALKWRIGHT TALKRUNHOST HOST_INI WORK [PROGRAM]
With PROGRAM (Talkwright or TalkrunHost), only that program's rows run, so that
the two programs' rows run side by side.
"""
import os
import re
import shutil
import subprocess
import sys

talkwright, host, ini, work = (os.path.abspath(a) for a in sys.argv[1:5])
only = sys.argv[5] if len(sys.argv) > 5 else None
NODES = 100000
shutil.rmtree(work, ignore_errors=True)
folder = os.path.join(work, "Dialog", "Chain")
os.makedirs(folder)
lines = ["[Root]", "Controller=Tobel", "Controller=Mara", "Conversation=Hello", ""]
for i in range(NODES):
    name = 'Hello' if i == 0 else f'N{i}'
    # Each SoundFile line as a save writes it: opening names none to change.
    lines += [f"[{name}]", f"Speaker={'Mara' if i % 2 else 'Tobel'}", f"ShortText=Line {i}",
              f"LongText=This is line {i} of a long chain of lines.", f"SoundFile=Chain.{name}", "Enabled=True"]
    if i + 1 < NODES:
        lines.append(f"NextNode=N{i + 1}")
    lines.append("")
lines += ["[Tobel]", "Speaker=Tobel", "", "[Mara]", "Speaker=Mara", ""]
conversation = "\r\n".join(lines).encode()
dlg = os.path.join(folder, "Chain.dlg")
shutil.copy(ini, os.path.join(work, "TalkrunHost.ini"))
with open(os.path.join(work, "save.play"), "w") as f:
    f.write("key Ctrl+S\n")

# The program, the cap in MiB (0: none) and whether the cap leaves it room to work.
# The small caps fall at different points of the read: the file's text, the nodes
# made from it, the views and the tree that show them.
ROWS = [
    ("Talkwright", 64, False),
    ("Talkwright", 160, False),
    ("Talkwright", 0, True),
    ("TalkrunHost", 48, False),
    ("TalkrunHost", 96, False),
    ("TalkrunHost", 0, True),
]
if only:
    ROWS = [row for row in ROWS if row[0] == only]
    if not ROWS:
        sys.exit(f"no rows for the program {only}")
# The bare box of a file that does not open, "Cannot open PATH.", blames the file.
BLAMES = (r"damaged", r"cannot read", r"could not be read", r"cannot open [^\"]*\.dlg\.\"")
failures = []
outcomes = []
for program, megabytes, roomy in ROWS:
    with open(dlg, "wb") as f:
        f.write(conversation)
    # A save replaces the file by a new one (it keeps the bytes as read, so only
    # the file itself tells a save from none).
    before = os.stat(dlg).st_ino
    # Talkwright runs beside the file and names it short, so that the box that a
    # played run leaves unanswered is quoted whole.
    if program == "Talkwright":
        command, cwd = [talkwright, "--play", os.path.join(work, "save.play"), "Chain.dlg"], folder
    else:
        command, cwd = [host, "Chain", "--topic", "Hello", "--check"], work
    if megabytes:
        command = ["prlimit", f"--as={megabytes << 20}"] + command
    env = dict(os.environ, TORVA_REGISTRY_FILE=os.path.join(work, "registry"))
    env.pop("DISPLAY", None)
    run = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                         timeout=300)
    said = run.stdout + run.stderr
    now = open(dlg, "rb").read()
    where = f"{program} under {megabytes or 'no'} MiB: exit {run.returncode}"
    outcomes.append(where)
    if run.returncode < 0:
        failures.append(f"{where} (signal {-run.returncode}): {said[-400:]}")
    elif run.returncode == 0:
        if program == "TalkrunHost" and "(ready to play Hello with 2 speakers)" not in run.stdout:
            failures.append(f"{where} but it is not ready to play: {said[-400:]}")
        if program == "Talkwright" and (os.stat(dlg).st_ino == before or
                                        f"[N{NODES - 1}]" not in now.decode(errors="replace")):
            failures.append(f"{where} but the whole conversation was not saved")
    else:
        if not re.search(r"out of memory", said, re.I):
            failures.append(f"{where} without saying memory ran out: {said[-400:]}")
        elif program == "TalkrunHost" and not re.search(r"out of memory", run.stderr, re.I):
            failures.append(f"{where} says memory ran out elsewhere than on standard error: {said[-400:]}")
        if now != conversation:
            failures.append(f"{where} and the file on disk changed")
    if roomy and run.returncode != 0:
        failures.append(f"{where}, though the cap leaves it room")
    if not roomy and run.returncode == 0:
        failures.append(f"{where}: the cap no longer runs it short of memory; take a smaller one")
    for blame in BLAMES:
        if re.search(blame, said, re.I):
            failures.append(f"{where} blames the file ('{blame}'): {said[-400:]}")

for f in failures:
    print("FAILED:", f)
print("outcomes:", "; ".join(outcomes))
print(f"{len(ROWS) - len(set(f.split(':')[0] for f in failures))} passed, {len(set(f.split(':')[0] for f in failures))} failed")
# Every case passed: the work folder goes (a failed one keeps it for a look).
if not failures:
    shutil.rmtree(work, ignore_errors=True)
sys.exit(1 if failures else 0)
