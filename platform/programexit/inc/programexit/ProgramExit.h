// The end of every program a person runs: what it printed on standard output is
// only known to be there once the stream's last buffer has been written and the
// stream closed. A program whose output was lost (standard output on a full disk,
// a pipe closed early) must not end as if all went well.
#pragma once

#include <signal.h>
#include <stdio_ext.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace programexit {

// The exit code of a program named `program` whose work ended with `code`.
// Flushes and closes standard output (std::cout writes through it, as the
// streams are kept in step with stdio). When a write to it failed, now or
// earlier, says "<program>: standard output could not be written (<why>): ..." on
// standard error and returns 1 in place of 0 (a failing code is kept). A
// standard output that was never open, with nothing left to write, is no
// failure. Call it once, as main returns: nothing may be printed after it.
inline int Finish(const char* program, int code) {
  const bool pending = __fpending(stdout) > 0;
  const bool failedBefore = std::ferror(stdout) != 0;
  errno = 0;
  const bool closeFailed = std::fclose(stdout) != 0;
  const int why = errno;
  // Closing a standard output that was never open fails with EBADF; with nothing
  // written to it, nothing was lost.
  if (!failedBefore && (!closeFailed || (!pending && why == EBADF))) return code;
  std::fprintf(stderr, "%s: standard output could not be written (%s): what the program printed is not all there\n",
               program, why != 0 ? std::strerror(why) : "a write to it failed");
  return code == 0 ? 1 : code;
}

// Runs `run` as the whole of the program named `program` and returns its exit
// code through Finish. A reader that goes away from a pipe or socket the program
// writes (its standard output among them) makes that write fail with EPIPE, an
// error the program says and goes on from (or ends on, through Finish), rather
// than ending it without a word.
inline int Main(const char* program, int (*run)(int, char**), int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  return Finish(program, run(argc, argv));
}

}  // namespace programexit
