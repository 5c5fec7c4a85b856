// Texture loading from files, cube maps, result codes, matrices, declarations and
// fonts, on a device of the Direct3D layer.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImageBytes.h"
#include "d3d8/TestControl.h"
#include "d3dx8/ImageDecoder.h"
#include "d3dx8/d3dx8.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

using namespace d3dx8test;

namespace {

class D3DXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::ScriptedUser::Reset();
    d3d8::Reset();
    device = d3d8::CreateWindowedDevice(32, 32, true, false, &window, &d3d);
    ASSERT_TRUE(device);
    // The test's files go in a folder of its own, gone when it ends.
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the trailing XXXXXX in place, so after the call `pattern` holds the name of
    // the folder it made; an empty TMPDIR falls back to /tmp just as an unset one does.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/trv-textures-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // The fixture owns the only reference it expects to be left on the device, so a test that
    // takes extra references must give them back, or this count is not 0.
    EXPECT_EQ(device->Release(), 0u);
    d3d->Release();
    DestroyWindow(window);
    d3d8::Reset();
    std::error_code ec;
    // The error_code form of remove_all reports a failure in `ec` instead of throwing, so cleanup
    // cannot turn a passing test into a crash.
    std::filesystem::remove_all(dir, ec);
  }
  // Names may hold a subfolder ("sub/grey.ppm"), which the caller must create first, since the
  // stream does not make folders and silently writes nothing.
  std::string Write(const std::string& name, const Bytes& bytes) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }

  HWND window = nullptr;
  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
  std::string dir;
};

// Pitch is in bytes and each texel is 4, so row y starts at y * Pitch / 4 texels; a level 3 texels
// wide with a 16-byte pitch puts (2, 1) at index 6.
uint32_t Texel(IDirect3DTexture8* t, UINT level, int x, int y) {
  D3DLOCKED_RECT r{};
  t->LockRect(level, &r, nullptr, 0);
  uint32_t v = static_cast<const uint32_t*>(r.pBits)[y * (r.Pitch / 4) + x];
  t->UnlockRect(level);
  return v;
}

TEST_F(D3DXTest, TexturesKeepTheirSizeFormatAndMips) {
  // A 6 x 4 image of one colour with a white texel at (0, 0); the white is what makes the first
  // mip level's corner differ from the rest.
  std::vector<uint32_t> pixels(6 * 4, 0xFF204060u);
  pixels[0] = 0xFFFFFFFFu;
  std::vector<uint32_t> alpha(4, 0x80FF0000u);
  struct Case {
    std::string name;
    Bytes bytes;
    UINT width, height, levels;
    D3DFORMAT format;
  } cases[] = {
      {"plain.png", Png(6, 4, pixels, PNG_COLOR_TYPE_RGB, 8, false), 6, 4, 3, D3DFMT_X8R8G8B8},
      {"alpha.png", Png(2, 2, alpha, PNG_COLOR_TYPE_RGB_ALPHA, 8, false), 2, 2, 2, D3DFMT_A8R8G8B8},
      {"mips.dds", [] {
         // The header declares 2 levels of 2 x 2, so 4 texels for level 0 and 1 for the 1 x 1
         // level follow: 5 in all.
         Bytes b = DdsHeader(2, 2, 2, kPfRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0);
         for (int i = 0; i < 5; ++i) Put32(b, 0xFF102030u);
         return b;
       }(), 2, 2, 2, D3DFMT_X8R8G8B8},
      {"one.ppm", Text("P3 1 1 255 1 2 3"), 1, 1, 1, D3DFMT_X8R8G8B8},
  };
  for (const Case& c : cases) {
    std::string path = Write(c.name, c.bytes);
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(device, path.c_str(), &t), D3D_OK) << c.name;
    D3DSURFACE_DESC d{};
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, c.width) << c.name;
    EXPECT_EQ(d.Height, c.height) << c.name;
    EXPECT_EQ(d.Format, c.format) << c.name;
    EXPECT_EQ(d.Pool, D3DPOOL_MANAGED) << c.name;
    // Level counts are the full chain down to 1 x 1: 6 x 4, 3 x 2, 1 x 1 gives 3; 2 x 2, 1 x 1
    // gives 2; a 1 x 1 image has 1.
    EXPECT_EQ(t->GetLevelCount(), c.levels) << c.name;
    t->Release();
  }
  // The box filter: the 6 x 4 image's 3 x 2 level averages the white corner in.
  IDirect3DTexture8* t = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(device, (dir + "/plain.png").c_str(), &t), D3D_OK);
  // Per channel, with the result rounded: red (3 x 0x20 + 0xFF) / 4 = 351 / 4 = 87.75 becomes
  // 0x58, green 447 / 4 becomes 0x70, blue 543 / 4 becomes 0x88.
  EXPECT_EQ(Texel(t, 1, 0, 0), 0xFF587088u);  // (3 x 0x204060 + white) / 4
  // Texel (2, 1) of level 1 averages source texels x 4-5, y 2-3, none of them white, so the plain
  // colour comes through unchanged.
  EXPECT_EQ(Texel(t, 1, 2, 1), 0xFF204060u);
  t->Release();
}

