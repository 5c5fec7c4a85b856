// Vertex and index buffers and textures.
#include "Device.h"

namespace d3d8::detail {

// Holds a device reference for the resource's whole life and reports its pool and byte count to
// the device. The destructor reports the same pool and count back, so the device's tallies
// balance.
ResourceCore::ResourceCore(Device* device, D3DPOOL pool, uint64_t bytes)
    : device_(device), pool_(pool), bytes_(bytes) {
  device_->AddRef();
  device_->ResourceMade(pool_, bytes_);
}

ResourceCore::~ResourceCore() {
  // ResourceGone runs before Release, because the reference this resource holds may be the one
  // keeping the device alive.
  device_->ResourceGone(pool_, bytes_);
  device_->Release();
}

namespace {

// Adds a reference for the caller, who must release it. A null out fails before any reference is
// taken.
HRESULT HandOutDevice(Device* device, IDirect3DDevice8** out) {
  if (!out) return D3DERR_INVALIDCALL;
  device->AddRef();
  *out = device;
  return D3D_OK;
}

}  // namespace

// --- Buffers -----------------------------------------------------------------------

HRESULT BufferStore::Lock(UINT offset, UINT size, BYTE** data, DWORD flags, bool dynamic) {
  // A buffer takes one lock at a time; a second Lock before Unlock fails.
  if (!data || locked) return D3DERR_INVALIDCALL;
  const uint64_t length = bytes.size();
  // A size of 0 locks from offset to the end, so offset may equal the length. For a 100-byte
  // buffer, offset 100 with size 0 passes, but offset 90 with size 20 fails because 110 > 100.
  if (size == 0) {
    if (offset > length) return D3DERR_INVALIDCALL;
  } else if (static_cast<uint64_t>(offset) + size > length) {
    return D3DERR_INVALIDCALL;
  }
  // Discard and no-overwrite are promises about data the card may still read;
  // drawing here is finished when the draw returns, so the bytes stay as they were.
  if ((flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) == (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE))
    return D3DERR_INVALIDCALL;
  // DISCARD is refused on buffers created without D3DUSAGE_DYNAMIC.
  if ((flags & D3DLOCK_DISCARD) && !dynamic) return D3DERR_INVALIDCALL;
  locked = true;
  *data = bytes.data() + offset;
  return D3D_OK;
}

HRESULT BufferStore::Unlock() {
  if (!locked) return D3DERR_INVALIDCALL;
  locked = false;
  return D3D_OK;
}

// System-memory buffers count as 0 bytes in the device's tally. Their storage is still length
// zero-filled bytes.
VertexBuffer::VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : core_(device, pool, pool == D3DPOOL_SYSTEMMEM ? 0 : length), usage_(usage), fvf_(fvf) {
  store_.bytes.assign(length, 0);
}

// Unbind runs while the buffer is still whole; core_ is destroyed after this body and only then
// releases the device.
VertexBuffer::~VertexBuffer() { core_.device()->Unbind(this); }

HRESULT VertexBuffer::GetDevice(IDirect3DDevice8** device) { return HandOutDevice(core_.device(), device); }

HRESULT VertexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
  LogCall("VertexBuffer::Lock", {offset, size, flags});
  // A forced failure returns before the store is touched, so the buffer stays unlocked.
  if (ShouldFail("Lock")) return D3DERR_INVALIDCALL;
  return store_.Lock(offset, size, data, flags, usage_ & D3DUSAGE_DYNAMIC);
}

HRESULT VertexBuffer::Unlock() {
  LogCall("VertexBuffer::Unlock", {});
  return store_.Unlock();
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, core_.pool(), static_cast<UINT>(store_.bytes.size()),
           fvf_};
  return D3D_OK;
}

IndexBuffer::IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : core_(device, pool, pool == D3DPOOL_SYSTEMMEM ? 0 : length), usage_(usage), format_(format) {
  store_.bytes.assign(length, 0);
}

IndexBuffer::~IndexBuffer() { core_.device()->Unbind(this); }

HRESULT IndexBuffer::GetDevice(IDirect3DDevice8** device) { return HandOutDevice(core_.device(), device); }

HRESULT IndexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
  LogCall("IndexBuffer::Lock", {offset, size, flags});
  if (ShouldFail("Lock")) return D3DERR_INVALIDCALL;
  return store_.Lock(offset, size, data, flags, usage_ & D3DUSAGE_DYNAMIC);
}

HRESULT IndexBuffer::Unlock() {
  LogCall("IndexBuffer::Unlock", {});
  return store_.Unlock();
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = {format_, D3DRTYPE_INDEXBUFFER, usage_, core_.pool(), static_cast<UINT>(store_.bytes.size())};
  return D3D_OK;
}

// --- Textures ------------------------------------------------------------------------

UINT FullChainLength(UINT width, UINT height) {
  // Counts halvings until both sides reach 1, with each side stopping at 1. For 8x2 the levels are
  // 8x2, 4x1, 2x1 and 1x1, giving 4.
  UINT n = 1;
  while (width > 1 || height > 1) {
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    ++n;
  }
  return n;
}

void BuildChain(MipChain& chain, UINT width, UINT height, UINT levels, std::vector<uint32_t>* level0) {
  UINT full = FullChainLength(width, height);
  // Zero or too many levels means the full chain. An 8x2 texture asked for 10 levels gets 4.
  if (levels == 0 || levels > full) levels = full;
  chain.levels.resize(levels);
  for (UINT i = 0; i < levels; ++i) {
    chain.levels[i].width = width;
    chain.levels[i].height = height;
    // The caller's level-0 pixels are moved in, leaving its vector moved-from. Every other level
    // starts zero-filled.
    if (i == 0 && level0)
      chain.levels[0].pixels = std::move(*level0);
    else
      chain.levels[i].pixels.assign(static_cast<size_t>(width) * height, 0);
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
  }
}

