/*
 * Implements skin points weighted to the bones of a bone hierarchy. The block holds bone names,
 * points with ranges into a weight table, weights, and normals and tangents that follow a point.
 * After a load or a change of "BoneHierarchy", the names are bound to hierarchy nodes by name,
 * which gives each weight a bone-local form and each bone its bind axes. Streams and blend sets
 * are then rebuilt from those forms, so binding must come before building. Each evaluation turns
 * entity node frames into per-bone matrices in process-wide scratch. It then fills the wanted
 * point, normal and tangent buffers, jointly when it can.
 */
#include "Orb/OrbBonePoints.h"

#include <algorithm>
#include <cstring>

#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/Str.h"
#include "Orb/EntEntity.h"
#include "Orb/EntNode.h"
#include "Orb/EntVertexEval.h"
#include "Orb/ModelBlock.h"
#include "Orb/OrbBoneHierarchy.h"
#include "Orb/SkinBlend.h"
#include "Orb/SkinMath.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbBonePoints, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbBonePoints)
TRV_IMPLEMENT_CLASS_RECORD(ROrbBonePointsData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbBonePointsData)

namespace {

constexpr uint32_t kOrbBonePointsDataVersion = 1;
constexpr uint32_t kOrbBonePointsImage = 151;
// Record sizes in the block. A point is a position (3 floats) plus a weight count and first weight
// (u16 each), so 16 bytes. A weight is a u32 bone plus an f32 weight, 8 bytes. A normal is a
// vector, a point index and padding, 16 bytes. A tangent is two vectors, a point index and
// padding, 28 bytes.
constexpr uint32_t kPointBytes = 16;
constexpr uint32_t kWeightBytes = 8;
constexpr uint32_t kNormalBytes = 16;
constexpr uint32_t kTangentBytes = 28;

// "BoneHierarchy" names the hierarchy the skin binds to. The counts are refreshed from the loaded
// arrays and size the block on load.
const SOrbStdAttrSpec kOrbBonePointsStdAttrs[] = {
    {"BoneHierarchy", IOrbAttrTable::ATTR_OBJECT, 0.0f, 0x2},
    {"BoneCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"PointCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"WeightCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"NormalCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"TangentCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
};
constexpr uint32_t kOrbBonePointsStdAttrCount = sizeof(kOrbBonePointsStdAttrs) / sizeof(kOrbBonePointsStdAttrs[0]);

// The bone-local form of a vector: into a frame's axes, without scale or origin.
VVec3 TurnInto(const VVec3& v, const VAxes3& a) { return VVec3(v | a.x, v | a.y, v | a.z); }
// Only the axes are used: origin and scale play no part in turning a vector.
VVec3 TurnInto(const VVec3& v, const VCoords3& f) { return TurnInto(v, f.axes); }

// Bitwise equality: a recomputed turn matches only when it gives exactly the stored floats, so 0
// and -0 differ.
bool SameBits(const VVec3& a, const VVec3& b) { return std::memcmp(&a, &b, sizeof(VVec3)) == 0; }

// Process-wide scratch of the skinning, reused from call to call so that a frame's
// evaluation allocates nothing once the tables have grown to the largest skeleton.
struct SSkinScratch {
  // Entity node frames by node index, sized by the skeleton; `done` marks those
  // computed in the current evaluation.
  TDatArray<VCoords3> nodeFrames;
  // One flag per node index, cleared at the start of every evaluation.
  TDatArray<uint8_t> done;
  // Nodes climbed from the asked node up to the first cached ancestor; reused from call to call.
  TDatArray<REntNode*> chain;
  // Per skin bone: the frame that takes the rest pose to the current pose, as a
  // matrix for points and as axes for normals and tangents. The tables start on a
  // cache line, so that each lies in one line: the blends load a whole table at a
  // time, and a load across two lines costs about twice as much.
  alignas(64) SSkinMatrix matrices[ORB_SKIN_STREAM_BONES];
  // The same frames' axes, for the per-weight normal and tangent walks.
  VAxes3 axes[ORB_SKIN_STREAM_BONES];
  // The same axes as rows for the blended normals, and per skin bone the turn of
  // model-space tangents (into the bone's bind frame, then by its axes).
  alignas(64) SSkinMatrix axisRows[ORB_SKIN_STREAM_BONES];
  alignas(64) SSkinMatrix tangentTurns[ORB_SKIN_STREAM_BONES];
};

// A single instance serves every call. Its tables only grow, so a larger skeleton later makes them
// larger and a smaller one reuses them.
SSkinScratch& Scratch() {
  // Never destroyed: skinning may run from other static objects' destructors.
  static SSkinScratch* scratch = new SSkinScratch();
  return *scratch;
}

// The frame of an entity node in the entity's space: its parent-relative coords
// composed with each ancestor's. Frames are cached by node index for the current
// evaluation, so every node is computed once; a node whose index lies outside the
// table is computed each time it is needed.
VCoords3 EntityNodeFrame(SSkinScratch& s, REntNode* node) {
  const uint32_t size = s.nodeFrames.GetCount();
  // Guard against a node tree that loops back on itself.
  const uint32_t maxClimb = size + 4096;
  s.chain.Remove(0, s.chain.GetCount());
  VCoords3 frame;
  bool have = false;
  // Climb from the node towards the root. Stop at the first node whose frame is already cached
  // this evaluation.
  for (REntNode* n = node; n && s.chain.GetCount() < maxClimb; n = n->TreeGetParent()) {
    uint32_t index = n->NodeGetIndex();
    if (index < size && s.done[index]) {
      frame = s.nodeFrames[index];
      have = true;
      break;
    }
    s.chain.AddItem(n);
  }
  // Walk back down from the topmost climbed node, composing each node's own coords with the frame
  // above it and caching the result. Example: a root R (index 0) with a child C (index 1), neither
  // cached, gives chain [C, R]. R's frame is its coords, C's is compose(C, R), and both are
  // cached.
  for (uint32_t i = s.chain.GetCount(); i-- > 0;) {
    REntNode* n = s.chain[i];
    VCoords3 c = n->NodeGetCoords(false);
    if (have) c = ORB_SkinCompose(c, frame);
    frame = c;
    have = true;
    uint32_t index = n->NodeGetIndex();
    if (index < size) {
      s.nodeFrames[index] = frame;
      s.done[index] = 1;
    }
  }
  // For a null node nothing is climbed and the default (identity) frame comes back.
  return frame;
}

}  // namespace

// --- ROrbBonePoints ----------------------------------------------------------

void ROrbBonePoints::StaticClassInit() {
  sClass->OrbObjClassSetTypeName("OrbBonePoints");
  sClass->OrbObjClassSetDataClass(ROrbBonePointsData::StaticGetClass());
  sClass->OrbObjClassSetImage(kOrbBonePointsImage, LIB_GetLibraryHandle());
  sClass->OrbObjClassSetLabelText("Bone Weighted Points");
  sClass->OrbObjClassSetDescription(
      "These objects contain a set of points and their normals, which\n"
      "are weighted to the bones of a bone hierarchy for smooth skinning.\n"
      "These weighted points are necessary in order to generate point\n"
      "positions from skeletal animation data.\n");
  ORB_AddStdAttrs(sClass, kOrbBonePointsStdAttrs, kOrbBonePointsStdAttrCount);
}

void ROrbBonePointsData::StaticClassInit() {
  sClass->OrbObjDataClassSetVersion(kOrbBonePointsDataVersion);
  sClass->OrbObjDataClassSetFlushable(true);
}

void ROrbBonePoints::OrbObjInitAttributes() {
  ORB_InitStdAttrs(this, kOrbBonePointsStdAttrs, kOrbBonePointsStdAttrCount);
  // A hierarchy already named in the attributes is taken up at once, so a loaded object has it
  // without an attribute set.
  mHierarchy.Set(ObjCast<ROrbBoneHierarchy>(OrbObjGetAttributes()->AttrTableGetObjectNamed("BoneHierarchy", 0, nullptr)));
}

bool ROrbBonePoints::OrbObjAttributeGet(uint32_t handle) {
  ROrbBonePointsData* data = BonePointsGetData(true);
  // Without loaded data, or while the block is being read and its arrays are not final, the stored
  // counts stay as they are.
  if (!data || data->ModelDataIsLoading()) return true;
  if (ORB_IsAttr(this, handle, "BoneCount"))
    ORB_SetCountAttr(this, handle, data->BonePointsGetBoneNames().GetCount());
  else if (ORB_IsAttr(this, handle, "PointCount"))
    ORB_SetCountAttr(this, handle, data->BonePointsGetPoints().GetCount());
  else if (ORB_IsAttr(this, handle, "WeightCount"))
    ORB_SetCountAttr(this, handle, data->BonePointsGetWeightCount());
  else if (ORB_IsAttr(this, handle, "NormalCount"))
    ORB_SetCountAttr(this, handle, data->BonePointsGetNormals().GetCount());
  else if (ORB_IsAttr(this, handle, "TangentCount"))
    ORB_SetCountAttr(this, handle, data->BonePointsGetTangents().GetCount());
  return true;
}

bool ROrbBonePoints::OrbObjAttributeSet(uint32_t handle) {
  // Only a change of "BoneHierarchy" is acted on; every other attribute is accepted unchanged.
  if (!ORB_IsAttr(this, handle, "BoneHierarchy")) return true;
  mHierarchy.Set(ObjCast<ROrbBoneHierarchy>(OrbObjGetAttributes()->AttrTableGetObject(handle, nullptr)));
  ROrbBonePointsData* data = BonePointsGetData(true);
  // A new hierarchy means new node indices and rest frames, so the names are rebound and the
  // streams rebuilt. During a load, OrbObjDataLoad does both itself at its end.
  if (data && !data->ModelDataIsLoading()) {
    data->BonePointsBindHierarchy();
    data->BonePointsBuildRuntimeWeights();
  }
  return true;
}

// The count is the attribute's value and needs no data; the arrays below come from the data.
uint32_t ROrbBonePoints::SkinGetPointCount() { return ORB_GetCountAttr(this, "PointCount"); }

SEntModelSkinPoint* ROrbBonePoints::SkinGetPoints() {
  ROrbBonePointsData* data = BonePointsGetData(false);
  // Null for an empty array rather than the data pointer of an array with nothing in it.
  return data && data->BonePointsGetPoints().GetCount() ? data->BonePointsGetPoints().GetData() : nullptr;
}

uint32_t ROrbBonePoints::SkinGetNormalCount() { return ORB_GetCountAttr(this, "NormalCount"); }

SEntModelSkinNormal* ROrbBonePoints::SkinGetNormals() {
  ROrbBonePointsData* data = BonePointsGetData(false);
  return data && data->BonePointsGetNormals().GetCount() ? data->BonePointsGetNormals().GetData() : nullptr;
}

uint32_t ROrbBonePoints::SkinGetNodeCount() { return ORB_GetCountAttr(this, "BoneCount"); }

const char* ROrbBonePoints::SkinGetNodeName(uint32_t index) {
  ROrbBonePointsData* data = BonePointsGetData(false);
  if (!data || index >= data->BonePointsGetBoneNames().GetCount()) return nullptr;
  return *data->BonePointsGetBoneNames()[index];
}

ROrbBoneHierarchy* ROrbBonePoints::BonePointsGetHierarchy() { return ObjCast<ROrbBoneHierarchy>(mHierarchy.GetObject()); }

ROrbBonePointsData* ROrbBonePoints::BonePointsGetData(bool loadedOnly) {
  return ObjCast<ROrbBonePointsData>(OrbObjGetData(loadedOnly));
}

bool ROrbBonePoints::BonePointsEval(REntEntity* entity, CEntVertexEval& eval) {
  CEntVertexEval::SBuffer& points = eval.buffers[CEntVertexEval::BUFFER_POINTS];
  CEntVertexEval::SBuffer& normals = eval.buffers[CEntVertexEval::BUFFER_NORMALS];
  CEntVertexEval::SBuffer& tangents = eval.buffers[CEntVertexEval::BUFFER_TANGENTS];
  // False with no entity, with no buffer wanted, and when no bone is bound (no hierarchy or no
  // bone names).
  if (!entity || !(points.BufferIsWanted() || normals.BufferIsWanted() || tangents.BufferIsWanted())) return false;
  ROrbBonePointsData* data = BonePointsGetData(false);
  if (!data || data->BonePointsGetNodeMap().IsEmpty()) return false;
  const TDatArray<int32_t>& map = data->BonePointsGetNodeMap();

  // The node frame cache covers the skeleton: its node count, and at least every
  // node a skin bone maps to.
  SSkinScratch& s = Scratch();
  // Example: a hierarchy of 10 nodes and a map that names node 12 give a table of 13 entries.
  uint32_t tableSize = 0;
  if (ROrbBoneHierarchy* hierarchy = BonePointsGetHierarchy()) tableSize = hierarchy->HierGetNodeCount();
  for (uint32_t l = 0; l < map.GetCount(); ++l)
    if (map[l] >= 0 && uint32_t(map[l]) >= tableSize) tableSize = uint32_t(map[l]) + 1;
  // The tables only grow; a smaller skeleton later leaves them as they are.
  if (s.nodeFrames.GetCount() < tableSize) {
    s.nodeFrames.SetCount(tableSize);
    s.done.SetCount(tableSize);
  }
  // Frames from an earlier evaluation are kept but no longer count: the done flags are cleared so
  // each is recomputed.
  if (s.done.GetCount()) std::memset(s.done.GetData(), 0, s.done.GetCount());

  // Per skin bone (the index the streams and the tangent pass read), the frame that
  // takes a rest-pose point to its current place: the current frame of the bone's
  // node (in the entity's space, then placed with the entity) after the inverse of
  // its rest frame. A bone without an entity node stays where the entity puts it; a
  // bone without a rest node moves with its current frame.
  const VCoords3 placement = entity->EntityGetCoords();
  bool unitScale = true;  // every matrix's rows 0-2 are its axes
  // Skin bones past ORB_SKIN_STREAM_BONES get no frame. Their weights were left out of the streams
  // when they were built.
  const uint32_t bones = map.GetCount() < ORB_SKIN_STREAM_BONES ? map.GetCount() : ORB_SKIN_STREAM_BONES;
  for (uint32_t l = 0; l < bones; ++l) {
    // A skin bone that matched no hierarchy node (map -1) takes only the entity's placement.
    VCoords3 frame = placement;
    if (map[l] >= 0) {
      uint32_t q = uint32_t(map[l]);
      REntNode* own = entity->EntityGetNode(q, false);
      // A bone whose node the entity lacks uses identity, so its current frame is the placement
      // alone.
      VCoords3 current = own ? EntityNodeFrame(s, own) : VCoords3();
      current = ORB_SkinCompose(current, placement);
      REntNode* rest = own ? entity->EntityGetNode(q, true) : nullptr;
      if (rest) {
        // toRest takes the current frame back to the rest frame. Its inverse takes a rest-pose
        // point out of its rest frame and into its current place.
        VCoords3 toRest = ORB_SkinCompose(ORB_SkinInverse(current), rest->NodeGetCoords(true));
        frame = ORB_SkinInverse(toRest);
      } else {
        frame = current;
      }
    }
    ORB_SkinMatrix(frame, s.matrices[l]);
    s.axes[l] = frame.axes;
    // This stays true only while every bone's scale is exactly 1 on all three axes.
    unitScale = unitScale && frame.scale.x == 1.0f && frame.scale.y == 1.0f && frame.scale.z == 1.0f;
    ORB_SkinAxesRows(frame.axes, s.axisRows[l]);
  }
  // The tangent blend needs data whose bone-local pairs still match the bind, and a wanted tangent
  // buffer.
  const bool tangentBlend = data->BonePointsHasTangentBlend() && tangents.BufferIsWanted();
  if (tangentBlend)
    for (uint32_t l = 0; l < bones; ++l) ORB_SkinTangentTurn(data->BonePointsGetBindAxes()[l], s.axes[l], s.tangentTurns[l]);

  // All three from the same weights over the same window: one walk.
  const SSkinBlendSet& joint = data->BonePointsGetJointBlend();
  // The joint walk runs only when the tangent blend is ready and all three buffers are wanted,
  // present and cover one window. It also requires that points avoid style 1 and normals avoid
  // styles 1 and 2. If the walk returns false, the buffers are filled one at a time below.
  if (tangentBlend && joint.elementCount && points.BufferIsWanted() && points.data && normals.BufferIsWanted() &&
      normals.data && tangents.data && points.evalStyle != 1 && normals.evalStyle != 1 && normals.evalStyle != 2 &&
      normals.first == points.first && normals.count == points.count && tangents.first == points.first &&
      tangents.count == points.count &&
      ORB_SkinBlendJointly(joint, points.first, points.count, s.matrices, s.axisRows, s.tangentTurns, unitScale,
                           static_cast<VVec3*>(points.data), static_cast<VVec3*>(normals.data),
                           static_cast<SEntModelSkinTangentPair*>(tangents.data)))
    return true;

  if (points.BufferIsWanted() && points.data) {
    VVec3* out = static_cast<VVec3*>(points.data);
    const TDatArray<uint32_t>& stream = data->BonePointsGetPointStream();
    // An empty point stream gives zero points over the window.
    if (stream.IsEmpty())
      for (uint32_t i = 0; i < points.count; ++i) out[points.first + i] = VVec3(0.0f, 0.0f, 0.0f);
    else if (points.evalStyle == 1)
      ORB_SkinStreamPoints(stream.GetData(), points.first, points.count, points.evalStyle, s.matrices, out);
    else
      ORB_SkinBlendPoints(data->BonePointsGetPointBlend(), points.first, points.count, s.matrices, out);
  }

  if (normals.BufferIsWanted() && normals.data) {
    VVec3* out = static_cast<VVec3*>(normals.data);
    TDatArray<SEntModelSkinNormal>& rest = data->BonePointsGetNormals();
    const TDatArray<uint32_t>& stream = data->BonePointsGetNormalStream();
    // Style 2 copies the rest normals unskinned, only as far as the rest array reaches. Entries of
    // the window past it are left as they were.
    if (normals.evalStyle == 2) {
      for (uint32_t i = normals.first; i < rest.GetCount() && i - normals.first < normals.count; ++i)
        out[i] = rest[i].normal;
    } else if (!stream.IsEmpty() && normals.evalStyle == 1) {
      ORB_SkinStreamNormals(stream.GetData(), normals.first, normals.count, normals.evalStyle, s.axes, out);
    } else if (!stream.IsEmpty()) {
      ORB_SkinBlendNormals(data->BonePointsGetNormalBlend(), normals.first, normals.count, s.axisRows, out);
    } else {
      for (uint32_t i = 0; i < normals.count; ++i) out[normals.first + i] = VVec3(0.0f, 0.0f, 0.0f);
    }
  }

  // Nothing is written for tangents when the data has none.
  if (tangents.BufferIsWanted() && tangents.data && !data->BonePointsGetTangents().IsEmpty()) {
    const TDatArray<SSkinTangentRun>& runs = data->BonePointsGetTangentRuns();
    // With a ready tangent blend, the prepared turns are used. Otherwise each run turns its
    // bone-local pairs by the current axes of its weights' bones.
    if (tangentBlend)
      ORB_SkinBlendTangents(data->BonePointsGetTangentBlend(), tangents.first, tangents.count, s.tangentTurns,
                            static_cast<SEntModelSkinTangentPair*>(tangents.data));
    else
      ORB_SkinTangents(runs.GetData(), runs.GetCount(), data->BonePointsGetTangentWeights().GetData(), tangents.first,
                       tangents.count, s.axes, static_cast<SEntModelSkinTangentPair*>(tangents.data));
  }
  return true;
}

// --- ROrbBonePointsData ------------------------------------------------------

uint32_t ROrbBonePointsData::BonePointsGetWeightCount() const {
  // Every point's weights added up, which is the length of the block's weight table.
  uint32_t total = 0;
  for (uint32_t i = 0; i < mPoints.GetCount(); ++i) total += mPoints[i].weights.GetCount();
  return total;
}

bool ROrbBonePointsData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  if (!ORB_OwnedBlockLoadAccepts(this, "ROrbBonePointsData", file, version, kOrbBonePointsDataVersion)) return false;
  // mLoading stays set until the function returns, so attribute reads meanwhile keep their stored
  // counts.
  COrbLoadingFlag loading(mLoading);
  mBoneNames.Clear();
  mPoints.Clear();
  mNormals.Clear();
  mTangents.Clear();
  mNodeMap.Clear();
  mPointStream.Clear();
  mNormalStream.Clear();
  mPointBlend = SSkinBlendSet();
  mNormalBlend = SSkinBlendSet();
  mTangentBlend = SSkinBlendSet();
  mJointBlend = SSkinBlendSet();
  mTangentBlendReady = false;
  ROrbObject* object = OrbObjDataGetObject();
  // The counts are those stored in the owning object's attributes; they alone decide the block's
  // size.
  uint32_t boneCount = ORB_GetCountAttr(object, "BoneCount");
  uint32_t pointCount = ORB_GetCountAttr(object, "PointCount");
  uint32_t weightCount = ORB_GetCountAttr(object, "WeightCount");
  uint32_t normalCount = ORB_GetCountAttr(object, "NormalCount");
  uint32_t tangentCount = ORB_GetCountAttr(object, "TangentCount");