TEST_F(D3DXTest, PathsTakeEitherSeparator) {
  mkdir((dir + "/sub").c_str(), 0755);
  // A one-pixel grey PGM of value 7, which the texture must hold as 0xFF070707, the grey repeated
  // in each colour channel with full alpha.
  Write("sub/grey.ppm", Text("P2 1 1 255 7"));
  struct Case {
    std::string path;
    HRESULT want;
  } cases[] = {
      {dir + "/sub/grey.ppm", D3D_OK},
      {dir + "\\sub\\grey.ppm", D3D_OK},
      {dir + "/sub/missing.ppm", D3DERR_NOTAVAILABLE},
      {dir + "/sub", D3DERR_NOTAVAILABLE},  // a folder is not an image
  };
  for (const Case& c : cases) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileA(device, c.path.c_str(), &t), c.want) << c.path;
    // Only successful cases leave `t` set, because it starts null each pass and the failing cases
    // must not fill it.
    if (t) {
      EXPECT_EQ(Texel(t, 0, 0, 0), 0xFF070707u);
      t->Release();
    }
  }
}

// The growth of this process's peak resident memory over `work`, in bytes (the
// peak is reset first, so earlier tests do not hide it).
template <typename Work>
uint64_t PeakGrowth(Work work) {
  // VmHWM is reported in kB after the field name; stoull skips the leading spaces and stops at "
  // kB". A missing line counts as 0.
  const auto peakKib = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6));
    return 0ull;
  };
  // Writing 5 to clear_refs resets the process's peak resident size to its current one.
  std::ofstream("/proc/self/clear_refs") << "5";
  const uint64_t before = peakKib();
  work();
  const uint64_t after = peakKib();
  // The difference is in KiB, so 2048 KiB of growth returns 2097152 bytes; a peak that did not
  // rise returns 0.
  return after > before ? (after - before) * 1024 : 0;
}

// Sparse files of gigabytes (they cost no disk) behind an image's first bytes: the
// size alone refuses them, before a byte is read. Once read until half a gigabyte
// had been taken.
TEST_F(D3DXTest, FilesLargerThanAnyImageAreRefusedUnread) {
  std::vector<uint32_t> px(4, 0xFF000000u);
  const Bytes png = Png(2, 2, px, PNG_COLOR_TYPE_RGB, 8, false);
  // One file of 1 GiB and one two bytes short of 4 GiB, just below 2^32; truncate grows the small
  // PNG into a sparse file of that size.
  for (uint64_t size : {uint64_t(1) << 30, (uint64_t(4) << 30) - 2}) {
    SCOPED_TRACE(size);
    const std::string path = Write("huge.png", png);
    ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0);
    IDirect3DTexture8* t = nullptr;
    std::vector<uint8_t> bytes{1, 2, 3};
    bool read = true;
    HRESULT result = D3D_OK;
    const uint64_t growth = PeakGrowth([&] {
      read = d3dx8::ReadWholeFile(path.c_str(), &bytes);
      result = D3DXCreateTextureFromFileA(device, path.c_str(), &t);
    });
    EXPECT_FALSE(read);
    EXPECT_EQ(result, D3DERR_NOTAVAILABLE);
    EXPECT_EQ(t, nullptr);
    // A read of either file would raise the peak by far more than this 100 MiB bound.
    EXPECT_LT(growth, uint64_t(100) << 20);
    unlink(path.c_str());
  }
}

