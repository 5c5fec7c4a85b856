// Every kernel reader of a text file whose lexer would take a NUL or a 0xFF byte
// for the end of the text: the agent text, the menu file, the animation table
// class and the script test. Such a byte between two statements once ended the
// text there, and what followed (whole statements and garbage) was neither read
// nor reported: now the file is refused, naming the byte's line and column.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Core/ScrTest.h"
#include "Core/tests/LogCapture.h"
#include "Editor/AnimTable.h"
#include "Editor/MnuItem.h"
#include "Ent/OrbAgentScript.h"

namespace {

using namespace TRV;

class StrayBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/straybytesXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mDir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + mDir + "'").c_str()); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = mDir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string mDir;
};

TEST_F(StrayBytes, EveryTextReaderRefusesANulOrFfByteNamingItsLine) {
  struct Reader {
    const char* name;
    std::string text;  // sound; the byte goes in at the start of its third line
    const char* kind;  // the reader's word for its text
    // Reads the file at `path`; true when it was taken.
    std::function<bool(const std::string& path)> read;
  };
  const Reader readers[] = {
      {"agent text", "channels { c; }\naction a return;\naction b return;\n", "TAL text",
       [](const std::string& path) {
         std::ifstream in(path, std::ios::binary);
         const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         COrbAgentScript script;
         return script.Compile(bytes.data(), uint32_t(bytes.size()), path.c_str());
       }},
      {"menu file", "category A {\n  menu B { item \"One\" { command \"X\"; } }\n  menu C { item \"Two\" { command \"Y\"; } }\n}\n",
       "menu file",
       [](const std::string& path) {
         CMnuItem* root = new CMnuItem();
         const bool loaded = root->LoadFile(path.c_str());
         root->MnuDestroy();
         return loaded;
       }},
      {"animation table class",
       "class TobelAnims extends AnimTable abstract;\ndefaultproperties\n{\nSlotWave=''\n}\n", "class text",
       [](const std::string& path) {
         std::vector<SAnimItem> items;
         std::vector<SSlotItem> slots = ANIM_DefaultSlots();
         return ImportAnimTable(path.c_str(), items, slots, nullptr);
       }},
      {"script test", "import a;\nimport b;\nimport c;\n", "script",
       [](const std::string& path) { return SCR_ScriptTest(path.c_str()); }},
  };
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.name);
    const std::string path = Write("sound.txt", r.text);
    {
      LogCapture log;
      EXPECT_TRUE(r.read(path)) << log.Text();
    }
    const size_t third = r.text.find('\n', r.text.find('\n') + 1) + 1;
    for (const char byte : {'\0', '\xFF'}) {
      SCOPED_TRACE(byte ? "0xFF" : "NUL");
      std::string bytes = r.text;
      bytes.insert(third, 1, byte);
      const std::string damaged = Write("damaged.txt", bytes);
      LogCapture log;
      EXPECT_FALSE(r.read(damaged));
      const std::string said = damaged + "(3) : syntax error(1) : Found " +
                               (byte ? "the byte 0xFF" : "a NUL byte") + ", which no " + r.kind + " holds";
      EXPECT_NE(log.Text().find("[Warning] " + said), std::string::npos) << log.Text();
    }
  }
}

}  // namespace
