// Types, enumerations and result codes of our Direct3D 8 layer.
//
// Values that code or files outside this layer rely on (the vertex-format bits, the
// texture operations, arguments, blend factors, cull and compare modes, the texture
// coordinate generation flags and the result codes that are printed by name) keep
// the platform's numbers; every other value is our own, kept distinct.
#pragma once

#include <cstdint>

#include "win32/WinTypes.h"

// One colour in a 32-bit value, alpha in the top byte and blue in the lowest; opaque red is
// 0xFFFF0000.
typedef uint32_t D3DCOLOR;  // 0xAARRGGBB

// Each channel is masked to its low 8 bits before it is shifted, so a value above 255 wraps
// instead of spilling into the next channel: D3DCOLOR_ARGB(0x80, 1, 2, 3) is 0x80010203, and a red
// of 0x1FF becomes 0xFF.
#define D3DCOLOR_ARGB(a, r, g, b) \
  ((D3DCOLOR)((((a)&0xffu) << 24) | (((r)&0xffu) << 16) | (((g)&0xffu) << 8) | ((b)&0xffu)))
// Alpha is fixed at 0xff, so the colour is opaque: D3DCOLOR_XRGB(0x10, 0x20, 0x30) is 0xFF102030.
#define D3DCOLOR_XRGB(r, g, b) D3DCOLOR_ARGB(0xff, r, g, b)

// --- Result codes ------------------------------------------------------------

#define D3D_OK S_OK
// The general answer to a bad argument or a call made out of order; out pointers are left unset
// when it is returned.
#define D3DERR_INVALIDCALL ((HRESULT)0x8876086CL)
#define D3DERR_NOTAVAILABLE ((HRESULT)0x8876086AL)
#define D3DERR_OUTOFVIDEOMEMORY ((HRESULT)0x8876017CL)
// A lost device answers this to TestCooperativeLevel, Present and Reset; after it is restored it
// answers D3DERR_DEVICENOTRESET until a Reset succeeds.
#define D3DERR_DEVICELOST ((HRESULT)0x88760868L)
#define D3DERR_DEVICENOTRESET ((HRESULT)0x88760869L)
#define D3DERR_NOTFOUND ((HRESULT)0x88760866L)
#define D3DERR_WASSTILLDRAWING ((HRESULT)0x8876021CL)

// --- Geometry ------------------------------------------------------------------

struct D3DVECTOR {
  // Light positions and directions use this type, in world space.
  float x, y, z;
};

struct D3DCOLORVALUE {
  float r, g, b, a;
};

// Row-vector convention: a point p becomes p * M.
struct D3DMATRIX {
  // The named elements and m alias the same sixteen floats row by row, so _23 is m[1][2]; under
  // the row-vector convention a translation sits in _41, _42 and _43.
  union {
    struct {
      float _11, _12, _13, _14;
      float _21, _22, _23, _24;
      float _31, _32, _33, _34;
      float _41, _42, _43, _44;
    };
    float m[4][4];
  };
};

// X and Y give the top-left corner and Width and Height the size, all in back-buffer pixels; Clear
// cuts each of its rectangles to this area.
struct D3DVIEWPORT8 {
  DWORD X, Y;           // top-left corner in back-buffer pixels
  DWORD Width, Height;  // size in pixels
  float MinZ, MaxZ;     // depth range, 0-1
};

// Two corners in back-buffer pixels.
struct D3DRECT {
  LONG x1, y1, x2, y2;
};

// --- Formats, pools, usages ----------------------------------------------------

enum D3DFORMAT : uint32_t {
  // A format's identity is its number alone; the list is not in numeric order (D3DFMT_D16 = 80
  // comes before D3DFMT_D24X8 = 77).
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_A4R4G4B4 = 26,
  D3DFMT_A8 = 28,
  D3DFMT_L8 = 50,
  D3DFMT_A8L8 = 51,
  D3DFMT_D16_LOCKABLE = 70,
  D3DFMT_D32 = 71,
  D3DFMT_D15S1 = 73,
  // The depth format CreateWindowedDevice asks for when depth is set.
  D3DFMT_D24S8 = 75,
  D3DFMT_D16 = 80,
  D3DFMT_D24X8 = 77,
  D3DFMT_D24X4S4 = 79,
  // The index width that index buffers and DrawIndexedPrimitiveUP take: 16 or 32 bits per index.
  D3DFMT_INDEX16 = 101,
  D3DFMT_INDEX32 = 102,
  D3DFMT_VERTEXDATA = 100,
};