// Sparse files of nearly 512 MiB (the most an image file may be) are judged from
// their first bytes: a header no decoder takes, or sides past the limits, refuses
// the file before the rest is read. Once read whole, at 14 seconds and half a
// gigabyte, before "Invalid data".
TEST_F(D3DXTest, HeadersAreJudgedBeforeTheRestIsRead) {
  Bytes bigPng = Png(2, 2, std::vector<uint32_t>(4, 0xFF000000u), PNG_COLOR_TYPE_RGB, 8, false);
  // PNG's 8-byte signature, the IHDR length and type put the big-endian width at bytes 16-19; here
  // it becomes 100000.
  for (int i = 0; i < 4; ++i) bigPng[16 + i] = uint8_t(100000u >> (24 - 8 * i));  // IHDR width
  // A JPEG 9000 wide, and one whose first scan comes before any frame header.
  Bytes wideJpeg = Jpeg(16, 16, std::vector<uint32_t>(256, 0xFF808080u), 3, false);
  // Walks the JPEG segments from after the start marker, stepping over each by its two-byte
  // big-endian length plus the two marker bytes, until the baseline frame header (0xC0) is found.
  for (size_t at = 2; at + 9 <= wideJpeg.size(); at += 2 + size_t(wideJpeg[at + 2] << 8 | wideJpeg[at + 3]))
    if (wideJpeg[at + 1] == 0xC0) {
      // In that segment the width follows marker, length, precision and height, at offsets 7 and
      // 8, big-endian.
      wideJpeg[at + 7] = 9000 >> 8, wideJpeg[at + 8] = 9000 & 0xFF;
      break;
    }
  const Bytes scanFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0xFF, 0xD9};
  struct Case {
    const char* name;
    Bytes head;
  } cases[] = {
      {"zeros", Bytes(64, 0)},
      {"a PNG 100000 wide", bigPng},
      {"a JPEG 9000 wide", wideJpeg},
      {"a JPEG without a frame header before its scan", scanFirst},
      {"a DDS of 9000 x 9000", DdsHeader(9000, 9000, 1, kPfRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0)},
      {"a TGA of type 0", TgaHeader(0, 8, 8, 24, 0)},
      {"a TGA of 16 bits of grey", TgaHeader(3, 8, 8, 16, 0)},
      {"a BMP 0 wide", BmpInfo(0, 8, 24, 0, 0)},
      {"a PPM 9000 wide", Text("P6 9000 2 255\n")},
  };
  // 4 KiB under 512 MiB, so the size check alone lets every file through and only the header can
  // refuse it.
  constexpr uint64_t kSize = (uint64_t(512) << 20) - 4096;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case is written under the same .png name whatever its contents, so a JPEG, DDS, TGA,
    // BMP or PPM head is refused under that name too.
    const std::string path = Write("default.png", c.head);
    ASSERT_EQ(truncate(path.c_str(), off_t(kSize)), 0);
    IDirect3DTexture8* t = nullptr;
    HRESULT result = D3D_OK;
    const uint64_t growth = PeakGrowth([&] { result = D3DXCreateTextureFromFileA(device, path.c_str(), &t); });
    EXPECT_EQ(result, D3DXERR_INVALIDDATA);
    EXPECT_EQ(t, nullptr);
    EXPECT_LT(growth, uint64_t(16) << 20);
    // The same bytes in memory are refused by the decoder for the same header.
    std::string whole, head;
    d3dx8::DecodedImage image;
    EXPECT_EQ(d3dx8::CheckImageHeader(c.head.data(), c.head.size(), &head), D3DXERR_INVALIDDATA);
    EXPECT_EQ(d3dx8::DecodeImage(c.head.data(), c.head.size(), &image, &whole), D3DXERR_INVALIDDATA);
    // The header check and the full decode must give the same message for the same bytes.
    EXPECT_EQ(head, whole);
    unlink(path.c_str());
  }
}

