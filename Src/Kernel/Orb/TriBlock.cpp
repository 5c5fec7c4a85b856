/*
 * Reads the unread rest of a block from a file stream, and checks that the ranges named by
 * primitive batches and commands and by link points, edges and triangles lie inside their arrays.
 * Each check returns null when everything fits, or else a formatted message naming the first entry
 * that does not.
 */
#include "Orb/TriBlock.h"

#include "Core/Str.h"
#include "Orb/ModelBlock.h"

namespace TRV {

// The array is cleared before anything else, so a missing stream leaves it empty.
bool ORB_ReadRestOfBlock(IFileRead* file, TDatArray<uint8_t>& bytes, const char* owner) {
  bytes.Clear();
  if (!file) {
    ORB_LogBlockRefused(owner, "no stream");
    return false;
  }
  uint32_t position = file->FileTell();
  uint32_t total = file->FileSize();
  // A position at or past the size asks for zero bytes instead of a wrapped difference: for
  // example, position 120 with size 100 gives 0.
  return ORB_ReadBlockBytes(file, total > position ? total - position : 0, bytes, owner);
}

const char* ORB_PrimsRangesFit(const TDatArray<SEntModelPrimsBatch>& batches,
                               const TDatArray<SEntModelPrimsCommand>& commands, uint32_t indexCount) {
  // Batches are checked before commands, so an out-of-range batch decides the message even when
  // commands also fail.
  for (uint32_t b = 0; b < batches.GetCount(); ++b)
    if (uint32_t(batches[b].firstCommand) + batches[b].commandCount > commands.GetCount())
      return STR_Va("batch %u names commands %u to %u of %u", b, batches[b].firstCommand,
                    batches[b].firstCommand + batches[b].commandCount, commands.GetCount());
  // The sum is formed in 64 bits so it cannot wrap below indexCount: for example, first 4294967290
  // plus count 10 gives 4294967300, which is refused.
  for (uint32_t c = 0; c < commands.GetCount(); ++c)
    if (uint64_t(commands[c].firstIndex) + commands[c].indexCount > indexCount)
      return STR_Va("command %u names indices %u to %llu of %u", c, commands[c].firstIndex,
                    static_cast<unsigned long long>(uint64_t(commands[c].firstIndex) + commands[c].indexCount),
                    indexCount);
  return nullptr;
}

const char* ORB_LinksRangesFit(const TDatArray<SEntModelLinksPoint>& points, const TDatArray<SEntModelLinksEdge>& edges,
                               const TDatArray<SEntModelLinksTri>& tris, uint32_t connectCount) {
  // A range that ends exactly at connectCount fits, and the 64-bit sum keeps large counts from
  // wrapping.
  auto inside = [connectCount](uint32_t first, uint32_t count) { return uint64_t(first) + count <= connectCount; };
  for (uint32_t p = 0; p < points.GetCount(); ++p)
    if (!inside(points[p].edgeList, points[p].edgeCount) || !inside(points[p].triList, points[p].triCount))
      return STR_Va("point %u names connects past the %u of its block", p, connectCount);
  for (uint32_t e = 0; e < edges.GetCount(); ++e)
    if (!inside(edges[e].triList, edges[e].triCount) || edges[e].opposite >= edges.GetCount())
      return STR_Va("edge %u names connects or an edge past those of its block", e);
  for (uint32_t t = 0; t < tris.GetCount(); ++t)
    for (uint16_t e : tris[t].edges)
      if (e >= edges.GetCount() && e != ENT_LINKS_NONE)
        return STR_Va("triangle %u names edge %u of %u", t, e, edges.GetCount());
  return nullptr;
}

}  // namespace TRV
