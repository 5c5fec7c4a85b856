#!/usr/bin/env python3
"""The studio imports a large mesh under a table of address-space caps, from too
small for the import to enough for the whole run. Every run ends in one of
two ways: it imports and saves (exit 0), or it ends with exit 1 saying that memory
ran out, naming the step it was in once steps run, and the file on disk is the one
that was there before (or the whole saved one, when the save step had ended), the
workspace file too when the workspace's opening was cut off. Never
a crash, never a damaged or short file blamed for what memory did.

usage: import_short_of_memory.py MAKE_STUDIO_SAMPLES TRVED WORK
"""
import os
import re
import shutil
import subprocess
import sys

writer, trved, work = (os.path.abspath(a) for a in sys.argv[1:4])
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
subprocess.run([writer, work], check=True)
script = os.path.join(work, "import-big.trv")
with open(script, "w") as f:
    f.write("workspace open $OUT/ws/Scene.tws\n"
            "open $OUT/Big.psk\nanswer text Big\nanswer yes\n"
            "popup Art.orb \"Import/Import .PSK or .PSA File\"\n"
            "save\nlist Art.orb\nquit\n")
art = os.path.join(work, "ws", "Art.orb")
original = open(art, "rb").read()
tws = os.path.join(work, "ws", "Scene.tws")
layout = open(tws, "rb").read()

BLAMES = ("damaged", "could not be read", "only part of the file", "reload the file")
failures = []
outcomes = {}
for megabytes in (32, 48, 64, 80, 96, 112, 128, 160, 192, 256, 384, 512, 1024, 4096):
    with open(art, "wb") as f:
        f.write(original)
    with open(tws, "wb") as f:
        f.write(layout)
    run = subprocess.run(["prlimit", f"--as={megabytes << 20}", trved, "--registry", os.path.join(work, "registry"),
                          "--fixed-step", "0.0333", "--out", work, "--script", script],
                         cwd=os.path.dirname(trved), capture_output=True, text=True, timeout=600)
    said = run.stdout + run.stderr
    now = open(art, "rb").read()
    where = f"{megabytes} MiB: exit {run.returncode}"
    outcomes[megabytes] = run.returncode
    if run.returncode == 0:
        if "BigMesh" not in run.stdout and "Big" not in run.stdout:
            failures.append(f"{where} but the import is not listed: {run.stdout[-300:]}")
        if now == original:
            failures.append(f"{where} but Art.orb was not saved")
    elif run.returncode == 1:
        if not re.search(r"memory", run.stderr, re.I):
            failures.append(f"{where} without saying memory ran out: {run.stderr[-400:]}")
        steps_ran = "Scene" in run.stdout or "import-big.trv:" in run.stderr
        if steps_ran and "import-big.trv:" not in run.stderr:
            failures.append(f"{where} without naming the step: {run.stderr[-400:]}")
        saved = re.search(r"import-big\.trv:(7|8): (list|quit)", run.stderr)
        if now != original and not saved:
            failures.append(f"{where} and Art.orb changed though the save did not end")
        # A workspace whose opening was cut off writes no layout of its windows.
        if "import-big.trv:1: workspace" in run.stderr and open(tws, "rb").read() != layout:
            failures.append(f"{where} in the workspace's opening, and Scene.tws changed")
    else:
        failures.append(f"{where} (a crash or signal): {said[-400:]}")
    for blame in BLAMES:
        if blame in said.lower():
            failures.append(f"{where} blames the file ('{blame}'): {said[-400:]}")

if outcomes.get(4096) != 0:
    failures.append(f"the run with 4 GiB did not end well: {outcomes}")
if all(code == 0 for code in outcomes.values()):
    failures.append(f"no cap was small enough to run out of memory: {outcomes}")
for f in failures:
    print("FAILED:", f)
print("outcomes (MiB: exit):", outcomes)
print(f"{len(outcomes) - len(failures)} passed, {len(failures)} failed")
# Every case passed: the work folder goes (a failed one keeps it for a look).
if not failures:
    shutil.rmtree(work, ignore_errors=True)
sys.exit(1 if failures else 0)