TEST_F(D3DXTest, ResultCodes) {
  // A TGA header of 4 x 4 at 24 bits with none of its pixel bytes, so the data runs out.
  std::string damaged = Write("damaged.tga", TgaHeader(2, 4, 4, 24, 0));
  std::string plain = Write("plain2.ppm", Text("P3 1 1 255 1 2 3"));
  Bytes cube6 = DdsHeader(2, 2, 1, kPfRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, kCube | kAllFaces);
  // 6 faces of 2 x 2 is 24 texels, each numbered by its place in the file, so the texel read back
  // shows which face and position it came from.
  for (int i = 0; i < 24; ++i) Put32(cube6, 0xFF000000u | uint32_t(i));
  std::string cube = Write("cubesky.dds", cube6);
  // One face flag is cleared from the set of all faces, leaving 5 faces, so 20 texels follow.
  Bytes cube5 = DdsHeader(2, 2, 1, kPfRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, kCube | (kAllFaces & ~0x400u));
  for (int i = 0; i < 20; ++i) Put32(cube5, 0);
  std::string five = Write("cubefive.dds", cube5);
  IDirect3DTexture8* t = nullptr;
  IDirect3DCubeTexture8* c = nullptr;
  EXPECT_EQ(D3DXCreateTextureFromFileA(device, damaged.c_str(), &t), D3DXERR_INVALIDDATA);
  EXPECT_EQ(D3DXCreateTextureFromFileA(nullptr, plain.c_str(), &t), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateTextureFromFileA(device, nullptr, &t), D3DERR_INVALIDCALL);
  // A complete cube map is still refused when a plain texture is asked for.
  EXPECT_EQ(D3DXCreateTextureFromFileA(device, cube.c_str(), &t), D3DXERR_INVALIDDATA);
  EXPECT_EQ(D3DXCreateCubeTextureFromFileA(device, plain.c_str(), &c), D3DXERR_INVALIDDATA);
  EXPECT_EQ(D3DXCreateCubeTextureFromFileA(device, five.c_str(), &c), D3DXERR_INVALIDDATA);
  EXPECT_EQ(D3DXCreateCubeTextureFromFileA(device, (dir + "/nothing.dds").c_str(), &c), D3DERR_NOTAVAILABLE);
  ASSERT_EQ(D3DXCreateCubeTextureFromFileA(device, cube.c_str(), &c), D3D_OK);
  // The file holds one level, yet the cube texture has the full chain of 2 x 2 and 1 x 1.
  EXPECT_EQ(c->GetLevelCount(), 2u);
  D3DLOCKED_RECT r{};
  c->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &r, nullptr, 0);
  // Face 5 starts after 5 faces of 4 texels, at texel 20, which is 0x14.
  EXPECT_EQ(static_cast<uint32_t*>(r.pBits)[0], 0xFF000014u);  // face 5, first texel
  c->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0);
  c->Release();
  // A texture larger than the video memory left.
  d3d8::Config small = d3d8::DefaultConfig();
  small.videoMemory = 16;
  // The config is set before Direct3DCreate8, so the new object and its device are the ones
  // limited to 16 of video memory; the fixture's device was made before and is unaffected.
  d3d8::SetConfig(small);
  IDirect3D8* tight = Direct3DCreate8(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.Windowed = TRUE;
  IDirect3DDevice8* d = nullptr;
  ASSERT_EQ(tight->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &d), D3D_OK);
  std::vector<uint32_t> px(16, 0xFF000000u);
  std::string big = Write("big.png", Png(4, 4, px, PNG_COLOR_TYPE_RGB, 8, false));
  EXPECT_EQ(D3DXCreateTextureFromFileA(d, big.c_str(), &t), D3DERR_OUTOFVIDEOMEMORY);
  d->Release();
  tight->Release();
}