  // The whole block is checked against its counts before anything is made.
  uint64_t size = ORB_BlockAdd(
      ORB_BlockAdd(ORB_BlockMul(boneCount, 4), ORB_BlockMul(pointCount, kPointBytes)),
      ORB_BlockAdd(ORB_BlockMul(weightCount, kWeightBytes),
                   ORB_BlockAdd(ORB_BlockMul(normalCount, kNormalBytes), ORB_BlockMul(tangentCount, kTangentBytes))));
  TDatArray<uint8_t> bytes;
  if (!ORB_ReadOwnedBlockBytes(this, "ROrbBonePointsData", file, size, bytes)) return false;
  COrbBlockReader in(bytes.GetData());

  mBoneNames.AddDefault(boneCount);
  // Each bone name is a string handle of the block.
  for (uint32_t i = 0; i < boneCount; ++i) mBoneNames[i] = COrbRefString(in.U32());

  // Every weight, normal and tangent names records of this block: one that names a
  // record past them is damage, and the block is refused whole rather than saved
  // without what it named.
  auto refuse = [this](const char* reason) {
    ORB_LogBlockRefused("ROrbBonePointsData", reason);
    mBoneNames.Clear();
    mPoints.Clear();
    mNormals.Clear();
    mTangents.Clear();
    return false;
  };
  // Weights start after the names and point records. Each point reads its own range from there by
  // index, while `in` walks on through the point records.
  const uint8_t* weights = bytes.GetData() + size_t(boneCount) * 4 + size_t(pointCount) * kPointBytes;
  mPoints.AddDefault(pointCount);
  for (uint32_t i = 0; i < pointCount; ++i) {
    SEntModelSkinPoint& point = mPoints[i];
    in.Get(point.position);
    uint32_t n = in.U16();
    uint32_t first = in.U16();
    // Example: with 8 weights in the block, a point with first 6 and count 3 needs weights 6 to 8
    // and is refused.
    if (uint64_t(first) + n > weightCount)
      return refuse(STR_Va("point %u names weights %u to %u of %u", i, first, first + n, weightCount));
    if (!n) continue;
    point.weights.AddDefault(n);
    COrbBlockReader w(weights + size_t(first) * kWeightBytes);
    for (uint32_t j = 0; j < n; ++j) {
      SEntModelSkinWeight& weight = point.weights[j];
      // Only the low byte names the bone, as the save writes it. Out of 0x1FF, bone 0xFF is read.
      weight.bone = int32_t(w.U32() & 0xFFu);
      weight.weight = w.F32();
      if (uint32_t(weight.bone) >= boneCount)
        return refuse(STR_Va("weight %u names bone %d of %u", first + j, weight.bone, boneCount));
    }
  }

