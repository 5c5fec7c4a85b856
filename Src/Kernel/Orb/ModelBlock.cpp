/*
 * Implements the helpers with which model data types load and save their raw blocks and create
 * their standard attributes. A loader checks the stream and version first. It then asks for
 * exactly the bytes its counts call for, and that size is compared with what is left in the stream
 * before anything is allocated. A saver sizes a zero-filled buffer, fills it and writes it whole.
 * Every refusal is logged, and its reason is kept in one of two file-level strings (loads or
 * saves) until the matching Take call hands it over; a later refusal overwrites an untaken one.
 */
#include "Orb/ModelBlock.h"

#include "Core/Log.h"
#include "Core/Str.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbObjectClass.h"

namespace TRV {

// A null `data` and an object-less `data` both give "?". The result lives in STR_Va's buffer, so
// it must be used before the next STR_Va call.
const char* ORB_DataOwnerName(ROrbObjectData* data) {
  ROrbObject* object = data ? data->OrbObjDataGetObject() : nullptr;
  return object ? STR_Va("%s'%s'", object->OrbObjGetTypeName(), object->OrbItemGetName()) : "?";
}

// Position and size are 32-bit, so the result never exceeds 0xFFFFFFFF, and a position past the
// end gives 0 instead of wrapping.
uint64_t ORB_BlockBytesLeft(IFileRead* file) {
  uint32_t position = file->FileTell();
  uint32_t size = file->FileSize();
  return size > position ? size - position : 0;
}

namespace {

std::string gLastRefusal;      // see ORB_TakeBlockRefusal
std::string gLastSaveRefusal;  // see ORB_TakeSaveRefusal

// Keeps `reason` in `kept` (a copy: `reason` may stand in STR_Va's buffer) and logs
// it as a warning after "<owner>::<what>".
void KeepAndLog(std::string& kept, const char* owner, const char* what, const char* reason) {
  // A null reason is kept as "", the same value the Take functions return when there is no
  // refusal.
  kept = reason ? reason : "";
  LOG_Warnf("%s::%s%s", owner ? owner : "?", what, kept.c_str());
}

std::string Take(std::string& kept) {
  std::string reason;
  // Swapping hands the text over and leaves `kept` empty, so a second Take returns "" until a new
  // refusal is logged.
  reason.swap(kept);
  return reason;
}

}  // namespace

void ORB_LogSaveRefused(const char* owner, const char* reason) {
  KeepAndLog(gLastSaveRefusal, owner, "OrbObjDataSave: ", reason);
}

std::string ORB_TakeSaveRefusal() { return Take(gLastSaveRefusal); }

void ORB_LogBlockRefused(const char* owner, const char* reason) {
  gLastRefusal = reason ? reason : "";  // a copy: `reason` may stand in STR_Va's buffer
  // A line, not a warning: the box that follows names the file and the object, and
  // says what becomes of the block.
  LOG_Logf("%s::OrbObjDataLoad: data block refused: %s", owner ? owner : "?", gLastRefusal.c_str());
}

std::string ORB_TakeBlockRefusal() { return Take(gLastRefusal); }

bool ORB_BlockLoadAccepts(IFileRead* file, uint32_t version, uint32_t current, const char* owner) {
  // The null stream is checked first, so a null file with a wrong version is reported as "no
  // stream".
  if (!file) {
    ORB_LogBlockRefused(owner, "no stream");
    return false;
  }
  if (version != current) {
    ORB_LogBlockRefused(owner, STR_Va("version %u, this type reads version %u", version, current));
    return false;
  }
  return true;
}

bool ORB_ReadBlockBytes(IFileRead* file, uint64_t size, TDatArray<uint8_t>& bytes, const char* owner) {
  bytes.Clear();
  if (!file) {
    ORB_LogBlockRefused(owner, "no stream");
    return false;
  }
  uint32_t position = file->FileTell();
  uint32_t total = file->FileSize();
  uint64_t remaining = total >= position ? total - position : 0;
  // `remaining` fits in 32 bits, so this one test also refuses any `size` beyond 32 bits and makes
  // the uint32_t casts below lossless. For example, a size of 0x100000000 with 1000 bytes left is
  // refused here.
  if (size > remaining) {
    ORB_LogBlockRefused(owner, STR_Va("its counts call for %llu bytes, the block holds %llu",
                                      static_cast<unsigned long long>(size), static_cast<unsigned long long>(remaining)));
    return false;
  }
  // A zero-size block succeeds with `bytes` empty and the stream unmoved.
  if (size == 0) return true;
  bytes.SetCount(uint32_t(size));
  if (!file->FileRead(bytes.GetData(), uint32_t(size))) {
    // Emptied so that a failed read never leaves partly filled data for the caller.
    bytes.Clear();
    ORB_LogBlockRefused(owner, "read failed");
    return false;
  }
  return true;
}

// Makes the same checks as ORB_BlockLoadAccepts, but the log line also names the owning object.
bool ORB_OwnedBlockLoadAccepts(ROrbObjectData* data, const char* type, IFileRead* file, uint32_t version,
                               uint32_t current) {
  if (file && version == current) return true;
  // Formatted apart: the owner's name already takes STR_Va's buffer.
  char reason[96];
  if (file) STR_VaBuffer(reason, sizeof(reason), "data version %u refused, this type reads version %u", version, current);
  // Copying the reason into gLastRefusal keeps it after the local buffer goes out of scope.
  gLastRefusal = file ? reason : "no stream";
  LOG_Logf("%s::OrbObjDataLoad: %s: %s", type, ORB_DataOwnerName(data), gLastRefusal.c_str());
  return false;
}

bool ORB_ReadOwnedBlockBytes(ROrbObjectData* data, const char* type, IFileRead* file, uint64_t size,
                             TDatArray<uint8_t>& bytes) {
  bytes.Clear();
  const uint64_t left = ORB_BlockBytesLeft(file);
  // `left` is at most 32 bits, so any larger `size` is refused here, before the uint32_t casts.
  if (size > left) {
    char reason[96];
    STR_VaBuffer(reason, sizeof(reason), "its counts call for %llu bytes, the block holds %llu",
                 static_cast<unsigned long long>(size), static_cast<unsigned long long>(left));
    gLastRefusal = reason;
    LOG_Logf("%s::OrbObjDataLoad: %s: data block refused: %s", type, ORB_DataOwnerName(data), reason);
    return false;
  }
  if (size == 0) return true;
  bytes.SetCount(uint32_t(size));
  if (!file->FileRead(bytes.GetData(), uint32_t(size))) {
    bytes.Clear();
    LOG_Logf("%s::OrbObjDataLoad: %s: data block refused: read failed", type, ORB_DataOwnerName(data));
    return false;
  }
  return true;
}

// The limit matches SetCount's 32-bit count. A product that ORB_BlockMul saturated to the largest
// value is refused here. The zero fill is what lets COrbBlockWriter::Skip leave padding records as
// zeros.
bool ORB_SizeBlockBytes(uint64_t size, TDatArray<uint8_t>& bytes, const char* owner) {
  bytes.Clear();
  if (size > 0xFFFFFFFFu) {
    char reason[64];
    STR_VaBuffer(reason, sizeof(reason), "data block of %llu bytes is too large", static_cast<unsigned long long>(size));
    ORB_LogSaveRefused(owner, reason);
    return false;
  }
  bytes.SetCount(uint32_t(size));
  if (size) std::memset(bytes.GetData(), 0, size_t(size));
  return true;
}

bool ORB_WriteBlockBytes(IFileWrite* file, const TDatArray<uint8_t>& bytes, const char* owner) {
  // A null stream is treated as a failed write and logged the same way.
  if (file && file->FileWrite(bytes.GetData(), bytes.GetCount())) return true;
  char reason[48];
  STR_VaBuffer(reason, sizeof(reason), "unable to write %u bytes", bytes.GetCount());
  ORB_LogSaveRefused(owner, reason);
  return false;
}

// For example, with size 12, fieldEnds {4, 8, 12} and 6 bytes left: 6 bytes are read, the last end
// within 6 is 4, bytes 4 to 11 are zeroed, and 6 is returned, which matches how far the stream
// advanced.
uint32_t ORB_ReadRecordFields(IFileRead* file, uint8_t* bytes, uint32_t size, const uint32_t* fieldEnds,
                              uint32_t fieldCount) {
  std::memset(bytes, 0, size);
  uint64_t left = ORB_BlockBytesLeft(file);
  uint32_t valid = left < size ? uint32_t(left) : size;
  // A failed read counts as nothing taken, so every field ends up zero.
  if (valid && !file->FileRead(bytes, valid)) valid = 0;
  uint32_t whole = 0;
  for (uint32_t i = 0; i < fieldCount; ++i)
    if (fieldEnds[i] <= valid) whole = fieldEnds[i];
  std::memset(bytes + whole, 0, size - whole);
  return valid;
}

void ORB_AddStdAttrs(ROrbObjectClass* objectClass, const SOrbStdAttrSpec* specs, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) objectClass->OrbObjClassAddStdAttr(specs[i].name, specs[i].type);
}

