#include "PsaImport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <xmmintrin.h>

#include "AxisConversion.h"
#include "Core/Log.h"
#include "Ent/AbilityClass.h"
#include "Ent/OrbScripts.h"
#include "ImportObjects.h"
#include "Orb/OrbBoneFrames.h"
#include "Orb/OrbBoneHierarchy.h"
#include "Orb/OrbBoneHierarchyNode.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbObjectName.h"

namespace Meshport {

using namespace TRV;

uint32_t sPsaBoneCount = 0;

bool IsMatchingHierarchy(RObject* object) {
  auto* hierarchy = ObjCast<ROrbBoneHierarchy>(object);
  return hierarchy &&
         hierarchy->OrbObjGetAttributes()->AttrTableGetIntNamed("BoneCount", 0, 0) == int32_t(sPsaBoneCount);
}

bool IsScriptsObject(RObject* object) { return ObjCast<ROrbScripts>(object) != nullptr; }

namespace {

constexpr uint32_t kRoot = 0xFFFFFFFFu;   // the parent of a bone without one
constexpr uint8_t kPackedRotationBytes = 5;

// The first object of exactly `objectClass` in the file's item list.
ROrbObject* FirstOfClass(ROrbFile* file, RClass* objectClass) {
  for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it)
    if ((*it)->GetClass() == objectClass) return ObjCast<ROrbObject>(*it);
  return nullptr;
}

VAxes3 Transposed(const VAxes3& a) {
  return VAxes3(VVec3(a.x.x, a.y.x, a.z.x), VVec3(a.x.y, a.y.y, a.z.y), VVec3(a.x.z, a.y.z, a.z.z));
}

// Whether the hierarchy's node tree has a chain of parents that never reaches a
// root (the walk from each node is cut after as many steps as there are nodes).
bool HasParentCycle(ROrbBoneHierarchyData* data) {
  TDatArray<CRefPtr>& nodes = data->HierGetNodes();
  const uint32_t n = nodes.GetCount();
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t steps = 0;
    for (REntNode* p = data->HierGetNode(i); p; p = p->TreeGetParent())
      if (++steps > n + 1) return true;
  }
  return false;
}

// A frame's rows and origin as four-lane vectors (the fourth lane unused), for
// the products with every ancestor. Each lane does what VVec3 does to that
// component, in the same order, so the floats are those of ComposeCoords.
struct SLaneFrame {
  __m128 x, y, z, origin;
};

inline __m128 Lanes(const VVec3& v) { return _mm_setr_ps(v.x, v.y, v.z, 0.0f); }
inline VVec3 Vec(__m128 v) {
  alignas(16) float f[4];
  _mm_store_ps(f, v);
  return VVec3(f[0], f[1], f[2]);
}
template <int i>
inline __m128 Splat(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(i, i, i, i));
}
// The row v taken out of `p`'s axes: p.x * v.x + p.y * v.y + p.z * v.z.
inline __m128 OutOf(__m128 v, const SLaneFrame& p) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(p.x, Splat<0>(v)), _mm_mul_ps(p.y, Splat<1>(v))),
                    _mm_mul_ps(p.z, Splat<2>(v)));
}
// ComposeCoords(g, p) for a parent whose scale is 1 (the origin is still
// multiplied by it, as ComposeCoords does); g's scale stays 1.
inline void ComposeUnitScale(SLaneFrame& g, const SLaneFrame& p) {
  const __m128 one = _mm_set1_ps(1.0f);
  g.x = OutOf(g.x, p);
  g.y = OutOf(g.y, p);
  g.z = OutOf(g.z, p);
  g.origin = _mm_add_ps(OutOf(_mm_mul_ps(g.origin, one), p), p.origin);
}
inline SLaneFrame LaneFrame(const VCoords3& c) {
  return {Lanes(c.axes.x), Lanes(c.axes.y), Lanes(c.axes.z), Lanes(c.origin)};
}
inline VCoords3 Coords(const SLaneFrame& f) {
  return VCoords3(VAxes3(Vec(f.x), Vec(f.y), Vec(f.z)), Vec(f.origin), VVec3(1, 1, 1));
}

