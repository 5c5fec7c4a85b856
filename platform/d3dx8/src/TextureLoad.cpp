// Textures from image files: reading the file, decoding it, filling a texture and
// its mip chain.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>

#include "Decode.h"
#include "d3d8/Extensions.h"

namespace d3dx8 {
namespace {

// The largest image file read: a 8192 x 8192 map of 32-bit texels, uncompressed,
// with its mip chain, is under 512 MiB.
constexpr size_t kMaxFileBytes = size_t{512} << 20;

// The level below src (w x h) by a 2 x 2 box filter; odd edges repeat their last texel.
void HalveInto(const uint32_t* src, int w, int h, uint32_t* dst, int dw, int dh) {
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
      const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
      const uint32_t p[4] = {src[size_t(y0) * w + x0], src[size_t(y0) * w + x1], src[size_t(y1) * w + x0],
                             src[size_t(y1) * w + x1]};
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = ((p[0] >> shift) & 0xFF) + ((p[1] >> shift) & 0xFF) + ((p[2] >> shift) & 0xFF) +
                       ((p[3] >> shift) & 0xFF);
        out |= ((sum + 2) / 4) << shift;
      }
      dst[size_t(y) * dw + x] = out;
    }
}

// Copies surface (w x h) into a locked level.
void CopyIn(const D3DLOCKED_RECT& r, const uint32_t* src, UINT w, UINT h) {
  for (UINT y = 0; y < h; ++y)
    std::memcpy(static_cast<uint8_t*>(r.pBits) + size_t(y) * r.Pitch, src + size_t(y) * w, size_t(w) * 4);
}

std::string NativePath(const char* path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

}  // namespace