enum D3DPOOL : uint32_t {
  // Reset fails with D3DERR_INVALIDCALL while any D3DPOOL_DEFAULT resource of the device is alive;
  // managed and system-memory resources survive a Reset.
  D3DPOOL_DEFAULT = 0,
  D3DPOOL_MANAGED = 1,
  D3DPOOL_SYSTEMMEM = 2,
  D3DPOOL_SCRATCH = 3,
};

// Single bits that are OR-ed together into one usage value.
#define D3DUSAGE_RENDERTARGET 0x00000001L
#define D3DUSAGE_DEPTHSTENCIL 0x00000002L
#define D3DUSAGE_WRITEONLY 0x00000008L
#define D3DUSAGE_SOFTWAREPROCESSING 0x00000010L
#define D3DUSAGE_DONOTCLIP 0x00000020L
#define D3DUSAGE_POINTS 0x00000040L
// On a dynamic buffer, a lock with D3DLOCK_DISCARD hands out fresh memory.
#define D3DUSAGE_DYNAMIC 0x00000200L

// What GetType answers, and the kind of resource CheckDeviceFormat is asked about.
enum D3DRESOURCETYPE : uint32_t {
  D3DRTYPE_SURFACE = 1,
  D3DRTYPE_VOLUME = 2,
  D3DRTYPE_TEXTURE = 3,
  D3DRTYPE_VOLUMETEXTURE = 4,
  D3DRTYPE_CUBETEXTURE = 5,
  D3DRTYPE_VERTEXBUFFER = 6,
  D3DRTYPE_INDEXBUFFER = 7,
};

// The face argument of the cube texture's LockRect and UnlockRect.
enum D3DCUBEMAP_FACES : uint32_t {
  D3DCUBEMAP_FACE_POSITIVE_X = 0,
  D3DCUBEMAP_FACE_NEGATIVE_X = 1,
  D3DCUBEMAP_FACE_POSITIVE_Y = 2,
  D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
  D3DCUBEMAP_FACE_POSITIVE_Z = 4,
  D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};

#define D3DLOCK_READONLY 0x00000010L
// D3DLOCK_DISCARD asks for fresh memory on a dynamic buffer. D3DLOCK_NOOVERWRITE promises not to
// touch data that a draw uses, so the earlier contents stay.
#define D3DLOCK_DISCARD 0x00002000L
#define D3DLOCK_NOOVERWRITE 0x00001000L
#define D3DLOCK_NOSYSLOCK 0x00000800L

// Row y of the locked area starts at pBits + y * Pitch, so step through rows by Pitch, not by the
// width times the pixel size.
struct D3DLOCKED_RECT {
  INT Pitch;    // bytes from one row to the next
  void* pBits;  // the first byte of the locked area
};

struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;  // bytes
  UINT Width, Height;
};

struct D3DVERTEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;  // bytes
  DWORD FVF;
};

struct D3DINDEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;  // bytes
};

// --- Flexible vertex formats ---------------------------------------------------

