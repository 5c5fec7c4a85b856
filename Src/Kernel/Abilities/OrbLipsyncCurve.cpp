// Lip-sync curve objects: the data block, the attributes and the single-file import.
#include "Abilities/OrbLipsyncCurve.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "Core/DiskBox.h"
#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/Str.h"
#include "Core/WholeFile.h"
#include "Core/WinApp.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbLipsyncCurveData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbLipsyncCurveData)
TRV_IMPLEMENT_CLASS_RECORD(ROrbLipsyncCurve, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbLipsyncCurve)

namespace {

// The curve's length as the "FrameCount" integer: truncated toward zero, held to the
// integer range (a damaged text may give any float).
int32_t FrameCountOf(float length) {
  // NaN fails this test too, so it is split out here: NaN gives 0, and anything at or below -2^31
  // gives INT32_MIN; for example -3.9 truncates to -3 on the last line instead.
  if (!(length > -2147483648.0f)) return std::isnan(length) ? 0 : INT32_MIN;
  // 2^31 is the first float too large for int32_t, so 2147483648.0f and above give INT32_MAX;
  // converting them would be undefined.
  if (length >= 2147483648.0f) return INT32_MAX;
  return int32_t(length);
}

// The stored "TextLength" of the object, or 0 when there is no object or no attribute table.
int32_t TextLength(ROrbObject* object) {
  IOrbAttrTable* attributes = object ? object->OrbObjGetAttributes() : nullptr;
  return attributes ? attributes->AttrTableGetIntNamed("TextLength", 0, 0) : 0;
}

// Handler of the "ImportVisemeText" command: it checks the object may change, asks for a file,
// reads it whole up to LIPSYNC_TEXT_MOST_BYTES, then imports it and shows any failure in a box.
void ImportVisemeText(RObject* object) {
  ROrbLipsyncCurve* curve = ObjCast<ROrbLipsyncCurve>(object);
  if (!curve || !ORB_ObjectMayChange(curve, "Import File")) return;
  const char* chosen = DISK_OpenBox(LIPSYNC_FILE_FILTER, "Import File", nullptr);
  if (!chosen || !*chosen) return;
  const CDatString path(chosen);
  CDatString bytes, tooLarge;
  // A failed read whose message string has text shows that text; otherwise a plain message is
  // shown.
  if (!DISK_ReadWholeFile(*path, bytes, LIPSYNC_TEXT_MOST_BYTES, &tooLarge)) {
    if (tooLarge.GetLength())
      WIN_OkBox("Import File", "Unable to open file for import:\n%s", *tooLarge);
    else
      WIN_OkBox("Import File", "Unable to open file for import");
    return;
  }
  CDatString reason;
  // The path goes along so that its extension chooses Echo or AniMeter parsing and its file name
  // becomes "SrcFileName".
  if (curve->OrbLipsyncImport(*bytes, bytes.GetLength(), *path, &reason)) return;
  if (reason.GetLength())
    WIN_OkBox("Import File", "Unable to process viseme text\n%s", *reason);
  else
    WIN_OkBox("Import File", "Unable to process viseme text");
}

}  // namespace

void ROrbLipsyncCurve::StaticClassInit() {
  ROrbObjectClass* c = sClass;
  c->OrbObjClassSetTypeName("OrbLipsyncCurve");
  c->OrbObjClassSetLabelText("Lipsync Curve");
  c->OrbObjClassSetDescription(
      "These objects contain a function curve applied to a set of\n"
      "viseme frames at runtime, for lip-syncing.\n");
  c->OrbObjClassSetDataClass(ROrbLipsyncCurveData::StaticGetClass());
  c->OrbObjClassSetImage(159, LIB_GetLibraryHandle());
}

// OrbObjDataLoad refuses every block whose version is not this one.
void ROrbLipsyncCurveData::StaticClassInit() { sClass->OrbObjDataClassSetVersion(1); }

void ROrbLipsyncCurve::OrbObjInitAttributes() {
  IOrbAttrTable* table = OrbObjGetAttributes();
  if (!table) return;
  struct SAttr {
    const char* name;
    IOrbAttrTable::EAttrType type;
  };
  static const SAttr kAttrs[] = {{"TextLength", IOrbAttrTable::ATTR_INT},
                                 {"PlayRate", IOrbAttrTable::ATTR_FLOAT},
                                 {"FrameCount", IOrbAttrTable::ATTR_INT},
                                 {"SrcFileName", IOrbAttrTable::ATTR_STRING}};
  // Attributes already present keep their values; only new ones get defaults: 0 for the ints, 1.0
  // for "PlayRate", "" for "SrcFileName".
  for (const SAttr& attr : kAttrs) {
    uint32_t handle = table->AttrTableFind(attr.name, 0);
    if (!handle) {
      handle = table->AttrTableFindOrAdd(attr.name, 0);
      if (!handle) continue;
      switch (attr.type) {
        case IOrbAttrTable::ATTR_INT: table->AttrTableSetInt(handle, 0); break;
        case IOrbAttrTable::ATTR_FLOAT: table->AttrTableSetFloat(handle, 1.0f); break;
        default: table->AttrTableSetString(handle, ""); break;
      }
    }
    // The protected flag is added on every call, so attributes read from an older file get it as
    // well.
    table->AttrTableSetFlags(handle, table->AttrTableGetFlags(handle) | IOrbAttrTable::ATTR_FLAG_PROTECTED);
  }
}

