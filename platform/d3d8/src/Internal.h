// The objects behind the interfaces of the Direct3D 8 layer. Internal.
#pragma once

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "d3d8/TestControl.h"
#include "d3d8/d3d8.h"

namespace d3d8::detail {

class Device;

// --- Control (Control.cpp) ---------------------------------------------------

// True when a FailCall rule matches the call (and counts it down).
bool ShouldFail(const char* name, uint32_t qualifier = kAny);
bool LogEnabled();
void LogCall(const char* name, std::initializer_list<uint32_t> args);
// Keeps `size` bytes from `bytes` with the call logged last, when the log keeps data.
void LogCallData(const void* bytes, uint64_t size);
inline uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
inline uint32_t Low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
// Devices alive, for the lose/restore controls and Reset.
void RegisterDevice(Device* device);
void UnregisterDevice(Device* device);
void ForEachDevice(void (*fn)(Device*));

// --- Formats -------------------------------------------------------------------

bool IsDisplayFormat(D3DFORMAT f);
bool IsTextureFormat(D3DFORMAT f);
bool IsDepthFormat(D3DFORMAT f);
// Bytes of one vertex of the format, 0 when the format has fields we do not read.
UINT FvfStride(DWORD fvf);

// --- Reference counting -------------------------------------------------------------

template <class Interface>
class RefCounted : public Interface {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ULONG refs_ = 1;
};

// --- Factory (Direct3D.cpp) ---------------------------------------------------------

class Factory final : public RefCounted<IDirect3D8> {
 public:
  explicit Factory(const Config& config) : config_(config) {}
  Factory(const Factory&) = delete;
  Factory& operator=(const Factory&) = delete;

  UINT GetAdapterCount() override;
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) override;
  UINT GetAdapterModeCount(UINT adapter) override;
  HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override;
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                          BOOL windowed) override;
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                 D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                       D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) override;

  const Config& config() const { return config_; }
  bool ModeExists(UINT adapter, UINT width, UINT height, D3DFORMAT format) const;
  bool Windowable(UINT adapter, D3DFORMAT format) const;

 private:
  ~Factory() override = default;
  Config config_;
};

// --- Resources (Resources.cpp) -------------------------------------------------------

// What every resource shares: its device (referenced), pool and video memory use.
class ResourceCore {
 public:
  ResourceCore(Device* device, D3DPOOL pool, uint64_t bytes);
  ~ResourceCore();
  ResourceCore(const ResourceCore&) = delete;
  ResourceCore& operator=(const ResourceCore&) = delete;
  Device* device() const { return device_; }
  D3DPOOL pool() const { return pool_; }

 private:
  Device* device_;
  D3DPOOL pool_;
  uint64_t bytes_;  // counted against video memory (default and managed pools)
};

// Bytes locked from a buffer: the lock protocol of vertex and index buffers.
class BufferStore {
 public:
  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags, bool dynamic);
  HRESULT Unlock();
  std::vector<uint8_t> bytes;
  bool locked = false;
};

class VertexBuffer final : public RefCounted<IDirect3DVertexBuffer8> {
 public:
  VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
  HRESULT GetDevice(IDirect3DDevice8** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
  const std::vector<uint8_t>& bytes() const { return store_.bytes; }

 private:
  ~VertexBuffer() override;
  ResourceCore core_;
  BufferStore store_;
  DWORD usage_, fvf_;
};

class IndexBuffer final : public RefCounted<IDirect3DIndexBuffer8> {
 public:
  IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  HRESULT GetDevice(IDirect3DDevice8** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
  const std::vector<uint8_t>& bytes() const { return store_.bytes; }
  D3DFORMAT format() const { return format_; }

 private:
  ~IndexBuffer() override;
  ResourceCore core_;
  BufferStore store_;
  DWORD usage_;
  D3DFORMAT format_;
};

// One mip level of a 32-bit texture: pixels 0xAARRGGBB, the top row first.
struct MipLevel {
  UINT width = 0, height = 0;
  std::vector<uint32_t> pixels;
  bool locked = false;
};

// The levels of a plain texture, or of one cube face.
struct MipChain {
  std::vector<MipLevel> levels;
};

// The sampler's view of a texture: chains (1 or 6), format.
struct TextureData {
  bool cube = false;
  bool hasAlpha = false;  // A8R8G8B8; X8R8G8B8 reads alpha as 1
  std::array<MipChain, 6> faces;
  int faceCount = 1;
};

class Texture final : public RefCounted<IDirect3DTexture8> {
 public:
  Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
          uint64_t bytes, std::vector<uint32_t>* level0 = nullptr);
  HRESULT GetDevice(IDirect3DDevice8** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return static_cast<DWORD>(data_.faces[0].levels.size()); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;
  const TextureData& data() const { return data_; }

 private:
  ~Texture() override;
  ResourceCore core_;
  TextureData data_;
  DWORD usage_;
  D3DFORMAT format_;
};

class CubeTexture final : public RefCounted<IDirect3DCubeTexture8> {
 public:
  CubeTexture(Device* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
              uint64_t bytes);
  HRESULT GetDevice(IDirect3DDevice8** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  DWORD GetLevelCount() override { return static_cast<DWORD>(data_.faces[0].levels.size()); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                   DWORD flags) override;
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
  const TextureData& data() const { return data_; }

 private:
  ~CubeTexture() override;
  ResourceCore core_;
  TextureData data_;
  DWORD usage_;
  D3DFORMAT format_;
};

// Number of levels of a full chain down to 1 x 1.
UINT FullChainLength(UINT width, UINT height);
// Lays out levels of a chain starting at width x height; levels 0 is the full chain.
// level0, when given, becomes the pixels of level 0 (moved; sized width x height).
void BuildChain(MipChain& chain, UINT width, UINT height, UINT levels, std::vector<uint32_t>* level0 = nullptr);
HRESULT LockLevel(MipChain& chain, UINT level, D3DLOCKED_RECT* locked, const RECT* rect);
HRESULT UnlockLevel(MipChain& chain, UINT level);
// The texture data of a base texture of this layer, or null.
const TextureData* TextureDataOf(IDirect3DBaseTexture8* texture);

}  // namespace d3d8::detail
