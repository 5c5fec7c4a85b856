// Our D3DX 8 helper layer: matrices, vertex declarations, buffers, fonts, texture
// loading from image files and the shader assembler, over our Direct3D 8 layer.
#pragma once

#include "d3d8/d3d8.h"
#include "win32/WinGdi.h"

#define D3DXERR_INVALIDDATA ((HRESULT)0x88760B59L)

// --- Matrices -----------------------------------------------------------------------

struct D3DXMATRIX : public D3DMATRIX {
  D3DXMATRIX() = default;
  explicit D3DXMATRIX(const D3DMATRIX& m) : D3DMATRIX(m) {}
};

// out = a * b (row vectors: a is applied first). out may be a or b. Returns out.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);
// out = the transpose of m; out may be m. Returns out.
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m);

// --- Declarations ---------------------------------------------------------------------

#define MAX_FVF_DECL_SIZE 20

// The vertex shader declaration that reads vertices of the format from stream 0:
// position v0, normal v3, diffuse v5, specular v6, texture set i in v7 + i.
// D3DERR_INVALIDCALL for a null array or a format with fields we do not read.
HRESULT D3DXDeclaratorFromFVF(DWORD fvf, DWORD declaration[MAX_FVF_DECL_SIZE]);

// --- Buffers and fonts ------------------------------------------------------------------

// Bytes handed out by the library (assembled shaders, constants, error text);
// reference counted.
class ID3DXBuffer : public IDirect3DUnknown8 {
 public:
  virtual void* GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;
};

// A buffer of size zeroed bytes; E_OUTOFMEMORY, or D3DERR_INVALIDCALL for a null
// out pointer.
HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer);

// A font for a device: keeps a reference on the device and the GDI font while it
// lives. Nothing draws with it.
class ID3DXFont : public IDirect3DUnknown8 {
 public:
  virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
  virtual HFONT GetFontHandle() = 0;
};

HRESULT D3DXCreateFont(IDirect3DDevice8* device, HFONT font, ID3DXFont** out);

// --- Textures from files -------------------------------------------------------------------

// Loads an image (DDS, TGA, BMP/DIB, PPM family, PNG, JPEG: recognised by content,
// either path separator) as a managed texture of the image's size, A8R8G8B8 when the
// image has alpha else X8R8G8B8, with a full mip chain (2 x 2 box filter) unless the
// file brings its own. Codes: D3DERR_NOTAVAILABLE for a missing or unreadable file,
// D3DXERR_INVALIDDATA for damaged or unsupported data, D3DERR_INVALIDCALL for null
// arguments, E_OUTOFMEMORY, D3DERR_OUTOFVIDEOMEMORY when the device has no room.
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* device, LPCSTR path, IDirect3DTexture8** texture);
// The same for DDS cube maps with all six faces; any other image is
// D3DXERR_INVALIDDATA.
HRESULT D3DXCreateCubeTextureFromFileA(IDirect3DDevice8* device, LPCSTR path, IDirect3DCubeTexture8** texture);

// --- Shaders ------------------------------------------------------------------------------------

// Assembles vertex ("vs.1.0", "vs.1.1") or pixel ("ps.1.0" to "ps.1.3") shader text
// into tokens (*code). *constants gets the constants the text defines (register,
// then four floats, per def), *errors one line per error "(line): error: text".
// Any error gives D3DXERR_INVALIDDATA and no code. flags is reserved (0).
HRESULT D3DXAssembleShader(LPCSTR text, UINT length, DWORD flags, ID3DXBuffer** constants, ID3DXBuffer** code,
                           ID3DXBuffer** errors);