#define D3DFVF_RESERVED0 0x001
// The position kinds are values of one three-bit field, not separate flags. Test (fvf &
// D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW rather than fvf & D3DFVF_XYZRHW, because D3DFVF_XYZB1
// (0x006) also has bit 0x004 set.
#define D3DFVF_POSITION_MASK 0x00E
#define D3DFVF_XYZ 0x002
#define D3DFVF_XYZRHW 0x004
#define D3DFVF_XYZB1 0x006
#define D3DFVF_XYZB2 0x008
#define D3DFVF_XYZB3 0x00a
#define D3DFVF_XYZB4 0x00c
#define D3DFVF_XYZB5 0x00e
// Normal, point size, diffuse and specular are single bits. The fuzzer's D3DFVF_XYZ |
// D3DFVF_NORMAL | D3DFVF_DIFFUSE is 0x052, which matches its vertex of six floats and one colour.
#define D3DFVF_NORMAL 0x010
#define D3DFVF_PSIZE 0x020
#define D3DFVF_DIFFUSE 0x040
#define D3DFVF_SPECULAR 0x080
// The number of texture-coordinate sets sits in bits 8-11: for D3DFVF_TEX2, (0x200 & 0xf00) >> 8
// gives 2.
#define D3DFVF_TEXCOUNT_MASK 0xf00
#define D3DFVF_TEXCOUNT_SHIFT 8
#define D3DFVF_TEX0 0x000
#define D3DFVF_TEX1 0x100
#define D3DFVF_TEX2 0x200
#define D3DFVF_TEX3 0x300
#define D3DFVF_TEX4 0x400
#define D3DFVF_TEX5 0x500
#define D3DFVF_TEX6 0x600
#define D3DFVF_TEX7 0x700
#define D3DFVF_TEX8 0x800
// Size of texture set i: 2 floats (code 0), 3 (1), 4 (2) or 1 (3), in two bits each
// from bit 16.
#define D3DFVF_TEXTUREFORMAT2 0
// Two floats has code 0, so a set whose size bits are left clear has two floats.
#define D3DFVF_TEXTUREFORMAT1 3
#define D3DFVF_TEXTUREFORMAT3 1
#define D3DFVF_TEXTUREFORMAT4 2
// Set i's code is shifted to bits 16 + 2i: D3DFVF_TEXCOORDSIZE1(1) is 3 << 18, 0xC0000.
#define D3DFVF_TEXCOORDSIZE1(i) (D3DFVF_TEXTUREFORMAT1 << ((i)*2 + 16))
// Code 0 shifted anywhere is 0, so i is unused here and every set defaults to two floats.
#define D3DFVF_TEXCOORDSIZE2(i) (D3DFVF_TEXTUREFORMAT2)
#define D3DFVF_TEXCOORDSIZE3(i) (D3DFVF_TEXTUREFORMAT3 << ((i)*2 + 16))
#define D3DFVF_TEXCOORDSIZE4(i) (D3DFVF_TEXTUREFORMAT4 << ((i)*2 + 16))

// --- Vertex shader declarations -------------------------------------------------
// A declaration is an array of DWORD tokens ended by D3DVSD_END(): D3DVSD_STREAM(n)
// selects the stream whose vertices the following D3DVSD_REG tokens read, in order,
// each into one input register v0-v15 with one data type.

enum D3DVSDT_TYPE : uint32_t {
  D3DVSDT_FLOAT1 = 0,
  D3DVSDT_FLOAT2 = 1,
  D3DVSDT_FLOAT3 = 2,
  D3DVSDT_FLOAT4 = 3,
  D3DVSDT_D3DCOLOR = 4,  // a packed ARGB colour read as (r, g, b, a) in 0-1
  D3DVSDT_UBYTE4 = 5,
  D3DVSDT_SHORT2 = 6,
  D3DVSDT_SHORT4 = 7,
};

// The kind of a declaration token is held in its top four bits.
#define D3DVSD_TOKEN_STREAM 1u
#define D3DVSD_TOKEN_REG 2u
#define D3DVSD_TOKEN_SKIP 3u
// END is all ones, so D3DVSD_TOKENTYPE gives 0xF for it, a value distinct from the stream, reg and
// skip kinds.
#define D3DVSD_TOKEN_END 0xFFFFFFFFu
#define D3DVSD_TOKENTYPE(token) ((token) >> 28)
// The stream number is kept in the low 16 bits: D3DVSD_STREAM(0) is 0x10000000.
#define D3DVSD_STREAM(n) ((DWORD)((D3DVSD_TOKEN_STREAM << 28) | ((n)&0xffffu)))
// The data type goes in bits 16-23 and the register in the low 16 bits. D3DVSD_REG(3,
// D3DVSDT_FLOAT3) is 0x20020003, and D3DVSD_REG(5, D3DVSDT_D3DCOLOR) is 0x20040005.
#define D3DVSD_REG(reg, type) ((DWORD)((D3DVSD_TOKEN_REG << 28) | (((type)&0xffu) << 16) | ((reg)&0xffffu)))
#define D3DVSD_SKIP(dwords) ((DWORD)((D3DVSD_TOKEN_SKIP << 28) | ((dwords)&0xffffu)))
#define D3DVSD_END() ((DWORD)D3DVSD_TOKEN_END)

