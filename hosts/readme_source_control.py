#!/usr/bin/env python3
"""Runs the README's "Put a workspace under source control" command lines as
written, from a folder of its own (the README's /tmp/studio becomes a folder of the
run), and checks what they leave: a second user added to the database, the file
checked in as version 2 of the database, the saved file's bytes as that version,
no check-out left, and a workspace file that holds the source-control keys and no
password.

usage: readme_source_control.py SOURCE_DIR BUILD_DIR

The password goes to VssNewDatabase on its standard input: the one the sample
script types at "VSS Password", so that both sides agree. The studio's line keeps
its preferences, the password among them, in the file its --registry names: the
user's own registry file (in the run's home) is not made.
"""
import hashlib
import os
import re
import stat
import subprocess
import sys
import tempfile

source, build = (os.path.abspath(a) for a in sys.argv[1:3])
readme = open(os.path.join(source, "README.md"), encoding="utf-8").read().splitlines()
heading = readme.index("### Put a workspace under source control")
lines = []
for line in readme[heading + 1:]:
    if line.startswith("#"):
        break
    if line.startswith("    ") and not line.startswith("     "):
        lines.append(line[4:].partition("  #")[0].strip())

script = os.path.join(source, "hosts/samples/studio/source-control.trv")
steps = open(script, encoding="utf-8").read().splitlines()
password = steps[steps.index("answer click 1191") + 1].split(" ", 2)[2]

failures = []
checked = 0


def check(ok, what):
    global checked
    checked += 1
    if not ok:
        failures.append(what)


def ini(path):
    values, section = {}, ""
    for line in open(path, encoding="utf-8", errors="replace").read().splitlines():
        if line.startswith("["):
            section = line.strip("[]")
        elif "=" in line:
            key, _, value = line.partition("=")
            values[(section, key)] = value
    return values


with tempfile.TemporaryDirectory() as root:
    os.symlink(build, os.path.join(root, "build"))
    os.symlink(os.path.join(source, "hosts"), os.path.join(root, "hosts"))
    studio = os.path.join(root, "studio")
    env = {k: v for k, v in os.environ.items() if k not in ("TORVA_REGISTRY_FILE", "XDG_CONFIG_HOME")}
    env["HOME"] = root
    cwd, out = root, ""
    check(len(lines) == 5 and any("--add-user" in l for l in lines), f"the README's lines: {lines}")
    for line in lines:
        command = line.replace("/tmp/studio", studio)
        if command.startswith("cd ") and "&&" not in command:
            cwd = os.path.join(cwd, command[3:].strip())
            continue
        given = password + "\n" if "VssNewDatabase" in command else ""
        done = subprocess.run(["bash", "-c", command], cwd=cwd, input=given, capture_output=True, text=True,
                              timeout=300, env=env)
        out += done.stdout
        check(done.returncode == 0, f"`{line}` exited {done.returncode}: {(done.stderr or done.stdout)[-600:]}")
        check(password not in done.stdout + done.stderr, f"`{line}` showed the password")

    check(not os.path.exists(os.path.join(root, ".config/torva/registry")), "the run wrote the user's own registry file")
    kept = os.path.join(studio, "registry")
    check(os.path.isfile(kept) and password.encode() in open(kept, "rb").read(),
          "the password is not in the preferences that --registry names")
    store, work = os.path.join(studio, "store"), os.path.join(studio, "work")
    props = os.path.join(work, "Props.orb")
    # The workspace file: bound to the database, no password.
    tws_path = os.path.join(work, "Studio.tws")
    tws = ini(tws_path) if os.path.isfile(tws_path) else {}
    check(tws.get(("Workspace", "VssIniPath")) == os.path.join(store, "srcsafe.ini"), f"VssIniPath: {tws}")
    check(tws.get(("Workspace", "VssProjectRoot")) == "$/", f"VssProjectRoot: {tws}")
    check(tws.get(("Workspace", "VssUserName")) == "alice", f"VssUserName: {tws}")
    text = open(tws_path, encoding="utf-8", errors="replace").read() if tws else ""
    check("VssPassword" not in text and password not in text, "the workspace file holds a password")
    # The database: the user with a hash, not the password.
    users = ini(os.path.join(store, "users.ini")) if os.path.isfile(os.path.join(store, "users.ini")) else {}
    check(len(users.get(("User.alice", "Hash"), "")) == 64, f"alice in the database: {users}")
    check(len(users.get(("User.bob", "Hash"), "")) == 64, f"bob, the second user, in the database: {users}")
    for folder, _, names in os.walk(store):
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                check(password.encode() not in f.read(), f"{name} of the database holds the password")
    # The file's item: two versions, the second the saved file, nothing checked out.
    items = []
    data = os.path.join(store, "data")
    for name in sorted(os.listdir(data)) if os.path.isdir(data) else []:
        if name.endswith(".item") and ini(os.path.join(data, name)).get(("Item", "Name")) == '"Props.orb"':
            items.append(name)
    check(len(items) == 1, f"one item for Props.orb: {items}")
    if len(items) == 1 and os.path.isfile(props):
        item = ini(os.path.join(data, items[0]))
        number = items[0][:-len(".item")]
        check(item.get(("Item", "Version")) == "2", f"Props.orb's version: {item.get(('Item', 'Version'))}")
        check(not any(section.startswith("Checkout") for section, _ in item), "Props.orb is still checked out")
        saved = open(props, "rb").read()
        versions = [os.path.join(data, f"{number}.v{n}") for n in (1, 2)]
        first, second = (open(v, "rb").read() if os.path.isfile(v) else b"" for v in versions)
        check(second == saved, "version 2 is not the saved file")
        check(item.get(("Version2", "Sha256")) == hashlib.sha256(saved).hexdigest(), "version 2's recorded hash")
        check(b"Floor" in second and b"Floor" not in first, "the change is in version 2 only")
        check(not os.stat(props).st_mode & (stat.S_IWUSR | stat.S_IWGRP | stat.S_IWOTH),
              "the checked-in copy is still writable")
    check(re.search(r"Props\.orb \(ROrbFile\)(\n {4}.*)*\n {4}Floor \(ROrbBlueprint\)", out) is not None,
          f"the run's list shows the floor in Props.orb: {out[-800:]}")

for f in failures:
    print("FAILED:", f)
print(f"{checked - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
