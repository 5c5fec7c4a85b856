// Matrix products and transposes, and declarations from vertex formats.
#include "d3dx8/d3dx8.h"

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
  if (!out || !a || !b) return out;
  // Building into a temporary lets out be the same matrix as a or b.
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] + a->m[i][3] * b->m[3][j];
  static_cast<D3DMATRIX&>(*out) = r;
  return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
  if (!out || !m) return out;
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
  static_cast<D3DMATRIX&>(*out) = r;
  return out;
}

HRESULT D3DXDeclaratorFromFVF(DWORD fvf, DWORD declaration[MAX_FVF_DECL_SIZE]) {
  if (!declaration) return D3DERR_INVALIDCALL;
  // Only position, normal, diffuse, specular, the texture count and the upper 16 bits of per-set
  // coordinate sizes are accepted.
  const DWORD known = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK | 0xFFFF0000u;
  const DWORD texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  // The position must be exactly XYZ; other position kinds, such as XYZRHW or blend weights, are
  // refused.
  if ((fvf & ~known) || (fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZ || texCount > 8) return D3DERR_INVALIDCALL;
  // Each texture set past the count must have a size code of 0.
  for (DWORD i = texCount; i < 8; ++i)
    if ((fvf >> (16 + 2 * i)) & 3) return D3DERR_INVALIDCALL;
  int n = 0;
  declaration[n++] = D3DVSD_STREAM(0);
  declaration[n++] = D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3);
  if (fvf & D3DFVF_NORMAL) declaration[n++] = D3DVSD_REG(D3DVSDE_NORMAL, D3DVSDT_FLOAT3);
  if (fvf & D3DFVF_DIFFUSE) declaration[n++] = D3DVSD_REG(D3DVSDE_DIFFUSE, D3DVSDT_D3DCOLOR);
  if (fvf & D3DFVF_SPECULAR) declaration[n++] = D3DVSD_REG(D3DVSDE_SPECULAR, D3DVSDT_D3DCOLOR);
  // A set's 2-bit code picks its size: 0 is two floats, 1 is three, 2 is four and 3 is one. For
  // example, code 3 on set 0 gives TEXCOORD0 as FLOAT1.
  static const DWORD kType[4] = {D3DVSDT_FLOAT2, D3DVSDT_FLOAT3, D3DVSDT_FLOAT4, D3DVSDT_FLOAT1};
  for (DWORD i = 0; i < texCount; ++i)
    declaration[n++] = D3DVSD_REG(D3DVSDE_TEXCOORD0 + i, kType[(fvf >> (16 + 2 * i)) & 3]);
  declaration[n++] = D3DVSD_END();
  return D3D_OK;
}
