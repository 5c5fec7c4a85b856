// Drawing one entity of the render window: its level's batches in passes of
// ascending material priority, each with its material's colours, blending, depth
// writing, culling, shaders and eight texture stages; then its overlays and its
// attachments.
#include <strings.h>

#include <cfloat>
#include <cmath>

#include "Core/Log.h"
#include "Core/Profiler.h"
#include "Orb/EntEntity.h"
#include "Orb/EntMaterial.h"
#include "Orb/EntModel.h"
#include "Orb/MaterialCodes.h"
#include "Orb/OrbTriPrims.h"
#include "View/EdRenderWindow.h"
#include "View/RenderFiles.h"
#include "View/RenderStates.h"

namespace TRV {

namespace {

constexpr uint32_t kStageCount = 8;

CD3DUColor ColorOf(uint32_t argb) {
  return CD3DUColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                    float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
}

// The view's frame: turned by the window's angles about z, x and y, its origin
// pulled back 320 units and moved by the pan.
VCoords3 ViewCoords(const float rotation[3], const VVec3& pan) {
  VCoords3 view;
  view.origin.z -= 320.0f;
  view.origin += pan;
  view.axes = VAxes3(VEulers3(rotation[0], rotation[1], rotation[2]));
  return view;
}

// Primitives of a command, 0 for a kind that is not drawn. Strips and fans of
// fewer than 3 indices give 0 rather than a count that wraps.
uint32_t PrimitivesOf(const SEntModelPrimsCommand& command, D3DPRIMITIVETYPE* type) {
  switch (command.kind) {
    case ENT_PRIMS_TRIANGLE_LIST:
      *type = D3DPT_TRIANGLELIST;
      return command.indexCount / 3u;
    case ENT_PRIMS_TRIANGLE_STRIP:
      *type = D3DPT_TRIANGLESTRIP;
      return command.indexCount >= 3 ? command.indexCount - 2u : 0u;
    case ENT_PRIMS_TRIANGLE_FAN:
      *type = D3DPT_TRIANGLEFAN;
      return command.indexCount >= 3 ? command.indexCount - 2u : 0u;
    default:
      return 0;
  }
}

// Indices a command of that many primitives reads.
uint64_t IndicesRead(D3DPRIMITIVETYPE type, uint32_t primitives) {
  return type == D3DPT_TRIANGLELIST ? uint64_t(primitives) * 3 : uint64_t(primitives) + 2;
}

}  // namespace

uint32_t WEdRenderWindow::RenderGetWireframeColor() const {
  const uint32_t c = mBackgroundColor;
  const uint32_t luma = ((c >> 16) & 0xFF) * 299 + ((c >> 8) & 0xFF) * 587 + (c & 0xFF) * 114;
  return luma >= 128 * 1000 ? 0xFF000000u : 0xFFFFFFFFu;
}

bool WEdRenderWindow::DrawEntity(CRenderEntity* record, uint32_t levelIndex, SVertexStream& stream,
                                 const VCoords3& coords, bool wireframe, uint32_t* triangles) {
  REntEntity* entity = record ? record->RenderGetEntity() : nullptr;
  if (entity && (entity->EntityGetFlags() & REntEntity::ENTITY_HIDDEN)) {
    CProfScope scope("Attachments");
    DrawAttachments(record, levelIndex, stream, coords, wireframe, triangles);
    return true;
  }

  IDirect3DDevice8* device = nullptr;
  IEntModelPrims* prims = nullptr;
  IDirect3DIndexBuffer8* indices = nullptr;
  ID3DUVertexBuffer* buffer = nullptr;
  uint32_t batchCount = 0, commandCount = 0, indexCount = 0;
  const SEntModelPrimsBatch* batches = nullptr;
  const SEntModelPrimsCommand* commands = nullptr;
  {
    CProfScope scope("Setup 1");
    if (!record || !entity) return false;
    buffer = stream.StreamGetBuffer();
    if (!buffer) return false;
    indices = levelIndex < record->indexBuffers.GetCount() ? record->indexBuffers[levelIndex] : nullptr;
    if (!indices) return false;
    device = D3DU_GetDevice();
    if (!device) return false;
    IEntModel* model = entity->EntityGetModel();
    IEntModelLevel* level = model ? model->ModelGetLevel(levelIndex) : nullptr;
    if (!level) return false;
    prims = level->LevelGetPrims();
    if (!prims) return false;
    batchCount = prims->PrimsGetBatchCount();
    batches = prims->PrimsGetBatches();
    commandCount = prims->PrimsGetCommandCount();
    commands = prims->PrimsGetCommands();
    indexCount = prims->PrimsGetIndexCount();
    if (!batches) batchCount = 0;
    if (!commands) commandCount = 0;
  }

  {
    CProfScope scope("Setup 2");
    mView = ViewCoords(mRotationNow, mPanNow);
    D3DU_SetWorldTransform(coords << mView);

    D3DU_LightingEnable(true);
    D3DU_DepthTestFunc(D3DCMP_LESS);
    const CD3DUColor white(1.0f, 1.0f, 1.0f, 1.0f);
    D3DU_LightBegin(0);
    D3DU_LightType(D3DLIGHT_DIRECTIONAL);
    D3DU_LightColor(ED3DUColorType_Diffuse, white);
    D3DU_LightColor(ED3DUColorType_Specular, white);
    D3DU_LightColor(ED3DUColorType_Ambient, white);
    D3DU_LightDirection(mLightDirection);
    D3DU_LightRange(std::sqrt(FLT_MAX));
    D3DU_LightFalloff(1.0f);
    D3DU_LightAtten(1.0f, 0.0f, 0.0f);
    D3DU_LightEnd();
    D3DU_LightEnable(0, true);
    D3DU_LightingAmbient(white);
    if (wireframe) {
      D3DU_LightingEnable(false);
      D3DU_DepthBias(8);
      device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    } else {
      D3DU_DepthBias(0);
      device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    }

    buffer->VertexBufferSetStream(0);
    RenderSetShaderConstants();
    device->SetIndices(indices, stream.firstVertex);
    // Every colour from the material: the vertices' own colours are zero.
    constexpr ED3DUColorType kMaterial = ED3DUColorType(0);
    D3DU_MaterialSource(ED3DUColorType_Diffuse, kMaterial);
    D3DU_MaterialSource(ED3DUColorType_Specular, kMaterial);
    D3DU_MaterialSource(ED3DUColorType_Ambient, kMaterial);
    D3DU_MaterialSource(ED3DUColorType_Emissive, kMaterial);
  }

  {
    CProfScope scope("Batches");
    uint32_t highest = 0;
    for (uint32_t b = 0; b < batchCount; ++b)
      if (REntMaterial* m = entity->EntityGetMaterial(batches[b].material, false))
        if (m->MaterialGetPriority() > highest) highest = m->MaterialGetPriority();

    for (uint32_t pass = 0; pass <= highest; ++pass) {
      for (uint32_t b = 0; b < batchCount; ++b) {
        const SEntModelPrimsBatch& batch = batches[b];
        REntMaterial* m = nullptr;
        bool ownVertexShader = false, pixelShader = false;
        {
          CProfScope matScope("MatSetup");
          m = entity->EntityGetMaterial(batch.material, false);
          if ((m ? m->MaterialGetPriority() : 0u) != pass) continue;
          if (m) {
            D3DU_ShadeMode(D3DSHADE_GOURAUD, false);
            D3DU_MaterialBegin();
            D3DU_MaterialColor(ED3DUColorType_Diffuse, ColorOf(m->MaterialGetColor(ENT_MATERIAL_COLOR_DIFFUSE)));
            D3DU_MaterialColor(ED3DUColorType_Specular, ColorOf(m->MaterialGetColor(ENT_MATERIAL_COLOR_SPECULAR)));
            D3DU_MaterialColor(ED3DUColorType_Ambient, ColorOf(m->MaterialGetColor(ENT_MATERIAL_COLOR_AMBIENT)));
            D3DU_MaterialColor(ED3DUColorType_Emissive, ColorOf(m->MaterialGetColor(ENT_MATERIAL_COLOR_EMISSIVE)));
            D3DU_MaterialSpecular(0.0f);
            D3DU_MaterialEnd();
            D3DU_TextureConstant(ColorOf(m->MaterialGetColor(ENT_MATERIAL_COLOR_CONSTANT)));
            D3DU_BlendMode(RenderMaterialBlend(m->MaterialGetSrcBlend()), RenderMaterialBlend(m->MaterialGetDstBlend()));
            const uint32_t flags = m->MaterialGetFlags();
            D3DU_BlendEnable((flags & ORB_MATERIAL_ALPHA_BLEND) != 0);
            D3DU_DepthWriteEnable((flags & ORB_MATERIAL_NO_DEPTH_WRITE) == 0);
            D3DU_CullMode((flags & ORB_MATERIAL_TWO_SIDED) ? D3DCULL_NONE : D3DCULL_CCW);

            const char* vsName = m->MaterialGetVertexShaderName();
            const bool namedVs = vsName && *vsName;
            const uint32_t vs = LocateVertexShader(namedVs ? vsName : nullptr);
            if (namedVs && vs == 0) {
              // Drawing it with whatever shader the batch before left would show
              // something else entirely.
              if (RenderNoteName(mSkippedShaderNames, vsName))
                LOG_Logf("DEBUG: Vertex shader %s did not load; its batches are not drawn", vsName);
              continue;
            }
            device->SetVertexShader(vs);
            ownVertexShader = namedVs;
            const char* psName = m->MaterialGetPixelShaderName();
            const uint32_t ps = psName && *psName ? LocatePixelShader(psName) : 0;
            device->SetPixelShader(ps);
            pixelShader = ps != 0;
          } else {
            // No material: the model names one its sets do not hold (renamed,
            // deleted, never there) or the index is past its table. The batch
            // draws untextured, flat grey, the same whichever batch, entity or
            // frame came before, so every state that shows in its look is set
            // here: those left from before gave it another material's look, or
            // black on black when nothing had been drawn yet. (Blend factors and
            // the texture factor are not read with blending and stages off.)
            D3DU_MaterialBegin();
            // Only the emissive colour, so that the light adds nothing; the
            // diffuse alpha keeps it opaque. Specular light is never on.
            D3DU_MaterialColor(ED3DUColorType_Diffuse, CD3DUColor(0.0f, 0.0f, 0.0f, 1.0f));
            D3DU_MaterialColor(ED3DUColorType_Ambient, CD3DUColor(0.0f, 0.0f, 0.0f, 0.0f));
            D3DU_MaterialColor(ED3DUColorType_Emissive, ColorOf(kNoMaterialColor));
            D3DU_MaterialEnd();
            D3DU_BlendEnable(false);
            D3DU_DepthWriteEnable(true);
            D3DU_CullMode(D3DCULL_CCW);
            device->SetVertexShader(LocateVertexShader(nullptr));
            device->SetPixelShader(0);
          }
        }

        {
          CProfScope stageScope("MatStageSetup");
          const uint32_t stages = m ? m->MaterialGetStageCount() : 0;
          for (uint32_t s = 0; s < kStageCount; ++s) {
            IEntMaterialStage* stage = !wireframe && s < stages ? m->MaterialGetStage(s) : nullptr;
            if (stage && (stage->StageGetFlags() & ORB_STAGE_DISABLED)) stage = nullptr;
            if (!stage) {
              device->SetTexture(s, nullptr);
              device->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
              if (wireframe && s == 0) {
                // Lighting is off and the vertices carry no colour: the lines take a
                // colour that shows on the background instead.
                const CD3DUColor lines = ColorOf(RenderGetWireframeColor());
                D3DU_TextureConstant(lines);
                D3DU_TextureColorMode(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0);
                D3DU_TextureAlphaMode(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0);
                continue;
              }
              const D3DTEXTUREOP op = s == 0 ? D3DTOP_SELECTARG2 : D3DTOP_DISABLE;
              D3DU_TextureColorMode(s, op, D3DTA_CURRENT, D3DTA_DIFFUSE, 0);
              D3DU_TextureAlphaMode(s, op, D3DTA_CURRENT, D3DTA_DIFFUSE, 0);
              continue;
            }
            IDirect3DBaseTexture8* texture = record->LocateTexture(stage->StageGetTextureName());
            if (!texture && pixelShader) texture = record->LocateTexture("default");
            device->SetTexture(s, texture);
            uint8_t set = 0, generation = 0;
            stage->StageGetTexCoordSource(set, generation);
            device->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX,
                                         ownVertexShader ? s : RenderStageTexCoordIndex(set, generation));
            if (texture) {
              const D3DTEXTUREFILTERTYPE f =
                  (stage->StageGetFlags() & ORB_STAGE_NO_FILTER) ? D3DTEXF_POINT : D3DTEXF_LINEAR;
              D3DU_TextureFilterMode(s, f, f, D3DTEXF_POINT);
            } else {
              D3DU_TextureFilterMode(s, D3DTEXF_NONE, D3DTEXF_NONE, D3DTEXF_NONE);
            }
            const uint32_t colour = stage->StageGetColorOp(), alpha = stage->StageGetAlphaOp();
            D3DU_TextureColorMode(s, RenderStageOp(colour, false), RenderStageArg(colour, 1),
                                  RenderStageArg(colour, 2), 0);
            D3DU_TextureAlphaMode(s, RenderStageOp(alpha, true), RenderStageArg(alpha, 1), RenderStageArg(alpha, 2),
                                  0);
          }
        }

        {
          CProfScope drawScope("DrawPrim");
          for (uint32_t c = 0; c < batch.commandCount; ++c) {
            const uint32_t at = uint32_t(batch.firstCommand) + c;
            if (at >= commandCount) break;
            const SEntModelPrimsCommand& command = commands[at];
            D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
            const uint32_t primitives = PrimitivesOf(command, &type);
            if (primitives < 1) continue;
            // Commands come from files: one that reads past the level's indices is
            // not drawn.
            if (uint64_t(command.firstIndex) + IndicesRead(type, primitives) > indexCount) continue;
            device->DrawIndexedPrimitive(type, command.lowestVertex, command.vertexSpan, command.firstIndex,
                                         primitives);
            if (triangles) *triangles += primitives;
          }
        }
      }
    }
  }

  if (mBones) RenderDrawSkeleton(entity);
  const SRenderDisplaySwitches& switches = ED_RenderGetSwitches();
  if (switches.ragdollSolidVisible || switches.ragdollJointVisible) RenderDrawRagdoll(entity);

  {
    CProfScope scope("Attachments");
    DrawAttachments(record, levelIndex, stream, coords, wireframe, triangles);
  }
  return true;
}

}  // namespace TRV