// One animation's bone frames, built frame by frame into the data of a new object.
// Everything that does not change from frame to frame is worked out once: each
// bone's rest frame and chain of ancestors, which keys are kept (from the keys
// alone) and so the sizes of the output arrays. The work arrays are sized by the
// animation's bone count and reused for every frame. The arithmetic per key is the
// plain working's, operation for operation, so the stored floats are the same.
// The work arrays of CAnimationBuild, kept from one animation to the next: a file
// of thousands of small animations would otherwise spend its time allocating them.
struct SAnimationWork {
  struct SQuat {
    float q[4];
  };
  std::vector<ROrbBoneHierarchyNode*> nodes;  // null for a bone without a node
  std::vector<uint32_t> parent;               // bone index, kRoot for none
  std::vector<VCoords3> rest;                 // the node's own frame
  std::vector<uint32_t> chainStart, chain;    // bone b's ancestors: chain[chainStart[b]..chainStart[b + 1])
  std::vector<SLaneFrame> local;              // this frame's keys as frames (scale 1)
  std::vector<SQuat> localQuat;               // the rotation local's axes were made from
  std::vector<VCoords3> studio;               // root-relative, in studio axes
  std::vector<uint8_t> needed;                // whether this frame needs the bone's studio frame
};

class CAnimationBuild {
 public:
  CAnimationBuild(const SPsaFile& psa, const SPsaAnimInfo& anim, ROrbBoneHierarchyData* hierarchy,
                  SAnimationWork& work)
      : mPsa(psa), mAnim(anim), mBones(anim.boneCount), mNodes(work.nodes), mParent(work.parent), mRest(work.rest),
        mChainStart(work.chainStart), mChain(work.chain), mLocal(work.local), mLocalQuat(work.localQuat),
        mStudio(work.studio), mNeeded(work.needed) {
    mNodes.assign(mBones, nullptr);
    mParent.assign(mBones, kRoot);
    mRest.assign(mBones, VCoords3());
    mLocal.resize(mBones);
    mLocalQuat.resize(mBones);
    mStudio.resize(mBones);
    mNeeded.assign(mBones, 0);
    mChain.clear();
    for (uint32_t b = 0; b < mBones; ++b) {
      mNodes[b] = hierarchy ? hierarchy->HierGetNode(b) : nullptr;
      if (mNodes[b]) mRest[b] = mNodes[b]->NodeGetCoords(false);
      REntNode* parent = mNodes[b] ? mNodes[b]->TreeGetParent() : nullptr;
      // A parent outside the animation's bones ends the chain: the bone is a root.
      if (parent && parent->NodeGetIndex() < mBones) mParent[b] = parent->NodeGetIndex();
    }
    // Each bone's ancestors from its parent up to the root, as the walk meets them
    // (cut after as many steps as there are bones).
    mChainStart.assign(mBones + 1, 0);
    for (uint32_t b = 0; b < mBones; ++b) {
      mChainStart[b] = uint32_t(mChain.size());
      for (uint32_t p = mParent[b], steps = 0; p != kRoot && steps < mBones; p = mParent[p], ++steps)
        mChain.push_back(p);
    }
    mChainStart[mBones] = uint32_t(mChain.size());
  }
  CAnimationBuild(const CAnimationBuild&) = delete;
  CAnimationBuild& operator=(const CAnimationBuild&) = delete;

