/*
 * Registers the triangles object type and its data class, and reads and writes the data block that
 * holds the object's detail levels. Saving walks the levels that the "LevelCount" attribute
 * counts, writing each one as an 80-byte header followed by its eight record arrays. Loading reads
 * the same count back from the attribute and refuses the whole block if any count, size or index
 * does not fit. Blocks below the current version go through LoadMigrated, which builds one level
 * from attributes and from the separate batch and adjacency objects, then strips those attributes
 * and marks the object modified.
 */
#include "Orb/OrbTriangles.h"

#include <string>
#include <utility>

#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/Str.h"
#include "Orb/ModelBlock.h"
#include "Orb/TriBlock.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbTriangles, ROrbTrianglesBase, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbTriangles)
TRV_IMPLEMENT_CLASS_RECORD(ROrbTrianglesData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbTrianglesData)

namespace {

// LoadCurrent reads blocks of exactly this version, LoadMigrated reads any lower version, and
// OrbObjDataLoad refuses any higher one.
constexpr uint32_t kOrbTrianglesDataVersion = 3;
// Twelve u32 fields and one f32 make 52 bytes, the two u8 styles make 2 more, and kHeaderReserved
// adds 26, giving 80. OrbObjDataSave and LoadCurrent must keep this layout in step.
constexpr uint32_t kLevelHeaderSize = 80;
constexpr uint32_t kHeaderReserved = 26;
// The most vertices, points or normals a level can use: one past the highest
// 16-bit index.
constexpr uint32_t kMaxIndexed = 0x10000;
// Names the owner in every refusal this file logs.
const char* const kOwner = "ROrbTrianglesData";

// StaticClassInit adds these attributes to the class, and OrbObjInitAttributes creates them on
// each object.
const SOrbStdAttrSpec kOrbTrianglesStdAttrs[] = {
    {"LevelCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"MaterialCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x10},
};
constexpr uint32_t kOrbTrianglesStdAttrCount = sizeof(kOrbTrianglesStdAttrs) / sizeof(kOrbTrianglesStdAttrs[0]);

// Attributes of the one-level layout that the migration leaves behind.
const char* const kMigratedAttrs[] = {"TriPrims", "TriLinks", "TriCount", "VertexCount", "PointCount", "NormalCount"};

// Stays null until the dialog's StaticClassInit passes its class to StaticSetEditDialogClass.
WDialogClass* gEditDialogClass = nullptr;

// Removes every record of `name`.
void RemoveAttr(IOrbAttrTable* table, const char* name) {
  // Counts down from the last record. The `index-- > 0` test stops after index 0, and a count of 0
  // runs no pass at all. A zero handle is skipped.
  for (uint32_t index = table->AttrTableGetIndexCount(name); index-- > 0;)
    if (uint32_t handle = table->AttrTableFind(name, index)) table->AttrTableRemove(handle);
}

// Marks an obsolete object whose content moved into a triangles object, leaving it
// in its file for the user to delete.
void MarkForDeletion(ROrbObject* object) {
  // For example, an object named Prims becomes DELETE_ME_Prims.
  object->OrbItemSetName(COrbRefString(STR_Va("DELETE_ME_%s", object->OrbItemGetName())));
}

// Vertices, points and normals are named by 16-bit indices: a level count past
// what they can name is damage, and whoever sizes buffers by it would run wild.
// False, with a log line, for such a level.
bool IndexedCountsFit(ROrbTrianglesData::CTriLevel& level, uint32_t index) {
  // Pairs each count with its name, so that one loop checks all three and the log line names the
  // one that failed.
  const struct {
    const char* what;
    uint32_t count;
  } counts[] = {{"vertex", level.LevelGetVertexCount()},
                {"point", level.LevelGetPointCount()},
                {"normal", level.LevelGetNormalCount()}};
  for (const auto& c : counts)
    if (c.count > kMaxIndexed) {
      ORB_LogBlockRefused(kOwner, STR_Va("level %u has a %s count of %u, more than 16-bit indices name (%u)", index,
                                         c.what, c.count, kMaxIndexed));
      return false;
    }
  return true;
}

// A level's records name only what the level has: its triangles vertices below its
// vertex count, its draw and adjacency records records of its own arrays. False,
// with a log line, for a level that names past them.
bool RecordsFit(ROrbTrianglesData::CTriLevel& level, uint32_t index) {
  // With a vertex count of 4, corner 3 passes and corner 4 is refused. With a vertex count of 0,
  // any triangle at all is refused.
  const TDatArray<SEntModelTrisTri>& tris = level.LevelGetTriArray();
  for (uint32_t t = 0; t < tris.GetCount(); ++t)
    for (uint16_t v : tris[t].vertex)
      if (v >= level.LevelGetVertexCount()) {
        ORB_LogBlockRefused(kOwner, STR_Va("triangle %u of level %u names vertex %u of its %u", t, index, v,
                                           level.LevelGetVertexCount()));
        return false;
      }
  // Each helper returns null when its records fit and a fault text when they do not. The adjacency
  // check runs only after the batch and command ranges have passed against the index array's size.
  const char* fault = ORB_PrimsRangesFit(level.LevelGetBatchArray(), level.LevelGetCommandArray(),
                                         level.LevelGetIndexArray().GetCount());
  if (!fault)
    fault = ORB_LinksRangesFit(level.LevelGetLinkPointArray(), level.LevelGetEdgeArray(), level.LevelGetLinkTriArray(),
                               level.LevelGetConnectArray().GetCount());
  if (fault) {
    // The fault is copied into a std::string first, so the outer STR_Va formats from its own copy.
    ORB_LogBlockRefused(kOwner, STR_Va("level %u: %s", index, std::string(fault).c_str()));
    return false;
  }
  return true;
}
}  // namespace

