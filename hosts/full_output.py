#!/usr/bin/env python3
"""Each program a person runs, with its standard output on a full disk
(/dev/full): what it prints is lost, so it must say so on standard error and end
with a failing exit code, never with 0 as if its output were there. Each row runs
twice, in a fresh folder each time: first with standard output on a file, where
the run ends with its own exit code and prints what the row expects (so the row
is one that prints), then on /dev/full, where a run that fails keeps its own
code. A program that prints nothing has nothing to lose and ends as it would
anyway, on /dev/full and with its standard output closed alike. The same holds
with standard output on a pipe whose reader has gone (a pager quit early): the
write fails rather than end the program on SIGPIPE (exit 141), and the work the
row makes (its files) is there all the same.

usage: full_output.py SOURCE_DIR BUILD_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

source, build = (os.path.abspath(a) for a in sys.argv[1:3])
samples = os.path.join(source, "hosts", "samples")
failures = []
checked = 0

SAID = "standard output could not be written"

# What each row's first run writes before the program starts ({RUN} is the run's
# folder), keyed by the file's name below it.
TRVED_SCRIPT = "workspace new $OUT/Work/Studio.tws Studio\nlist\n"
PLAY_SCRIPT = "dump\n"  # the file opens asking nothing
CONVERSATION = (
    "[Root]\nController=Mara\nConversation=Stall\n\n[Mara]\nSpeaker=Mara\n\n"
    "[Stall]\nSpeaker=Mara\nLongText=Apples!\nSoundFile=Stall.Stall\nEnabled=True\n"
)

# name, program, arguments, folder it starts in, files made first, standard
# input, exit code with output on a file, a text that output holds.
rows = [
    ("TrvDemo", "hosts/TrvDemo", [], "{RUN}", {}, "", 0, "Script test of"),
    ("TrvEd list", "hosts/TrvEd",
     ["--registry", "{RUN}/registry", "--out", "{RUN}", "--script", "{RUN}/list.trv"],
     os.path.join(build, "hosts"), {"list.trv": TRVED_SCRIPT, "Work/.keep": ""}, "", 0, "Studio"),
    ("TalkrunHost play", "hosts/TalkrunHost", ["Market", "--topic", "Stall", "--choose", "2"], samples, {}, "", 0,
     "(end of conversation)"),
    ("TalkrunHost --check", "hosts/TalkrunHost", ["Market", "--topic", "Stall", "--check"], samples, {}, "", 0,
     "(ready to play"),
    # A run that fails keeps its own exit code: the choice 5 is not offered.
    ("TalkrunHost, a choice not offered", "hosts/TalkrunHost", ["Market", "--topic", "Stall", "--choose", "5"],
     samples, {}, "", 2, "Apples! Fresh apples!"),
    ("RegValue get", "platform/win32/RegValue",
     ["--registry", "{RUN}/registry", "get", "HKEY_CURRENT_USER\\Software\\Torva", "Colour"], "{RUN}", {}, "", 0,
     "Blue"),
    ("VssNewDatabase", "platform/vss/VssNewDatabase", ["{RUN}/store", "Studio", "alice"], "{RUN}", {},
     "a password\n", 0, "Made the database"),
    ("VssNewDatabase --add-user", "platform/vss/VssNewDatabase", ["--add-user", "{RUN}/store", "bob"], "{RUN}", {},
     "a password\n", 0, "Added the user"),
    ("Talkwright --play with dump", "talkwright/Talkwright", ["--play", "{RUN}/dump.play", "{RUN}/Stall.dlg"], "{RUN}",
     {"dump.play": PLAY_SCRIPT, "Stall.dlg": CONVERSATION}, "", 0, "Stall"),
    # Prints nothing on standard output: nothing is lost.
    ("MakeStudioSamples", "Src/Plugins/Meshport/MakeStudioSamples", ["{RUN}/samples"], "{RUN}", {}, "", 0, None),
]

# What a row's run makes below its folder, by the row's name: its work, done
# whatever became of its output.
made = {
    "TrvEd list": "Work/Studio.tws",
    "VssNewDatabase": "store/srcsafe.ini",
    "MakeStudioSamples": "samples",
}


def prepare(run, name):
    """What a row needs before it starts, beyond its files: a value to get, a
    database to add a user to."""
    env = dict(base_env, HOME=os.path.join(run, "home"), TMPDIR=os.path.join(run, "home"))
    os.makedirs(env["HOME"])
    if name == "RegValue get":
        subprocess.run([os.path.join(build, "platform/win32/RegValue"), "--registry", os.path.join(run, "registry"),
                        "set", "HKEY_CURRENT_USER\\Software\\Torva", "Colour", "Blue"], env=env, check=True,
                       stdout=subprocess.DEVNULL, timeout=60)
    if name == "VssNewDatabase --add-user":
        subprocess.run([os.path.join(build, "platform/vss/VssNewDatabase"), os.path.join(run, "store"), "Studio",
                        "alice"], env=env, check=True, input="a password\n", text=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
    return env


base_env = {k: v for k, v in os.environ.items() if k not in ("TORVA_REGISTRY_FILE", "XDG_CONFIG_HOME", "DISPLAY")}

with tempfile.TemporaryDirectory() as root:
    for number, (name, program, args, cwd, files, stdin, code, printed) in enumerate(rows):
        for output in ("file", "/dev/full", "pipe") + (("closed",) if printed is None else ()):
            run = os.path.join(root, f"{number}-{output.strip('/').replace('/', '-')}")
            os.makedirs(run)
            for relative, text in files.items():
                path = os.path.join(run, relative)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(text)
            env = prepare(run, name)
            place = lambda a: a.replace("{RUN}", run)
            out_path = os.path.join(run, "stdout.txt") if output == "file" else output
            command = [os.path.join(build, program)] + [place(a) for a in args]
            if output == "closed":
                done = subprocess.run(command, cwd=place(cwd), env=env, input=stdin, stderr=subprocess.PIPE, text=True,
                                      timeout=300, preexec_fn=lambda: os.close(1))
            elif output == "pipe":
                # The reader is gone before the program starts; the child starts with
                # SIGPIPE's default action, as from a shell.
                reader, writer = os.pipe()
                os.close(reader)
                try:
                    done = subprocess.run(command, cwd=place(cwd), env=env, input=stdin, stdout=writer,
                                          stderr=subprocess.PIPE, text=True, timeout=300)
                finally:
                    os.close(writer)
            else:
                with open(out_path, "w") as out:
                    done = subprocess.run(command, cwd=place(cwd), env=env, input=stdin, stdout=out,
                                          stderr=subprocess.PIPE, text=True, timeout=300)
            checked += 1
            what = f"{name} (standard output on {'a pipe whose reader has gone' if output == 'pipe' else output})"
            if name in made and not os.path.exists(os.path.join(run, made[name])):
                failures.append(f"{what}: exit {done.returncode}, {made[name]} was not made, said "
                                f"{done.stderr[-300:]!r}")
            if output == "file":
                with open(out_path) as f:
                    text = f.read()
                if done.returncode != code or (printed is not None and printed not in text):
                    failures.append(f"{what}: exit {done.returncode} (not {code}), printed {text[-300:]!r}, "
                                    f"said {done.stderr[-300:]!r}")
                if printed is None and text:
                    failures.append(f"{what}: printed {text[-300:]!r}, where the row expects nothing")
            elif printed is None:
                if done.returncode != code or SAID in done.stderr:
                    failures.append(f"{what}: exit {done.returncode} (not {code}), said {done.stderr[-300:]!r}, "
                                    "though it printed nothing")
            else:
                if done.returncode != (code or 1) or f"{os.path.basename(program)}: {SAID}" not in done.stderr:
                    failures.append(f"{what}: exit {done.returncode} (not {code or 1}), said {done.stderr[-300:]!r}: the "
                                    "lost output is not said, or the run does not end with its failing code")
            shutil.rmtree(run, ignore_errors=True)

for f in failures:
    print("FAILED:", f)
print(f"{checked - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
