/*
 * Implements the bone-frames object type and its data item. ROrbBoneFrames registers the type and
 * its seven standard attributes, follows "BoneHierarchy" through a reference, and refreshes the
 * count attributes from loaded data. ROrbBoneFramesData reads its block at the sizes those counts
 * give and checks that each frame's presence bits stay within the stored components, refusing the
 * block otherwise. It writes the block back sized from its own arrays, and it decodes a frame by
 * walking the three masks bone by bone while moving a running index through each component array.
 */
#include "Orb/OrbBoneFrames.h"

#include <bit>

#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/Str.h"
#include "Orb/BoneRotation.h"
#include "Orb/ModelBlock.h"
#include "Orb/OrbBoneHierarchy.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbBoneFrames, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbBoneFrames)
TRV_IMPLEMENT_CLASS_RECORD(ROrbBoneFramesData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbBoneFramesData)

namespace {

constexpr uint32_t kOrbBoneFramesDataVersion = 1;
constexpr uint32_t kOrbBoneFramesImage = 152;
constexpr uint32_t kFrameBytes = 16;
constexpr uint32_t kVecBytes = 12;

const SOrbStdAttrSpec kOrbBoneFramesStdAttrs[] = {
    {"PlayRate", IOrbAttrTable::ATTR_FLOAT, 1.0f, 0},
    {"BoneHierarchy", IOrbAttrTable::ATTR_OBJECT, 0.0f, 0x2},
    {"UsedBoneCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"FrameCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"TranslateCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"RotateCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"ScaleCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
};
constexpr uint32_t kOrbBoneFramesStdAttrCount = sizeof(kOrbBoneFramesStdAttrs) / sizeof(kOrbBoneFramesStdAttrs[0]);

// One bit per bone per frame: 8 bones need 1 byte, while 9 or 10 need 2.
uint32_t MaskBytes(uint32_t usedBones) { return usedBones ? ((usedBones - 1) >> 3) + 1 : 0; }

// Copies `count` bytes of `from` into the block, zeros for those it lacks.
void PutBytes(COrbBlockWriter& out, const TDatArray<uint8_t>& from, uint64_t count) {
  // A mask array shorter than `count`, such as an empty one, gives only what it has; the rest is
  // skipped.
  uint64_t have = from.GetCount() < count ? from.GetCount() : count;
  if (have) out.Bytes(from.GetData(), uint32_t(have));
  out.Skip(uint32_t(count - have));
}

}  // namespace

// --- ROrbBoneFrames ----------------------------------------------------------

void ROrbBoneFrames::StaticClassInit() {
  sClass->OrbObjClassSetTypeName("OrbBoneFrames");
  sClass->OrbObjClassSetDataClass(ROrbBoneFramesData::StaticGetClass());
  sClass->OrbObjClassSetImage(kOrbBoneFramesImage, LIB_GetLibraryHandle());
  sClass->OrbObjClassSetLabelText("Bone Frames");
  sClass->OrbObjClassSetDescription(
      "These objects contain a set of frames with bone transform information\n"
      "based on a particular bone hierarchy, used for skeletal animation.\n");
  ORB_AddStdAttrs(sClass, kOrbBoneFramesStdAttrs, kOrbBoneFramesStdAttrCount);
}

void ROrbBoneFramesData::StaticClassInit() {
  sClass->OrbObjDataClassSetVersion(kOrbBoneFramesDataVersion);
  sClass->OrbObjDataClassSetFlushable(true);
}

ROrbBoneFrames::~ROrbBoneFrames() { SetHierarchy(nullptr); }

void ROrbBoneFrames::OrbObjInitAttributes() {
  ORB_InitStdAttrs(this, kOrbBoneFramesStdAttrs, kOrbBoneFramesStdAttrCount);
  SetHierarchy(ObjCast<ROrbBoneHierarchy>(OrbObjGetAttributes()->AttrTableGetObjectNamed("BoneHierarchy", 0, nullptr)));
}

bool ROrbBoneFrames::OrbObjAttributeGet(uint32_t handle) {
  ROrbBoneFramesData* data = BoneFramesGetData(true);
  // Without loaded data, or while the load fills the arrays, the stored counts are left alone,
  // because the load reads these counts to size its block.
  if (!data || data->ModelDataIsLoading()) return true;
  // RotateCount counts packed rotations, so the byte array's length is divided by
  // ORB_PACKED_ROTATION_BYTES.
  if (ORB_IsAttr(this, handle, "UsedBoneCount"))
    ORB_SetCountAttr(this, handle, data->BoneFramesGetBoneNames().GetCount());
  else if (ORB_IsAttr(this, handle, "FrameCount"))
    ORB_SetCountAttr(this, handle, data->BoneFramesGetFrames().GetCount());
  else if (ORB_IsAttr(this, handle, "TranslateCount"))
    ORB_SetCountAttr(this, handle, data->BoneFramesGetTranslations().GetCount());
  else if (ORB_IsAttr(this, handle, "RotateCount"))
    ORB_SetCountAttr(this, handle, data->BoneFramesGetRotations().GetCount() / ORB_PACKED_ROTATION_BYTES);
  else if (ORB_IsAttr(this, handle, "ScaleCount"))
    ORB_SetCountAttr(this, handle, data->BoneFramesGetScales().GetCount());
  return true;
}

bool ROrbBoneFrames::OrbObjAttributeSet(uint32_t handle) {
  if (ORB_IsAttr(this, handle, "BoneHierarchy"))
    SetHierarchy(ObjCast<ROrbBoneHierarchy>(OrbObjGetAttributes()->AttrTableGetObject(handle, nullptr)));
  return true;
}

void ROrbBoneFrames::SetHierarchy(ROrbBoneHierarchy* hierarchy) {
  if (mHierarchy.GetObject() != hierarchy) mHierarchy.Set(hierarchy);
}

ROrbBoneHierarchy* ROrbBoneFrames::BoneFramesGetHierarchy() { return ObjCast<ROrbBoneHierarchy>(mHierarchy.GetObject()); }

ROrbBoneFramesData* ROrbBoneFrames::BoneFramesGetData(bool loadedOnly) {
  return ObjCast<ROrbBoneFramesData>(OrbObjGetData(loadedOnly));
}

// --- ROrbBoneFramesData ------------------------------------------------------

uint32_t ROrbBoneFramesData::BoneFramesGetMaskBytes() const { return MaskBytes(mBoneNames.GetCount()); }

bool ROrbBoneFramesData::BoneFramesGetBit(const TDatArray<uint8_t>& mask, uint32_t frame, uint32_t bone) const {
  // The offset is worked out in 64 bits. Frame 3 with 2 mask bytes and bone 9 gives byte 3 x 2 + 1
  // = 7, bit 1.
  uint64_t at = uint64_t(frame) * BoneFramesGetMaskBytes() + (bone >> 3);
  // A bone past the names or a byte past the mask reads as absent instead of indexing outside the
  // array.
  return bone < mBoneNames.GetCount() && at < mask.GetCount() && (mask[uint32_t(at)] >> (bone & 7)) & 1;
}

bool ROrbBoneFramesData::BoneFramesDecode(uint32_t frame, VCoords3* out, uint32_t count) const {
  if (frame >= mFrames.GetCount()) return false;
  const SFrame& record = mFrames[frame];
  // The three running indices start at the totals stored in the frame record, and each set bit
  // uses one component of its kind.
  uint32_t t = record.firstTranslation, r = record.firstRotation, s = record.firstScale;
  const uint32_t rotations = mRotations.GetCount() / ORB_PACKED_ROTATION_BYTES;
  for (uint32_t l = 0; l < mBoneNames.GetCount(); ++l) {
    VCoords3 coords;
    if (BoneFramesGetBit(mTranslateMask, frame, l)) {
      // The index moves on even when the component is missing, so later bones keep their positions
      // while this one keeps the default value.
      if (t < mTranslations.GetCount()) coords.origin = mTranslations[t];
      ++t;
    }
    if (BoneFramesGetBit(mRotateMask, frame, l)) {
      if (r < rotations) {
        float q[4];
        ORB_UnpackRotation(mRotations.GetData() + size_t(r) * ORB_PACKED_ROTATION_BYTES, q);
        coords.axes = ORB_AxesFromQuat(q);
      }
      ++r;
    }
    if (BoneFramesGetBit(mScaleMask, frame, l)) {
      if (s < mScales.GetCount()) coords.scale = mScales[s];
      ++s;
    }
    // `out` must hold at least as many entries as the smaller of `count` and the number of bone
    // names.
    if (l < count) out[l] = coords;
  }
  return true;
}

uint32_t ROrbBoneFramesData::CheckFrames() {
  const uint32_t bones = mBoneNames.GetCount();
  const uint32_t maskBytes = MaskBytes(bones);
  // Bits of the last byte past the last bone are never read.
  const uint8_t lastByteBits = bones & 7 ? uint8_t((1u << (bones & 7)) - 1) : 0xFF;
  TDatArray<uint8_t>* masks[3] = {&mTranslateMask, &mRotateMask, &mScaleMask};
  const uint64_t stored[3] = {mTranslations.GetCount(), mRotations.GetCount() / ORB_PACKED_ROTATION_BYTES,
                              mScales.GetCount()};
  uint32_t damaged = 0;
  for (uint32_t f = 0; f < mFrames.GetCount(); ++f) {
    const uint32_t first[3] = {mFrames[f].firstTranslation, mFrames[f].firstRotation, mFrames[f].firstScale};
    bool lost = false;
    for (uint32_t k = 0; k < 3; ++k) {
      // Each mask must hold FrameCount x maskBytes bytes, as the load sizes them; frame f's bytes
      // start at f x maskBytes.
      uint8_t* bytes = masks[k]->GetData() + size_t(f) * maskBytes;
      uint64_t bits = 0;
      for (uint32_t b = 0; b < maskBytes; ++b)
        bits += std::popcount(uint32_t(b + 1 == maskBytes ? bytes[b] & lastByteBits : bytes[b]));
      // A frame whose first translation is 8 and which has 3 set bits needs translations 8 to 10,
      // so only 10 stored translations fail, and that kind's bits are cleared. A kind with no set
      // bits passes whatever its first index.
      if (bits && uint64_t(first[k]) + bits > stored[k]) {
        for (uint32_t b = 0; b < maskBytes; ++b) bytes[b] = 0;
        lost = true;
      }
    }
    damaged += lost;
  }
  return damaged;
}

bool ROrbBoneFramesData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  // A refused stream or version returns before anything is cleared, leaving the current arrays as
  // they were.
  if (!ORB_OwnedBlockLoadAccepts(this, "ROrbBoneFramesData", file, version, kOrbBoneFramesDataVersion)) return false;
  // The loading flag, held until return, keeps OrbObjAttributeGet from replacing the counts read
  // below with those of the arrays this load empties.
  COrbLoadingFlag loading(mLoading);
  auto clear = [this] {
    mBoneNames.Clear();
    mTranslateMask.Clear();
    mRotateMask.Clear();
    mScaleMask.Clear();
    mFrames.Clear();
    mTranslations.Clear();
    mRotations.Clear();
    mScales.Clear();
  };
  clear();
  ROrbObject* object = OrbObjDataGetObject();
  const uint32_t bones = ORB_GetCountAttr(object, "UsedBoneCount");
  uint32_t frames = ORB_GetCountAttr(object, "FrameCount");
  const uint32_t translations = ORB_GetCountAttr(object, "TranslateCount");
  const uint32_t rotations = ORB_GetCountAttr(object, "RotateCount");
  const uint32_t scales = ORB_GetCountAttr(object, "ScaleCount");
  if (!bones) frames = 0;  // no masks and no frame records are stored without bones
  const uint32_t maskBytes = MaskBytes(bones);