// --- Registration and attributes ---------------------------------------------

void ROrbTriangles::StaticClassInit() {
  // The data class set here ties ROrbTrianglesData to this object type.
  ROrbObjectClass* c = sClass;
  c->OrbObjClassSetTypeName("OrbTriangles");
  c->OrbObjClassSetLabelText("Triangles");
  c->OrbObjClassSetDescription(
      "These objects contain raw triangles which refer to a given material\n"
      "index and three vertex indices.\n");
  c->OrbObjClassSetImage(147, LIB_GetLibraryHandle());
  c->OrbObjClassSetDataClass(ROrbTrianglesData::StaticGetClass());
  ORB_AddStdAttrs(c, kOrbTrianglesStdAttrs, kOrbTrianglesStdAttrCount);
}

// This is the version that OrbObjDataLoad compares each stored block against.
void ROrbTrianglesData::StaticClassInit() { sClass->OrbObjDataClassSetVersion(kOrbTrianglesDataVersion); }

void ROrbTriangles::OrbObjInitAttributes() { ORB_InitStdAttrs(this, kOrbTrianglesStdAttrs, kOrbTrianglesStdAttrCount); }

bool ROrbTriangles::OrbObjAttributeGet(uint32_t handle) {
  // Passing true means reading an attribute never triggers a load. During a load the stored
  // "LevelCount" is left alone, which LoadCurrent relies on.
  ROrbTrianglesData* data = OrbTrianglesGetData(true);
  if (data && !data->ModelDataIsLoading() && ORB_IsAttr(this, handle, "LevelCount"))
    ORB_SetCountAttr(this, handle, data->TrianglesGetLevels().GetCount());
  // Returns true for every handle; handles other than "LevelCount" keep their stored values.
  return true;
}

uint32_t ROrbTriangles::OrbObjGetEditDialogClassCount() { return 1; }

// Returns null for any index but 0, and also for index 0 before the dialog has registered its
// class.
WDialogClass* ROrbTriangles::OrbObjGetEditDialogClass(uint32_t i) { return i == 0 ? gEditDialogClass : nullptr; }