  // Normals and tangents start after the whole weight table, whatever range the points used.
  COrbBlockReader rest(weights + size_t(weightCount) * kWeightBytes);
  mNormals.AddDefault(normalCount);
  for (uint32_t i = 0; i < normalCount; ++i) {
    SEntModelSkinNormal& normal = mNormals[i];
    rest.Get(normal.normal);
    normal.point = rest.U16();
    // The padding half-word is read and dropped.
    rest.U16();
    if (normal.point >= pointCount)
      return refuse(STR_Va("normal %u follows point %u of %u", i, normal.point, pointCount));
  }
  mTangents.AddDefault(tangentCount);
  for (uint32_t i = 0; i < tangentCount; ++i) {
    SEntModelSkinTangent& tangent = mTangents[i];
    rest.Get(tangent.tangent);
    rest.Get(tangent.binormal);
    tangent.point = rest.U16();
    rest.U16();
    if (tangent.point >= pointCount)
      return refuse(STR_Va("tangent %u follows point %u of %u", i, tangent.point, pointCount));
  }

  // Binding comes first: the streams are built from the bone-local forms it computes.
  BonePointsBindHierarchy();
  BonePointsBuildRuntimeWeights();
  return true;
}

bool ROrbBonePointsData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) {
  // Both a stream and a fixup table are needed, even for an empty block.
  if (!file || !fixups) return false;
  fixups->FixupTableClear();
  // The counts the attributes report are those of these arrays.
  const uint32_t boneCount = mBoneNames.GetCount();
  const uint32_t pointCount = mPoints.GetCount();
  const uint32_t weightCount = BonePointsGetWeightCount();
  const uint32_t normalCount = mNormals.GetCount();
  const uint32_t tangentCount = mTangents.GetCount();
  // The record's 16-bit fields would wrap: refused rather than saved wrong.
  for (uint64_t i = 0, first = 0; i < pointCount; first += mPoints[uint32_t(i)].weights.GetCount(), ++i)
    if (!ORB_SkinWeightsFit(first, mPoints[uint32_t(i)].weights.GetCount())) {
      ORB_LogSaveRefused("ROrbBonePointsData",
                         STR_Va("point %u has %u weights starting at weight %llu; a point holds at most %u starting "
                                "at most at %u",
                                uint32_t(i), mPoints[uint32_t(i)].weights.GetCount(),
                                static_cast<unsigned long long>(first), ORB_SKIN_MAX_POINT_WEIGHTS,
                                ORB_SKIN_MAX_FIRST_WEIGHT));
      return false;
    }
  uint64_t size = ORB_BlockAdd(
      ORB_BlockAdd(ORB_BlockMul(boneCount, 4), ORB_BlockMul(pointCount, kPointBytes)),
      ORB_BlockAdd(ORB_BlockMul(weightCount, kWeightBytes),
                   ORB_BlockAdd(ORB_BlockMul(normalCount, kNormalBytes), ORB_BlockMul(tangentCount, kTangentBytes))));
  TDatArray<uint8_t> bytes;
  if (!ORB_SizeBlockBytes(size, bytes, "ROrbBonePointsData")) return false;
  COrbBlockWriter out(bytes.GetData());
  if (boneCount) {
    // The names' place in the file is recorded as string references, so their handles can be fixed
    // up.
    fixups->FixupTableAddStrings(file->FileTell(), boneCount);
    for (uint32_t i = 0; i < boneCount; ++i) out.U32(mBoneNames[i].GetHandle());
  }
  uint32_t running = 0;
  for (uint32_t i = 0; i < pointCount; ++i) {
    out.Put(mPoints[i].position);
    out.U16(uint16_t(mPoints[i].weights.GetCount()));
    // A point without weights past the field's reach (checked above) names the last.
    out.U16(uint16_t(std::min<uint32_t>(running, ORB_SKIN_MAX_FIRST_WEIGHT)));
    running += mPoints[i].weights.GetCount();
  }
  for (uint32_t i = 0; i < pointCount; ++i)
    for (const SEntModelSkinWeight& w : mPoints[i].weights) {
      // Only the low byte is stored, matching what the load reads.
      out.U32(uint32_t(w.bone) & 0xFFu);
      out.F32(w.weight);
    }
  for (const SEntModelSkinNormal& n : mNormals) {
    out.Put(n.normal);
    out.U16(uint16_t(n.point));
    out.U16(0);
  }
  for (const SEntModelSkinTangent& t : mTangents) {
    out.Put(t.tangent);
    out.Put(t.binormal);
    out.U16(uint16_t(t.point));
    out.U16(0);
  }
  fixups->FixupTableEnd();
  return ORB_WriteBlockBytes(file, bytes, "ROrbBonePointsData");
}

