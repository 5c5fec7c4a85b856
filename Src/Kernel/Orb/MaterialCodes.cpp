/*
 * Defines the tables that pair each stored material code with the label the user sees, and a
 * lookup that turns a code into its label. The lookup searches by value, so a table's order
 * matters only to a caller that lists its entries. A caller passes a table together with its entry
 * count.
 */
#include "Orb/MaterialCodes.h"

#include "Orb/EntMaterial.h"

namespace TRV {

// Eleven blend factors. The labels starting with "1-" are the inverted forms of the plain factors
// listed before them.
const SOrbMaterialCode ORB_MATERIAL_BLENDS[11] = {
    {ENT_MATERIAL_BLEND_ZERO, "Zero"},
    {ENT_MATERIAL_BLEND_ONE, "One"},
    {ENT_MATERIAL_BLEND_SRCCOLOR, "SrcColor"},
    {ENT_MATERIAL_BLEND_DSTCOLOR, "DstColor"},
    {ENT_MATERIAL_BLEND_SRCALPHA, "SrcAlpha"},
    {ENT_MATERIAL_BLEND_DSTALPHA, "DstAlpha"},
    {ENT_MATERIAL_BLEND_SRCALPHASAT, "SrcAlphaSat"},
    {ENT_MATERIAL_BLEND_INVSRCCOLOR, "1-SrcColor"},
    {ENT_MATERIAL_BLEND_INVDSTCOLOR, "1-DstColor"},
    {ENT_MATERIAL_BLEND_INVSRCALPHA, "1-SrcAlpha"},
    {ENT_MATERIAL_BLEND_INVDSTALPHA, "1-DstAlpha"},
};

// Listed in code order, so entry i holds code i, from Default at 0 to DotProduct3 at 24.
const SOrbMaterialCode ORB_STAGE_OPS[25] = {
    {ORB_STAGEOP_DEFAULT, "Default"},
    {ORB_STAGEOP_DISABLE, "Disable"},
    {ORB_STAGEOP_SELECTARG1, "SelectArg1"},
    {ORB_STAGEOP_SELECTARG2, "SelectArg2"},
    {ORB_STAGEOP_MODULATE, "Modulate"},
    {ORB_STAGEOP_MODULATE2X, "Modulate2X"},
    {ORB_STAGEOP_MODULATE4X, "Modulate4X"},
    {ORB_STAGEOP_ADD, "Add"},
    {ORB_STAGEOP_ADDSIGNED, "AddSigned"},
    {ORB_STAGEOP_ADDSIGNED2X, "AddSigned2X"},
    {ORB_STAGEOP_SUBTRACT, "Subtract"},
    {ORB_STAGEOP_ADDSMOOTH, "AddSmooth"},
    {ORB_STAGEOP_BLENDDIFFUSEALPHA, "BlendDiffuseAlpha"},
    {ORB_STAGEOP_BLENDTEXTUREALPHA, "BlendTextureAlpha"},
    {ORB_STAGEOP_BLENDCONSTANTALPHA, "BlendConstantAlpha"},
    {ORB_STAGEOP_BLENDTEXTUREALPHAPM, "BlendTextureAlphaPM"},
    {ORB_STAGEOP_BLENDCURRENTALPHA, "BlendCurrentAlpha"},
    {ORB_STAGEOP_PREMODULATE, "PreModulate"},
    {ORB_STAGEOP_MODALPHAADDCOLOR, "ModAlphaAddColor"},
    {ORB_STAGEOP_MODCOLORADDALPHA, "ModColorAddAlpha"},
    {ORB_STAGEOP_MODINVALPHAADDCOLOR, "ModInvAlphaAddColor"},
    {ORB_STAGEOP_MODINVCOLORADDALPHA, "ModInvColorAddAlpha"},
    {ORB_STAGEOP_BUMPENVMAP, "BumpEnvMap"},
    {ORB_STAGEOP_BUMPENVMAPLUMINANCE, "BumpEnvMapLuminance"},
    {ORB_STAGEOP_DOTPRODUCT3, "DotProduct3"},
};

const SOrbMaterialCode ORB_STAGE_ARG_SOURCES[6] = {
    {ORB_STAGEARG_DEFAULT, "Default"},   {ORB_STAGEARG_CURRENT, "Current"},
    {ORB_STAGEARG_TEXTURE, "Texture"},   {ORB_STAGEARG_DIFFUSE, "Diffuse"},
    {ORB_STAGEARG_SPECULAR, "Specular"}, {ORB_STAGEARG_CONSTANT, "Constant"},
};

const SOrbMaterialCode ORB_STAGE_TEXGENS[4] = {
    {ORB_STAGETEXGEN_NONE, "None"},
    {ORB_STAGETEXGEN_POSITION, "Position"},
    {ORB_STAGETEXGEN_NORMAL, "Normal"},
    {ORB_STAGETEXGEN_REFLECTION, "Reflection Vector"},
};

// A linear search through the first `count` entries. If codes repeat, the first match wins.
const char* ORB_MaterialCodeLabel(const SOrbMaterialCode* table, uint32_t count, uint32_t code) {
  // A null table or a count of 0 ends the loop at once, so both give the null result.
  for (uint32_t i = 0; table && i < count; ++i)
    if (table[i].code == code) return table[i].label;
  // A code the table lacks, such as 7 in ORB_STAGE_TEXGENS (codes 0 to 3), gives null, so a caller
  // must check before printing.
  return nullptr;
}

}  // namespace TRV