bool ROrbLipsyncCurve::OrbObjAttributeGet(uint32_t) { return true; }

bool ROrbLipsyncCurve::OrbObjAttributeSet(uint32_t) { return true; }

ROrbLipsyncCurveData* ROrbLipsyncCurve::OrbLipsyncGetData() {
  return ObjCast<ROrbLipsyncCurveData>(OrbObjGetData(false));
}

bool ROrbLipsyncCurve::OrbLipsyncImport(const char* bytes, uint32_t size, const char* path, CDatString* reason) {
  if (reason) reason->Set("");
  ROrbLipsyncCurveData* data = OrbLipsyncGetData();
  if (!data || !bytes) return false;
  // The parse goes into a scratch curve, so that a rejected text leaves the text,
  // the attributes and the parsed curve as they were, in step. It reads every byte
  // that is stored: the text kept is the text the curve was made of.
  CLipsyncCurve parsed;
  if (!parsed.LoadVisemeText(bytes, size, LIPSYNC_IsSyncPath(path), reason)) return false;
  // Assigned only after the parse succeeds; a refused text returns above with nothing changed.
  data->curve = parsed;
  // One byte more than the text, for the NUL written below.
  data->text.SetCount(size + 1);
  std::memcpy(data->text.GetData(), bytes, size);
  data->text[size] = 0;
  if (IOrbAttrTable* table = OrbObjGetAttributes()) {
    // "TextLength" is set to exactly the stored byte count, which is what OrbObjDataSave writes
    // and OrbObjDataLoad reads back.
    table->AttrTableSetIntNamed("TextLength", 0, int32_t(size));
    table->AttrTableSetFloatNamed("PlayRate", 0, parsed.GetRate());
    table->AttrTableSetIntNamed("FrameCount", 0, FrameCountOf(parsed.GetLength()));
    table->AttrTableSetStringNamed("SrcFileName", 0, STR_FileRoot(path ? path : "", false));
  }
  OrbObjSetModified();
  return true;
}

// The text length comes from the owner's attribute and not from the block, so the attributes must
// be in place before this runs.
bool ROrbLipsyncCurveData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  if (!file || version != sClass->OrbObjDataClassGetVersion()) return false;
  ROrbObject* owner = OrbObjDataGetObject();
  const int32_t length = TextLength(owner);
  // An empty text loads with nothing read, and the text and curve are left as they are.
  if (length == 0) return true;
  // Clamped to 0 when the read position is at or past the end, so the subtraction cannot wrap.
  const uint32_t left = file->FileSize() > file->FileTell() ? file->FileSize() - file->FileTell() : 0;
  if (length < 0 || uint32_t(length) > left) {
    LOG_Logf("ROrbLipsyncCurve::OrbObjDataLoad: text of %d bytes does not fit its block of %u", int(length),
             unsigned(left));
    return false;
  }
  text.SetCount(uint32_t(length) + 1);
  // A failed read clears the text, so the buffer sized above does not stay filled with unread
  // bytes.
  if (!file->FileRead(text.GetData(), uint32_t(length))) {
    text.Clear();
    return false;
  }
  text[uint32_t(length)] = 0;
  IOrbAttrTable* attributes = owner ? owner->OrbObjGetAttributes() : nullptr;
  const char* source = attributes ? attributes->AttrTableGetStringNamed("SrcFileName", 0, "") : "";
  CLipsyncCurve parsed;
  // A text that does not parse still loads, and the curve member is left untouched; the bytes are
  // kept so that a save writes them back unchanged.
  if (parsed.LoadVisemeText(*text, LIPSYNC_IsSyncPath(source))) curve = parsed;
  return true;
}

bool ROrbLipsyncCurveData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable*) {
  const int32_t length = TextLength(OrbObjDataGetObject());
  // A negative or missing "TextLength" writes an empty block.
  return DISK_WriteFixedBlock(file, text, length > 0 ? uint32_t(length) : 0);
}

const char* const LIPSYNC_FILE_FILTER =
    "LIPSInc AniMeter Function Curve (*.lip);*.lip;LIPSInc Echo Function Curve (*.sync);*.sync;";

// A null path counts as AniMeter text, as does any extension other than "sync".
bool LIPSYNC_IsSyncPath(const char* path) { return path && strcasecmp(STR_FileExt(path), "sync") == 0; }

void LIPSYNC_RegisterImportCommand() {
  // The static local runs the registration only on the first call; later calls do nothing.
  static const bool registered = ROrbLipsyncCurve::StaticGetClass()->RegisterCommand(
      &ImportVisemeText, "void", "ImportVisemeText", "()");
  (void)registered;
}

}  // namespace TRV
