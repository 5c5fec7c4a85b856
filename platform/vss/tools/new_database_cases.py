#!/usr/bin/env python3
"""VssNewDatabase's answers, one row a case: what it is given (arguments, standard
input), its exit code, and whether a database is left with the user's password
hash; then a second user added to a database with --add-user, and refused for a
damaged one. A refused case makes nothing and never shows the password.

usage: new_database_cases.py PROGRAM
"""
import fcntl
import os
import subprocess
import sys
import tempfile
import time

program = sys.argv[1]
secret = "s3cret pass"
# (case, arguments with DB for the folder, standard input, exit code, database made)
cases = [
    ("a password on a pipe", ["DB", "Art", "alice"], secret + "\n", 0, True),
    ("a password line ending in CR LF", ["DB", "Art", "alice"], secret + "\r\n", 0, True),
    ("a last line without its end", ["DB", "Art", "alice"], secret, 0, True),
    ("no standard input", ["DB", "Art", "alice"], "", 1, False),
    ("an empty password", ["DB", "Art", "alice"], "\n", 1, False),
    ("a password over 255 bytes", ["DB", "Art", "alice"], "x" * 256 + "\n", 1, False),
    ("a password of 255 bytes", ["DB", "Art", "alice"], "x" * 255 + "\n", 0, True),
    ("a NUL in the password", ["DB", "Art", "alice"], "ab\0cd\n", 1, False),
    ("not a user name", ["DB", "Art", " alice"], secret + "\n", 2, False),
    ("a user name too long", ["DB", "Art", "a" * 32], secret + "\n", 2, False),
    ("a name with a line break", ["DB", "A\nrt", "alice"], secret + "\n", 2, False),
    ("too few arguments", ["DB", "Art"], secret + "\n", 2, False),
    ("the password as an argument", ["DB", "Art", "alice", secret], "", 2, False),
]
failures = []
with tempfile.TemporaryDirectory() as root:
    for i, (case, args, given, code, made) in enumerate(cases):
        folder = os.path.join(root, f"db{i}")
        done = subprocess.run([program] + [folder if a == "DB" else a for a in args], input=given.encode(),
                              capture_output=True, timeout=60)
        if done.returncode != code:
            failures.append(f"{case}: exit {done.returncode}, not {code}: {done.stderr.decode(errors='replace')}")
        has = os.path.isfile(os.path.join(folder, "srcsafe.ini"))
        if has != made:
            failures.append(f"{case}: database {'made' if has else 'not made'}")
        if given.strip() and given.strip().encode() in done.stdout + done.stderr:
            failures.append(f"{case}: the password was shown")
        users = os.path.join(folder, "users.ini")
        if made and (not os.path.isfile(users) or "Hash=" not in open(users).read()):
            failures.append(f"{case}: no user with a password hash")
    # A folder that holds a database already is refused before the password is read,
    # and left as it was.
    folder = os.path.join(root, "db0")
    before = open(os.path.join(folder, "users.ini"), "rb").read()
    done = subprocess.run([program, folder, "Other", "bob"], input=b"other\n", capture_output=True, timeout=60)
    if done.returncode != 1 or b"already holds a database" not in done.stderr:
        failures.append(f"a second database in one folder: exit {done.returncode}: {done.stderr!r}")
    if open(os.path.join(folder, "users.ini"), "rb").read() != before:
        failures.append("a second database in one folder changed its users")
    # A second user, added to the database that holds alice: (case, arguments with
    # DB for db0 and NONE for a folder without a database, standard input, exit
    # code, whether bob is there afterwards). Alice's entry never changes.
    def alice_of(users):
        return [line for line in users.split("[User.bob]")[0].splitlines() if line.strip()]

    alice_before = alice_of(open(os.path.join(folder, "users.ini")).read())
    added_cases = [
        ("a user name that is not one", ["--add-user", "DB", "b/ob"], "bobs pass\n", 2, False),
        ("no database in the folder", ["--add-user", "NONE", "bob"], "bobs pass\n", 1, False),
        ("no password", ["--add-user", "DB", "bob"], "", 1, False),
        ("too few arguments", ["--add-user", "DB"], "bobs pass\n", 2, False),
        ("a second user", ["--add-user", "DB", "bob"], "bobs pass\n", 0, True),
        ("the same user again", ["--add-user", "DB", "bob"], "another\n", 1, True),
        ("the first user again", ["--add-user", "DB", "alice"], "another\n", 1, True),
    ]
    none = os.path.join(root, "none")
    for case, args, given, code, there in added_cases:
        users_before = open(os.path.join(folder, "users.ini"), "rb").read()
        done = subprocess.run([program] + [folder if a == "DB" else none if a == "NONE" else a for a in args],
                              input=given.encode(), capture_output=True, timeout=60)
        users = open(os.path.join(folder, "users.ini")).read()
        if done.returncode != code:
            failures.append(f"{case}: exit {done.returncode}, not {code}: {done.stderr.decode(errors='replace')}")
        if ("[User.bob]" in users and "Hash=" in users.split("[User.bob]")[1]) != there:
            failures.append(f"{case}: bob {'is' if not there else 'is not'} a user")
        if code != 0 and open(os.path.join(folder, "users.ini"), "rb").read() != users_before:
            failures.append(f"{case}: the users changed")
        if alice_of(users) != alice_before:
            failures.append(f"{case}: alice's entry changed")
        if given.strip() and given.strip().encode() in done.stdout + done.stderr:
            failures.append(f"{case}: the password was shown")
        if os.path.exists(none):
            failures.append(f"{case}: a folder was made")
    # A damaged database: --add-user names the users' file and the reason before
    # the password is read, and changes nothing. (case, damage, a part of the
    # message)
    def users_folder(db):
        os.remove(os.path.join(db, "users.ini"))
        os.mkdir(os.path.join(db, "users.ini"))

    def users_too_large(db):
        with open(os.path.join(db, "users.ini"), "a") as users:
            users.write(";" + "x" * (16 << 20) + "\n")

    def users_link(db):
        os.rename(os.path.join(db, "users.ini"), os.path.join(db, "kept.ini"))
        os.symlink("kept.ini", os.path.join(db, "users.ini"))

    def settings_folder(db):
        os.remove(os.path.join(db, "srcsafe.ini"))
        os.mkdir(os.path.join(db, "srcsafe.ini"))

    def settings_empty(db):
        open(os.path.join(db, "srcsafe.ini"), "w").close()

    def settings_binary(db):
        with open(os.path.join(db, "srcsafe.ini"), "wb") as settings:
            settings.write(b"\x7fELF\x02\x01\x01\x00\x00\x00[Database]\nName=Art\n")

    def users_cut(db):
        users = open(os.path.join(db, "users.ini"), "rb").read()
        open(os.path.join(db, "users.ini"), "wb").write(users[:users.index(b"Hash=") + 20])

    def users_twice(db):
        users = open(os.path.join(db, "users.ini"), "rb").read()
        open(os.path.join(db, "users.ini"), "wb").write(users + b"\n" + users)

    def users_nul(db):
        users = open(os.path.join(db, "users.ini"), "rb").read()
        open(os.path.join(db, "users.ini"), "wb").write(users.replace(b"Salt", b"Sa\0lt", 1))

    def users_without_bracket(db):
        users = open(os.path.join(db, "users.ini"), "rb").read()
        open(os.path.join(db, "users.ini"), "wb").write(users + b"[User.carol\nHash=00\n")

    def users_empty(db):
        open(os.path.join(db, "users.ini"), "w").close()

    def users_missing(db):
        os.remove(os.path.join(db, "users.ini"))

    damaged_cases = [
        ("the users' file empty", users_empty, "users.ini holds no user: the database has lost its users; nothing was"),
        ("the users' file missing", users_missing, "users.ini is missing: the database has lost its users; nothing was"),
        ("the settings file empty", settings_empty, "srcsafe.ini is damaged: it is empty; nothing was changed"),
        ("the settings file binary", settings_binary, "srcsafe.ini is damaged: it holds a NUL byte (at byte 7)"),
        ("a users' record cut short", users_cut,
         "users.ini is damaged: the record of alice (line 1): its Hash is not 64 hexadecimal digits"),
        ("a user listed twice", users_twice, "is one of two sections [User.alice]: neither is read"),
        ("a NUL in the users' file", users_nul, "users.ini is damaged: it holds a NUL byte"),
        ("a section without its bracket", users_without_bracket,
         "users.ini is damaged: line 5 ([User.carol) opens a section without its closing ']'"),
        ("the users' file a folder", users_folder, "users.ini cannot be used (it is not a file)"),
        ("the users' file past the limit", users_too_large, "users.ini cannot be used (it is larger than 16777216"),
        ("the users' file a link", users_link, "users.ini cannot be used (it is a link"),
        ("the settings file a folder", settings_folder, "holds no database"),
    ]
    for i, (case, damage, said) in enumerate(damaged_cases):
        db = os.path.join(root, f"damaged{i}")
        subprocess.run([program, db, "Art", "alice"], input=b"alice pass\n", capture_output=True, timeout=60)
        damage(db)
        before = {name: os.path.isdir(os.path.join(db, name)) or open(os.path.join(db, name), "rb").read()
                  for name in os.listdir(db) if name != "data"}
        done = subprocess.run([program, "--add-user", db, "bob"], input=b"bobs pass\n", capture_output=True,
                              timeout=60)
        after = {name: os.path.isdir(os.path.join(db, name)) or open(os.path.join(db, name), "rb").read()
                 for name in os.listdir(db) if name != "data"}
        if done.returncode != 1 or said.encode() not in done.stderr:
            failures.append(f"{case}: exit {done.returncode}: {done.stderr!r}")
        if after != before:
            failures.append(f"{case}: the database changed")
        if b"bobs pass" in done.stdout + done.stderr:
            failures.append(f"{case}: the password was shown")
    # A folder that holds a database's files but no settings file (a database
    # half copied or half removed) is not made into one: the file in the way is
    # named, nothing is added to the folder, and once it is cleared the same
    # command makes the database. (case, the files there before)
    half_cases = [
        ("a users' file without a settings file", ["users.ini"]),
        ("a root record without a settings file", ["data/00000001.item"]),
        ("an item counter without a settings file", ["data/next"]),
    ]
    for i, (case, present) in enumerate(half_cases):
        db = os.path.join(root, f"half{i}")
        for name in present:
            os.makedirs(os.path.dirname(os.path.join(db, name)), exist_ok=True)
            with open(os.path.join(db, name), "w") as stray:
                stray.write("kept\n")

        def listing():
            return sorted(os.path.relpath(os.path.join(at, name), db) for at, dirs, names in os.walk(db)
                          for name in dirs + names)

        before = listing()
        done = subprocess.run([program, db, "Art", "alice"], input=b"alice pass\n", capture_output=True, timeout=60)
        if done.returncode != 1 or present[0].encode() not in done.stderr:
            failures.append(f"{case}: exit {done.returncode}: {done.stderr!r}")
        if listing() != before:
            failures.append(f"{case}: the folder changed: {listing()}")
        for name in present:
            os.remove(os.path.join(db, name))
        done = subprocess.run([program, db, "Art", "alice"], input=b"alice pass\n", capture_output=True, timeout=60)
        if done.returncode != 0 or not os.path.isfile(os.path.join(db, "srcsafe.ini")):
            failures.append(f"{case}, cleared: exit {done.returncode}: {done.stderr!r}")
    # A folder that is a file, below a file, read-only (for every user: no write
    # bits), or a database whose folder is read-only: refused naming the place
    # before the password is asked for, and nothing is made or changed.
    # (case, arguments with a place of the table, a part of the message)
    places = os.path.join(root, "places")
    os.makedirs(os.path.join(places, "locked"))
    with open(os.path.join(places, "a-file"), "w") as f:
        f.write("x")
    locked_db = os.path.join(places, "locked-db")
    subprocess.run([program, locked_db, "Art", "alice"], input=b"alice pass\n", capture_output=True, timeout=60)
    place_cases = [
        ("a file", ["A-FILE", "Art", "alice"], "A-FILE is not a folder"),
        ("below a file", ["A-FILE/db", "Art", "alice"], "A-FILE is not a folder"),
        ("a read-only folder", ["LOCKED", "Art", "alice"], "the folder LOCKED is read-only"),
        ("in a read-only folder", ["LOCKED/db", "Art", "alice"], "the folder LOCKED is read-only"),
        ("a user added in a read-only folder", ["--add-user", "LOCKED-DB", "bob"], "the folder LOCKED-DB is read-only"),
    ]
    names = {"A-FILE": os.path.join(places, "a-file"), "LOCKED-DB": locked_db, "LOCKED": os.path.join(places, "locked")}

    def named(text):
        for key, value in names.items():
            text = text.replace(key, value)
        return text

    def everything():
        return sorted((os.path.relpath(os.path.join(at, n), places), os.path.getsize(os.path.join(at, n)))
                      for at, dirs, ns in os.walk(places) for n in ns + dirs)

    os.chmod(os.path.join(places, "locked"), 0o555)
    os.chmod(locked_db, 0o555)
    for case, args, said in place_cases:
        before = everything()
        done = subprocess.run([program] + [named(a) for a in args], input=b"place pass\n", capture_output=True,
                              timeout=60)
        if done.returncode != 1 or named(said).encode() not in done.stderr:
            failures.append(f"{case}: exit {done.returncode}: {done.stderr!r}")
        if everything() != before:
            failures.append(f"{case}: something was made or changed: {everything()}")
    os.chmod(os.path.join(places, "locked"), 0o755)
    os.chmod(locked_db, 0o755)
    # Another program keeps the store's lock, under which every change of the
    # database is made and its users' file read: --add-user waits the database's
    # Lock_Wait, then names the lock and its holder and adds nobody.
    kept_db = os.path.join(root, "kept")
    subprocess.run([program, kept_db, "Art", "alice"], input=b"alice pass\n", capture_output=True, timeout=60)
    with open(os.path.join(kept_db, "srcsafe.ini"), "a") as settings:
        settings.write("Lock_Wait=1\n")
    users = os.path.join(kept_db, "users.ini")
    with open(users, "rb") as f:
        users_before = f.read()
    holder = os.open(os.path.join(kept_db, "data", "lock"), os.O_RDWR | os.O_CREAT, 0o600)
    fcntl.flock(holder, fcntl.LOCK_EX)
    try:
        done = subprocess.run([program, "--add-user", kept_db, "bob"], input=b"bobs pass\n", capture_output=True,
                              timeout=60)
    finally:
        os.close(holder)
    said = f"the store's lock {kept_db}/data/lock is held by process {os.getpid()}".encode()
    if done.returncode != 1 or said not in done.stderr:
        failures.append(f"--add-user under a kept lock: exit {done.returncode}: {done.stderr!r}")
    with open(users, "rb") as f:
        if f.read() != users_before:
            failures.append("--add-user under a kept lock changed the users' file")
    # Settings the store does not take are named as the studio names them, one
    # line each, and the user is added: the settings file is not written.
    named_db = os.path.join(root, "named")
    subprocess.run([program, named_db, "Art", "alice"], input=b"alice pass\n", capture_output=True, timeout=60)
    with open(os.path.join(named_db, "srcsafe.ini"), "w") as settings:
        settings.write("[Database]\nName=Art\nLock_Wait=1O\nMultiple_Checkouts=Maybe\nName=Other\n")
    settings_before = open(os.path.join(named_db, "srcsafe.ini"), "rb").read()
    done = subprocess.run([program, "--add-user", named_db, "bob"], input=b"bobs pass\n", capture_output=True,
                          timeout=60)
    for said in ["line 3 (Lock_Wait=1O) is not a number of seconds from 0 to 3600: 10 holds",
                 "line 4 (Multiple_Checkouts=Maybe) is not Yes or No: read as No",
                 "line 5 (Name=Other) gives Name a second time: the first holds"]:
        if f"the settings file {named_db}/srcsafe.ini: {said}".encode() not in done.stderr:
            failures.append(f"a setting the store does not take is not named: {said}: {done.stderr!r}")
    if done.returncode != 0 or open(os.path.join(named_db, "srcsafe.ini"), "rb").read() != settings_before:
        failures.append(f"--add-user with settings named: exit {done.returncode}, or the settings changed")
    # Fifteen users added at once: each waits its turn for the store's lock, none
    # reads the users' file while another writes it, and all fifteen are there.
    many_db = os.path.join(root, "many")
    subprocess.run([program, many_db, "Art", "alice"], input=b"alice pass\n", capture_output=True, timeout=60)
    adds = [subprocess.Popen([program, "--add-user", many_db, f"user{k}"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE) for k in range(15)]
    for k, add in enumerate(adds):
        out, err = add.communicate(f"pass {k}\n".encode(), timeout=120)
        if add.returncode != 0:
            failures.append(f"user{k} of fifteen at once: exit {add.returncode}: {err!r}")
    users = open(os.path.join(many_db, "users.ini")).read()
    for k in range(15):
        if users.count(f"[User.user{k}]") != 1:
            failures.append(f"user{k} of fifteen at once is not in the users' file once")
    if users.count("Hash=") != 16:
        failures.append(f"fifteen users at once: {users.count('Hash=')} hashes, not 16")
    # The users' file on a full disk: --add-user says the disk is full, and the
    # file stays as it was. A small file system of its own takes the right to
    # mount one; without it the case is skipped, saying so.
    full = os.path.join(root, "full")
    os.mkdir(full)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=0700", "tmpfs", full],
                             capture_output=True).returncode == 0
    if not mounted:
        print("skipped: --add-user on a full disk: a small file system cannot be mounted here")
    else:
        try:
            full_db = os.path.join(full, "db")
            subprocess.run([program, full_db, "Art", "alice"], input=b"alice pass\n", capture_output=True, timeout=60)
            users = os.path.join(full_db, "users.ini")
            with open(users, "rb") as f:
                users_before = f.read()
            filler = os.open(os.path.join(full, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
            for size in (4096, 1):
                try:
                    while os.write(filler, b"\0" * size) > 0:
                        pass
                except OSError:
                    pass
            os.close(filler)
            done = subprocess.run([program, "--add-user", full_db, "bob"], input=b"bobs pass\n", capture_output=True,
                                  timeout=60)
            said = f"the user \"bob\" could not be added to the database in {full_db}: the disk is full".encode()
            if done.returncode != 1 or said not in done.stderr:
                failures.append(f"--add-user on a full disk: exit {done.returncode}: {done.stderr!r}")
            with open(users, "rb") as f:
                if f.read() != users_before:
                    failures.append("--add-user on a full disk changed the users' file")
        finally:
            subprocess.run(["umount", "-l", full], capture_output=True)
# Two programs making a database in one folder at once: both looked before either
# made anything (each waits for its password), then both go on. One makes it; the
# other changes nothing and says that another program made a database there
# meanwhile, not only that it could not.
race_rounds = 4


def waiting_for_input(pid):
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        try:
            if "pipe" in open(f"/proc/{pid}/wchan").read():
                return True
        except OSError:
            return False
        time.sleep(0.01)
    return False


with tempfile.TemporaryDirectory() as root:
    for round_ in range(race_rounds):
        db = os.path.join(root, f"race{round_}")
        both = [subprocess.Popen([program, db, "Art", user], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE) for user in ("alice", "bob")]
        ready = all(waiting_for_input(p.pid) for p in both)
        for p in both:
            p.stdin.write(b"a pass\n")
        for p in both:
            p.stdin.close()
        ends = [(p.wait(timeout=60), p.stdout.read(), p.stderr.read()) for p in both]
        codes = sorted(code for code, _, _ in ends)
        lost = [err for code, _, err in ends if code != 0]
        said = f"VssNewDatabase: cannot make a database in {db}: another program made a database there meanwhile"
        if not ready or codes != [0, 1] or len(lost) != 1 or said.encode() not in lost[0] or \
                b"nothing was made" not in lost[0]:
            failures.append(f"two at once, round {round_}: {ends!r}")
        users = open(os.path.join(db, "users.ini")).read() if os.path.isfile(os.path.join(db, "users.ini")) else ""
        if users.count("[User.") != 1:
            failures.append(f"two at once, round {round_}: the users are {users!r}")
for f in failures:
    print("FAILED:", f)
print(f"{len(cases) + 1 + len(added_cases) + len(damaged_cases) + len(half_cases) + len(place_cases) + 4 + race_rounds - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
