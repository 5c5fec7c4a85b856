#!/usr/bin/env python3
"""Benchmark programs whose files cannot be made stop: with the temporary folder
on a full disk, each program that writes its files there ends with exit code 1,
names on standard error the file it could not make and why, and reports no figure
(a time measured on a file that was never written would be no time at all).

The disk is a small file system of the test's own, mounted over a folder and
filled to its last block; without the right to mount one the test is skipped
(exit code 77).

usage: full_disk.py BENCH_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

bench_dir = os.path.abspath(sys.argv[1])

# Each program with a filter that runs a benchmark needing files in $TMPDIR.
RUNS = [
    ("EngineBench", "BM_PlainRead"),
    ("Mesh3dsBench", "BM_Import3dsReaderOnly"),
    ("MeshportBench", "BM_PskRead$"),
    ("OrbBench", "BM_PlainRead"),
    ("PrintBench", "BM_ScriptToPdf"),
    ("TalkrunBench", "BM_ImportFolder"),
    ("TalkwrightBench", "BM_OpenShape/10000/0$"),
    ("TextureLoadBench", "BM_LibPng_Direct"),
    ("EntityDrawBench", "BM_DrawEntityPlane"),
]

# A result line of Google Benchmark: the benchmark's name, then its times.
FIGURE = re.compile(r"^BM_\S+\s+[-0-9.e+]+ (ns|us|ms|s)\b", re.M)

with tempfile.TemporaryDirectory() as top:
    # The disk's path is made 62 characters long where it can be: a program that
    # cut its folder's path to 63 would name the disk itself, and the filler, which
    # must outlive every run, tells whether it then removed what was not its own.
    small = "small"
    if len(top) + 1 + len(small) < 62:
        small += "_" * (62 - len(top) - 1 - len(small))
    disk = os.path.join(top, small)
    os.mkdir(disk)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=0777", "tmpfs", disk],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        print("skipped: a small file system cannot be mounted here: " + mounted.stderr.strip())
        sys.exit(77)
    failures = []
    try:
        # Filled to the last byte: a folder may still be made, a file's bytes not.
        fd = os.open(os.path.join(disk, "filler"), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
        for piece in (4096, 1):
            try:
                while os.write(fd, b"\0" * piece) > 0:
                    pass
            except OSError:
                pass
        os.close(fd)
        for name, pattern in RUNS:
            program = os.path.join(bench_dir, "bench_" + name)
            if not os.access(program, os.X_OK):
                failures.append(f"{name}: no program at {program}")
                continue
            with tempfile.TemporaryDirectory() as cwd:
                run = subprocess.run([program, "--benchmark_filter=" + pattern, "--benchmark_min_time=0.001"],
                                     cwd=cwd, env=dict(os.environ, TMPDIR=disk), capture_output=True,
                                     text=True, timeout=300)
            said = run.stderr
            if run.returncode != 1:
                failures.append(f"{name}: exit {run.returncode}, not 1: {said[-400:]}")
            if "cannot make " + disk not in said:
                failures.append(f"{name}: the file it could not make is not named: {said[-400:]}")
            if "No space left on device" not in said and "the disk is full" not in said:
                failures.append(f"{name}: the full disk is not said: {said[-400:]}")
            if FIGURE.search(run.stdout):
                failures.append(f"{name}: reported a figure: {run.stdout[-400:]}")
            # What is not the program's stays.
            filler = os.path.join(disk, "filler")
            if not os.path.exists(filler):
                failures.append(f"{name} removed a file that was not its own: {filler}")
                break
            # Nothing of the program's is left on the disk.
            left = [n for n in os.listdir(disk) if n != "filler"]
            if left:
                failures.append(f"{name} left on the disk: {left}")
    finally:
        subprocess.run(["umount", "-l", disk])
    for f in failures:
        print("FAILED:", f)
    print(f"{len(RUNS)} programs, {len(failures)} failure(s)")
    sys.exit(1 if failures else 0)