  void Fill(ROrbBoneFramesData* data) {
    const uint32_t frames = mAnim.frameCount;
    const uint32_t maskBytes = mBones ? ((mBones - 1) >> 3) + 1 : 0;
    TDatArray<COrbRefString>& names = data->BoneFramesGetBoneNames();
    for (uint32_t b = 0; b < mBones; ++b) names.AddItem(COrbRefString(mNodes[b] ? mNodes[b]->NodeGetName() : ""));
    TDatArray<uint8_t>& translateMask = data->BoneFramesGetTranslateMask();
    TDatArray<uint8_t>& rotateMask = data->BoneFramesGetRotateMask();
    for (TDatArray<uint8_t>* mask : {&translateMask, &rotateMask, &data->BoneFramesGetScaleMask()}) {
      mask->SetCount(frames * maskBytes);
      if (mask->GetCount()) std::memset(mask->GetData(), 0, mask->GetCount());
    }

    // The keys kept, the masks and the frame records, from the keys alone.
    TDatArray<ROrbBoneFramesData::SFrame>& records = data->BoneFramesGetFrames();
    records.SetCount(frames);
    uint32_t translationCount = 0, rotationCount = 0;
    for (uint32_t f = 0; f < frames; ++f) {
      ROrbBoneFramesData::SFrame& record = records[f];
      record.firstTranslation = translationCount;
      record.firstRotation = rotationCount;
      record.firstScale = 0;
      uint32_t kept[2] = {0, 0};
      for (uint32_t b = 0; b < mBones; ++b) {
        const uint32_t byte = f * maskBytes + (b >> 3);
        const uint8_t bit = uint8_t(1u << (b & 7));
        if (f == 0 || TranslationChanged(Key(f, b), Key(0, b))) {
          translateMask[byte] |= bit;
          ++kept[0];
        }
        if (f == 0 || RotationChanged(Key(f, b), Key(0, b))) {
          rotateMask[byte] |= bit;
          ++kept[1];
        }
      }
      translationCount += kept[0];
      rotationCount += kept[1];
      // Bytes 0 to 2 of the first word: translations, rotations and scales kept.
      record.reserved = (kept[0] & 0xFF) | (kept[1] & 0xFF) << 8;
    }
    TDatArray<VVec3>& translations = data->BoneFramesGetTranslations();
    TDatArray<uint8_t>& rotations = data->BoneFramesGetRotations();
    translations.SetCount(translationCount);
    rotations.SetCount(rotationCount * kPackedRotationBytes);

    const SLaneFrame axisChange = LaneFrame(UnrealToStudioAxes());
    VVec3* translation = translations.GetData();
    uint8_t* rotation = rotations.GetData();
    for (uint32_t f = 0; f < frames; ++f) {
      const uint8_t* translated = translateMask.GetData() + size_t(f) * maskBytes;  // null without bones
      const uint8_t* turned = rotateMask.GetData() + size_t(f) * maskBytes;
      // This frame's keys as frames; a key's axes are worked out again only when
      // its rotation differs from the bone's previous frame.
      for (uint32_t b = 0; b < mBones; ++b) {
        const SPsaKey& key = Key(f, b);
        if (f == 0 || std::memcmp(mLocalQuat[b].q, key.quat, sizeof key.quat) != 0) {
          VAxes3 axes = AxesFromQuat(key.quat);
          if (b == 0) axes = Transposed(axes);
          mLocal[b].x = Lanes(axes.x);
          mLocal[b].y = Lanes(axes.y);
          mLocal[b].z = Lanes(axes.z);
          std::memcpy(mLocalQuat[b].q, key.quat, sizeof key.quat);
        }
        mLocal[b].origin = _mm_setr_ps(key.position[0], key.position[1], key.position[2], 0.0f);
        mNeeded[b] = 0;
      }
      // Root-relative frames of the bones kept and of their parents: the bone's
      // own frame first, then each ancestor's up to the root.
      for (uint32_t b = 0; b < mBones; ++b)
        if ((translated[b >> 3] | turned[b >> 3]) & (1u << (b & 7))) {
          mNeeded[b] = 1;
          if (mParent[b] != kRoot) mNeeded[mParent[b]] = 1;
        }
      for (uint32_t b = 0; b < mBones; ++b) {
        if (!mNeeded[b]) continue;
        SLaneFrame g = mLocal[b];
        for (uint32_t i = mChainStart[b]; i < mChainStart[b + 1]; ++i) ComposeUnitScale(g, mLocal[mChain[i]]);
        ComposeUnitScale(g, axisChange);
        mStudio[b] = UnrealToStudioCoords(Coords(g));
      }
      // Each kept key relative to the parent, then to the bone's rest frame.
      for (uint32_t b = 0; b < mBones; ++b) {
        const uint8_t bit = uint8_t(1u << (b & 7));
        const bool keepTranslation = translated[b >> 3] & bit, keepRotation = turned[b >> 3] & bit;
        if (!keepTranslation && !keepRotation) continue;
        const VCoords3& studio = mStudio[b];
        const VCoords3* parent = mParent[b] == kRoot ? nullptr : &mStudio[mParent[b]];
        const VCoords3* rest = mNodes[b] ? &mRest[b] : nullptr;
        if (keepTranslation) {
          // A studio frame's scale is exactly 1 (every local frame's is and the
          // products keep it), so the division by the parent's scale is left out:
          // a dot product divided by 1 is itself.
          VVec3 origin = studio.origin;
          if (parent) origin = Unscaled(origin - parent->origin, parent->axes);
          if (rest) origin = Divided(Unscaled(origin - rest->origin, rest->axes), rest->scale);
          *translation++ = origin;
        }
        if (keepRotation) {
          VAxes3 axes = studio.axes;
          if (parent) axes >>= parent->axes;
          if (rest) axes >>= rest->axes;
          float q[4];
          QuatFromAxes(axes, q);
          PackQuat5(q, rotation);
          rotation += kPackedRotationBytes;
        }
      }
    }
  }