TEST_F(D3DXTest, MatrixProductAndTranspose) {
  D3DXMATRIX a, b, out;
  for (int i = 0; i < 16; ++i) {
    a.m[i / 4][i % 4] = float(i + 1);
    // i % 5 == 0 picks indices 0, 5, 10 and 15, the diagonal of a 4 x 4 matrix.
    b.m[i / 4][i % 4] = float(i % 5 == 0 ? 1 : 0);  // identity
  }
  b.m[3][0] = 10;  // a translation in x, applied after a
  D3DXMatrixMultiply(&out, &a, &b);
  // out = a x b, so out[0][0] = a[0][0] x 1 + a[0][3] x 10 = 1 + 40, since row vectors put the
  // translation in the last row of b.
  EXPECT_FLOAT_EQ(out.m[0][0], 1 + 4 * 10);
  EXPECT_FLOAT_EQ(out.m[1][0], 5 + 8 * 10);
  // Column 3 of b is that of the identity, so out[2][3] is a[2][3], which is 12.
  EXPECT_FLOAT_EQ(out.m[2][3], 12);
  // Aliasing: out may be an input.
  D3DXMATRIX c = a;
  D3DXMatrixMultiply(&c, &c, &b);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(c.m[i / 4][i % 4], out.m[i / 4][i % 4]);
  D3DXMatrixTranspose(&c, &c);
  EXPECT_FLOAT_EQ(c.m[0][1], out.m[1][0]);
  EXPECT_FLOAT_EQ(c.m[3][2], out.m[2][3]);
}

TEST_F(D3DXTest, DeclarationOfTheRenderVertex) {
  DWORD decl[MAX_FVF_DECL_SIZE];
  ASSERT_EQ(D3DXDeclaratorFromFVF(0x2803D2, decl), D3D_OK);
  const DWORD want[] = {D3DVSD_STREAM(0),
                        D3DVSD_REG(0, D3DVSDT_FLOAT3),
                        D3DVSD_REG(3, D3DVSDT_FLOAT3),
                        D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                        D3DVSD_REG(6, D3DVSDT_D3DCOLOR),
                        D3DVSD_REG(7, D3DVSDT_FLOAT2),
                        D3DVSD_REG(8, D3DVSDT_FLOAT4),
                        D3DVSD_REG(9, D3DVSDT_FLOAT4),
                        D3DVSD_END()};
  // Their sizes add up to 72 bytes: 12 + 12 + 4 + 4 + 8 + 16 + 16.
  for (size_t i = 0; i < sizeof want / sizeof want[0]; ++i) EXPECT_EQ(decl[i], want[i]) << i;
  // The device takes it and reads 72-byte vertices with it.
  DWORD handle = 0;
  EXPECT_EQ(device->CreateVertexShader(decl, nullptr, &handle, 0), D3D_OK);
  EXPECT_EQ(D3DXDeclaratorFromFVF(D3DFVF_XYZRHW, decl), D3DERR_INVALIDCALL);
}

TEST_F(D3DXTest, FontKeepsItsDevice) {
  ID3DXFont* font = nullptr;
  HFONT gui = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  ASSERT_EQ(D3DXCreateFont(device, gui, &font), D3D_OK);
  EXPECT_EQ(font->GetFontHandle(), gui);
  // References on the device: 1 from the fixture, 1 more from the font, so this Release leaves 1.
  EXPECT_EQ(device->Release(), 1u);  // the font holds the other reference
  IDirect3DDevice8* d = nullptr;
  ASSERT_EQ(font->GetDevice(&d), D3D_OK);
  EXPECT_EQ(d, device);
  d->Release();
  // Puts the fixture's reference back; after the font's Release drops its own, TearDown's Release
  // reaches 0.
  device->AddRef();
  EXPECT_EQ(font->Release(), 0u);
  EXPECT_EQ(D3DXCreateFont(device, nullptr, &font), D3DERR_INVALIDCALL);
  ID3DXBuffer* buffer = nullptr;
  ASSERT_EQ(D3DXCreateBuffer(12, &buffer), D3D_OK);
  EXPECT_EQ(buffer->GetBufferSize(), 12u);
  EXPECT_EQ(buffer->Release(), 0u);
}

}  // namespace