// The map and bind axes are cleared first. Without a hierarchy the skin stays unbound, and the
// result is false.
bool ROrbBonePointsData::BonePointsBindHierarchy() {
  mNodeMap.Clear();
  mBindAxes.Clear();
  ROrbBonePoints* owner = ObjCast<ROrbBonePoints>(OrbObjDataGetObject());
  ROrbBoneHierarchy* hierarchy = owner ? owner->BonePointsGetHierarchy() : nullptr;
  if (!hierarchy) return false;

  const uint32_t bones = mBoneNames.GetCount();
  mNodeMap.SetCount(bones);
  TDatArray<VCoords3> rest(bones);  // identity for bones the hierarchy lacks
  for (uint32_t l = 0; l < bones; ++l) {
    // The first node in slot order with this name, ignoring case.
    REntNode* node = hierarchy->HierGetNodeNamed(*mBoneNames[l]);
    if (node) {
      mNodeMap[l] = int32_t(node->NodeGetIndex());
      // The rest frame is taken in the root's space.
      rest[l] = node->NodeGetCoords(true);
    } else {
      mNodeMap[l] = -1;
      LOG_Logf("DEBUG: BindHierarchy: Could not locate bone \"%s\"", *mBoneNames[l]);
    }
  }
  mBindAxes.SetCount(bones);
  for (uint32_t l = 0; l < bones; ++l) mBindAxes[l] = rest[l].axes;
  static const VCoords3 kIdentity;
  // A weight's bone outside the names falls back to identity. After a successful load no weight
  // names such a bone.
  auto frameOf = [&](int32_t bone) -> const VCoords3& {
    return bone >= 0 && uint32_t(bone) < bones ? rest[uint32_t(bone)] : kIdentity;
  };

  for (SEntModelSkinPoint& point : mPoints) {
    point.boneLocals.SetCount(point.weights.GetCount());
    for (uint32_t j = 0; j < point.weights.GetCount(); ++j) {
      const VCoords3& f = frameOf(point.weights[j].bone);
      VVec3 d = point.position - f.origin;
      // The position in the bone's rest frame, divided per axis by the scale. Example: origin
      // (1,0,0), identity axes and scale 2 turn point (3,0,0) into (1,0,0).
      point.boneLocals[j] = VVec3((d | f.axes.x) / f.scale.x, (d | f.axes.y) / f.scale.y, (d | f.axes.z) / f.scale.z);
    }
  }
  for (SEntModelSkinNormal& normal : mNormals) {
    // A normal has no weights of its own; it follows its point's weights, one bone-local form per
    // weight.
    const SEntModelSkinPoint* point = normal.point < mPoints.GetCount() ? &mPoints[normal.point] : nullptr;
    uint32_t n = point ? point->weights.GetCount() : 0;
    normal.boneLocals.SetCount(n);
    for (uint32_t j = 0; j < n; ++j) normal.boneLocals[j] = TurnInto(normal.normal, frameOf(point->weights[j].bone));
  }
  for (SEntModelSkinTangent& tangent : mTangents) {
    const SEntModelSkinPoint* point = tangent.point < mPoints.GetCount() ? &mPoints[tangent.point] : nullptr;
    uint32_t n = point ? point->weights.GetCount() : 0;
    tangent.boneLocals.SetCount(n);
    for (uint32_t j = 0; j < n; ++j) {
      const VCoords3& f = frameOf(point->weights[j].bone);
      tangent.boneLocals[j].tangent = TurnInto(tangent.tangent, f);
      tangent.boneLocals[j].binormal = TurnInto(tangent.binormal, f);
    }
  }
  return true;
}

