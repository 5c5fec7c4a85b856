// A render record's textures: found by name below the workspace's textures folder,
// loaded once, misses remembered.
#include <strings.h>

#include "Core/Log.h"
#include "Core/Str.h"
#include "View/RenderEntity.h"
#include "View/RenderFiles.h"
#include "d3dx8/d3dx8.h"

namespace TRV {

namespace {

const char* TextureErrorText(HRESULT result) {
  switch (uint32_t(result)) {
    case 0x8876086Au: return "Not Available";
    case 0x8007000Eu: return "Out of memory";
    case 0x8876017Cu: return "Out of video memory";
    case 0x8876086Cu: return "Invalid call";
    case 0x88760B59u: return "Invalid data";
    default: return "Unknown";
  }
}

IDirect3DBaseTexture8* LoadTexture(const char* path) {
  IDirect3DDevice8* device = D3DU_GetDevice();
  if (strncasecmp(STR_FileRoot(path, true), "cube", 4) == 0) {
    IDirect3DCubeTexture8* cube = nullptr;
    if (FAILED(D3DXCreateCubeTextureFromFileA(device, path, &cube))) return nullptr;
    return cube;
  }
  IDirect3DTexture8* texture = nullptr;
  const HRESULT result = D3DXCreateTextureFromFileA(device, path, &texture);
  if (FAILED(result)) {
    // The model is drawn without it: a warning, which a person running with alerts
    // sees in a box.
    LOG_Warnf("D3DXCreateTextureFromFileA failed (%s): %s; the model is drawn without this texture",
              TextureErrorText(result), path);
    return nullptr;
  }
  return texture;
}

}  // namespace

IDirect3DBaseTexture8* CRenderEntity::LocateTexture(const char* name) {
  if (!name || !*name) return nullptr;
  for (uint32_t i = 0; i < textureNames.GetCount(); ++i)
    if (strcasecmp(*textureNames[i], name) == 0) return textures[i];
  IDirect3DBaseTexture8* texture = nullptr;
  if (!RenderIsBareName(name)) {
    LOG_Logf("DEBUG: Texture name \"%s\" is not a bare name; not searched", name);
  } else {
    const CDatString path = RenderFindTextureFile(name);
    if (path.GetLength() > 0) texture = LoadTexture(*path);
  }
  textureNames.AddItem(CDatString(name));
  textures.AddItem(texture);
  return texture;
}

}  // namespace TRV
