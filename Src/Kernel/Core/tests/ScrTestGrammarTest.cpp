/*
 * Drives the script grammar checker, SCR_ScriptTest for files and SCR_ScriptTestText for text held
 * in memory, and compares what it logs with recorded dumps and expected warnings. Each check opens
 * its own LogCapture just before the call, so only that call's lines are compared. Scripts and
 * their .dump files live in the data folder beside the test sources, and the demo sample is
 * reached by a relative path from there. The cases cover dump shape, line endings, oversized and
 * missing files, error positions, empty scripts, long statement lists and the node type name
 * table.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Mem.h"
#include "Core/ScrTest.h"
#include "LineEnds.h"
#include "LogCapture.h"
#include "PeakMemory.h"

using namespace TRV;

namespace {

// Joins the data folder under the test source directory with a file name; whether the file exists
// is not checked here.
std::string DataPath(const std::string& name) { return std::string(TRV_TEST_SOURCE_DIR) + "/data/" + name; }

// Reads the file in binary mode so carriage returns reach the caller as they are; a file that
// cannot be opened gives an empty string, which the dump test stops on with its ASSERT.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(ScrTestGrammarTest, ScriptsDumpAsRecorded) {
  // Each name X pairs data/X.scr with its recorded log data/X.dump, and the log must match it
  // exactly, the closing warning included.
  for (const char* name : {"import", "class", "statements", "expressions"}) {
    SCOPED_TRACE(name);
    std::string expected = ReadFile(DataPath(std::string(name) + ".dump"));
    ASSERT_FALSE(expected.empty());
    LogCapture log;
    EXPECT_TRUE(SCR_ScriptTest(DataPath(std::string(name) + ".scr").c_str()));
    EXPECT_EQ(log.Text(), expected);
  }
}

// Sparse files of gigabytes (no disk): refused from their size, at once and
// without taking the file into memory. Once allocated whole before a byte was read.
// The recorded scripts and the demo, with comments, read alike whichever way their
// lines end (once a script whose lines ended with carriage returns alone was
// "empty": its first line comment ran on to the end); an error names the same line.
TEST(ScrTestGrammarTest, EveryLineEndReadsAlike) {
  std::vector<std::string> scripts;
  for (const char* name : {"import", "class", "statements", "expressions"})
    scripts.push_back(ReadFile(DataPath(std::string(name) + ".scr")));
  // The demo sample sits outside the test tree, four folders above the source directory.
  scripts.push_back(ReadFile(std::string(TRV_TEST_SOURCE_DIR) + "/../../../../hosts/samples/demo.txt"));
  // Mixes line comments, a blank line and a block comment that spans a line end, so comment
  // scanning meets every kind of ending.
  scripts.push_back("// a comment\nimport a; // another\n\n/* a\nblock */ import b;\n");
  for (std::string& script : scripts) {
    // With every carriage return removed the script holds bare line feeds; its log is the
    // reference that each rewritten ending must reproduce.
    script.erase(std::remove(script.begin(), script.end(), '\r'), script.end());
    LogCapture first;
    ASSERT_TRUE(SCR_ScriptTestText("t", script.c_str())) << script;
    const std::string expected = first.Text();
    for (const char* end : lineends::kEnds) {
      SCOPED_TRACE(std::string(lineends::Name(end)) + ": " + script.substr(0, 40));
      LogCapture log;
      EXPECT_TRUE(SCR_ScriptTestText("t", lineends::WithLineEnds(script, end).c_str()));
      EXPECT_EQ(log.Text(), expected);
    }
  }
  // The error sits on the fourth line after two comments and a blank line, so a reader that
  // counted some ending as zero or two lines would name a line other than t(4).
  for (const char* end : lineends::kEnds) {
    SCOPED_TRACE(lineends::Name(end));
    LogCapture log;
    EXPECT_FALSE(SCR_ScriptTestText("t", lineends::WithLineEnds("// one\nimport a; // two\n\nimport ;\n", end).c_str()));
    EXPECT_EQ(log.Text(), "[Warning] t(4) : syntax error(8) : Found \";\"\n");
  }
}

TEST(ScrTestGrammarTest, ScriptsLargerThanAnyScriptAreRefusedUnread) {
  // mkdtemp replaces the XXXXXX in place, so the name must be a writable array rather than a
  // pointer to a literal.
  char folder[] = "/tmp/scrtestXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/huge.scr";
  // truncate grows the ten-byte file to each size with a hole; the largest stays two bytes under 4
  // GiB.
  for (uint64_t size : {SCR_SCRIPT_TEST_MOST_BYTES + 1, uint64_t(1) << 30, (uint64_t(4) << 30) - 2}) {
    SCOPED_TRACE(size);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "import a;\n";
    ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0);
    LogCapture log;
    // The 100 MiB bound is far below 1 GiB and 4 GiB, the two larger sizes, so reading either of
    // them whole would fail it.
    trvtest::PeakMemory memory;
    EXPECT_FALSE(SCR_ScriptTest(path.c_str()));
    EXPECT_LT(memory.GrowthBytes(), uint64_t(100) << 20);
    // The warning must quote the exact size and the limit as decimal numbers.
    EXPECT_NE(log.Text().find("the file holds " + std::to_string(size) + " bytes, more than the " +
                              std::to_string(SCR_SCRIPT_TEST_MOST_BYTES) + " bytes that can be read"),
              std::string::npos)
        << log.Text();
  }
  unlink(path.c_str());
  rmdir(folder);
}

