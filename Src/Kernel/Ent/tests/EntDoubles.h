// Doubles of what an entity holds, for the entity tests, fuzzers and benchmarks: a
// model of N points whose vertex evaluation copies its rest pose into the wanted
// points and normals buffers and records what was wanted, and an agent that writes
// a fixed number of state bytes and reads part of its block.
//
// The model declares no class of its own: it answers as ROrbModelBase, which is
// all the entity asks of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Core/File.h"
#include "Core/Vec.h"
#include "Ent/EntAgent.h"
#include "Orb/EntModel.h"
#include "Orb/EntVertexEval.h"
#include "Orb/OrbEntityBases.h"

namespace enttest {

using namespace TRV;

class CEntTestModel : public ROrbModelBase, public IEntModelLevel {
 public:
  // The rest pose: point i at (i, i % 7, i % 13), every normal (0, 1, 0).
  explicit CEntTestModel(uint32_t points = 0) { SetPointCount(points); }
  void SetPointCount(uint32_t n) {
    rest.resize(n);
    normals.assign(n, VVec3(0, 1, 0));
    for (uint32_t i = 0; i < n; ++i) rest[i] = VVec3(float(i), float(i % 7), float(i % 13));
  }

  uint32_t OrbModelGetNodeCount() override { return 0; }
  REntNode* OrbModelGetNode(uint32_t) override { return nullptr; }
  REntNode* OrbModelGetNodeNamed(const char*) override { return nullptr; }
  uint32_t OrbModelGetMaterialCount() override { return 0; }
  REntMaterial* OrbModelGetMaterial(uint32_t) override { return nullptr; }
  REntMaterial* OrbModelGetMaterialNamed(const char*) override { return nullptr; }
  uint32_t OrbModelGetColorCount() override { return 3; }
  uint32_t OrbModelGetTextureStageCount() override { return 2; }
  uint32_t OrbModelGetTexUVCount(uint32_t stage) override { return stage < 2 ? 10 + stage : 0; }
  bool OrbModelVertexEval(REntEntity* entity, CEntVertexEval& eval) override {
    if (!entity) return false;
    ++evals;
    wantedAtEval.clear();
    for (const CEntVertexEval::SBuffer& b : eval.buffers) wantedAtEval.push_back(b.flags);
    CEntVertexEval::SBuffer& p = eval.buffers[CEntVertexEval::BUFFER_POINTS];
    CEntVertexEval::SBuffer& n = eval.buffers[CEntVertexEval::BUFFER_NORMALS];
    if (p.BufferIsWanted()) p.BufferCopyRange(rest.data(), uint32_t(rest.size()));
    if (n.BufferIsWanted()) n.BufferCopyRange(normals.data(), uint32_t(normals.size()));
    return true;
  }

  uint32_t ModelGetVertexCount() override { return 0; }
  SEntModelVertex* ModelGetVertices() override { return nullptr; }
  uint32_t ModelGetTextureStageCount() override { return 2; }
  uint16_t* ModelGetVertexUVs(uint32_t) override { return nullptr; }
  uint32_t ModelGetLevelCount() override { return 1; }
  IEntModelLevel* ModelGetLevel(uint32_t index) override { return index == 0 ? this : nullptr; }
  IEntModelLevel* ModelGetLevelForDetail(float) override { return this; }
  IEntModelSkin* ModelGetSkin() override { return nullptr; }

  uint32_t LevelGetIndex() override { return 0; }
  float LevelGetDetail() override { return 1.0f; }
  uint32_t LevelGetVertexCount() override { return 0; }
  uint32_t LevelGetPointCount() override { return uint32_t(rest.size()); }
  uint32_t LevelGetNormalCount() override { return 7; }
  uint32_t LevelGetPointEvalStyle() override { return 0; }
  uint32_t LevelGetNormalEvalStyle() override { return 0; }
  IEntModelTris* LevelGetTris() override { return nullptr; }
  IEntModelPrims* LevelGetPrims() override { return nullptr; }
  IEntModelLinks* LevelGetLinks() override { return nullptr; }

  std::vector<VVec3> rest, normals;
  int evals = 0;
  std::vector<uint32_t> wantedAtEval;  // the flags of each buffer at the last evaluation
};

// Saves `stateSize` bytes 0, 1, 2, ...; its load reads up to `readSize` bytes and
// keeps them. Its release pushes "agent" into `order` when given.
class CEntTestAgent final : public IEntAgent {
 public:
  CEntTestAgent(uint32_t stateSize, uint32_t readSize, std::vector<std::string>* order = nullptr)
      : mStateSize(stateSize), mReadSize(readSize), mOrder(order) {}
  bool EntAgentRelease() override {
    if (mOrder) mOrder->push_back("agent");
    delete this;
    return true;
  }
  uint32_t EntAgentGetGeneration() override { return 1; }
  REntEntity* EntAgentGetEntity() override { return nullptr; }
  bool EntAgentTick(float) override { return false; }
  bool EntAgentKeyEvent(const char*, bool) override { return false; }
  uint32_t EntAgentGetChannelCount() override { return 0; }
  IEntAgentChannel* EntAgentGetChannel(uint32_t) override { return nullptr; }
  IEntAgentChannel* EntAgentGetChannelNamed(const char*) override { return nullptr; }
  uint32_t EntAgentGetInputCount() override { return 0; }
  IEntAgentInput* EntAgentGetInput(uint32_t) override { return nullptr; }
  IEntAgentInput* EntAgentGetInputNamed(const char*) override { return nullptr; }
  uint32_t EntAgentGetActionCount() override { return 0; }
  IEntAgentAction* EntAgentGetAction(uint32_t) override { return nullptr; }
  IEntAgentAction* EntAgentGetActionNamed(const char*) override { return nullptr; }
  float EntAgentExecuteImmediateAction(const char*) override { return 0.0f; }
  bool EntAgentLoadState(IFileRead* in) override {
    loadSize = in->FileSize();
    loaded.clear();
    uint8_t b;
    for (uint32_t i = 0; i < mReadSize && in->FileRead(&b, 1); ++i) loaded.push_back(b);
    return true;
  }
  bool EntAgentSaveState(IFileWrite* out) override {
    for (uint32_t i = 0; i < mStateSize; ++i) {
      uint8_t b = uint8_t(i);
      if (!out->FileWrite(&b, 1)) return false;
    }
    return true;
  }

  std::vector<uint8_t> loaded;  // what the last load read
  uint32_t loadSize = 0;        // the size of the stream the last load was given

 private:
  ~CEntTestAgent() = default;
  uint32_t mStateSize, mReadSize;
  std::vector<std::string>* mOrder;
};

}  // namespace enttest
