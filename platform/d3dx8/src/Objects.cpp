// Buffers and fonts.
#include <cstring>
#include <new>
#include <vector>

#include "d3dx8/d3dx8.h"

namespace {

// A reference-counted array of size zero bytes. It is created with one reference, and the Release
// that brings the count to zero deletes it, which is why the destructor is private.
class Buffer final : public ID3DXBuffer {
 public:
  explicit Buffer(DWORD size) : bytes_(size, 0) {}
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  void* GetBufferPointer() override { return bytes_.data(); }
  DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

 private:
  ~Buffer() override = default;
  std::vector<uint8_t> bytes_;
  ULONG refs_ = 1;
};

class Font final : public ID3DXFont {
 public:
  // Takes a reference on the device for the font's whole lifetime; the destructor gives it back.
  Font(IDirect3DDevice8* device, HFONT font) : device_(device), font_(font) { device_->AddRef(); }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  // The device handed out carries a new reference that the caller must release.
  HRESULT GetDevice(IDirect3DDevice8** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
  }
  HFONT GetFontHandle() override { return font_; }

 private:
  ~Font() override { device_->Release(); }
  IDirect3DDevice8* device_;
  HFONT font_;  // not owned: the caller's (a stock font needs no deleting)
  ULONG refs_ = 1;
};

}  // namespace

HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  // A size too large to allocate surfaces as bad_alloc and becomes E_OUTOFMEMORY, with *buffer
  // left unset.
  try {
    *buffer = new Buffer(size);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return D3D_OK;
}

// The new font starts with one reference, owned by the caller.
HRESULT D3DXCreateFont(IDirect3DDevice8* device, HFONT font, ID3DXFont** out) {
  if (!device || !font || !out) return D3DERR_INVALIDCALL;
  *out = new Font(device, font);
  return D3D_OK;
}