  // Adds up in 64 bits. For 10 bones and 3 frames: 40 name bytes + 3 x 6 mask bytes + 48 record
  // bytes = 106, before the component arrays.
  uint64_t masks = ORB_BlockMul(frames, maskBytes);
  uint64_t size = ORB_BlockAdd(
      ORB_BlockAdd(ORB_BlockMul(bones, 4), ORB_BlockAdd(ORB_BlockMul(masks, 3), ORB_BlockMul(frames, kFrameBytes))),
      ORB_BlockAdd(ORB_BlockMul(translations, kVecBytes),
                   ORB_BlockAdd(ORB_BlockMul(rotations, ORB_PACKED_ROTATION_BYTES), ORB_BlockMul(scales, kVecBytes))));
  TDatArray<uint8_t> bytes;
  // The arrays are sized from the counts only after a block of the full size has been read.
  if (!ORB_ReadOwnedBlockBytes(this, "ROrbBoneFramesData", file, size, bytes)) return false;
  COrbBlockReader in(bytes.GetData());
  mBoneNames.AddDefault(bones);
  for (uint32_t i = 0; i < bones; ++i) mBoneNames[i] = COrbRefString(in.U32());
  if (frames) {
    TDatArray<uint8_t>* maskArrays[3] = {&mTranslateMask, &mRotateMask, &mScaleMask};
    for (TDatArray<uint8_t>* mask : maskArrays) {
      mask->SetCount(uint32_t(masks));
      in.Bytes(mask->GetData(), uint32_t(masks));
    }
    mFrames.SetCount(frames);
    for (SFrame& frame : mFrames) {
      // The counts word is kept as read and written back unchanged by the save.
      frame.reserved = in.U32();
      frame.firstTranslation = in.U32();
      frame.firstRotation = in.U32();
      frame.firstScale = in.U32();
    }
  }
  ORB_GetRecords(in, mTranslations, translations);
  mRotations.SetCount(rotations * ORB_PACKED_ROTATION_BYTES);
  if (rotations) in.Bytes(mRotations.GetData(), rotations * ORB_PACKED_ROTATION_BYTES);
  ORB_GetRecords(in, mScales, scales);

