// The scripts payload: reading and writing the data block of a scripts object.
#include <cstring>

#include "Core/Log.h"
#include "Core/Str.h"
#include "Ent/OrbScripts.h"
#include "Orb/ModelBlock.h"
#include "Orb/OrbFileFormat.h"

namespace TRV {

namespace {

constexpr uint32_t kScriptSize = 48;
constexpr uint32_t kItemSize = 32;
constexpr uint32_t kRecordSize = 16;
constexpr uint32_t kValueSize = 4;
constexpr uint32_t kMaxU16 = 0xFFFF;

typedef ROrbScriptsData::CScript CScript;
typedef ROrbScriptsData::SScriptItem SScriptItem;

bool SavedAttr(IOrbAttrTable* table, uint32_t handle) { return ROrbScriptsData::StaticIsSavedAttr(table, handle); }

// The block being written, with the fixup table that learns where its references
// lie.
class CBlockWriter {
 public:
  explicit CBlockWriter(IOrbFixupTable* fixups) : mFixups(fixups) {}

  void U16(uint32_t v) {
    uint8_t b[2];
    ORB_PutU16(b, uint16_t(v));
    Put(b, 2);
  }
  void U32(uint32_t v) {
    uint8_t b[4];
    ORB_PutU32(b, v);
    Put(b, 4);
  }
  void F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
  }
  void Zeros(uint32_t words) {
    for (uint32_t i = 0; i < words; ++i) U32(0);
  }
  void String(uint32_t handle) {
    mFixups->FixupTableAddStrings(mBytes.GetCount(), 1);
    U32(handle);
  }
  void Object(RObject* object) {
    mFixups->FixupTableAddObjects(mBytes.GetCount(), 1);
    U32(ORB_ObjectGetId(ObjCast<ROrbObject>(object)));
  }
  TDatArray<uint8_t>& Bytes() { return mBytes; }

 private:
  void Put(const uint8_t* b, uint32_t n) {
    uint32_t at = mBytes.Add(n);
    std::memcpy(&mBytes[at], b, n);
  }

  IOrbFixupTable* mFixups;
  TDatArray<uint8_t> mBytes;
};

// Reads little-endian fields of the block held in memory; a field outside the
// block reads as 0.
class CBlockReader {
 public:
  CBlockReader(const uint8_t* bytes, uint32_t size) : mBytes(bytes), mSize(size) {}

