// Every command that reads a file whole, run as a person runs it on files of
// gigabytes (sparse: they cost no disk): each is refused from its size and first
// bytes alone, at once and without taking the file into memory, with the reason in
// the command's box, and the workspace file is left as it was, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Abilities/OrbLipsyncCurve.h"
#include "Core/tests/PeakMemory.h"
#include "Editor/Mesh3ds.h"
#include "Ent/OrbAgent.h"
#include "MeshTestSupport.h"
#include "Orb/BumpMap.h"
#include "Orb/OrbMaterials.h"
#include "win32/TestDriver.h"

namespace {

using namespace TRV;
using meshtest::FileBytes;
using meshtest::ScratchFile;
using win32::ScriptedUser;
namespace user = win32::user;

constexpr uint64_t kGiB = uint64_t(1) << 30;

template <typename T>
T* NewObject(ROrbFile* file, const char* name) {
  T* object = static_cast<T*>(T::StaticNew());
  object->OrbItemSetParent(file);
  object->OrbItemSetName(COrbRefString(name));
  object->OrbObjInitAttributes();
  return object;
}

std::string TooLarge(const char* standard, uint64_t size, uint64_t most) {
  return std::string(standard) + ":\nthe file holds " + std::to_string(size) + " bytes, more than the " +
         std::to_string(most) + " bytes that can be read";
}

// A 24-bit bitmap of 4 x 1 pixels: its 54-byte header and 12 bytes of pixels.
std::string SmallBitmap() {
  std::string bmp(54 + 12, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[10] = 54;
  bmp[14] = 40;
  bmp[18] = 4;
  bmp[22] = 1;
  bmp[26] = 1;
  bmp[28] = 24;
  return bmp;
}

TEST(WholeFileReaders, FilesOfGigabytesAreRefusedFromTheirSizeAndFirstBytes) {
  ScratchFile scratch;
  ROrbMaterials* materials = NewObject<ROrbMaterials>(scratch.file, "Rock");
  ROrbAgent* agent = NewObject<ROrbAgent>(scratch.file, "Walker");
  const std::string agentText = "channels { a; } action Main return;";
  ASSERT_TRUE(agent->OrbAgentImportText(agentText.c_str(), uint32_t(agentText.size()), "Walker.tal"));
  ROrbLipsyncCurve* curve = NewObject<ROrbLipsyncCurve>(scratch.file, "Mouth");
  ASSERT_TRUE(scratch.file->OrbFileSave());
  const std::string orbPath = scratch.PathOf("Shapes.orb");
  const std::string orbBefore = FileBytes(orbPath);
  ASSERT_FALSE(orbBefore.empty());
  const uint32_t objects = scratch.ObjectCount();

  struct Reader {
    const char* name;
    RObject* object;
    const char* command;
    const char* caption;
    bool asksForOutput;  // a save box follows the open box
  };
  const Reader readers[] = {
      {"3DS import", scratch.file, "CreateFrom3DS", "Import 3DS File", false},
      {"bump map", materials, "Bumpify", "Bumpify Error", true},
      {"TAL import", agent, "ImportScriptText", "Import TAL File", false},
      {"viseme import", curve, "ImportVisemeText", "Import File", false},
  };
  // What each reader is given, before the file is stretched to its size.
  struct Case {
    size_t reader;
    const char* first;  // "valid" for the format's own first bytes, else "zeros"
    std::string head;
    std::string (*message)(const std::string& path, uint64_t size);
  };
  const std::string main3ds("MM\x06\0\0\0", 6);  // a main chunk of its header alone
  const std::vector<Case> cases = {
      {0, "zeros", "",
       [](const std::string& path, uint64_t) {
         return "Unable to import \"" + path + "\": it does not begin with a 3D Studio main chunk";
       }},
      {0, "valid", main3ds,
       [](const std::string&, uint64_t size) {
         return TooLarge("Unable to open file for import", size, MESH_3DS_MOST_BYTES);
       }},
      {1, "zeros", "", [](const std::string&, uint64_t) { return std::string("Input bitmap file is not a valid .BMP file"); }},
      {1, "valid", SmallBitmap(),
       [](const std::string&, uint64_t size) {
         return TooLarge("Unable to open input bitmap file", size, ORB_BUMP_MOST_BYTES);
       }},
      {2, "text", agentText,
       [](const std::string&, uint64_t size) {
         return TooLarge("Unable to open file for import", size, ORB_AGENT_TEXT_MOST_BYTES);
       }},
      {3, "text", "AniMeter\n10 Function Curve 0 0\n",
       [](const std::string&, uint64_t size) {
         return TooLarge("Unable to open file for import", size, LIPSYNC_TEXT_MOST_BYTES);
       }},
  };
  for (const Case& c : cases)
    for (uint64_t size : {kGiB, 4 * kGiB - 2}) {
      const Reader& r = readers[c.reader];
      SCOPED_TRACE(std::string(r.name) + ", " + c.first + ", " + std::to_string(size) + " bytes");
      const std::string path = scratch.PathOf("Sparse.bin");
      std::ofstream(path, std::ios::binary | std::ios::trunc) << c.head;
      ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0);
      const std::string output = scratch.PathOf("Out.bmp");
      ScriptedUser::Reset();
      ScriptedUser::Queue(user::OpenFile(path));
      if (r.asksForOutput) ScriptedUser::Queue(user::SaveFile(output));
      ScriptedUser::Queue(user::Answer(IDOK));

      trvtest::PeakMemory memory;
      const auto start = std::chrono::steady_clock::now();
      ASSERT_TRUE(r.object->ExecuteCommandf("%s", r.command));
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_LT(memory.GrowthBytes(), uint64_t(100) << 20);
      EXPECT_LT(seconds, 5.0);  // a generous guard: reading it would take a minute

      EXPECT_EQ(ScriptedUser::Pending(), 0u);
      const win32::ShownBox& box = ScriptedUser::History().back();
      EXPECT_EQ(box.kind, win32::ShownBox::Kind::MessageBox);
      EXPECT_EQ(box.caption, r.caption);
      EXPECT_EQ(box.text, c.message(path, size));
      // Nothing made, nothing changed, nothing written.
      EXPECT_EQ(scratch.ObjectCount(), objects);
      EXPECT_STREQ(agent->OrbAgentGetText(), agentText.c_str());
      EXPECT_EQ(curve->OrbObjGetAttributes()->AttrTableGetIntNamed("TextLength", 0, -1), 0);
      EXPECT_NE(access(output.c_str(), F_OK), 0);
      ASSERT_TRUE(scratch.file->OrbFileSave());
      EXPECT_EQ(FileBytes(orbPath), orbBefore);
      unlink(path.c_str());
    }
  ScriptedUser::Reset();
}

}  // namespace