namespace {

// Appends what `fd` gives from its current place up to `limit` bytes in all to
// `bytes`, growing with what arrives rather than with what the size claims (a file
// that grows meanwhile still stops at the limit). False on a read error or past
// the limit.
bool ReadUpTo(int fd, size_t limit, std::vector<uint8_t>* bytes) {
  uint8_t chunk[65536];
  while (bytes->size() < limit) {
    const ssize_t n = read(fd, chunk, std::min(sizeof chunk, limit - bytes->size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  return true;
}

// A regular file at `path` (either separator) opened without waiting on it, with
// its size; -1 when missing, unreadable or not a regular file.
int OpenRegular(const char* path, uint64_t* size) {
  const std::string native = NativePath(path);
  const int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  *size = uint64_t(st.st_size);
  return fd;
}

}  // namespace

HRESULT LoadImage(const char* path, DecodedImage* image) {
  // The size first, then the header, and only then the rest of the file: a file
  // whose header no decoder would take is refused from its first bytes.
  uint64_t size = 0;
  const int fd = OpenRegular(path, &size);
  if (fd < 0) return D3DERR_NOTAVAILABLE;
  struct CloseFd {
    int fd;
    ~CloseFd() { close(fd); }
  } closer{fd};
  if (size > kMaxFileBytes) return D3DERR_NOTAVAILABLE;
  try {
    std::vector<uint8_t> bytes;
    if (!ReadUpTo(fd, kImageHeaderBytes, &bytes)) return D3DERR_NOTAVAILABLE;
    HRESULT hr = CheckImageHeader(bytes.data(), bytes.size());
    if (hr != D3D_OK) return hr;
    if (!ReadUpTo(fd, kMaxFileBytes + 1, &bytes) || bytes.size() > kMaxFileBytes) return D3DERR_NOTAVAILABLE;
    return DecodeImage(bytes.data(), bytes.size(), image);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes) {
  uint64_t size = 0;
  const int fd = OpenRegular(path, &size);
  if (fd < 0) return false;
  // A file larger than any image read is refused from its size, unread.
  bytes->clear();
  const bool read = size <= kMaxFileBytes && ReadUpTo(fd, kMaxFileBytes + 1, bytes) && bytes->size() <= kMaxFileBytes;
  close(fd);
  return read;
}

HRESULT CreateTextureFromImage(IDirect3DDevice8* device, DecodedImage& image, bool withMips,
                               IDirect3DTexture8** texture) {
  if (!device || !texture || image.cube || image.surfaces.empty()) return D3DERR_INVALIDCALL;
  const D3DFORMAT format = image.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  const UINT levels = image.levels > 1 ? UINT(image.levels) : (withMips ? 0u : 1u);
  IDirect3DTexture8* t = nullptr;
  HRESULT hr = d3d8::CreateTextureFromPixels(device, UINT(image.width), UINT(image.height), levels, format,
                                             D3DPOOL_MANAGED, std::move(image.surfaces[0]), &t);
  if (hr != D3D_OK) return hr;
  const DWORD count = t->GetLevelCount();
  std::vector<uint32_t> scratch;
  for (DWORD l = 0; l < count; ++l) {
    D3DSURFACE_DESC d{};
    D3DLOCKED_RECT r{};
    t->GetLevelDesc(l, &d);
    if (t->LockRect(l, &r, nullptr, 0) != D3D_OK) {
      t->Release();
      return D3DERR_INVALIDCALL;
    }
    if (l == 0) {
      // Level 0 already holds the image.
    } else if (l < DWORD(image.levels)) {
      CopyIn(r, image.surfaces[l].data(), d.Width, d.Height);
    } else {
      // Box-filter the level above, read back from the texture itself.
      D3DSURFACE_DESC up{};
      D3DLOCKED_RECT ur{};
      t->GetLevelDesc(l - 1, &up);
      t->LockRect(l - 1, &ur, nullptr, 0);
      HalveInto(static_cast<const uint32_t*>(ur.pBits), int(up.Width), int(up.Height),
                static_cast<uint32_t*>(r.pBits), int(d.Width), int(d.Height));
      t->UnlockRect(l - 1);
    }
    t->UnlockRect(l);
  }
  *texture = t;
  return D3D_OK;
}

}  // namespace d3dx8

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* device, LPCSTR path, IDirect3DTexture8** texture) {
  if (!device || !path || !texture) return D3DERR_INVALIDCALL;
  d3dx8::DecodedImage image;
  HRESULT hr = d3dx8::LoadImage(path, &image);
  if (hr != D3D_OK) return hr;
  if (image.cube) return D3DXERR_INVALIDDATA;
  return d3dx8::CreateTextureFromImage(device, image, true, texture);
}

HRESULT D3DXCreateCubeTextureFromFileA(IDirect3DDevice8* device, LPCSTR path, IDirect3DCubeTexture8** texture) {
  using namespace d3dx8;
  if (!device || !path || !texture) return D3DERR_INVALIDCALL;
  DecodedImage image;
  HRESULT hr = LoadImage(path, &image);
  if (hr != D3D_OK) return hr;
  if (!image.cube) return D3DXERR_INVALIDDATA;
  const D3DFORMAT format = image.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  const UINT levels = image.levels > 1 ? UINT(image.levels) : 0u;
  IDirect3DCubeTexture8* t = nullptr;
  hr = device->CreateCubeTexture(UINT(image.width), levels, 0, format, D3DPOOL_MANAGED, &t);
  if (hr != D3D_OK) return hr;
  for (int f = 0; f < 6; ++f) {
    const auto face = static_cast<D3DCUBEMAP_FACES>(f);
    for (DWORD l = 0; l < t->GetLevelCount(); ++l) {
      D3DSURFACE_DESC d{};
      D3DLOCKED_RECT r{};
      t->GetLevelDesc(l, &d);
      t->LockRect(face, l, &r, nullptr, 0);
      if (l < DWORD(image.levels)) {
        CopyIn(r, image.surfaces[size_t(f) * image.levels + l].data(), d.Width, d.Height);
      } else {
        D3DSURFACE_DESC up{};
        D3DLOCKED_RECT ur{};
        t->GetLevelDesc(l - 1, &up);
        t->LockRect(face, l - 1, &ur, nullptr, 0);
        HalveInto(static_cast<const uint32_t*>(ur.pBits), int(up.Width), int(up.Height),
                  static_cast<uint32_t*>(r.pBits), int(d.Width), int(d.Height));
        t->UnlockRect(face, l - 1);
      }
      t->UnlockRect(face, l);
    }
  }
  *texture = t;
  return D3D_OK;
}
