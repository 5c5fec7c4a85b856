/*
 * Keeps an object's attributes as a flat array of records whose handle is position + 1, so freed
 * records are reused in place rather than removed. Setters go through SetValue, which writes the
 * record first, then asks the owner through Gate and ReportSet, and restores the old record when
 * either refuses. Getters run ReadHook first, then convert from whatever type the record holds.
 * Each record carries raw fields in file form: AttrTableSynchronise refreshes them before a copy
 * or save, and AttrTableBind rebuilds names, strings and object references from them after a load,
 * copy or append.
 */
#include "Orb/AttrTable.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>

#include "Core/Mem.h"
#include "Core/Str.h"
#include "Orb/ObjectId.h"
#include "Orb/OrbObject.h"

namespace TRV {

namespace {

// Texts made by AttrTableGetString for integers, floats and objects.
constexpr uint32_t kTextSize = 256;
// One buffer for every table: a second AttrTableGetString of an integer, float or object
// overwrites the text the first call returned.
char gValueText[kTextSize];

// Float records keep their bit pattern in rawValue; memcpy moves the bits without reading one type
// through a pointer to another.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

float BitsFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// Truncation toward zero that stays defined for values an int cannot hold.
int32_t FloatToInt(float value) {
  if (std::isnan(value)) return 0;
  // 2147483648 is 2^31, the first float above INT32_MAX, so 3e9f gives INT32_MAX; -2^31 itself
  // equals INT32_MIN, so that branch is exact.
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return int32_t(value);
}

// atoi without its undefined overflow.
int32_t TextToInt(const char* text) {
  // strtoll skips leading blanks and stops at the first non-digit: "12abc" gives 12, "" gives 0,
  // and "5000000000" clamps to INT32_MAX.
  long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

}  // namespace

ROrbObject* ORB_ObjectFromTypedName(const char* text) {
  if (!text) return nullptr;
  // Works on the whole text, however long: a cut copy could end in an apostrophe
  // that was not the closing one and name another object.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const char* begin = text;
  while (blank(*begin)) ++begin;
  const char* end = begin + std::strlen(begin);
  while (end > begin && blank(end[-1])) --end;
  size_t length = size_t(end - begin);
  // Trace "Mesh'Box'": length 9, the first apostrophe is at offset 4, so type is "Mesh" and name
  // is "Box". Since memchr finds the first apostrophe, "A'b'c'" gives type "A" and name "b'c".
  if (length < 2 || end[-1] != '\'') return nullptr;
  const char* quote = static_cast<const char*>(std::memchr(begin, '\'', length));
  // "Box'" has no opening apostrophe, so it names nothing.
  if (quote == end - 1) return nullptr;  // the closing quote is the only one
  CDatString type, name;
  type.SetCount(uint32_t(quote - begin) + 1);
  std::memcpy(type.GetData(), begin, size_t(quote - begin));
  type[uint32_t(quote - begin)] = 0;
  name.SetCount(uint32_t(end - 1 - (quote + 1)) + 1);
  std::memcpy(name.GetData(), quote + 1, size_t(end - 1 - (quote + 1)));
  name[uint32_t(end - 1 - (quote + 1))] = 0;
  return ROrbObject::StaticFindObject(COrbRefString(*type), COrbRefString(*name));
}

// --- SRecord ---------------------------------------------------------------

COrbAttrTable::SRecord& COrbAttrTable::SRecord::operator=(const SRecord& other) {
  // The copy constructor assigns into a default-built record, so self-assignment is the only case
  // that needs skipping.
  if (this == &other) return *this;
  rawName = other.rawName;
  rawValue = other.rawValue;
  type = other.type;
  index = other.index;
  reserved = other.reserved;
  name = other.name;
  stringValue = other.stringValue;
  objectValue.Set(other.objectValue.GetObject());
  objectValue.SetOwner(other.objectValue.GetOwner());
  flags = other.flags;
  return *this;
}

// --- COrbAttrTable ---------------------------------------------------------

void* COrbAttrTable::operator new(size_t size) { return MEM_GetAlloc()->MemMalloc(uint32_t(size)); }
void COrbAttrTable::operator delete(void* block) { MEM_GetAlloc()->MemFree(block); }

COrbAttrTable::COrbAttrTable(ROrbObject* owner) : mOwner(owner) {}

COrbAttrTable::~COrbAttrTable() = default;

void COrbAttrTable::AttrTableRelease() { delete this; }

// Without an owner, or with the modify switch off, every change goes ahead unasked.
bool COrbAttrTable::Gate() { return !(mOwner && mModify) || mOwner->OrbObjRequestModify(); }

void COrbAttrTable::ReportModified() {
  if (mOwner && mModify) mOwner->OrbObjSetModified();
}

bool COrbAttrTable::ReportSet(uint32_t handle, const SRecord& record) {
  if (mNoHooks || !mOwner) return true;
  if (!mSetHook && !(record.flags & ATTR_FLAG_NOTIFYSET)) return true;
  return mOwner->OrbObjAttributeSet(handle);
}

void COrbAttrTable::ReadHook(uint32_t handle, const SRecord& record) {
  if (mNoHooks || !mOwner) return;
  // The per-record flag lets one record be hooked while the table-wide get-hook stays off.
  if (!mGetHook && !(record.flags & ATTR_FLAG_NOTIFYGET)) return;
  // While the object keeps a stored block its type refused, its counts describe
  // that block, which a save writes back: computed from the empty data item they
  // would read 0, and the next load would read nothing of the block.
  if (mOwner->OrbObjGetKeptBlock()) return;
  // The object may write the record here without asking or reporting.
  bool modify = mModify;
  // Saved and restored so that writes the owner makes from inside the hook skip Gate and
  // ReportModified.
  mModify = false;
  mOwner->OrbObjAttributeGet(handle);
  mModify = modify;
}

uint32_t COrbAttrTable::FindHandle(uint32_t name, uint32_t index) {
  for (uint32_t i = 0; i < mRecords.GetCount(); ++i) {
    const SRecord& r = mRecords[i];
    // Returns the first live match, so if renaming or re-indexing leaves two records with the same
    // name and index, the lower handle wins.
    if (r.type != ATTR_FREE && r.name.GetHandle() == name && r.index == index) return i + 1;
  }
  return 0;
}

uint32_t COrbAttrTable::AttrTableFind(const char* name, uint32_t index) {
  // Indices are stored in 16 bits, so a larger index can never match here; AttrTableFindOrAdd
  // masks it instead.
  if (!name || !*name || index > 0xFFFF) return 0;
  COrbRefString key(name);
  return FindHandle(key, index);
}

uint32_t COrbAttrTable::AttrTableFindOrAdd(const char* name, uint32_t index) {
  if (!Gate()) return 0;
  COrbRefString key(name);
  if (uint32_t found = FindHandle(key, index & 0xFFFF)) return found;

  SRecord fresh;
  uint32_t templ = index ? FindHandle(key, 0) : 0;
  if (templ) {
    // The copy takes the template's type, value and flags, NOSAVE included; only the index is
    // replaced below.
    fresh = mRecords[templ - 1];
  } else {
    fresh.name = key;
    fresh.rawName = key.GetHandle();
    fresh.type = ATTR_INT;
  }
  fresh.index = uint16_t(index);
  // Object references in this record report to this table's owner.
  fresh.objectValue.SetOwner(mOwner);

  // Reusing the first free record keeps the handles of live records stable; the array only grows
  // when none is free.
  uint32_t slot = 0;
  for (uint32_t i = 0; i < mRecords.GetCount() && !slot; ++i)
    if (mRecords[i].type == ATTR_FREE) slot = i + 1;
  if (!slot) {
    // The block grows by the array's steps: made exact at every add, a table filled
    // one record at a time (a data block's thousands of attributes) would copy every
    // record at every add.
    slot = mRecords.AddItem(fresh) + 1;
  } else {
    mRecords[slot - 1] = fresh;
  }

  ReportModified();
  // A new record always reaches the set-hook, whatever its flags, and the owner's answer is
  // ignored.
  if (!mNoHooks && mSetHook && mOwner) mOwner->OrbObjAttributeSet(slot);
  return slot;
}

bool COrbAttrTable::AttrTableRemove(uint32_t handle) {
  if (!Gate()) return false;
  SRecord* r = Record(handle);
  if (!r) return false;
  // The slot stays in place; NOSAVE keeps the freed record out of copies and appends.
  r->type = ATTR_FREE;
  r->name = 0u;
  r->stringValue = 0u;
  r->objectValue.Set(nullptr);
  r->flags = ATTR_FLAG_NOSAVE;
  ReportModified();
  // The set-hook is told with handle 0, since the freed handle names no record any more.
  if (!mNoHooks && mSetHook && mOwner) mOwner->OrbObjAttributeSet(0);
  return true;
}

uint32_t COrbAttrTable::AttrTableGetIndexCount(const char* name) {
  if (!name) return 0;
  bool wild = std::strpbrk(name, "*?") != nullptr;
  COrbRefString key;
  if (!wild) key = name;
  uint32_t count = 0;
  for (uint32_t i = 0; i < mRecords.GetCount(); ++i) {
    const SRecord& r = mRecords[i];
    if (r.type == ATTR_FREE) continue;
    bool match = wild ? STR_FileWild(name, *r.name) : r.name == key;
    // Example: records a[0] and a[3] give 4, with no record at 1 or 2.
    if (match && uint32_t(r.index) + 1 > count) count = uint32_t(r.index) + 1;
  }
  return count;
}

const char* COrbAttrTable::AttrTableGetName(uint32_t handle) {
  SRecord* r = Record(handle);
  return r ? *r->name : "";
}

bool COrbAttrTable::AttrTableSetName(uint32_t handle, const char* name) {
  if (!Gate()) return false;
  SRecord* r = Record(handle);
  if (!r) return false;
  r->name = name;
  ReportModified();
  if (!mNoHooks && mSetHook && mOwner) mOwner->OrbObjAttributeSet(handle);
  return true;
}

uint32_t COrbAttrTable::AttrTableGetIndex(uint32_t handle) {
  SRecord* r = Record(handle);
  return r ? r->index : 0;
}

bool COrbAttrTable::AttrTableSetIndex(uint32_t handle, uint32_t index) {
  if (!Gate()) return false;
  SRecord* r = Record(handle);
  if (!r) return false;
  r->index = uint16_t(index);
  ReportModified();
  if (!mNoHooks && mSetHook && mOwner) mOwner->OrbObjAttributeSet(handle);
  return true;
}

uint32_t COrbAttrTable::AttrTableGetFlags(uint32_t handle) {
  SRecord* r = Record(handle);
  return r ? r->flags : 0;
}

bool COrbAttrTable::AttrTableSetFlags(uint32_t handle, uint32_t flags) {
  // Flags change without Gate or any report, and a free record accepts them too.
  SRecord* r = Record(handle);
  if (!r) return false;
  r->flags = flags;
  return true;
}

IOrbAttrTable::EAttrType COrbAttrTable::AttrTableGetType(uint32_t handle) {
  SRecord* r = Record(handle);
  return r ? EAttrType(r->type) : ATTR_FREE;
}

bool COrbAttrTable::SetValue(uint32_t handle, uint16_t type, uint32_t raw, const char* text, ROrbObject* object) {
  SRecord* r = Record(handle);
  if (!r) return false;
  // A full copy of the record, taken before the write so a refusal can put everything back.
  SRecord kept(*r);
  // The record is written before anyone is asked, so the set-hook sees the new value.
  r->type = type;
  if (type == ATTR_STRING) {
    r->stringValue = text;
    r->rawValue = r->stringValue.GetHandle();
  } else {
    r->stringValue = 0u;
    r->rawValue = raw;
  }
  r->objectValue.Set(type == ATTR_OBJECT ? object : nullptr);

  bool accepted = Gate();
  // The hooks may grow the table: look the record up again afterwards.
  if (accepted) accepted = ReportSet(handle, *Record(handle));
  if (!accepted) {
    *Record(handle) = kept;
    return false;
  }
  ReportModified();
  return true;
}

bool COrbAttrTable::AttrTableSetInt(uint32_t handle, int32_t value) {
  return SetValue(handle, ATTR_INT, uint32_t(value), nullptr, nullptr);
}

bool COrbAttrTable::AttrTableSetFloat(uint32_t handle, float value) {
  return SetValue(handle, ATTR_FLOAT, FloatBits(value), nullptr, nullptr);
}

bool COrbAttrTable::AttrTableSetString(uint32_t handle, const char* value) {
  return SetValue(handle, ATTR_STRING, 0, value, nullptr);
}

bool COrbAttrTable::AttrTableSetObject(uint32_t handle, ROrbObject* value) {
  // rawValue gets the object's id now; the pointer itself goes into objectValue.
  return SetValue(handle, ATTR_OBJECT, ORB_ObjectGetId(value), nullptr, value);
}

int32_t COrbAttrTable::AttrTableGetInt(uint32_t handle, int32_t def) {
  if (!Record(handle)) return def;
  // The hook may rewrite the record or grow the table, so the record is looked up again after it.
  ReadHook(handle, *Record(handle));
  const SRecord& r = *Record(handle);
  switch (r.type) {
    case ATTR_INT: return int32_t(r.rawValue);
    case ATTR_FLOAT: return FloatToInt(BitsFloat(r.rawValue));
    case ATTR_STRING: return TextToInt(*r.stringValue);
    // An object record reads as 1 while its target lives and 0 once it has gone.
    case ATTR_OBJECT: return r.objectValue.GetObject() ? 1 : 0;
    default: return def;
  }
}

float COrbAttrTable::AttrTableGetFloat(uint32_t handle, float def) {
  if (!Record(handle)) return def;
  ReadHook(handle, *Record(handle));
  const SRecord& r = *Record(handle);
  switch (r.type) {
    case ATTR_INT: return float(int32_t(r.rawValue));
    case ATTR_FLOAT: return BitsFloat(r.rawValue);
    // atof gives 0 for text that does not start with a number.
    case ATTR_STRING: return float(std::atof(*r.stringValue));
    case ATTR_OBJECT: return r.objectValue.GetObject() ? 1.0f : 0.0f;
    default: return def;
  }
}

const char* COrbAttrTable::AttrTableGetString(uint32_t handle, const char* def) {
  if (!Record(handle)) return def;
  ReadHook(handle, *Record(handle));
  const SRecord& r = *Record(handle);
  switch (r.type) {
    case ATTR_INT:
      std::snprintf(gValueText, kTextSize, "%d", int32_t(r.rawValue));
      return gValueText;
    case ATTR_FLOAT:
      // %f always prints six decimals, so 1.5 reads back as "1.500000".
      std::snprintf(gValueText, kTextSize, "%f", double(BitsFloat(r.rawValue)));
      return gValueText;
    case ATTR_STRING: return *r.stringValue;
    case ATTR_OBJECT: {
      ROrbObject* object = static_cast<ROrbObject*>(r.objectValue.GetObject());
      if (!object) return "";
      // Written as Type'Name', the form ORB_ObjectFromTypedName reads back; snprintf cuts anything
      // longer than 255 characters.
      std::snprintf(gValueText, kTextSize, "%s'%s'", object->OrbObjGetTypeName(), object->OrbItemGetName());
      return gValueText;
    }
    default: return def;
  }
}

ROrbObject* COrbAttrTable::AttrTableGetObject(uint32_t handle, ROrbObject* def) {
  if (!Record(handle)) return def;
  ReadHook(handle, *Record(handle));
  const SRecord& r = *Record(handle);
  switch (r.type) {
    case ATTR_INT:
    // A number never names an object, so this gives null rather than def.
    case ATTR_FLOAT: return nullptr;
    case ATTR_STRING: return ORB_ObjectFromTypedName(*r.stringValue);
    case ATTR_OBJECT: return static_cast<ROrbObject*>(r.objectValue.GetObject());
    default: return def;
  }
}

void COrbAttrTable::AttrTableSynchronise() {
  if (!mNoHooks && mOwner) {
    for (uint32_t i = 0; i < mRecords.GetCount(); ++i) {
      // The test spares a call per record; ReadHook checks the switches and flags again itself.
      if (mGetHook || (mRecords[i].flags & ATTR_FLAG_NOTIFYGET)) ReadHook(i + 1, mRecords[i]);
    }
  }
  for (uint32_t i = 0; i < mRecords.GetCount(); ++i) {
    SRecord& r = mRecords[i];
    // Integer and float raws are already current, because the setters write them directly.
    r.rawName = r.name.GetHandle();
    if (r.type == ATTR_STRING) r.rawValue = r.stringValue.GetHandle();
    if (r.type == ATTR_OBJECT) r.rawValue = ORB_ObjectGetId(static_cast<ROrbObject*>(r.objectValue.GetObject()));
  }
}

void COrbAttrTable::AppendRaw(const SRecord& from, uint16_t index) {
  // Names, strings and objects stay empty until AttrTableBind builds them from the raw fields.
  uint32_t i = mRecords.AddDefault(1);
  SRecord& r = mRecords[i];
  r.rawName = from.rawName;
  r.rawValue = from.rawValue;
  r.type = from.type;
  r.index = index;
  r.reserved = from.reserved;
  r.flags = 0;
  r.objectValue.SetOwner(mOwner);
}

void COrbAttrTable::AttrTableCopyInto(COrbAttrTable* target) {
  if (!target) return;
  AttrTableSynchronise();
  // The clear comes before the self check, so copying a table into itself leaves it empty.
  target->mRecords.Clear();
  if (target == this) return;
  for (uint32_t i = 0; i < mRecords.GetCount(); ++i) {
    const SRecord& r = mRecords[i];
    if (!(r.flags & ATTR_FLAG_NOSAVE)) target->AppendRaw(r, r.index);
  }
  // Gives the array exact capacity; a table that is only appended to never grows by the array's
  // larger steps.
  target->mRecords.Compact();
  target->AttrTableBind();
}

bool COrbAttrTable::AttrTableAppend(IOrbAttrTable* source, int32_t shift) {
  COrbAttrTable* from = dynamic_cast<COrbAttrTable*>(source);
  if (!from) return false;
  from->AttrTableSynchronise();
  uint32_t first = mRecords.GetCount();
  uint32_t count = from->mRecords.GetCount();  // appending a table to itself copies its old records once
  for (uint32_t i = 0; i < count; ++i) {
    // Copy before appending: appending may move the source's records when it is this table.
    SRecord r(from->mRecords[i]);
    // The shift is applied in 32 bits and then cut to 16: index 3 with shift -5 becomes 65534.
    if (!(r.flags & ATTR_FLAG_NOSAVE)) AppendRaw(r, uint16_t(int32_t(r.index) + shift));
  }
  mRecords.Compact();
  // Only the new records are bound; the earlier ones keep their live names and values.
  AttrTableBind(first);
  return true;
}

void COrbAttrTable::AttrTableBind(uint32_t first) {
  for (uint32_t i = first; i < mRecords.GetCount(); ++i) {
    SRecord& r = mRecords[i];
    // The name and string are rebuilt from their stored handles, and objects are found again by
    // id.
    r.name = r.rawName;
    r.stringValue = r.type == ATTR_STRING ? r.rawValue : 0u;
    r.objectValue.Set(r.type == ATTR_OBJECT ? ORB_ObjectFromId(r.rawValue) : nullptr);
    r.objectValue.SetOwner(mOwner);
  }
}

}  // namespace TRV