TEST(ScrTestGrammarTest, DemoSampleParses) {
  LogCapture log;
  EXPECT_TRUE(SCR_ScriptTest((std::string(TRV_TEST_SOURCE_DIR) + "/../../../../hosts/samples/demo.txt").c_str()));
  // The dump lines come first; the last logged line is the success warning.
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines.back(), "[Warning] Success");
}

TEST(ScrTestGrammarTest, SmallScripts) {
  struct Case {
    const char* script;
    bool ok;
    std::string log;
  };
  const Case cases[] = {
      {"import a;", true, "[Log] 0: GlobalImport\n[Log]   0: TermIdentifier \"a\"\n[Warning] Success\n"},
      {"final function f;", true,
       "[Log] 0: FuncDeclPrototype\n"
       "[Log]   0: FuncDef\n"
       "[Log]     0: FuncModFinal\n"
       "[Log]     1: FuncDefBody\n"
       "[Log]       0: NULL\n"
       "[Log]       1: TermIdentifier \"f\"\n"
       "[Warning] Success\n"},
      {"import a; /* open", false,
       "[Warning] t(1) : syntax error(11) : Found block comment without terminating \"*/\"\n"},
      {"import a;\n\n  /*/ still open", false,
       "[Warning] t(3) : syntax error(3) : Found block comment without terminating \"*/\"\n"},
      {"/**/import/* between */b;", true, "[Log] 0: GlobalImport\n[Log]   0: TermIdentifier \"b\"\n[Warning] Success\n"},
      {"import ;", false, "[Warning] t(1) : syntax error(8) : Found \";\"\n"},
      {"import a", false, "[Warning] t(1) : syntax error(9) : Found \"(eoi)\"\n"},
      // Stray characters are skipped; a byte that nothing reads (which would end the
      // script there, leaving the rest unread) is a syntax error naming its place.
      {"function f() { x = 1 @ 2; }", false, "[Warning] t(1) : syntax error(24) : Found \"2\"\n"},
      {"import a;\xff import ;", false, "[Warning] t(1) : syntax error(10) : Found the byte 0xFF, which no script holds\n"},
      {"  \n\t// nothing\n/* at all */\n", false, "[Warning] t : empty script: nothing but blanks and comments\n"},
      {"", false, "[Warning] t : empty script: nothing but blanks and comments\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    LogCapture log;
    EXPECT_EQ(SCR_ScriptTestText("t", c.script), c.ok);
    EXPECT_EQ(log.Text(), c.log);
  }
}

// The first call leaves a syntax error behind; the empty-script report that follows must stand
// alone and carry no "Found" text from it.
TEST(ScrTestGrammarTest, EmptyScriptIsNotReportedWithAnEarlierError) {
  LogCapture log;
  EXPECT_FALSE(SCR_ScriptTestText("t", "import ;"));
  log.Clear();
  EXPECT_FALSE(SCR_ScriptTestText("t", "// only a comment"));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].find("Found"), std::string::npos) << log.lines[0];
}

TEST(ScrTestGrammarTest, FilesAndTheirErrors) {
  LogCapture log;
  std::string broken = DataPath("broken.scr");
  EXPECT_FALSE(SCR_ScriptTest(broken.c_str()));
  // The error names the path exactly as it was passed, with its line and column.
  EXPECT_EQ(log.lines, std::vector<std::string>{"[Warning] " + broken + "(6) : syntax error(7) : Found \";\""});

  log.Clear();
  // A missing file, a folder and a null path each fail without logging and without leaving a block
  // allocated in the kernel allocator.
  uint32_t blocks = MEM_GetAlloc()->MemGetCount();
  EXPECT_FALSE(SCR_ScriptTest(DataPath("missing.scr").c_str()));
  EXPECT_FALSE(SCR_ScriptTest(TRV_TEST_SOURCE_DIR));  // a folder
  EXPECT_FALSE(SCR_ScriptTest(nullptr));
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(MEM_GetAlloc()->MemGetCount(), blocks);
}

TEST(ScrTestGrammarTest, LongStatementListsDumpWithoutDeepRecursion) {
  std::string script;
  // Each of the 20000 statements is one line of the same import.
  for (int i = 0; i < 20000; ++i) script += "import a;\n";
  LogCapture log;
  EXPECT_TRUE(SCR_ScriptTestText("t", script.c_str()));
  // 19999 lists, 20000 imports with their identifiers, and "Success".
  EXPECT_EQ(log.lines.size(), 19999u + 40000u + 1u);
  EXPECT_EQ(log.lines.back(), "[Warning] Success");
}

// Names are checked at both ends of 0 to 91: type 0 gives the empty string, while 92, equal to
// SCR_NODE_COUNT, and negative numbers give null.
TEST(ScrTestGrammarTest, NodeTypeNames) {
  struct Case {
    int32_t type;
    const char* name;
  };
  const Case cases[] = {
      {0, ""},          {1, "TermIdentifier"}, {8, "TermOctInteger"}, {9, "List"},      {16, "FuncModFinal"},
      {39, "ArrayIndex"}, {51, "Cast"},          {70, "Mov"},          {81, "DeclVar"}, {91, "IterFor"},
  };
  for (const Case& c : cases) EXPECT_STREQ(SCR_GetNodeTypeName(c.type), c.name) << c.type;
  EXPECT_EQ(SCR_GetNodeTypeName(92), nullptr);
  EXPECT_EQ(SCR_GetNodeTypeName(-1), nullptr);
  EXPECT_EQ(SCR_NODE_COUNT, 92);
}