  // A frame that names components past those stored would be saved without them:
  // the block is refused whole instead.
  if (uint32_t damaged = CheckFrames()) {
    ORB_LogBlockRefused("ROrbBoneFramesData", STR_Va("%u frames name components past those stored", damaged));
    // Drops everything read, so a refused block leaves the item with no bones and no frames.
    clear();
    return false;
  }
  return true;
}

bool ROrbBoneFramesData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) {
  if (!file || !fixups) return false;
  // Cleared first, so the table holds only this block's word positions.
  fixups->FixupTableClear();
  // The counts the attributes report are those of these arrays.
  const uint32_t bones = mBoneNames.GetCount();
  // Frames are dropped when there are no bones, matching the load, which then reads no masks or
  // frame records.
  const uint32_t frames = bones ? mFrames.GetCount() : 0;
  const uint32_t rotations = mRotations.GetCount() / ORB_PACKED_ROTATION_BYTES;
  const uint64_t masks = ORB_BlockMul(frames, MaskBytes(bones));
  uint64_t size = ORB_BlockAdd(
      ORB_BlockAdd(ORB_BlockMul(bones, 4), ORB_BlockAdd(ORB_BlockMul(masks, 3), ORB_BlockMul(frames, kFrameBytes))),
      ORB_BlockAdd(ORB_BlockMul(mTranslations.GetCount(), kVecBytes),
                   ORB_BlockAdd(ORB_BlockMul(rotations, ORB_PACKED_ROTATION_BYTES),
                                ORB_BlockMul(mScales.GetCount(), kVecBytes))));
  TDatArray<uint8_t> bytes;
  if (!ORB_SizeBlockBytes(size, bytes, "ROrbBoneFramesData")) return false;
  COrbBlockWriter out(bytes.GetData());
  if (bones) {
    // The bone names are the block's first words, so they sit at the file position before the
    // block is written.
    fixups->FixupTableAddStrings(file->FileTell(), bones);
    for (uint32_t i = 0; i < bones; ++i) out.U32(mBoneNames[i].GetHandle());
  }
  if (frames) {
    // Each mask goes out at exactly FrameCount x mask bytes, zero-filled when the array is
    // shorter, so the layout matches what the load reads for these counts.
    PutBytes(out, mTranslateMask, masks);
    PutBytes(out, mRotateMask, masks);
    PutBytes(out, mScaleMask, masks);
    for (uint32_t f = 0; f < frames; ++f) {
      out.U32(mFrames[f].reserved);
      out.U32(mFrames[f].firstTranslation);
      out.U32(mFrames[f].firstRotation);
      out.U32(mFrames[f].firstScale);
    }
  }
  ORB_PutRecords(out, mTranslations, mTranslations.GetCount());
  if (rotations) out.Bytes(mRotations.GetData(), rotations * ORB_PACKED_ROTATION_BYTES);
  ORB_PutRecords(out, mScales, mScales.GetCount());
  fixups->FixupTableEnd();
  return ORB_WriteBlockBytes(file, bytes, "ROrbBoneFramesData");
}

}  // namespace TRV
