// A render record's textures: searched below the workspace's textures folder in
// the order of the image extensions, loaded once as plain or cube textures, misses
// remembered, nothing read outside the folder.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Core/tests/LogCapture.h"
#include "DrawTestSupport.h"
#include "View/RenderEntity.h"
#include "View/RenderFiles.h"
#include "d3d8/TestControl.h"
#include "d3dx8/ImageDecoder.h"
#include "win32/Windows.h"

using namespace TRV;
using namespace drawtest;

namespace {

// `path` with every '\\' as '/'.
std::string Slashed(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// Lines holding `text`, separators compared as '/' unless `exact`.
int CountLogged(const LogCapture& log, const std::string& text, bool exact = false) {
  int n = 0;
  for (const std::string& line : log.lines) n += exact ? line.find(text) != std::string::npos : Slashed(line).find(Slashed(text)) != std::string::npos;
  return n;
}

class RenderTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d8::Reset();
    device = d3d8::CreateWindowedDevice(32, 32, false, false, &hwnd, &d3d);
    ASSERT_NE(device, nullptr);
    D3DU_SetDevice(device);
  }
  void TearDown() override {
    record.RenderRelease();
    D3DU_SetDevice(nullptr);
    device->Release();
    d3d->Release();
    DestroyWindow(hwnd);
    d3d8::Reset();
  }
  // Width of level 0 of a plain texture; 0 for none or a cube.
  static uint32_t WidthOf(IDirect3DBaseTexture8* texture) {
    if (!texture || texture->GetType() != D3DRTYPE_TEXTURE) return 0;
    D3DSURFACE_DESC desc{};
    static_cast<IDirect3DTexture8*>(texture)->GetLevelDesc(0, &desc);
    return desc.Width;
  }

  IDirect3DDevice8* device = nullptr;
  IDirect3D8* d3d = nullptr;
  HWND hwnd = nullptr;
  CRenderEntity record;
};

}  // namespace

TEST_F(RenderTextureTest, TheFirstExtensionInOrderWinsAtAnyDepth) {
  ScratchTextures folder;
  folder.Dds("a/b/c/rock", 4, {0xFF808080u});   // deep, but "dds" comes first
  folder.Png("rock", 2, 2, 0xFF0000FFu);
  folder.Write("sand.ppm", {'P', '6', ' ', '1', ' ', '1', ' ', '2', '5', '5', '\n', 1, 2, 3});
  folder.Png("x/sand", 8, 8, 0xFF00FF00u);
  EXPECT_EQ(WidthOf(record.LocateTexture("rock")), 4u);
  EXPECT_EQ(WidthOf(record.LocateTexture("sand")), 8u) << "png before ppm";
  EXPECT_EQ(Slashed(*RenderFindTextureFile("rock")), folder.PathOf("a/b/c/rock.dds"));
}

TEST_F(RenderTextureTest, EachNameIsSearchedOnceInAnyCaseMissesIncluded) {
  ScratchTextures folder;
  folder.Png("Rock", 2, 2, 0xFF0000FFu);
  IDirect3DBaseTexture8* rock = record.LocateTexture("Rock");
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(record.LocateTexture("Missing"), nullptr);
  // Files appearing now are not seen for names already asked for.
  folder.Png("Missing", 2, 2, 0xFF0000FFu);
  DISK_Delete(folder.PathOf("Rock.png").c_str(), true);
  EXPECT_EQ(record.LocateTexture("ROCK"), rock);
  EXPECT_EQ(record.LocateTexture("missing"), nullptr);
  EXPECT_EQ(record.textureNames.GetCount(), 2u);
  EXPECT_EQ(record.LocateTexture(nullptr), nullptr);
  EXPECT_EQ(record.LocateTexture(""), nullptr);
  EXPECT_EQ(record.textureNames.GetCount(), 2u);
}

TEST_F(RenderTextureTest, NamesStartingWithCubeLoadAsCubeTextures) {
  ScratchTextures folder;
  const std::vector<uint32_t> faces = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
  folder.Dds("CubeSky", 2, faces);
  folder.Dds("cubesea", 2, faces);
  folder.Dds("Sky", 2, {0xFF0000FFu});
  const struct {
    const char* name;
    D3DRESOURCETYPE type;
  } rows[] = {{"CubeSky", D3DRTYPE_CUBETEXTURE}, {"cubesea", D3DRTYPE_CUBETEXTURE}, {"Sky", D3DRTYPE_TEXTURE}};
  for (const auto& row : rows) {
    IDirect3DBaseTexture8* texture = record.LocateTexture(row.name);
    ASSERT_NE(texture, nullptr) << row.name;
    EXPECT_EQ(texture->GetType(), row.type) << row.name;
  }
  // A cube name over a plain image fails silently.
  LogCapture log;
  folder.Dds("CubeFlat", 2, {0xFF0000FFu});
  EXPECT_EQ(record.LocateTexture("CubeFlat"), nullptr);
  EXPECT_TRUE(log.lines.empty()) << log.Text();
}