// Input registers of the usual mapping of vertex fields.
#define D3DVSDE_POSITION 0
#define D3DVSDE_BLENDWEIGHT 1
#define D3DVSDE_BLENDINDICES 2
// The fuzzer's declaration reads position into v0, the normal into v3 and the colour into v5,
// which are these numbers.
#define D3DVSDE_NORMAL 3
#define D3DVSDE_PSIZE 4
#define D3DVSDE_DIFFUSE 5
#define D3DVSDE_SPECULAR 6
// Texture set n goes to register 7 + n, up to v14 for set 7.
#define D3DVSDE_TEXCOORD0 7
#define D3DVSDE_TEXCOORD1 8
#define D3DVSDE_TEXCOORD2 9
#define D3DVSDE_TEXCOORD3 10
#define D3DVSDE_TEXCOORD4 11
#define D3DVSDE_TEXCOORD5 12
#define D3DVSDE_TEXCOORD6 13
#define D3DVSDE_TEXCOORD7 14

// --- Primitives, transforms ----------------------------------------------------

enum D3DPRIMITIVETYPE : uint32_t {
  // With n primitives, a list uses n points, 2n line vertices or 3n triangle vertices; a strip
  // uses n + 1 vertices for lines or n + 2 for triangles, and a fan uses n + 2. One triangle in a
  // list takes three vertices.
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

enum D3DTRANSFORMSTATETYPE : uint32_t {
  // D3DTS_TEXTUREn is 16 + n, for n from 0 to 7.
  D3DTS_VIEW = 2,
  D3DTS_PROJECTION = 3,
  D3DTS_TEXTURE0 = 16,
  D3DTS_TEXTURE7 = 23,
  D3DTS_WORLD = 256,
};
// D3DTS_WORLDMATRIX(0) is D3DTS_WORLD itself (256).
#define D3DTS_WORLDMATRIX(i) ((D3DTRANSFORMSTATETYPE)((i) + 256))

// These are OR-ed together to clear the colour, depth and stencil in one Clear call.
#define D3DCLEAR_TARGET 0x1L
#define D3DCLEAR_ZBUFFER 0x2L
#define D3DCLEAR_STENCIL 0x4L

// --- Lights and materials --------------------------------------------------------

enum D3DLIGHTTYPE : uint32_t {
  D3DLIGHT_POINT = 1,
  D3DLIGHT_SPOT = 2,
  D3DLIGHT_DIRECTIONAL = 3,
};

// Position is used only by point and spot lights, and Direction only by spot and directional
// lights.
struct D3DLIGHT8 {
  D3DLIGHTTYPE Type;
  D3DCOLORVALUE Diffuse, Specular, Ambient;
  D3DVECTOR Position;   // world space (point and spot)
  D3DVECTOR Direction;  // world space (spot and directional)
  // A point or spot light adds nothing beyond Range.
  float Range;          // beyond it a point or spot light adds nothing
  float Falloff;        // between the inner and outer cone
  float Attenuation0, Attenuation1, Attenuation2;
  // Theta is the inner cone and Phi the outer cone, in radians; Falloff applies between the two.
  float Theta;  // inner cone angle, radians
  float Phi;    // outer cone angle, radians
};

struct D3DMATERIAL8 {
  D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
  float Power;  // specular exponent
};

// --- Render states ---------------------------------------------------------------

enum D3DRENDERSTATETYPE : uint32_t {
  // The states are numbered one after another from 1.
  D3DRS_ZENABLE = 1,
  D3DRS_FILLMODE,
  D3DRS_SHADEMODE,
  D3DRS_LINEPATTERN,
  D3DRS_ZWRITEENABLE,
  D3DRS_ALPHATESTENABLE,
  D3DRS_LASTPIXEL,
  D3DRS_SRCBLEND,
  D3DRS_DESTBLEND,
  D3DRS_CULLMODE,
  D3DRS_ZFUNC,
  D3DRS_ALPHAREF,
  D3DRS_ALPHAFUNC,
  D3DRS_DITHERENABLE,
  D3DRS_ALPHABLENDENABLE,
  D3DRS_FOGENABLE,
  D3DRS_SPECULARENABLE,
  D3DRS_ZVISIBLE,
  D3DRS_FOGCOLOR,
  D3DRS_FOGTABLEMODE,
  D3DRS_FOGSTART,
  D3DRS_FOGEND,
  D3DRS_FOGDENSITY,
  D3DRS_EDGEANTIALIAS,
  D3DRS_ZBIAS,
  D3DRS_RANGEFOGENABLE,
  D3DRS_STENCILENABLE,
  D3DRS_STENCILFAIL,
  D3DRS_STENCILZFAIL,
  D3DRS_STENCILPASS,
  D3DRS_STENCILFUNC,
  D3DRS_STENCILREF,
  D3DRS_STENCILMASK,
  D3DRS_STENCILWRITEMASK,
  D3DRS_TEXTUREFACTOR,
  D3DRS_WRAP0,
  D3DRS_WRAP1,
  D3DRS_WRAP2,
  D3DRS_WRAP3,
  D3DRS_WRAP4,
  D3DRS_WRAP5,
  D3DRS_WRAP6,
  D3DRS_WRAP7,
  D3DRS_CLIPPING,
  D3DRS_LIGHTING,
  D3DRS_AMBIENT,
  D3DRS_FOGVERTEXMODE,
  D3DRS_COLORVERTEX,
  D3DRS_LOCALVIEWER,
  D3DRS_NORMALIZENORMALS,
  D3DRS_DIFFUSEMATERIALSOURCE,
  D3DRS_SPECULARMATERIALSOURCE,
  D3DRS_AMBIENTMATERIALSOURCE,
  D3DRS_EMISSIVEMATERIALSOURCE,
  D3DRS_VERTEXBLEND,
  D3DRS_CLIPPLANEENABLE,
  D3DRS_SOFTWAREVERTEXPROCESSING,
  D3DRS_POINTSIZE,
  D3DRS_POINTSIZE_MIN,
  D3DRS_POINTSPRITEENABLE,
  D3DRS_POINTSCALEENABLE,
  D3DRS_POINTSCALE_A,
  D3DRS_POINTSCALE_B,
  D3DRS_POINTSCALE_C,
  D3DRS_MULTISAMPLEANTIALIAS,
  D3DRS_MULTISAMPLEMASK,
  D3DRS_PATCHEDGESTYLE,
  D3DRS_PATCHSEGMENTS,
  D3DRS_POINTSIZE_MAX,
  D3DRS_INDEXEDVERTEXBLENDENABLE,
  D3DRS_COLORWRITEENABLE,
  D3DRS_TWEENFACTOR,
  D3DRS_BLENDOP,
  // One past the last state, so an array sized by it can be indexed directly by a state; element 0
  // goes unused.
  D3DRS_COUNT_  // one past the last state
};

enum D3DZBUFFERTYPE : uint32_t { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum D3DFILLMODE : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };

enum D3DCMPFUNC : uint32_t {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8,
};

enum D3DBLEND : uint32_t {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLEND_DESTALPHA = 7,
  D3DBLEND_INVDESTALPHA = 8,
  D3DBLEND_DESTCOLOR = 9,
  D3DBLEND_INVDESTCOLOR = 10,
  D3DBLEND_SRCALPHASAT = 11,
  D3DBLEND_BOTHSRCALPHA = 12,
  D3DBLEND_BOTHINVSRCALPHA = 13,
};

enum D3DBLENDOP : uint32_t {
  D3DBLENDOP_ADD = 1,
  D3DBLENDOP_SUBTRACT = 2,
  D3DBLENDOP_REVSUBTRACT = 3,
  D3DBLENDOP_MIN = 4,
  D3DBLENDOP_MAX = 5,
};

enum D3DFOGMODE : uint32_t { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };

enum D3DSTENCILOP : uint32_t {
  D3DSTENCILOP_KEEP = 1,
  D3DSTENCILOP_ZERO = 2,
  D3DSTENCILOP_REPLACE = 3,
  D3DSTENCILOP_INCRSAT = 4,
  D3DSTENCILOP_DECRSAT = 5,
  D3DSTENCILOP_INVERT = 6,
  D3DSTENCILOP_INCR = 7,
  D3DSTENCILOP_DECR = 8,
};

enum D3DMATERIALCOLORSOURCE : uint32_t { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };
enum D3DVERTEXBLENDFLAGS : uint32_t { D3DVBF_DISABLE = 0 };

// The four bits together, 0xF, write every channel.
#define D3DCOLORWRITEENABLE_RED (1L << 0)
#define D3DCOLORWRITEENABLE_GREEN (1L << 1)
#define D3DCOLORWRITEENABLE_BLUE (1L << 2)
#define D3DCOLORWRITEENABLE_ALPHA (1L << 3)

#define D3DWRAP_U 0x1
#define D3DWRAP_V 0x2
#define D3DWRAP_W 0x4

// --- Texture stage states ----------------------------------------------------------

enum D3DTEXTURESTAGESTATETYPE : uint32_t {
  // The stage states are numbered one after another from 1, up to D3DTSS_COUNT_.
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1,
  D3DTSS_COLORARG2,
  D3DTSS_ALPHAOP,
  D3DTSS_ALPHAARG1,
  D3DTSS_ALPHAARG2,
  D3DTSS_BUMPENVMAT00,
  D3DTSS_BUMPENVMAT01,
  D3DTSS_BUMPENVMAT10,
  D3DTSS_BUMPENVMAT11,
  D3DTSS_TEXCOORDINDEX,
  D3DTSS_ADDRESSU,
  D3DTSS_ADDRESSV,
  D3DTSS_BORDERCOLOR,
  D3DTSS_MAGFILTER,
  D3DTSS_MINFILTER,
  D3DTSS_MIPFILTER,
  D3DTSS_MIPMAPLODBIAS,
  D3DTSS_MAXMIPLEVEL,
  D3DTSS_MAXANISOTROPY,
  D3DTSS_BUMPENVLSCALE,
  D3DTSS_BUMPENVLOFFSET,
  D3DTSS_TEXTURETRANSFORMFLAGS,
  D3DTSS_ADDRESSW,
  D3DTSS_COLORARG0,
  D3DTSS_ALPHAARG0,
  D3DTSS_RESULTARG,
  D3DTSS_COUNT_  // one past the last state
};

// Texture coordinate generation, OR-ed into D3DTSS_TEXCOORDINDEX.
#define D3DTSS_TCI_PASSTHRU 0x00000
// These sit at bit 16 and above, clear of the coordinate index below them: set 1 with camera-space
// position is 1 | 0x20000 = 0x20001.
#define D3DTSS_TCI_CAMERASPACENORMAL 0x10000
#define D3DTSS_TCI_CAMERASPACEPOSITION 0x20000
#define D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR 0x30000

enum D3DTEXTUREOP : uint32_t {
  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1 = 2,
  D3DTOP_SELECTARG2 = 3,
  D3DTOP_MODULATE = 4,
  D3DTOP_MODULATE2X = 5,
  D3DTOP_MODULATE4X = 6,
  D3DTOP_ADD = 7,
  D3DTOP_ADDSIGNED = 8,
  D3DTOP_ADDSIGNED2X = 9,
  D3DTOP_SUBTRACT = 10,
  D3DTOP_ADDSMOOTH = 11,
  D3DTOP_BLENDDIFFUSEALPHA = 12,
  D3DTOP_BLENDTEXTUREALPHA = 13,
  D3DTOP_BLENDFACTORALPHA = 14,
  D3DTOP_BLENDTEXTUREALPHAPM = 15,
  D3DTOP_BLENDCURRENTALPHA = 16,
  D3DTOP_PREMODULATE = 17,
  D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
  D3DTOP_MODULATECOLOR_ADDALPHA = 19,
  D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20,
  D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21,
  D3DTOP_BUMPENVMAP = 22,
  D3DTOP_BUMPENVMAPLUMINANCE = 23,
  D3DTOP_DOTPRODUCT3 = 24,
  D3DTOP_MULTIPLYADD = 25,
  D3DTOP_LERP = 26,
};

// The low four bits choose the source, and the flags above them modify it: (D3DTA_TEXTURE |
// D3DTA_COMPLEMENT) is 0x12, and 0x12 & D3DTA_SELECTMASK gives 2, which is the texture.
#define D3DTA_SELECTMASK 0x0000000f
#define D3DTA_DIFFUSE 0x00000000
#define D3DTA_CURRENT 0x00000001
#define D3DTA_TEXTURE 0x00000002
#define D3DTA_TFACTOR 0x00000003
#define D3DTA_SPECULAR 0x00000004
#define D3DTA_TEMP 0x00000005
#define D3DTA_COMPLEMENT 0x00000010
#define D3DTA_ALPHAREPLICATE 0x00000020

enum D3DTEXTUREADDRESS : uint32_t {
  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
  D3DTADDRESS_BORDER = 4,
  D3DTADDRESS_MIRRORONCE = 5,
};

enum D3DTEXTUREFILTERTYPE : uint32_t {
  D3DTEXF_NONE = 0,
  D3DTEXF_POINT = 1,
  D3DTEXF_LINEAR = 2,
  D3DTEXF_ANISOTROPIC = 3,
};

// --- Devices, adapters, modes ---------------------------------------------------

enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };

#define D3DADAPTER_DEFAULT 0
#define D3DENUM_NO_WHQL_LEVEL 0x00000002L
// Direct3DCreate8 returns null for any other number.
#define D3D_SDK_VERSION 120

#define D3DCREATE_FPU_PRESERVE 0x00000002L
#define D3DCREATE_MULTITHREADED 0x00000004L
#define D3DCREATE_PUREDEVICE 0x00000010L
// CreateDevice needs exactly one of these three vertex-processing flags in its behaviour argument.
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020L
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040L
#define D3DCREATE_MIXED_VERTEXPROCESSING 0x00000080L

struct D3DDISPLAYMODE {
  UINT Width, Height;
  UINT RefreshRate;  // Hz; 0 for the adapter's default
  D3DFORMAT Format;
};

struct D3DADAPTER_IDENTIFIER8 {
  char Driver[512];
  char Description[512];
  // The full 64-bit version is (uint64_t)DriverVersionHighPart << 32 | DriverVersionLowPart.
  uint32_t DriverVersionLowPart;   // low 32 bits of the driver version
  uint32_t DriverVersionHighPart;  // high 32 bits
  DWORD VendorId, DeviceId, SubSysId, Revision;
  DWORD WHQLLevel;
};

enum D3DSWAPEFFECT : uint32_t {
  D3DSWAPEFFECT_DISCARD = 1,
  D3DSWAPEFFECT_FLIP = 2,
  D3DSWAPEFFECT_COPY = 3,
  D3DSWAPEFFECT_COPY_VSYNC = 4,
};