 private:

  // A point's coordinates along the rows of `axes`, as RelativeCoords takes an
  // origin before the scale; then divided by the scale, one component at a time.
  static VVec3 Unscaled(const VVec3& d, const VAxes3& axes) { return VVec3(d | axes.x, d | axes.y, d | axes.z); }
  static VVec3 Divided(const VVec3& v, const VVec3& scale) {
    float x = v.x, y = v.y, z = v.z;
    x /= scale.x;
    y /= scale.y;
    z /= scale.z;
    return VVec3(x, y, z);
  }

  // Bounds checked before the build: (first frame + frame count) x bones keys.
  const SPsaKey& Key(uint32_t frame, uint32_t bone) const {
    return mPsa.keys[uint32_t((uint64_t(mAnim.firstFrame) + frame) * mBones + bone)];
  }
  // A NaN distance keeps no translation; a NaN difference keeps the rotation.
  static bool TranslationChanged(const SPsaKey& k, const SPsaKey& first) {
    const float dx = k.position[0] - first.position[0], dy = k.position[1] - first.position[1],
                dz = k.position[2] - first.position[2];
    return dx * dx + dy * dy + dz * dz > 0.000001f;
  }
  static bool RotationChanged(const SPsaKey& k, const SPsaKey& first) {
    for (int i = 0; i < 4; ++i)
      if (!(std::fabs(k.quat[i] - first.quat[i]) <= 0.001f)) return true;
    return false;
  }

  const SPsaFile& mPsa;
  const SPsaAnimInfo& mAnim;
  uint32_t mBones;
  // The work arrays (SAnimationWork), sized for this animation.
  std::vector<ROrbBoneHierarchyNode*>& mNodes;
  std::vector<uint32_t>& mParent;
  std::vector<VCoords3>& mRest;
  std::vector<uint32_t>& mChainStart;
  std::vector<uint32_t>& mChain;
  std::vector<SLaneFrame>& mLocal;
  std::vector<SAnimationWork::SQuat>& mLocalQuat;
  std::vector<VCoords3>& mStudio;
  std::vector<uint8_t>& mNeeded;
};

// A new script playing `frames`, appended to the scripts data.
void AppendScript(ROrbScriptsData* data, AClass* ability, const std::string& name,
                  const SPsaAnimInfo& anim, ROrbBoneFrames* frames) {
  ROrbScriptsData::CScript* script = data->ScriptsAppend(name.c_str());
  script->ScriptEditBegin();
  script->ScriptSetFrameRate(anim.frameRate);
  script->ScriptSetFrameCount(float(anim.frameCount));
  ROrbScriptsData::SScriptItem* item = script->ScriptAddItem();
  item->ItemSetClass(ability);
  item->startFrame = 0.0f;
  item->thread = 0;
  item->flags = 0;
  if (AClass::IParam* param = item->params.ParamListFindNamed("BoneFrames"))
    if (AClass::IParamValue* value = param->ParamGetValue(0, true)) value->ValueSetObject(frames);
  if (AClass::IParam* param = item->params.ParamListFindNamed("RateMultiplier"))
    if (AClass::IParamValue* value = param->ParamGetValue(0, true)) value->ValueSetFloat(1.0f);
  script->ScriptEditEnd();
  script->BuildThreadInfo();
}

}  // namespace

