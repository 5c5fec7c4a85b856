// A model double with mesh adjacency, for the surface-walker tests and fuzzer: the
// entity test model (its rest pose copied into the wanted points) whose level 0
// answers the link tables held here, consistent or not.
#pragma once

#include <cstdint>
#include <vector>

#include "../../Ent/tests/EntDoubles.h"
#include "Orb/EntModel.h"
#include "Orb/OrbTriLinks.h"

namespace abiltest {

using namespace TRV;

class CLinksModel : public enttest::CEntTestModel, public IEntModelLinks {
 public:
  IEntModelLinks* LevelGetLinks() override { return this; }
  uint32_t LinksGetPointCount() override { return uint32_t(linkPoints.size()); }
  SEntModelLinksPoint* LinksGetPoints() override { return linkPoints.data(); }
  uint32_t LinksGetEdgeCount() override { return uint32_t(edges.size()); }
  SEntModelLinksEdge* LinksGetEdges() override { return edges.data(); }
  uint32_t LinksGetTriCount() override { return uint32_t(tris.size()); }
  SEntModelLinksTri* LinksGetTris() override { return tris.data(); }
  uint32_t LinksGetConnectCount() override { return uint32_t(connects.size()); }
  uint16_t* LinksGetConnects() override { return connects.data(); }

  std::vector<SEntModelLinksPoint> linkPoints;
  std::vector<SEntModelLinksEdge> edges;
  std::vector<SEntModelLinksTri> tris;
  std::vector<uint16_t> connects;
};

}  // namespace abiltest