bool ROrbBonePointsData::BonePointsBuildRuntimeWeights() {
  mPointStream.Clear();
  mNormalStream.Clear();
  const uint32_t limit = mBoneNames.GetCount();
  uint32_t left = 0;
  for (const SEntModelSkinPoint& point : mPoints)
    left += ORB_SkinStreamAdd(mPointStream, point.position, point.weights.GetData(), point.weights.GetCount(), limit);
  ORB_SkinStreamEnd(mPointStream);
  static const SEntModelSkinPoint kNoPoint;
  for (const SEntModelSkinNormal& normal : mNormals) {
    // A normal whose point lies outside the points streams with no weights.
    const SEntModelSkinPoint& point = normal.point < mPoints.GetCount() ? mPoints[normal.point] : kNoPoint;
    left += ORB_SkinStreamAdd(mNormalStream, normal.normal, point.weights.GetData(), point.weights.GetCount(), limit);
  }
  ORB_SkinStreamEnd(mNormalStream);

  mTangentRuns.Clear();
  mTangentWeights.Clear();
  mTangentRuns.SetCount(mTangents.GetCount());
  for (uint32_t t = 0; t < mTangents.GetCount(); ++t) {
    const SEntModelSkinTangent& tangent = mTangents[t];
    const SEntModelSkinPoint& point = tangent.point < mPoints.GetCount() ? mPoints[tangent.point] : kNoPoint;
    SSkinTangentRun& run = mTangentRuns[t];
    run.first = mTangentWeights.GetCount();
    // A run is normalized only when its point has weights.
    run.normalize = point.weights.IsEmpty() ? 0 : 1;
    // Pairs are bound per weight; an unbound pair (edited since) has none to turn.
    uint32_t n = point.weights.GetCount() < tangent.boneLocals.GetCount() ? point.weights.GetCount()
                                                                          : tangent.boneLocals.GetCount();
    for (uint32_t j = 0; j < n; ++j) {
      int32_t bone = point.weights[j].bone;
      // Weights are skipped for the same bones the streams leave out: negative, past the skin's
      // names, or past the stream's bone count.
      if (bone < 0 || uint32_t(bone) >= limit || uint32_t(bone) >= ORB_SKIN_STREAM_BONES) continue;
      mTangentWeights.AddItem(SSkinTangentWeight{uint32_t(bone), point.weights[j].weight, tangent.boneLocals[j]});
    }
    // Weights kept for this tangent; a run may be empty.
    run.count = mTangentWeights.GetCount() - run.first;
  }

  ORB_SkinBlendFromStream(mPointBlend, mPointStream.GetData());
  ORB_SkinBlendFromStream(mNormalBlend, mNormalStream.GetData());
  // The tangent turns are taken from the model space: only while every bone-local
  // pair is still the pair turned into its bone's bind frame (points, tangents or
  // weights edited since binding fall back to the per-weight walk).
  mTangentBlendReady = mBindAxes.GetCount() == limit;
  TDatArray<SEntModelSkinTangentPair> pairs(mTangents.GetCount());
  // Example: a tangent edited after binding no longer turns into its stored bone-local pair. The
  // check fails and the per-weight walk is used.
  for (uint32_t t = 0; t < mTangents.GetCount() && mTangentBlendReady; ++t) {
    pairs[t].tangent = mTangents[t].tangent;
    pairs[t].binormal = mTangents[t].binormal;
    const SSkinTangentRun& run = mTangentRuns[t];
    for (uint32_t j = 0; j < run.count && mTangentBlendReady; ++j) {
      const SSkinTangentWeight& w = mTangentWeights[run.first + j];
      // w.bone is below limit because of the skip above, and mBindAxes has limit entries here.
      const VAxes3& bind = mBindAxes[w.bone];
      mTangentBlendReady = SameBits(w.local.tangent, TurnInto(pairs[t].tangent, bind)) &&
                           SameBits(w.local.binormal, TurnInto(pairs[t].binormal, bind));
    }
  }
  // Both blend sets are reset, so none from an earlier build outlives a failed check.
  mJointBlend = SSkinBlendSet();
  mTangentBlend = SSkinBlendSet();
  if (mTangentBlendReady) {
    ORB_SkinBlendFromTangentRuns(mTangentBlend, mTangentRuns.GetData(), mTangentRuns.GetCount(),
                                 mTangentWeights.GetData(), pairs.GetData());
    ORB_SkinBlendJoin(mJointBlend, mPointStream.GetData(), mNormalStream.GetData(), mTangentRuns.GetData(),
                      mTangentRuns.GetCount(), mTangentWeights.GetData(), pairs.GetData());
  }
  // Logged once per build with the total skipped, not once per weight.
  if (left)
    LOG_Logf("ROrbBonePointsData::BonePointsBuildRuntimeWeights: %s: %u weights name a bone outside the skin's %u "
             "bones (at most %u) and take no part in skinning",
             ORB_DataOwnerName(this), left, limit, ORB_SKIN_STREAM_BONES);
  return true;
}

}  // namespace TRV
