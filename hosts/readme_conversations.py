#!/usr/bin/env python3
"""Plays the conversations that the README's "Run a conversation" section names in
its text (`TalkrunHost ARGS`, run from hosts/samples) and checks that each ends as
the README says.

usage: readme_conversations.py SOURCE_DIR HOST

Where the README says what a run ends with (`TalkrunHost ARGS` ends "TEXT", exit N),
that is what is checked. Every other command named there must be one of the runs
below, whose outcome is what the README tells of it; a command the README names
that is not one of them fails the test, so that each sentence about a played
sample is held to what it says.
"""
import os
import re
import subprocess
import sys
import tempfile

source, host = sys.argv[1], os.path.abspath(sys.argv[2])
readme = open(os.path.join(source, "README.md"), encoding="utf-8").read()
start = readme.index("## Run a conversation")
section = readme[start:readme.index("\n## ", start + 1)]
# A command may run across a line break of the text.
text = re.sub(r"\s*\n\s*", " ", section)

# What the README's text says of the runs that do not say what they end with:
# exit code, and a line the output holds.
told = {
    "Split --topic Start": (0, "Mara: So we stay at home."),
    "Split --topic Ford": (0, "Mara: There is a ford past the mill."),
    "Twice --topic Start": (0, "Tobel: This is A's start."),
    "Twice B --topic Start": (0, "Tobel: This is B's start."),
    "Mistakes --topic Ping --max-lines 20": (2, "(stopped after 20 lines: the conversation goes round"),
}

failures = []
passed = 0
samples = os.path.join(source, "hosts", "samples")
with tempfile.TemporaryDirectory() as home:
    for m in re.finditer(r'`TalkrunHost ([^`]+)`(?: ends "([^"]+)", exit (\d+))?', text):
        args, said, code = m.group(1), m.group(2), m.group(3)
        if said is not None:
            want = (int(code), said)
        elif args in told:
            want = told[args]
        else:
            failures.append(f"the README names `TalkrunHost {args}` and this test does not know what it says of it")
            continue
        done = subprocess.run([host] + args.split(), cwd=samples, capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, HOME=home))
        out = done.stdout + done.stderr
        if done.returncode != want[0] or want[1] not in out:
            failures.append(f"`TalkrunHost {args}` exited {done.returncode}, the README says {want[0]}, "
                            f"with {want[1]!r}; it printed:\n{out[-600:]}")
        else:
            passed += 1
    # Each run the README tells of without saying what it ends with is still told.
    for args in told:
        if f"`TalkrunHost {args}`" not in text:
            failures.append(f"the README no longer names `TalkrunHost {args}`: drop it here")

for f in failures:
    print("FAILED:", f)
print(f"{passed} passed, {len(failures)} failed")
sys.exit(1 if failures or passed == 0 else 0)