const char* ROrbTriangles::OrbObjGetEditDialogName(uint32_t i) { return i == 0 ? "Triangles" : nullptr; }

void ROrbTriangles::StaticSetEditDialogClass(WDialogClass* dialogClass) { gEditDialogClass = dialogClass; }

// --- Levels ------------------------------------------------------------------

ROrbTrianglesData* ROrbTriangles::OrbTrianglesGetData(bool loadedOnly) {
  // Null when there is no data or the data is not a triangles item.
  return ObjCast<ROrbTrianglesData>(OrbObjGetData(loadedOnly));
}

ROrbTrianglesData::CTriLevel* ROrbTriangles::OrbTrianglesGetLevel(uint32_t index) {
  ROrbTrianglesData* data = OrbTrianglesGetData(false);
  // Any index at or past the level count returns null rather than indexing the list.
  if (!data || index >= data->TrianglesGetLevels().GetCount()) return nullptr;
  return &data->TrianglesGetLevels()[index];
}

uint32_t ROrbTriangles::TrisGetLevelCount() {
  ROrbTrianglesData* data = OrbTrianglesGetData(false);
  return data ? data->TrianglesGetLevels().GetCount() : 0;
}

IEntModelLevel* ROrbTriangles::TrisGetLevel(uint32_t level) { return OrbTrianglesGetLevel(level); }

// Returns null only when there is no data or the list is empty, so the fallback to level 0 below
// always has a level.
IEntModelLevel* ROrbTriangles::TrisGetLevelForDetail(float detail) {
  ROrbTrianglesData* data = OrbTrianglesGetData(false);
  if (!data || data->TrianglesGetLevels().IsEmpty()) return nullptr;
  TDatArray<ROrbTrianglesData::CTriLevel>& levels = data->TrianglesGetLevels();
  // The last level still detailed enough; levels need not be sorted.
  ROrbTrianglesData::CTriLevel* chosen = nullptr;
  // Example: with details 1.0, 0.5 and 0.25, a request of 0.4 passes levels 0 and 1, and the later
  // one, level 1, is kept. A request of 2.0 passes none and falls back to level 0.
  for (ROrbTrianglesData::CTriLevel& level : levels)
    if (level.LevelGetDetail() >= detail) chosen = &level;
  return chosen ? chosen : &levels[0];
}

// The value of AddDefault is passed straight on as the old count.
uint32_t ROrbTrianglesData::TrianglesAddLevels(uint32_t count) { return mLevels.AddDefault(count); }

void ROrbTrianglesData::TrianglesInsertLevels(uint32_t position, uint32_t count) {
  uint32_t old = mLevels.GetCount();
  // A position past the end is clamped, so the new levels are appended.
  if (position > old) position = old;
  mLevels.AddDefault(count);
  // Grows the list first, then moves from the back so that no level is overwritten before it has
  // moved. Example: with 3 levels, position 1 and count 2, level 2 goes to 4 and level 1 goes to
  // 3.
  for (uint32_t i = old; i-- > position;) mLevels[i + count] = std::move(mLevels[i]);
  // The vacated slots are given fresh levels, so they hold nothing left over from the move.
  for (uint32_t i = position; i < position + count; ++i) mLevels[i] = CTriLevel();
}

void ROrbTrianglesData::TrianglesRemoveLevels(uint32_t position, uint32_t count) { mLevels.Remove(position, count); }

// --- Data block --------------------------------------------------------------

