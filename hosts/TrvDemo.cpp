// The demo host: runs the kernel's script test (TRV::SCR_ScriptTest) on the script
// named on the command line. The script test parses the file with the kernel's
// C-like script grammar, built on the PLUME parser, and writes the parse tree (one
// node per line, children indented under their parent) or the syntax error with
// its line and column to the log, which this host shows on standard output.
//
//   TrvDemo FILE     exit code 0 when the script parsed, 1 when it did not, 2 when
//                    the file cannot be read
#include <cstdio>

#include "Core/Disk.h"
#include "Core/File.h"
#include "Core/Log.h"
#include "Core/ScrTest.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  // The script test says nothing about a file it cannot open; tell that case apart.
  TRV::IFileRead* file = TRV::DISK_OpenFileRead(argv[1]);
  if (!file) {
    std::fprintf(stderr, "%s: cannot read the file\n", argv[1]);
    return 2;
  }
  file->FileClose();

  // Tree lines without a level prefix; the verdict keeps its "[Warning]".
  TRV::LOG_Init(TRV::LOG_LEVEL_LOG, 0);
  TRV::LOG_SetLevel(TRV::LOG_LEVEL_LOG, TRV::LOG_FLAG_NOPREFIX);
  uint32_t target = TRV::LOG_AddTarget(TRV::LOG_GetStockTarget(TRV::LOG_STOCK_STDOUT));
  std::printf("Script test of %s:\n", argv[1]);
  bool parsed = TRV::SCR_ScriptTest(argv[1]);
  TRV::LOG_RemoveTarget(target);
  TRV::LOG_Shutdown();
  return parsed ? 0 : 1;
}