namespace {

// The words of each reason on the confirmation's line and in a refusal, after the
// count of animations ("2 animations of more than 255 bones").
std::string LeftOutWords(EPsaLeftOut why, uint32_t skeletonBones) {
  switch (why) {
    case EPsaLeftOut::kTooManyBones: return "of more than " + std::to_string(kMaxBones) + " bones";
    case EPsaLeftOut::kNoBones: return "without bones";
    case EPsaLeftOut::kBoneCount:
      return "whose bone count is not the skeleton's " + std::to_string(skeletonBones);
    case EPsaLeftOut::kNoFrames: return "without frames";
    case EPsaLeftOut::kSameName: return "of the name of an animation before them";
    case EPsaLeftOut::kBadName: return "of names no object may have";
    case EPsaLeftOut::kNameTaken: return "of names objects of another type have in the file";
    default: return "";
  }
}

// `name` with its ASCII letters in lower case, as names compare in a file.
std::string Folded(const std::string& name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return folded;
}

}  // namespace

namespace {

// "(A, B, C, and 2 more)": the first kPsaLeftOutNamed names of a line.
std::string NamedList(const std::vector<const std::string*>& names) {
  std::string text = "(";
  const size_t named = std::min<size_t>(names.size(), kPsaLeftOutNamed);
  for (size_t i = 0; i < named; ++i) text += (i ? ", " : "") + *names[i];
  if (named < names.size()) text += ", and " + std::to_string(names.size() - named) + " more";
  return text + ")";
}

}  // namespace

std::string PsaConfirmationText(int added, int replaced, int kept,
                                const std::vector<std::pair<std::string, EPsaLeftOut>>& leftOut,
                                uint32_t skeletonBones, const std::vector<std::string>& scriptsNotAdded) {
  char counts[256];
  std::snprintf(counts, sizeof counts,
                "The following objects will be added, replaced, or kept as existing:\n\n\tAdd: %d animations\n\t"
                "Replace: %d animations\n\tKeep: %d animations\n",
                added, replaced, kept);
  std::string text = counts;
  // A line for each reason, in the order of the reasons; the box grows with its
  // lines, so the names go on one, the first few of them.
  for (uint8_t r = uint8_t(EPsaLeftOut::kTooManyBones); r < uint8_t(EPsaLeftOut::kCount); ++r) {
    const EPsaLeftOut why = EPsaLeftOut(r);
    std::vector<const std::string*> names;
    for (const auto& entry : leftOut)
      if (entry.second == why) names.push_back(&entry.first);
    if (names.empty()) continue;
    text += "\tLeft out: " + std::to_string(names.size()) + " animations " + LeftOutWords(why, skeletonBones) + " " +
            NamedList(names) + "\n";
  }
  if (!scriptsNotAdded.empty()) {
    std::vector<const std::string*> names;
    for (const std::string& name : scriptsNotAdded) names.push_back(&name);
    text += "\tNo script added: " + std::to_string(names.size()) +
            " new animations whose scripts object has a script of their name already " + NamedList(names) + "\n";
  }
  return text + "\nAre you sure you wish to continue?";
}

namespace {

// Refuses a file none of whose animations can be imported, naming how many are
// left out for each reason.
bool RefuseWhenNoneImports(const std::vector<EPsaLeftOut>& leftOut, const char* label, uint32_t skeletonBones) {
  if (leftOut.empty() || std::find(leftOut.begin(), leftOut.end(), EPsaLeftOut::kKept) != leftOut.end())
    return false;
  if (std::all_of(leftOut.begin(), leftOut.end(), [](EPsaLeftOut w) { return w == EPsaLeftOut::kTooManyBones; })) {
    ImportRefuse(LOG_LEVEL_WARNING, label,
                 "every animation has more than the %u bones an animation can have; nothing is imported", kMaxBones);
    return true;
  }
  std::string reasons;
  for (uint8_t r = uint8_t(EPsaLeftOut::kTooManyBones); r < uint8_t(EPsaLeftOut::kCount); ++r) {
    const size_t n = size_t(std::count(leftOut.begin(), leftOut.end(), EPsaLeftOut(r)));
    if (n) reasons += (reasons.empty() ? "" : ", ") + std::to_string(n) + " " + LeftOutWords(EPsaLeftOut(r), skeletonBones);
  }
  ImportRefuse(LOG_LEVEL_WARNING, label, "no animation of the file can be imported (%s); nothing is imported",
               reasons.c_str());
  return true;
}

}  // namespace