bool ROrbTrianglesData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) {
  if (!file || !fixups) return false;
  // The table is emptied here and closed at the end with no entries in between.
  fixups->FixupTableClear();
  // The count the attributes store is the one a load will read back.
  ROrbObject* object = OrbObjDataGetObject();
  // Without an owning object, the list's own count is written instead.
  uint32_t levelCount = object ? ORB_GetCountAttr(object, "LevelCount") : mLevels.GetCount();
  TDatArray<uint8_t> bytes;
  COrbTriBlockWriter out(bytes);
  CTriLevel empty;  // stands in for levels the attribute counts beyond the list
  for (uint32_t i = 0; i < levelCount; ++i) {
    // Any index past the list is written from `empty`, a header with every count at zero, so the
    // block always holds levelCount levels. Levels in the list past the count are not written.
    CTriLevel& level = i < mLevels.GetCount() ? mLevels[i] : empty;
    uint32_t tris = level.LevelGetTriArray().GetCount();
    uint32_t batches = level.LevelGetBatchArray().GetCount();
    uint32_t commands = level.LevelGetCommandArray().GetCount();
    uint32_t indices = level.LevelGetIndexArray().GetCount();
    uint32_t points = level.LevelGetLinkPointArray().GetCount();
    uint32_t edges = level.LevelGetEdgeArray().GetCount();
    uint32_t linkTris = level.LevelGetLinkTriArray().GetCount();
    uint32_t connects = level.LevelGetConnectArray().GetCount();
    // The first of these two writes is the copy that LoadCurrent skips.
    out.U32(tris);
    out.U32(tris);
    out.U32(level.LevelGetVertexCount());
    out.U32(level.LevelGetPointCount());
    out.U32(level.LevelGetNormalCount());
    out.F32(level.LevelGetDetail());
    out.U32(batches);
    out.U32(commands);
    out.U32(indices);
    out.U32(points);
    out.U32(edges);
    out.U32(linkTris);
    out.U32(connects);
    // Each style is cut down to one byte.
    out.U8(uint8_t(level.LevelGetPointEvalStyle()));
    out.U8(uint8_t(level.LevelGetNormalEvalStyle()));
    // Pads the header to kLevelHeaderSize.
    out.Zeros(kHeaderReserved);
    // The arrays must follow each other in the same order that LoadCurrent reads them.
    out.PutRecords(level.LevelGetTriArray(), tris, ORB_TRI_RECORD_SIZE);
    out.PutRecords(level.LevelGetBatchArray(), batches, ORB_BATCH_RECORD_SIZE);
    out.PutRecords(level.LevelGetCommandArray(), commands, ORB_COMMAND_RECORD_SIZE);
    out.PutRecords(level.LevelGetIndexArray(), indices, ORB_INDEX_RECORD_SIZE);
    out.PutRecords(level.LevelGetLinkPointArray(), points, ORB_LINKPOINT_RECORD_SIZE);
    out.PutRecords(level.LevelGetEdgeArray(), edges, ORB_EDGE_RECORD_SIZE);
    out.PutRecords(level.LevelGetLinkTriArray(), linkTris, ORB_LINKTRI_RECORD_SIZE);
    out.PutRecords(level.LevelGetConnectArray(), connects, ORB_CONNECT_RECORD_SIZE);
  }
  fixups->FixupTableEnd();
  // With no levels the buffer stays empty, nothing is written, and the save still succeeds;
  // LoadCurrent then reads nothing for a "LevelCount" of 0.
  return bytes.IsEmpty() || ORB_WriteBlockBytes(file, bytes, kOwner);
}

bool ROrbTrianglesData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  mLevels.Clear();  // whatever happens, the item holds only what this block gives it
  if (!file) {
    ORB_LogBlockRefused(kOwner, "no stream");
    return false;
  }
  if (version > kOrbTrianglesDataVersion) {
    LOG_Warnf("%s::OrbObjDataLoad: data block refused: version %u is newer than %u", kOwner, version, kOrbTrianglesDataVersion);
    return false;
  }
  // Holds mLoading for the rest of this call, so OrbObjAttributeGet does not refresh "LevelCount"
  // from a list that is only partly built.
  COrbLoadingFlag loading(mLoading);
  bool loaded = version == kOrbTrianglesDataVersion ? LoadCurrent(file) : LoadMigrated(file, version);
  // A refused block leaves no partly read levels behind.
  if (!loaded) mLevels.Clear();
  return loaded;
}