enum D3DMULTISAMPLE_TYPE : uint32_t { D3DMULTISAMPLE_NONE = 0 };

struct D3DPRESENT_PARAMETERS {
  // CreateDevice writes the window's client size back into these fields when they are 0 for a
  // windowed device.
  UINT BackBufferWidth, BackBufferHeight;  // 0 in a windowed device: the client size
  D3DFORMAT BackBufferFormat;
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  D3DSWAPEFFECT SwapEffect;
  // When this is null, the device draws into the focus window given to CreateDevice.
  HWND hDeviceWindow;  // null: the focus window
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT FullScreen_PresentationInterval;
};

// What a device of one adapter and device type can do.
struct D3DCAPS8 {
  D3DDEVTYPE DeviceType;
  UINT AdapterOrdinal;
  DWORD MaxTextureWidth, MaxTextureHeight;
  DWORD MaxTextureBlendStages;
  DWORD MaxSimultaneousTextures;
  DWORD MaxActiveLights;
  DWORD MaxPrimitiveCount;
  DWORD MaxVertexIndex;
  DWORD MaxStreams;
  DWORD MaxStreamStride;
  // Vertex shaders 1.1, as the default configuration has, read 0xFFFE0101.
  DWORD VertexShaderVersion;  // 0xFFFE0000 | (major << 8) | minor; low 16 bits 0: none
  DWORD MaxVertexShaderConst;
  // Pixel shaders 1.3, as the default configuration has, read 0xFFFF0103.
  DWORD PixelShaderVersion;  // 0xFFFF0000 | (major << 8) | minor
  float MaxPixelShaderValue;
};

// The major version goes in bits 8-15 and the minor in the low byte, so versions of one kind
// compare as numbers. Vertex and pixel versions differ in bit 16: D3DVS_VERSION(1, 1) is
// 0xFFFE0101, and D3DPS_VERSION(1, 1) is 0xFFFF0101.
#define D3DVS_VERSION(major, minor) (0xFFFE0000u | ((major) << 8) | (minor))
#define D3DPS_VERSION(major, minor) (0xFFFF0000u | ((major) << 8) | (minor))