bool PsaImportCheck(const SPsaFile& psa, const char* label, std::vector<EPsaLeftOut>& leftOut) {
  leftOut.assign(psa.animations.GetCount(), EPsaLeftOut::kKept);
  if (!ChunkCountAccepted(label, "bones", psa.bones.GetCount(), kMaxBones) ||
      !ChunkCountAccepted(label, "animation info", psa.animations.GetCount(), kMaxAnimations) ||
      !ChunkCountAccepted(label, "keys", psa.keys.GetCount(), kMaxKeys))
    return false;
  if (psa.animations.GetCount() == 0) {
    ImportRefuse(LOG_LEVEL_WARNING, label, "the file holds no animations; nothing is imported");
    return false;
  }
  const uint32_t skeleton = psa.bones.GetCount();
  uint64_t total = 0;  // keys the animations imported build from, shared ones each time
  std::unordered_map<std::string, uint32_t> firstOfName;  // folded name -> first animation of it
  for (uint32_t i = 0; i < psa.animations.GetCount(); ++i) {
    const SPsaAnimInfo& anim = psa.animations[i];
    const std::string name = ChunkName(anim.name);
    // An animation without bones is counted as one key a frame, so that its frame
    // records, too, are bounded by what the file holds.
    const uint64_t keys = (uint64_t(anim.firstFrame) + anim.frameCount) * std::max<uint32_t>(anim.boneCount, 1);
    if (keys > psa.keys.GetCount()) {
      ImportRefuse(LOG_LEVEL_WARNING, label, "animation %s reaches key %llu of only %u keys", name.c_str(),
                   static_cast<unsigned long long>(keys), psa.keys.GetCount());
      return false;
    }
    EPsaLeftOut& why = leftOut[i];
    if (anim.boneCount > kMaxBones) {
      LOG_Warnf("Meshport: %s: animation %s has %u bones; at most %u can be imported, it is left out", label,
                name.c_str(), anim.boneCount, kMaxBones);
      why = EPsaLeftOut::kTooManyBones;
    } else if (anim.boneCount == 0) {
      why = EPsaLeftOut::kNoBones;
    } else if (anim.boneCount != skeleton) {
      // Its keys would be read against bones they were not made for.
      why = EPsaLeftOut::kBoneCount;
    } else if (anim.frameCount == 0) {
      why = EPsaLeftOut::kNoFrames;
    } else if (!firstOfName.emplace(Folded(name), i).second) {
      // Both would become the one object of that name.
      why = EPsaLeftOut::kSameName;
    }
    if (why != EPsaLeftOut::kKept) {
      if (why != EPsaLeftOut::kTooManyBones)
        LOG_Logf("Meshport: %s: animation %s (%u bones, %u frames) is left out: it is one %s", label, name.c_str(),
                 anim.boneCount, anim.frameCount, LeftOutWords(why, skeleton).c_str());
      continue;
    }
    total += uint64_t(anim.frameCount) * anim.boneCount;
  }
  if (RefuseWhenNoneImports(leftOut, label, skeleton)) return false;
  // Animations may name the same keys; each builds its own frames from them, so a
  // small file could ask for any number of copies. What the build makes follows the
  // file: at most its own keys, or kPsaSharedKeyLimit when that is more.
  const uint64_t limit = std::max<uint64_t>(psa.keys.GetCount(), kPsaSharedKeyLimit);
  if (total > limit) {
    ImportRefuse(LOG_LEVEL_WARNING, label,
                 "the animations build from %llu keys together, more than the %llu allowed for a file "
                 "of %u keys; nothing is imported",
                 static_cast<unsigned long long>(total), static_cast<unsigned long long>(limit),
                 psa.keys.GetCount());
    return false;
  }
  return true;
}