bool ROrbTrianglesData::LoadCurrent(IFileRead* file) {
  // While the block loads the object answers no data, so this is the stored count.
  uint32_t levelCount = ORB_GetCountAttr(OrbObjDataGetObject(), "LevelCount");
  // With zero levels the block's bytes are never read.
  if (!levelCount) return true;
  TDatArray<uint8_t> bytes;
  if (!ORB_ReadRestOfBlock(file, bytes, kOwner)) return false;
  // The product is taken in 64 bits, because a count above about 53.7 million times 80 would wrap
  // 32 bits. For example, 3 levels need at least 240 bytes.
  if (uint64_t(levelCount) * kLevelHeaderSize > bytes.GetCount()) {
    ORB_LogBlockRefused(kOwner, STR_Va("%u levels cannot fit in %u bytes", levelCount, bytes.GetCount()));
    return false;
  }
  // Levels are allocated only once the count is known to fit the block.
  mLevels.AddDefault(levelCount);
  COrbTriBlockReader in(bytes.GetData(), bytes.GetCount());
  for (uint32_t i = 0; i < levelCount; ++i) {
    CTriLevel& level = mLevels[i];
    level.LevelSetIndex(i);
    // Checked again for each level, because earlier levels' records have used up part of the
    // block.
    if (in.Remaining() < kLevelHeaderSize) {
      ORB_LogBlockRefused(kOwner, STR_Va("the header of level %u runs past the end of the block", i));
      return false;
    }
    in.U32();  // the copy of the triangle count
    uint32_t tris = in.U32();
    level.LevelSetVertexCount(in.U32());
    level.LevelSetPointCount(in.U32());
    level.LevelSetNormalCount(in.U32());
    level.LevelSetDetail(in.F32());
    uint32_t batches = in.U32();
    uint32_t commands = in.U32();
    uint32_t indices = in.U32();
    uint32_t points = in.U32();
    uint32_t edges = in.U32();
    uint32_t linkTris = in.U32();
    uint32_t connects = in.U32();
    level.LevelSetPointEvalStyle(in.U8());
    level.LevelSetNormalEvalStyle(in.U8());
    in.Skip(kHeaderReserved);
    // Counts past the 16-bit limit are refused before any array is sized by them.
    if (!IndexedCountsFit(level, i)) return false;
    // GetRecords is false when fewer bytes remain than the count times the record size.
    if (!in.GetRecords(level.LevelGetTriArray(), tris, ORB_TRI_RECORD_SIZE) ||
        !in.GetRecords(level.LevelGetBatchArray(), batches, ORB_BATCH_RECORD_SIZE) ||
        !in.GetRecords(level.LevelGetCommandArray(), commands, ORB_COMMAND_RECORD_SIZE) ||
        !in.GetRecords(level.LevelGetIndexArray(), indices, ORB_INDEX_RECORD_SIZE) ||
        !in.GetRecords(level.LevelGetLinkPointArray(), points, ORB_LINKPOINT_RECORD_SIZE) ||
        !in.GetRecords(level.LevelGetEdgeArray(), edges, ORB_EDGE_RECORD_SIZE) ||
        !in.GetRecords(level.LevelGetLinkTriArray(), linkTris, ORB_LINKTRI_RECORD_SIZE) ||
        !in.GetRecords(level.LevelGetConnectArray(), connects, ORB_CONNECT_RECORD_SIZE)) {
      ORB_LogBlockRefused(kOwner, STR_Va("level %u calls for more bytes than the block holds", i));
      return false;
    }
    // The triangles' corners are checked against the vertex count, and the draw and adjacency
    // records against their own arrays.
    if (!RecordsFit(level, i)) return false;
  }
  // Bytes left over after the last level also refuse the block.
  if (in.Remaining()) {
    ORB_LogBlockRefused(kOwner, STR_Va("%u bytes follow its last level", in.Remaining()));
    return false;
  }
  return true;
}