// A warning: an --alerts run shows it in a box. A damaged image says it is damaged
// (a PNG with one byte changed, wherever: never that memory ran out), and a folder
// bearing an image's name is named as such, not taken for a missing texture.
TEST_F(RenderTextureTest, ACorruptImageIsLoggedWithItsReasonAndNotReplaced) {
  struct Case {
    const char* what;
    std::function<void(ScratchTextures&)> make;
    std::string said;  // after the folder's path
  } cases[] = {
      {"a short tga", [](ScratchTextures& f) { f.Write("a/rock.tga", {1, 2, 3, 4, 5}); },
       "D3DXCreateTextureFromFileA failed (Invalid data): {}/a/rock.tga; the model is drawn without this texture"},
      {"a png whose header has a byte changed", [](ScratchTextures& f) { f.Png("a/rock", 2, 2, 0xFF00FF00u); },
       "D3DXCreateTextureFromFileA failed (Invalid data): {}/a/rock.png; the model is drawn without this texture"},
      {"a folder named as the image", [](ScratchTextures& f) { f.PathOf("a/rock.tga/inside"); },
       "Texture \"rock\": {}/a/rock.tga is a folder, not an image; the model is drawn without this texture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t at : {size_t(13), size_t(20), size_t(29), size_t(33), size_t(40), size_t(45), size_t(50), size_t(60)}) {
      LogCapture log;
      ScratchTextures folder;
      c.make(folder);
      if (std::string(c.what).find("png") != std::string::npos) {
        // One byte of the image changed: IHDR, its check sum, the pixel chunk.
        const std::string path = folder.PathOf("a/rock.png");
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(d3dx8::ReadWholeFile(path.c_str(), &bytes));
        if (at >= bytes.size()) continue;
        bytes[at] ^= 0x5A;
        folder.Write("a/rock.png", bytes);
      } else if (at != 13) {
        continue;  // one run is enough
      }
      const bool isFolder = std::string(c.what).find("folder") != std::string::npos;
      if (!isFolder) folder.Write("b/rock.ppm", {'P', '3', ' ', '1', ' ', '1', ' ', '9', ' ', '1', ' ', '2', ' ', '3'});
      // (a later extension is not tried)
      CRenderEntity fresh;
      EXPECT_EQ(fresh.LocateTexture("rock"), nullptr) << "byte " << at;
      std::string said = c.said;
      said.replace(said.find("{}"), 2, folder.PathOf(""));
      said.replace(said.find("//"), 2, "/");
      EXPECT_EQ(CountLogged(log, "[Warning] " + said), 1) << "byte " << at << "\n" << log.Text();
      EXPECT_EQ(fresh.LocateTexture("rock"), nullptr);
      EXPECT_EQ(CountLogged(log, "[Warning]"), 1) << "said once";
      fresh.RenderRelease();
    }
  }
}

TEST_F(RenderTextureTest, WithoutAWorkspaceOrItsFolderNothingIsFound) {
  EXPECT_EQ(record.LocateTexture("rock"), nullptr);
  EXPECT_EQ(record.textureNames.GetCount(), 1u) << "remembered as a miss";
  ScratchTextures folder(false);
  EXPECT_STREQ(folder.workspace->OrbWorkspaceGetTexturesRoot(), "");
  folder.Png("stone", 2, 2, 0xFF0000FFu);
  EXPECT_STREQ(*RenderFindTextureFile("stone"), "");
}

TEST_F(RenderTextureTest, NamesThatAreNotBareReachNoFile) {
  LogCapture log;
  ScratchTextures folder;
  folder.Png("inner/secret", 2, 2, 0xFF0000FFu);
  folder.Png("rock", 2, 2, 0xFF0000FFu);
  const char* names[] = {"inner/secret", "inner\\secret", "../rock", "..\\rock", "C:rock", "*", "ro?k", "r*"};
  for (const char* name : names) {
    EXPECT_STREQ(*RenderFindTextureFile(name), "") << name;
    for (int ask = 0; ask < 2; ++ask) EXPECT_EQ(record.LocateTexture(name), nullptr) << name;
    EXPECT_EQ(CountLogged(log, std::string("Texture name \"") + name + "\" is not a bare name", true), 1) << name;
  }
  EXPECT_NE(record.LocateTexture("rock"), nullptr);
}