bool ImportPsa(const SPsaFile& psa, const char* path, ROrbFile* file, const char* abilityClassName) {
  const char* label = path ? path : "PSA data";
  std::vector<EPsaLeftOut> leftOut;
  if (!PsaImportCheck(psa, label, leftOut)) return false;

  // Prefix: a cancel keeps the default as an empty answer does.
  const std::string fallback = ImportDefaultPrefix(path);
  bool cancelled = false;
  const std::string prefix = ImportAskPrefix(fallback.c_str(), cancelled);

  // Hierarchy.
  sPsaBoneCount = psa.bones.GetCount();
  RObject* chosen = nullptr;
  if (!ED_WorkspaceBox(chosen, "Choose Hierarchy", nullptr,
                       FirstOfClass(file, ROrbBoneHierarchy::StaticGetClass()), IsMatchingHierarchy, 8, "%s",
                       "Please select the Bone Hierarchy object that the animations are based on:"))
    return false;
  auto* hierarchy = ObjCast<ROrbBoneHierarchy>(chosen);
  if (!hierarchy) return false;
  auto* hierarchyData = ObjCast<ROrbBoneHierarchyData>(hierarchy->OrbObjGetData(false));
  // A block that was refused leaves the hierarchy without bones: animations built
  // on it would bind to none.
  const CDatString refusal = hierarchy->OrbObjGetDataRefusal();
  if (refusal.GetLength()) {
    ImportRefuse(LOG_LEVEL_WARNING, label, "%s; nothing is imported", *refusal);
    return false;
  }
  if (!hierarchyData) {
    ImportRefuse(LOG_LEVEL_WARNING, label, "the data of hierarchy %s cannot be read; nothing is imported",
                 hierarchy->OrbItemGetName());
    return false;
  }
  if (HasParentCycle(hierarchyData)) {
    ImportRefuse(LOG_LEVEL_WARNING, label, "hierarchy %s has a circular chain of parents; nothing is imported",
                 hierarchy->OrbItemGetName());
    return false;
  }

  // Scripts.
  chosen = nullptr;
  ED_WorkspaceBox(chosen, "Choose Scripts", nullptr, FirstOfClass(file, ROrbScripts::StaticGetClass()),
                  IsScriptsObject, 24, "%s",
                  "Please select the Entity Scripts object that should have scripts added using the new animations:");
  auto* scripts = ObjCast<ROrbScripts>(chosen);
  ROrbScriptsData* scriptsData = scripts ? ObjCast<ROrbScriptsData>(scripts->OrbObjGetData(false)) : nullptr;
  AClass* ability = nullptr;
  if (scripts && !scriptsData) {
    LOG_Logf("Meshport: %s: the data of scripts object %s cannot be read; no scripts are added", label,
             scripts->OrbItemGetName());
    ImportGetUser()->UserInform("Choose Scripts", ("Scripts object " + std::string(scripts->OrbItemGetName()) +
                                                   " cannot be read, and will not be updated")
                                                      .c_str());
  } else if (scriptsData) {
    ability = ObjCast<AClass>(RClass::StaticGetClassNamed(abilityClassName));
    if (!ability) {
      ImportGetUser()->UserInform("Choose Scripts",
                                  "Unable to generate scripts; could not find ApplyBoneFrames ability class");
    } else if (scripts->OrbObjGetAttributes()->AttrTableGetIntNamed("PSANoUpdate", 0, 0) != 0) {
      ImportGetUser()->UserInform("Choose Scripts", "Scripts object has PSANoUpdate attribute, and will not be updated");
      ability = nullptr;
    } else if (!scripts->OrbObjRequestModify()) {
      LOG_Logf("Meshport: %s: scripts object %s may not be changed; no scripts are added", label,
               scripts->OrbItemGetName());
      const CDatString why = scripts->OrbObjGetDataRefusal();
      ImportGetUser()->UserInform(
          "Choose Scripts",
          why.GetLength() ? (std::string(*why) + "; it will not be updated").c_str()
                          : ("Scripts object " + std::string(scripts->OrbItemGetName()) +
                             " may not be changed (its file is not checked out), and will not be updated")
                                .c_str());
      ability = nullptr;
    }
  }

  // Existing animations and the replace choice.
  const uint32_t count = psa.animations.GetCount();
  std::vector<std::string> names(count);
  std::vector<ROrbObject*> existing(count, nullptr);
  std::vector<int32_t> listPosition(count, -1);
  std::vector<bool> replace(count, false);
  CReplaceList list;
  // One index of the file's animations for all the names: a look-up each through
  // the file's items would make the import grow with the square of its size. The
  // names of the file's other objects are taken too: an animation may replace a
  // bone-frames object of its name, never share the name with another object.
  const CFileObjectIndex animations(file, ROrbBoneFrames::StaticGetClass());
  const CFileObjectIndex others(file, ROrbBoneFrames::StaticGetClass(), true);
  for (uint32_t i = 0; i < count; ++i) {
    if (leftOut[i] != EPsaLeftOut::kKept) continue;
    names[i] = prefix + ChunkName(psa.animations[i].name);
    if (const char* fault = ORB_ObjectNameFault(names[i].c_str())) {
      LOG_Logf("Meshport: %s: animation %s is left out: %s", label, ChunkName(psa.animations[i].name).c_str(), fault);
      leftOut[i] = EPsaLeftOut::kBadName;
      continue;
    }
    if (others.FileObjectFind(names[i].c_str())) {
      LOG_Logf("Meshport: %s: animation %s is left out: an object of another type in the file is named %s", label,
               ChunkName(psa.animations[i].name).c_str(), names[i].c_str());
      leftOut[i] = EPsaLeftOut::kNameTaken;
      continue;
    }
    existing[i] = animations.FileObjectFind(names[i].c_str());
    replace[i] = existing[i] == nullptr;
    if (existing[i]) listPosition[i] = list.ReplaceListAdd(names[i].c_str());
  }
  if (RefuseWhenNoneImports(leftOut, label, psa.bones.GetCount())) return false;
  std::vector<bool> picked;
  if (!list.ReplaceListAsk(picked)) return false;
  // The scripts the object has: a new animation whose script name is among them gets
  // none, as a second script of one name would never be found by it.
  std::unordered_set<std::string> scriptNames;  // letter case folded, as script names compare
  if (ability)
    for (uint32_t s = 0; s < scriptsData->ScriptsGetCount(); ++s)
      scriptNames.insert(Folded(scriptsData->ScriptsGet(s)->EntScriptGetName()));
  std::vector<bool> scripted(count, false);
  std::vector<std::string> scriptsNotAdded;
  int added = 0, replaced = 0, kept = 0;
  std::vector<std::pair<std::string, EPsaLeftOut>> left;
  for (uint32_t i = 0; i < count; ++i) {
    if (leftOut[i] != EPsaLeftOut::kKept) {
      left.emplace_back(ChunkName(psa.animations[i].name), leftOut[i]);
      continue;
    }
    if (listPosition[i] >= 0 && picked[size_t(listPosition[i])]) replace[i] = true;
    (!existing[i] ? added : replace[i] ? replaced : kept)++;
    if (!ability || existing[i]) continue;
    const std::string script = ChunkName(psa.animations[i].name);
    scripted[i] = scriptNames.insert(Folded(script)).second;
    if (!scripted[i]) scriptsNotAdded.push_back(script);
  }
  if (!ImportGetUser()->UserYesNo(
          "Confirm Import",
          PsaConfirmationText(added, replaced, kept, left, psa.bones.GetCount(), scriptsNotAdded).c_str()))
    return false;

  // Build.
  bool scriptsAdded = false;
  SAnimationWork work;
  for (uint32_t i = 0; i < count; ++i) {
    if (leftOut[i] != EPsaLeftOut::kKept || !replace[i]) continue;
    const SPsaAnimInfo& anim = psa.animations[i];
    auto* frames = ImportNew<ROrbBoneFrames>(file, names[i].c_str());
    auto* data = frames ? ObjCast<ROrbBoneFramesData>(frames->OrbObjGetData(false)) : nullptr;
    if (!data) {
      delete frames;
      LOG_Warnf("Meshport: %s: animation %s could not be made", label, names[i].c_str());
      continue;
    }
    IOrbAttrTable* attributes = frames->OrbObjGetAttributes();
    attributes->AttrTableSetObjectNamed("BoneHierarchy", 0, hierarchy);
    attributes->AttrTableSetFloatNamed("PlayRate", 0, anim.frameRate);
    CAnimationBuild(psa, anim, hierarchyData, work).Fill(data);
    if (scripted[i]) {
      AppendScript(scriptsData, ability, ChunkName(anim.name), anim, frames);
      scriptsAdded = true;
    }
    ImportInstall(frames, existing[i]);
  }
  // The new scripts are saved (and survive the release of unused data) only when
  // the scripts object is flagged.
  if (scriptsAdded) scripts->OrbObjSetModified();
  return true;
}

bool CreateFromPSA(const char* path, ROrbFile* file, const char* abilityClassName) {
  SPsaFile psa;
  if (!PsaFileRead(path, psa)) return false;
  return ImportPsa(psa, path, file, abilityClassName);
}

}  // namespace Meshport