bool ROrbTrianglesData::LoadMigrated(IFileRead* file, uint32_t version) {
  ROrbObject* object = OrbObjDataGetObject();
  uint32_t tris = ORB_GetCountAttr(object, "TriCount");
  TDatArray<uint8_t> bytes;
  if (!ORB_ReadRestOfBlock(file, bytes, kOwner)) return false;
  COrbTriBlockReader in(bytes.GetData(), bytes.GetCount());
  // The oldest blocks begin with a material table that nothing reads any more.
  if (version < 2 && !in.Skip(uint64_t(ORB_GetCountAttr(object, "MaterialCount")) * 4)) {
    ORB_LogBlockRefused(kOwner, "its material table runs past the block");
    return false;
  }
  // The single migrated level gets index 0 and full detail 1.0; both styles stay at 0.
  mLevels.AddDefault(1);
  CTriLevel& level = mLevels[0];
  level.LevelSetIndex(0);
  level.LevelSetDetail(1.0f);
  level.LevelSetVertexCount(ORB_GetCountAttr(object, "VertexCount"));
  level.LevelSetPointCount(ORB_GetCountAttr(object, "PointCount"));
  level.LevelSetNormalCount(ORB_GetCountAttr(object, "NormalCount"));
  if (!IndexedCountsFit(level, 0)) return false;
  if (!in.GetRecords(level.LevelGetTriArray(), tris, ORB_TRI_RECORD_SIZE)) {
    ORB_LogBlockRefused(kOwner, "its triangle count calls for more bytes than the block holds");
    return false;
  }
  if (in.Remaining()) {
    ORB_LogBlockRefused(kOwner, STR_Va("%u bytes follow its triangles", in.Remaining()));
    return false;
  }
  // The old layout is held to the rules of the current one: a block converted is
  // one the next open reads back.
  if (!object) return RecordsFit(level, 0);

  // The separate batch and adjacency objects of the old layout are absorbed, and
  // go only once the level they give is found whole.
  IOrbAttrTable* table = object->OrbObjGetAttributes();
  // An object of any other class casts to null and contributes nothing.
  ROrbTriPrims* prims = ObjCast<ROrbTriPrims>(table->AttrTableGetObjectNamed("TriPrims", 0, nullptr));
  if (prims)
    if (ROrbTriPrimsData* data = prims->OrbTriPrimsGetData(false)) {
      // The level takes the old object's arrays by assignment.
      level.LevelGetBatchArray() = data->TriPrimsGetBatches();
      level.LevelGetCommandArray() = data->TriPrimsGetCommands();
      level.LevelGetIndexArray() = data->TriPrimsGetIndices();
    }
  ROrbTriLinks* links = ObjCast<ROrbTriLinks>(table->AttrTableGetObjectNamed("TriLinks", 0, nullptr));
  if (links)
    if (ROrbTriLinksData* data = links->OrbTriLinksGetData(false)) {
      level.LevelGetLinkPointArray() = data->TriLinksGetPoints();
      level.LevelGetEdgeArray() = data->TriLinksGetEdges();
      level.LevelGetLinkTriArray() = data->TriLinksGetTris();
      level.LevelGetConnectArray() = data->TriLinksGetConnects();
    }
  // The check runs before anything is marked or removed, so a refused migration leaves the old
  // objects and attributes untouched.
  if (!RecordsFit(level, 0)) return false;
  if (prims) MarkForDeletion(prims);
  if (links) MarkForDeletion(links);
  // Removes every record of all six attributes of the one-level layout.
  for (const char* name : kMigratedAttrs) RemoveAttr(table, name);
  // So that the next save writes the current version.
  object->OrbObjSetModified();
  return true;
}

}  // namespace TRV