  uint32_t U16(uint64_t at) const { return at + 2 <= mSize ? ORB_GetU16(mBytes + at) : 0; }
  uint32_t U32(uint64_t at) const { return at + 4 <= mSize ? ORB_GetU32(mBytes + at) : 0; }
  float F32(uint64_t at) const {
    uint32_t bits = U32(at);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  // A string reference: by now a live handle. A handle without a live entry is the
  // empty name, never kept: the table may give that number to another text later.
  COrbRefString String(uint64_t at) const {
    uint32_t handle = U32(at);
    COrbRefString name(handle);
    if (handle && !**name) return COrbRefString();
    return name;
  }

 private:
  const uint8_t* mBytes;
  uint32_t mSize;
};

// Checks that every u16 field of the layout fits before anything is written.
bool CheckLayout(const TDatArray<CScript*>& scripts, const char* owner) {
  uint64_t firstItem = 0, firstAttr = 0;
  for (CScript* s : scripts) {
    const char* problem = nullptr;
    IOrbAttrTable* table = s->EntScriptGetAttributes();
    uint32_t attrs = 0;
    if (table)
      for (uint32_t h = 1; h <= table->AttrTableGetCount(); ++h) {
        if (!SavedAttr(table, h)) continue;
        ++attrs;
        if (table->AttrTableGetIndex(h) > kMaxU16) problem = "an attribute's array index";
      }
    if (s->ScriptGetItemCount() > kMaxU16) problem = "its item count";
    if (firstItem > kMaxU16) problem = "its first item index";
    if (attrs > kMaxU16) problem = "its attribute count";
    if (firstAttr > kMaxU16) problem = "its first attribute index";
    for (uint32_t k = 0; k < s->ScriptGetItemCount() && !problem; ++k) {
      SScriptItem* item = s->ScriptGetItem(k);
      if (item->thread > kMaxU16) problem = "an item's thread";
      if (item->params.GetCount() > kMaxU16) problem = "an item's parameter count";
      for (AClass::IParam* p : item->params)
        if (p->ParamGetValueCount() > kMaxU16) problem = "a parameter's value count";
    }
    if (problem) {
      LOG_Logf("OrbScripts %s: script \"%s\" not saved: %s is over 65535", owner, s->EntScriptGetName(), problem);
      return false;
    }
    firstItem += s->ScriptGetItemCount();
    firstAttr += attrs;
  }
  return true;
}

// Whether the object's fixup words, read with the block, name as references the
// words its records say are: every name, and every value of a text or an object.
// The block merges into what the ability classes know now, so it is not held to
// being written back as read; its words are held to its own records instead, or a
// word taken for a reference, or one left a number, would change what a save
// writes. A block loaded without words (a copy being made) is not held to them.
bool ReferencesWhereTheRecordsPutThem(const CBlockReader& in, ROrbObject* owner, uint64_t S, uint64_t I, uint64_t P) {
  IOrbFixupTable* stored = owner ? owner->OrbObjGetFixupTable() : nullptr;
  if (!stored || !stored->FixupTableGetCount()) return true;
  COrbFixupTable expected;
  const uint64_t itemsAt = S * kScriptSize, recordsAt = itemsAt + I * kItemSize, valuesAt = recordsAt + P * kRecordSize;
  for (uint64_t i = 0; i < S; ++i) expected.FixupTableAddStrings(uint32_t(i * kScriptSize), 1);
  for (uint64_t k = 0; k < I; ++k) expected.FixupTableAddStrings(uint32_t(itemsAt + k * kItemSize), 1);
  for (uint64_t r = 0; r < P; ++r) expected.FixupTableAddStrings(uint32_t(recordsAt + r * kRecordSize), 1);
  // The records are in the writer's order (checked before), so their values come in
  // increasing order: an attribute record's one value, a parameter record's n.
  uint64_t attrRecords = 0;
  for (uint64_t i = 0; i < S; ++i) attrRecords += in.U16(i * kScriptSize + 16);
  for (uint64_t r = 0; r < P; ++r) {
    const uint64_t rec = recordsAt + r * kRecordSize;
    const uint32_t type = in.U16(rec + 4);
    const uint64_t first = in.U32(rec + 8);
    const uint64_t n = r < attrRecords ? 1 : in.U16(rec + 6);
    for (uint64_t j = 0; j < n; ++j) {
      const uint32_t at = uint32_t(valuesAt + (first + j) * kValueSize);
      if (type == IOrbAttrTable::ATTR_STRING) expected.FixupTableAddStrings(at, 1);
      if (type == IOrbAttrTable::ATTR_OBJECT) expected.FixupTableAddObjects(at, 1);
    }
  }
  expected.FixupTableEnd();
  return expected.FixupTableGetCount() == stored->FixupTableGetCount() &&
         std::memcmp(expected.FixupTableGetCommands(), stored->FixupTableGetCommands(),
                     4 * size_t(expected.FixupTableGetCount())) == 0;
}

}  // namespace

bool ROrbScriptsData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) {
  if (!file) return false;
  // Reading the counts lets the object bring them up to date before it saves them.
  if (ROrbScripts* owner = ScriptsGetOwner())
    for (const char* name : {"ScriptCount", "ItemCount", "ParamCount", "ValueCount"}) ORB_GetCountAttr(owner, name);
  const uint32_t S = mScripts.GetCount();
  if (S == 0) return true;
  if (!fixups) return false;
  ROrbScripts* owner = ScriptsGetOwner();
  const char* ownerName = owner ? owner->OrbItemGetName() : "";
  if (!CheckLayout(mScripts, ownerName)) return false;
  const uint64_t records = ScriptsCountRecords(), values = ScriptsCountValues();
  const uint64_t total = uint64_t(S) * kScriptSize + uint64_t(ScriptsCountItems()) * kItemSize +
                         records * kRecordSize + values * kValueSize;
  if (total > 0xFFFFFFFFu) {
    LOG_Logf("OrbScripts %s: not saved: the payload would pass 4 GiB", ownerName);
    return false;
  }

  fixups->FixupTableClear();
  CBlockWriter out(fixups);

  // Scripts.
  uint32_t firstItem = 0, firstAttr = 0;
  for (CScript* s : mScripts) {
    uint32_t attrs = StaticSavedAttrCount(s->mAttributes);
    out.String(s->mName.GetHandle());
    out.U16(s->mItems.GetCount());
    out.U16(firstItem);
    out.F32(s->mFrameRate);
    out.F32(s->mFrameCount);
    out.U16(attrs);
    out.U16(firstAttr);
    out.Zeros(7);
    firstItem += s->mItems.GetCount();
    firstAttr += attrs;
  }
  // Items; their parameter records follow every attribute record.
  uint32_t firstParam = firstAttr;
  for (CScript* s : mScripts)
    for (SScriptItem* item : s->mItems) {
      out.String(item->className.GetHandle());
      out.F32(item->startFrame);
      out.U16(item->thread);
      out.U16(item->params.GetCount());
      out.U32(firstParam);
      out.U32(item->flags);
      out.Zeros(3);
      firstParam += item->params.GetCount();
    }
  // Attribute records, one value each.
  uint32_t value = 0;
  for (CScript* s : mScripts) {
    IOrbAttrTable* table = s->mAttributes;
    if (!table) continue;
    for (uint32_t h = 1; h <= table->AttrTableGetCount(); ++h) {
      if (!SavedAttr(table, h)) continue;
      out.String(COrbRefString::StaticIndexForString(table->AttrTableGetName(h)));
      out.U16(table->AttrTableGetType(h));
      out.U16(table->AttrTableGetIndex(h));
      out.U32(value++);
      out.U32(0);
    }
  }
  // Parameter records.
  for (CScript* s : mScripts)
    for (SScriptItem* item : s->mItems)
      for (AClass::IParam* p : item->params) {
        out.String(p->ParamGetNameRef().GetHandle());
        out.U16(p->ParamGetType());
        out.U16(p->ParamGetValueCount());
        out.U32(value);
        out.U32(0);
        value += p->ParamGetValueCount();
      }
  // Attribute values.
  for (CScript* s : mScripts) {
    IOrbAttrTable* table = s->mAttributes;
    if (!table) continue;
    for (uint32_t h = 1; h <= table->AttrTableGetCount(); ++h) {
      if (!SavedAttr(table, h)) continue;
      switch (table->AttrTableGetType(h)) {
        case IOrbAttrTable::ATTR_INT: out.U32(uint32_t(table->AttrTableGetInt(h, 0))); break;
        case IOrbAttrTable::ATTR_FLOAT: out.F32(table->AttrTableGetFloat(h, 0.0f)); break;
        case IOrbAttrTable::ATTR_STRING:
          out.String(COrbRefString::StaticIndexForString(table->AttrTableGetString(h, "")));
          break;
        default: out.Object(table->AttrTableGetObject(h, nullptr)); break;
      }
    }
  }
  // Parameter values, by the parameter's own type.
  for (CScript* s : mScripts)
    for (SScriptItem* item : s->mItems)
      for (AClass::IParam* p : item->params)
        for (uint32_t j = 0; j < p->ParamGetValueCount(); ++j) {
          AClass::IParamValue* v = p->ParamGetValue(j, false);
          switch (p->ParamGetType()) {
            case IOrbAttrTable::ATTR_INT: out.U32(uint32_t(v->ValueGetInt())); break;
            case IOrbAttrTable::ATTR_FLOAT: out.F32(v->ValueGetFloat()); break;
            case IOrbAttrTable::ATTR_STRING: out.String(COrbRefString::StaticIndexForString(v->ValueGetText())); break;
            default: out.Object(v->ValueGetObject()); break;
          }
        }
  fixups->FixupTableEnd();
  TDatArray<uint8_t>& bytes = out.Bytes();
  return file->FileWrite(bytes.GetData(), bytes.GetCount());
}

