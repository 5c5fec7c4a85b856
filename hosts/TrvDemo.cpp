// The demo host: runs the kernel's script test (TRV::SCR_ScriptTest) on the script
// named on the command line, by default the demo script beside the sources
// (hosts/samples/demo.txt). The script test parses the file with the kernel's
// C-like script grammar, built on the PLUME parser, and writes the parse tree (one
// node per line, children indented under their parent) or the syntax error with
// its line and column to the log, which this host shows on standard output.
//
//   TrvDemo [FILE]   exit code 0 when the script parsed, 1 when it did not, 2 when
//                    the file cannot be read, more than one is named or an option
//                    is given (the program has none)
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "Core/Disk.h"
#include "Core/File.h"
#include "Core/Log.h"
#include "Core/ScrTest.h"
#include "programexit/ProgramExit.h"

namespace {

int Run(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [FILE] (by default %s)\n", argv[0], TRV_DEMO_SCRIPT);
    return 2;
  }
  if (argc == 2 && argv[1][0] == '-' && argv[1][1]) {
    std::fprintf(stderr,
                 "%s: unknown option %s (a file whose name starts with '-' is given with its folder: ./%s)\n"
                 "usage: %s [FILE] (by default %s)\n",
                 argv[0], argv[1], argv[1], argv[0], TRV_DEMO_SCRIPT);
    return 2;
  }
  const char* path = argc == 2 ? argv[1] : TRV_DEMO_SCRIPT;
  // The script test says nothing about a file it cannot open; tell that case apart.
  TRV::IFileRead* file = TRV::DISK_OpenFileRead(path);
  if (!file) {
    struct stat st;
    const char* why = stat(path, &st) != 0 ? (errno == ENOENT || errno == ENOTDIR ? ": it does not exist" : "")
                      : S_ISDIR(st.st_mode) ? ": it is a folder"
                      : !S_ISREG(st.st_mode) ? ": it is not a regular file"
                                             : "";
    std::fprintf(stderr, "%s: cannot read the file%s\n", path, why);
    return 2;
  }
  file->FileClose();

  // Tree lines without a level prefix; the verdict keeps its "[Warning]".
  TRV::LOG_Init(TRV::LOG_LEVEL_LOG, 0);
  TRV::LOG_SetLevel(TRV::LOG_LEVEL_LOG, TRV::LOG_FLAG_NOPREFIX);
  uint32_t target = TRV::LOG_AddTarget(TRV::LOG_GetStockTarget(TRV::LOG_STOCK_STDOUT));
  std::printf("Script test of %s:\n", path);
  bool parsed = TRV::SCR_ScriptTest(path);
  TRV::LOG_RemoveTarget(target);
  TRV::LOG_Shutdown();
  return parsed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return programexit::Main("TrvDemo", Run, argc, argv); }