void ORB_InitStdAttrs(ROrbObject* object, const SOrbStdAttrSpec* specs, uint32_t count) {
  IOrbAttrTable* table = object->OrbObjGetAttributes();
  for (uint32_t i = 0; i < count; ++i) {
    const SOrbStdAttrSpec& spec = specs[i];
    // An attribute already present keeps its value; only missing ones receive defaults.
    if (table->AttrTableFind(spec.name, 0)) continue;
    uint32_t handle = table->AttrTableFindOrAdd(spec.name, 0);
    if (!handle) continue;  // the object refused the modification
    switch (spec.type) {
      case IOrbAttrTable::ATTR_FLOAT: table->AttrTableSetFloat(handle, spec.value); break;
      case IOrbAttrTable::ATTR_OBJECT: table->AttrTableSetObject(handle, nullptr); break;
      // Any type other than float or object is stored as an integer, and the conversion truncates
      // `value`: 2.7 becomes 2.
      default: table->AttrTableSetInt(handle, int32_t(spec.value)); break;
    }
  }
  // This second pass runs after every creation and also reaches attributes that existed before. It
  // ORs the flags in, so flags already set remain.
  for (uint32_t i = 0; i < count; ++i) {
    if (!specs[i].flags) continue;
    uint32_t handle = table->AttrTableFind(specs[i].name, 0);
    if (handle) table->AttrTableSetFlags(handle, table->AttrTableGetFlags(handle) | specs[i].flags);
  }
}

bool ORB_IsAttr(ROrbObject* object, uint32_t handle, const char* name) {
  // Handle 0 never matches, even when the name is absent and the lookup also yields 0.
  return handle != 0 && object->OrbObjGetAttributes()->AttrTableFind(name, 0) == handle;
}

uint32_t ORB_GetCountAttr(ROrbObject* object, const char* name) {
  if (!object) return 0;
  int32_t value = object->OrbObjGetAttributes()->AttrTableGetIntNamed(name, 0, 0);
  // An absent attribute reads as the default 0, and a negative value such as -3 becomes 0.
  return value > 0 ? uint32_t(value) : 0;
}

void ORB_SetCountAttr(ROrbObject* object, uint32_t handle, uint32_t value) {
  // Writes by handle without any read, so no refresh hook is triggered. Handle 0 is skipped.
  if (handle) object->OrbObjGetAttributes()->AttrTableSetInt(handle, int32_t(value));
}

}  // namespace TRV
