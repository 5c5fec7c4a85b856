// Waiting for an advisory lock (flock) that another program may hold.
//
// The registry's and the profile files' writers take such a lock for the length
// of one change. Another program may keep it for as long as it likes (a stopped
// one, for ever), so the wait has an end: FileLockWait() seconds, after which the
// change is given up and the words of LastFileLockBusy() say which lock it was and
// who holds it. A program waits once for a lock that is kept from it: until the
// lock is next had, later changes under it wait a tenth of that (a quarter
// second at most), so a command that makes several changes is not held for each
// of them.
#pragma once

#include <string>

namespace win32 {

// How long a writer waits for a lock another program holds, in seconds (10 unless
// set).
double FileLockWait();
// Sets that wait (0 to 3600 seconds; anything else: the 10 seconds again). For
// tests and for programs that a person tells how long to wait.
void SetFileLockWait(double seconds);

// Takes the exclusive lock of the open file `fd`, waiting at most `seconds` for
// another holder: 0 once held, EWOULDBLOCK when the wait ended, another errno when
// the lock cannot be taken at all.
int LockWithin(int fd, double seconds);

// Who keeps the lock of `fd` from this program after a wait of `seconds`:
// "held by process N (name), which did not let it go within 10 seconds".
std::string KeptLockWords(int fd, double seconds);

// Takes the exclusive lock of the open file `fd`, the lock file `path`, waiting at
// most FileLockWait() for another holder (a tenth of it, a quarter second at most,
// while this program has given up on `path` and not had it since). 0 once held; EWOULDBLOCK when
// the wait ended, LastFileLockBusy() then naming the lock and its holder; another
// errno when the lock cannot be taken at all.
int LockFileBounded(int fd, const std::string& path);

// Who holds the flock of the file open at `fd`, as the system's list of locks
// tells: "process N (name)", or "" when it does not say (the holder let go, or
// lives where this process cannot see it).
std::string FileLockHolder(int fd);

// The words of the last lock this program gave up on: "the lock on PATH is held by
// process N (name), which did not let it go within 10 seconds"; "" before any.
std::string LastFileLockBusy();

}  // namespace win32