bool ROrbScriptsData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  if (!file || version != 1) return false;
  COrbLoadingFlag loading(mLoading);
  ROrbScripts* owner = ScriptsGetOwner();
  const uint64_t S = ORB_GetCountAttr(owner, "ScriptCount");
  const uint64_t I = ORB_GetCountAttr(owner, "ItemCount");
  const uint64_t P = ORB_GetCountAttr(owner, "ParamCount");
  const uint64_t V = ORB_GetCountAttr(owner, "ValueCount");
  ScriptsClear();
  if (S == 0) return true;
  const uint32_t size = file->FileSize();
  const uint64_t itemsAt = S * kScriptSize, recordsAt = itemsAt + I * kItemSize, valuesAt = recordsAt + P * kRecordSize;
  auto refuse = [this](const char* reason) {
    ORB_LogBlockRefused("ROrbScriptsData", reason);
    ScriptsClear();
    return false;
  };
  if (valuesAt + V * kValueSize != size)
    return refuse(STR_Va("%llu scripts, %llu items, %llu records and %llu values call for %llu bytes, the block "
                         "holds %u",
                         (unsigned long long)S, (unsigned long long)I, (unsigned long long)P, (unsigned long long)V,
                         (unsigned long long)(valuesAt + V * kValueSize), size));
  TDatArray<uint8_t> bytes;
  bytes.SetCount(size);
  if (!file->FileSeek(0) || !file->FileRead(bytes.GetData(), size)) return refuse("read failed");
  CBlockReader in(bytes.GetData(), size);
  auto valueAt = [&](uint64_t index) { return valuesAt + index * kValueSize; };

  // The records are laid out one after the other as the writer lays them: each
  // range starts where the one before it of its kind ends, and together they fill
  // their regions. A range elsewhere is damage, refused whole rather than read in
  // part and saved without the rest.
  uint64_t attrTotal = 0;
  for (uint64_t i = 0, items = 0; i < S; ++i) {
    const uint64_t at = i * kScriptSize;
    if (in.U16(at + 6) != items || in.U16(at + 18) != attrTotal)
      return refuse(STR_Va("script %llu does not start at item %llu and record %llu", (unsigned long long)i,
                           (unsigned long long)items, (unsigned long long)attrTotal));
    items += in.U16(at + 4);
    attrTotal += in.U16(at + 16);
    if (i + 1 == S && items != I)
      return refuse(STR_Va("its scripts hold %llu items of %llu", (unsigned long long)items, (unsigned long long)I));
  }
  if (attrTotal > P || attrTotal > V) return refuse("its scripts hold more attributes than records or values");
  uint64_t nextAttrValue = 0, nextParam = attrTotal, nextParamValue = attrTotal;

  for (uint64_t i = 0; i < S; ++i) {
    const uint64_t at = i * kScriptSize;
    CScript* s = new CScript(owner, nullptr);
    mScripts.AddItem(s);
    s->mName = in.String(at);
    const uint32_t itemCount = in.U16(at + 4), firstItem = in.U16(at + 6);
    s->mFrameRate = in.F32(at + 8);
    s->mFrameCount = in.F32(at + 12);
    const uint32_t attrCount = in.U16(at + 16), firstAttr = in.U16(at + 18);

    // Attributes, one value each.
    IOrbAttrTable* table = s->mAttributes;
    if (table) table->AttrTableSetModifyHooks(false);
    for (uint32_t j = 0; j < attrCount; ++j) {
      const uint64_t rec = recordsAt + (uint64_t(firstAttr) + j) * kRecordSize;
      COrbRefString name = in.String(rec);
      const uint32_t type = in.U16(rec + 4), arrayIndex = in.U16(rec + 6), valueIndex = in.U32(rec + 8);
      if (valueIndex != nextAttrValue++) {
        if (table) table->AttrTableSetModifyHooks(true);
        return refuse(STR_Va("attribute record %llu names value %u, not %llu",
                             (unsigned long long)(uint64_t(firstAttr) + j), valueIndex,
                             (unsigned long long)(nextAttrValue - 1)));
      }
      // The writer stores the four types only: another is damage, which skipped
      // would lose the record at the next save.
      if (type < IOrbAttrTable::ATTR_INT || type > IOrbAttrTable::ATTR_OBJECT) {
        if (table) table->AttrTableSetModifyHooks(true);
        return refuse(STR_Va("attribute record %llu is of type %u", (unsigned long long)(uint64_t(firstAttr) + j), type));
      }
      if (!table) continue;
      const uint64_t v = valueAt(valueIndex);
      uint32_t handle = table->AttrTableFindOrAdd(*name, arrayIndex);
      if (!handle) continue;
      switch (type) {
        case IOrbAttrTable::ATTR_INT: table->AttrTableSetInt(handle, int32_t(in.U32(v))); break;
        case IOrbAttrTable::ATTR_FLOAT: table->AttrTableSetFloat(handle, in.F32(v)); break;
        case IOrbAttrTable::ATTR_STRING: table->AttrTableSetString(handle, *in.String(v)); break;
        default: table->AttrTableSetObject(handle, ORB_ObjectFromId(in.U32(v))); break;
      }
    }
    if (table) table->AttrTableSetModifyHooks(true);

    // Items.
    for (uint32_t k = 0; k < itemCount; ++k) {
      const uint64_t rec = itemsAt + (uint64_t(firstItem) + k) * kItemSize;
      SScriptItem* item = new SScriptItem;
      s->mItems.AddItem(item);
      COrbRefString className = in.String(rec);
      AClass* cls = AClass::StaticFindAbilityClass(className);
      if (cls) {
        item->ItemSetClass(cls);
      } else if (className.GetHandle()) {
        // Read without its class, the item would be saved without its name and its
        // parameters: the block is kept as it was read until the class is there
        // (a plug-in not loaded, or a name damaged).
        LOG_Logf("Unable to find ability class \"%s\"", *className);
        return refuse(STR_Va("item %llu names the ability class \"%s\", which is not here",
                             (unsigned long long)(uint64_t(firstItem) + k), *className));
      }
      item->startFrame = in.F32(rec + 4);
      item->thread = in.U16(rec + 8);
      const uint32_t paramCount = in.U16(rec + 10), firstParam = in.U32(rec + 12);
      item->flags = in.U32(rec + 16);
      if (firstParam != nextParam || nextParam + paramCount > P)
        return refuse(STR_Va("item %llu names records %u to %llu, not from %llu of %llu",
                             (unsigned long long)(uint64_t(firstItem) + k), firstParam,
                             (unsigned long long)(uint64_t(firstParam) + paramCount), (unsigned long long)nextParam,
                             (unsigned long long)P));
      nextParam += paramCount;

      // Saved values over the class's defaults, matched by name, converted by type.
      for (uint32_t m = 0; m < paramCount; ++m) {
        const uint64_t prec = recordsAt + (uint64_t(firstParam) + m) * kRecordSize;
        COrbRefString name = in.String(prec);
        const uint32_t type = in.U16(prec + 4);
        uint64_t n = in.U16(prec + 6);
        const uint64_t first = in.U32(prec + 8);
        if (first != nextParamValue || nextParamValue + n > V)
          return refuse(STR_Va("parameter record %llu names values %llu to %llu, not from %llu of %llu",
                               (unsigned long long)(uint64_t(firstParam) + m), (unsigned long long)first,
                               (unsigned long long)(first + n), (unsigned long long)nextParamValue,
                               (unsigned long long)V));
        nextParamValue += n;
        if (type < IOrbAttrTable::ATTR_INT || type > IOrbAttrTable::ATTR_OBJECT)
          return refuse(STR_Va("parameter record %llu is of type %u", (unsigned long long)(uint64_t(firstParam) + m),
                               type));
        if (n == 0) continue;
        AClass::IParam* param = item->params.ParamListFind(name);
        if (!param) continue;
        if (param->ParamGetMaxValues() && n > param->ParamGetMaxValues()) n = param->ParamGetMaxValues();
        param->ParamRemoveValues(0, param->ParamGetValueCount());
        param->ParamGetValue(uint32_t(n - 1), true);  // the list grown once, not once a value
        for (uint32_t j = 0; j < n; ++j) {
          AClass::IParamValue* value = param->ParamGetValue(j, true);
          const uint64_t v = valueAt(first + j);
          switch (type) {
            case IOrbAttrTable::ATTR_INT: value->ValueSetInt(int32_t(in.U32(v))); break;
            case IOrbAttrTable::ATTR_FLOAT: value->ValueSetFloat(in.F32(v)); break;
            case IOrbAttrTable::ATTR_STRING: value->ValueSetText(*in.String(v)); break;
            default: value->ValueSetObject(ORB_ObjectFromId(in.U32(v))); break;
          }
        }
      }
    }
  }
  if (nextParam != P || nextParamValue != V)
    return refuse(STR_Va("its records hold %llu of %llu records and %llu of %llu values", (unsigned long long)nextParam,
                         (unsigned long long)P, (unsigned long long)nextParamValue, (unsigned long long)V));
  if (!ReferencesWhereTheRecordsPutThem(in, owner, S, I, P)) return refuse("its references are not where its records put them");
  for (CScript* s : mScripts) s->BuildThreadInfo();
  return true;
}

}  // namespace TRV