HRESULT LockLevel(MipChain& chain, UINT level, D3DLOCKED_RECT* locked, const RECT* rect) {
  // Each level has its own lock flag, so different levels, or faces, may be locked at once.
  if (!locked || level >= chain.levels.size()) return D3DERR_INVALIDCALL;
  MipLevel& l = chain.levels[level];
  if (l.locked) return D3DERR_INVALIDCALL;
  LONG x = 0, y = 0;
  if (rect) {
    // The rectangle must be non-empty and lie inside the level; right and bottom are exclusive.
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        rect->right > static_cast<LONG>(l.width) || rect->bottom > static_cast<LONG>(l.height))
      return D3DERR_INVALIDCALL;
    x = rect->left;
    y = rect->top;
  }
  l.locked = true;
  // Texels are 32-bit, so the pitch is 4 bytes per texel.
  locked->Pitch = static_cast<INT>(l.width * 4);
  // The offset counts uint32_t texels. For a 16-wide level with rect left 2 and top 3, pBits lands
  // 3*16+2 = 50 texels, or 200 bytes, in.
  locked->pBits = l.pixels.data() + static_cast<size_t>(y) * l.width + x;
  return D3D_OK;
}

HRESULT UnlockLevel(MipChain& chain, UINT level) {
  if (level >= chain.levels.size() || !chain.levels[level].locked) return D3DERR_INVALIDCALL;
  chain.levels[level].locked = false;
  return D3D_OK;
}

namespace {

D3DSURFACE_DESC LevelDesc(const MipLevel& l, D3DFORMAT format, DWORD usage, D3DPOOL pool) {
  // The size is 4 bytes per texel, matching the pitch LockLevel hands out.
  return {format, D3DRTYPE_SURFACE, usage, pool, l.width * l.height * 4, l.width, l.height};
}

}  // namespace

Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                 uint64_t bytes, std::vector<uint32_t>* level0)
    : core_(device, pool, bytes), usage_(usage), format_(format) {
  // Only A8R8G8B8 keeps texel alpha; other formats sample with alpha 1.
  data_.hasAlpha = format == D3DFMT_A8R8G8B8;
  // A plain texture uses only faces[0].
  BuildChain(data_.faces[0], width, height, levels, level0);
}

Texture::~Texture() { core_.device()->Unbind(static_cast<IDirect3DBaseTexture8*>(this)); }

HRESULT Texture::GetDevice(IDirect3DDevice8** device) { return HandOutDevice(core_.device(), device); }

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level >= data_.faces[0].levels.size()) return D3DERR_INVALIDCALL;
  *desc = LevelDesc(data_.faces[0].levels[level], format_, usage_, core_.pool());
  return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
  if (ShouldFail("LockRect")) return D3DERR_INVALIDCALL;
  return LockLevel(data_.faces[0], level, locked, rect);
}

HRESULT Texture::UnlockRect(UINT level) { return UnlockLevel(data_.faces[0], level); }

CubeTexture::CubeTexture(Device* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                         uint64_t bytes)
    : core_(device, pool, bytes), usage_(usage), format_(format) {
  data_.cube = true;
  // A cube's six faces each get their own square chain with the same level count.
  data_.faceCount = 6;
  data_.hasAlpha = format == D3DFMT_A8R8G8B8;
  for (MipChain& f : data_.faces) BuildChain(f, edge, edge, levels);
}

CubeTexture::~CubeTexture() { core_.device()->Unbind(static_cast<IDirect3DBaseTexture8*>(this)); }

HRESULT CubeTexture::GetDevice(IDirect3DDevice8** device) { return HandOutDevice(core_.device(), device); }

HRESULT CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level >= data_.faces[0].levels.size()) return D3DERR_INVALIDCALL;
  *desc = LevelDesc(data_.faces[0].levels[level], format_, usage_, core_.pool());
  return D3D_OK;
}

HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
  // The face is checked before it indexes faces, so a bad value fails instead of reading past the
  // array.
  if (face > D3DCUBEMAP_FACE_NEGATIVE_Z) return D3DERR_INVALIDCALL;
  if (ShouldFail("LockRect")) return D3DERR_INVALIDCALL;
  return LockLevel(data_.faces[face], level, locked, rect);
}

HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
  if (face > D3DCUBEMAP_FACE_NEGATIVE_Z) return D3DERR_INVALIDCALL;
  return UnlockLevel(data_.faces[face], level);
}

// Returns null for a null texture or any other resource type; the pipeline treats null as
// untextured.
const TextureData* TextureDataOf(IDirect3DBaseTexture8* texture) {
  if (!texture) return nullptr;
  switch (texture->GetType()) {
    case D3DRTYPE_TEXTURE:
      // The cast goes first to the interface that GetType names, then to the class, so the pointer
      // is adjusted through the right base.
      return &static_cast<Texture*>(static_cast<IDirect3DTexture8*>(texture))->data();
    case D3DRTYPE_CUBETEXTURE:
      return &static_cast<CubeTexture*>(static_cast<IDirect3DCubeTexture8*>(texture))->data();
    default:
      return nullptr;
  }
}

}  // namespace d3d8::detail
