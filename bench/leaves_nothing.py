#!/usr/bin/env python3
"""Benchmark programs leave nothing behind: run to the end, or stopped by a signal
while their files are there, they remove every file and folder they made, in the
temporary folder, in shared memory and in the working folder.

usage: leaves_nothing.py BENCH_DIR
"""
import glob
import os
import signal
import subprocess
import sys
import tempfile
import time

bench_dir = os.path.abspath(sys.argv[1])
failures = []


def shared():
    # The folders of our programs alone ("trv-bench-bench_<Name>-XXXXXX"): shared
    # memory is the whole machine's.
    return set(glob.glob("/dev/shm/trv-bench-bench_*"))


def leftovers(tmp, cwd, shm_before):
    left = []
    for top in (tmp, cwd):
        for root, folders, files in os.walk(top):
            left += [os.path.join(root, n) for n in folders + files]
    left += sorted(shared() - shm_before)
    return left


# Each program with a filter for its shortest cases: the files they make stay.
RUNS = [
    ("TextureLoadBench", "BM_D3DX_Png_NoMips|BM_D3DX_Jpeg_NoMips"),
    ("TalkwrightBench", "BM_PlainSave/10000$|BM_SaveDocument/10000$|BM_PrintScript/1000/1$"),
    ("PrintBench", "BM_ScriptToPdf"),
    ("EngineBench", "BM_PlainRead"),
    ("TalkrunBench", "."),
    ("VssStoreBench", "/100$"),
]
for name, pattern in RUNS:
    program = os.path.join(bench_dir, "bench_" + name)
    if not os.access(program, os.X_OK):
        failures.append(f"{name}: no program at {program}")
        continue
    with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryDirectory() as cwd:
        before = shared()
        env = dict(os.environ, TMPDIR=tmp)
        run = subprocess.run([program, "--benchmark_filter=" + pattern, "--benchmark_min_time=0.001"],
                             cwd=cwd, env=env, capture_output=True, text=True, timeout=300)
        if run.returncode != 0:
            failures.append(f"{name}: exit {run.returncode}: {run.stderr[-500:]}")
        elif "Benchmark" not in run.stdout:
            failures.append(f"{name}: ran no benchmark: {run.stdout[-300:]}")
        left = leftovers(tmp, cwd, before)
        if left:
            failures.append(f"{name} left after its run: {left[:5]}")


def no_core():
    # A signal that dumps core (SIGQUIT) must not leave a core file behind either.
    import resource
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def start_workspace_bench(tmp, cwd, before):
    """Starts WorkspaceScaleBench and returns it once its workspace of files is in
    shared memory, with the folders it made."""
    program = os.path.join(bench_dir, "bench_WorkspaceScaleBench")
    child = subprocess.Popen([program, "--benchmark_filter=BM_OpenWorkspace/flat/10000"], cwd=cwd,
                             env=dict(os.environ, TMPDIR=tmp), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, preexec_fn=no_core)
    made = set()
    deadline = time.time() + 120
    while time.time() < deadline and child.poll() is None:
        made = shared() - before
        if made and any(os.listdir(m) for m in made if os.path.isdir(m)):
            break
        time.sleep(0.05)
    if not made:
        failures.append(f"WorkspaceScaleBench made no folder in shared memory within 120 s")
    time.sleep(0.5)  # well into writing its files
    return child, made


def ended_clean(what, code, expected, tmp, cwd, before):
    """Notes a failure when the program did not end as expected (`expected`: its
    return code, None for any) or left anything behind."""
    if expected is not None and code != expected:
        failures.append(f"{what} ended with {code}, not {expected}")
    left = leftovers(tmp, cwd, before)
    if left:
        failures.append(f"{what} left: {left[:5]}")


# Stopped while its workspace of 1,000 files is on disk: the folder goes too.
SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGQUIT, signal.SIGUSR1)
for sig in SIGNALS:
    with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryDirectory() as cwd:
        before = shared()
        child, _ = start_workspace_bench(tmp, cwd, before)
        child.send_signal(sig)
        ended_clean(f"WorkspaceScaleBench stopped by {sig.name}", child.wait(timeout=120), -sig, tmp, cwd, before)

# Killed (SIGKILL leaves no time to clean up): the folders stay until the
# program's next start, which removes them, and that run leaves nothing.
with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryDirectory() as cwd:
    before = shared()
    child, made = start_workspace_bench(tmp, cwd, before)
    child.kill()
    child.wait(timeout=120)
    if not (shared() - before):
        failures.append("WorkspaceScaleBench killed left no folder: the run after it proves nothing")
    again = subprocess.run([os.path.join(bench_dir, "bench_WorkspaceScaleBench"),
                            "--benchmark_filter=BM_OpenWorkspace/flat/1000/"],
                           cwd=cwd, env=dict(os.environ, TMPDIR=tmp), capture_output=True, text=True, timeout=300)
    if "BM_OpenWorkspace" not in again.stdout:
        failures.append(f"WorkspaceScaleBench after a kill ran no benchmark: {again.stderr[-500:]}")
    ended_clean("WorkspaceScaleBench started again after a kill", again.returncode, 0, tmp, cwd, before)

# Its output read by a program that stops reading (`| head -c 300`): the closed
# pipe ends it, and its folder goes too.
with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryDirectory() as cwd:
    before = shared()
    child = subprocess.Popen([os.path.join(bench_dir, "bench_TalkwrightBench"),
                              "--benchmark_filter=BM_PlainWrite/10000$|BM_Save/10000$|BM_Save/100000$",
                              "--benchmark_min_time=0.001"],
                             cwd=cwd, env=dict(os.environ, TMPDIR=tmp), stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    child.stdout.close()  # no reader: the program's first line of results meets a closed pipe
    ended_clean("TalkwrightBench writing into a closed pipe", child.wait(timeout=300), -signal.SIGPIPE, tmp, cwd, before)

for f in failures:
    print("FAILED:", f)
print(f"{len(RUNS) + len(SIGNALS) + 2 - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
