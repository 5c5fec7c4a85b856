// Attribute tables: named values of an object (integer, float, string or object
// reference), several per name told apart by an index.
//
// Records are addressed by handles: position in the table + 1, 0 meaning none.
// Removed records stay as free records (type 0) and are reused by the next add, so
// handles of live records never change while the table lives. A table talks back to
// its owning object through four switches:
// - modify: every change first asks the owner's OrbObjRequestModify (refused on
//   false) and is followed by its OrbObjSetModified;
// - set-hook: every change is reported to the owner's OrbObjAttributeSet, which may
//   refuse a value (the setters then restore the record);
// - get-hook: every read first calls the owner's OrbObjAttributeGet, with the modify
//   switch off, so the object can refresh the value;
// - no-hooks: neither hook is called, whatever the switches and record flags say.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Orb/OrbRefString.h"
#include "Core/RefPtr.h"

namespace TRV {

class ROrbObject;

class IOrbAttrTable {
 public:
  enum EAttrType : uint16_t {
    ATTR_FREE = 0,    // a removed record
    ATTR_INT = 1,     // signed 32-bit
    ATTR_FLOAT = 2,   // 32-bit float
    ATTR_STRING = 3,  // COrbRefString
    ATTR_OBJECT = 4,  // ROrbObject, held weakly
  };

  // Record flags.
  enum : uint32_t {
    ATTR_FLAG_NOSAVE = 0x1,     // left out of files and copies
    ATTR_FLAG_NOTIFYSET = 0x2,  // report changes to OrbObjAttributeSet even with the set-hook off
    ATTR_FLAG_NOTIFYGET = 0x4,  // call OrbObjAttributeGet before reads even with the get-hook off
    ATTR_FLAG_PROTECTED = 0x10, // the editor offers no renaming, deleting or editing
  };

  // Destroys and frees the table.
  virtual void AttrTableRelease() = 0;
  // Sets the modify switch.
  virtual void AttrTableSetModifyHooks(bool on) = 0;
  // Sets the set-hook and get-hook switches.
  virtual void AttrTableSetNotifyHooks(bool set, bool get) = 0;
  // Number of records, free ones included.
  virtual uint32_t AttrTableGetCount() = 0;
  // The live record of `name` (any case) and `index`; 0 when none.
  virtual uint32_t AttrTableFind(const char* name, uint32_t index) = 0;
  // The existing or a new record; 0 when the owner refuses the modification. A new
  // record copies the record of the same name at index 0 when there is one (index 0
  // is the template of the others), else starts as integer 0.
  virtual uint32_t AttrTableFindOrAdd(const char* name, uint32_t index) = 0;
  // Frees a record; false for handle 0 or when refused.
  virtual bool AttrTableRemove(uint32_t handle) = 0;
  // Highest index of `name` plus 1, 0 when it has no record. `name` may hold the
  // wildcards * and ?.
  virtual uint32_t AttrTableGetIndexCount(const char* name) = 0;
  // "" for handle 0.
  virtual const char* AttrTableGetName(uint32_t handle) = 0;
  virtual bool AttrTableSetName(uint32_t handle, const char* name) = 0;
  virtual uint32_t AttrTableGetIndex(uint32_t handle) = 0;
  virtual bool AttrTableSetIndex(uint32_t handle, uint32_t index) = 0;
  virtual uint32_t AttrTableGetFlags(uint32_t handle) = 0;
  // False only for handle 0.
  virtual bool AttrTableSetFlags(uint32_t handle, uint32_t flags) = 0;
  // 0 for handle 0.
  virtual EAttrType AttrTableGetType(uint32_t handle) = 0;
  // Setters make the record of that type; false for handle 0, when the owner
  // refuses the modification or when OrbObjAttributeSet answers false (the record
  // then keeps its previous type and value).
  virtual bool AttrTableSetInt(uint32_t handle, int32_t value) = 0;
  // Getters convert from the record's type; the default for handle 0 and for a
  // free record.
  virtual int32_t AttrTableGetInt(uint32_t handle, int32_t def) = 0;
  virtual bool AttrTableSetFloat(uint32_t handle, float value) = 0;
  virtual float AttrTableGetFloat(uint32_t handle, float def) = 0;
  virtual bool AttrTableSetString(uint32_t handle, const char* value) = 0;
  // Texts made from integers, floats and objects live in a buffer of the table
  // implementation, valid until the next such call.
  virtual const char* AttrTableGetString(uint32_t handle, const char* def) = 0;
  virtual bool AttrTableSetObject(uint32_t handle, ROrbObject* value) = 0;
  // A string record names its object as Type'Name'.
  virtual ROrbObject* AttrTableGetObject(uint32_t handle, ROrbObject* def) = 0;
  // Appends copies of `source`'s saved records with their indices raised by
  // `shift`; false for a null source.
  virtual bool AttrTableAppend(IOrbAttrTable* source, int32_t shift) = 0;

  // By name and index. Getters give `def` when the record is absent; setters find
  // or add the record (asking the owner for leave) and set it.
  int32_t AttrTableGetIntNamed(const char* name, uint32_t index, int32_t def) {
    return AttrTableGetInt(AttrTableFind(name, index), def);
  }
  float AttrTableGetFloatNamed(const char* name, uint32_t index, float def) {
    return AttrTableGetFloat(AttrTableFind(name, index), def);
  }
  const char* AttrTableGetStringNamed(const char* name, uint32_t index, const char* def) {
    return AttrTableGetString(AttrTableFind(name, index), def);
  }
  ROrbObject* AttrTableGetObjectNamed(const char* name, uint32_t index, ROrbObject* def) {
    return AttrTableGetObject(AttrTableFind(name, index), def);
  }
  bool AttrTableSetIntNamed(const char* name, uint32_t index, int32_t value) {
    uint32_t handle = AttrTableFindOrAdd(name, index);
    return handle && AttrTableSetInt(handle, value);
  }
  bool AttrTableSetFloatNamed(const char* name, uint32_t index, float value) {
    uint32_t handle = AttrTableFindOrAdd(name, index);
    return handle && AttrTableSetFloat(handle, value);
  }
  bool AttrTableSetStringNamed(const char* name, uint32_t index, const char* value) {
    uint32_t handle = AttrTableFindOrAdd(name, index);
    return handle && AttrTableSetString(handle, value);
  }
  bool AttrTableSetObjectNamed(const char* name, uint32_t index, ROrbObject* value) {
    uint32_t handle = AttrTableFindOrAdd(name, index);
    return handle && AttrTableSetObject(handle, value);
  }

 protected:
  virtual ~IOrbAttrTable() = default;
};

class COrbAttrTable : public IOrbAttrTable {
 public:
  // One record. The first five fields are the file's attribute record; the raw
  // fields hold the values as last synchronised (handles, float bits, object ids).
  struct SRecord {
    uint32_t rawName = 0;
    uint32_t rawValue = 0;
    uint16_t type = ATTR_FREE;
    uint16_t index = 0;
    uint32_t reserved = 0;
    COrbRefString name;
    COrbRefString stringValue;  // "" unless a string record
    CRefPtr objectValue;        // owner: the table's owner, which becomes modified when the target goes
    uint32_t flags = 0;

    SRecord() = default;
    SRecord(const SRecord& other) { *this = other; }
    // Copies every field, the reference's owner included.
    SRecord& operator=(const SRecord& other);
  };

  // `owner` (not owned, may be null) receives the hooks. The switches start as an
  // object's own table has them: modify on, the others off.
  explicit COrbAttrTable(ROrbObject* owner);
  ~COrbAttrTable() override;
  COrbAttrTable(const COrbAttrTable&) = delete;
  COrbAttrTable& operator=(const COrbAttrTable&) = delete;

  void AttrTableRelease() override;
  void AttrTableSetModifyHooks(bool on) override { mModify = on; }
  void AttrTableSetNotifyHooks(bool set, bool get) override {
    mSetHook = set;
    mGetHook = get;
  }
  uint32_t AttrTableGetCount() override { return mRecords.GetCount(); }
  uint32_t AttrTableFind(const char* name, uint32_t index) override;
  uint32_t AttrTableFindOrAdd(const char* name, uint32_t index) override;
  bool AttrTableRemove(uint32_t handle) override;
  uint32_t AttrTableGetIndexCount(const char* name) override;
  const char* AttrTableGetName(uint32_t handle) override;
  bool AttrTableSetName(uint32_t handle, const char* name) override;
  uint32_t AttrTableGetIndex(uint32_t handle) override;
  bool AttrTableSetIndex(uint32_t handle, uint32_t index) override;
  uint32_t AttrTableGetFlags(uint32_t handle) override;
  bool AttrTableSetFlags(uint32_t handle, uint32_t flags) override;
  EAttrType AttrTableGetType(uint32_t handle) override;
  bool AttrTableSetInt(uint32_t handle, int32_t value) override;
  int32_t AttrTableGetInt(uint32_t handle, int32_t def) override;
  bool AttrTableSetFloat(uint32_t handle, float value) override;
  float AttrTableGetFloat(uint32_t handle, float def) override;
  bool AttrTableSetString(uint32_t handle, const char* value) override;
  const char* AttrTableGetString(uint32_t handle, const char* def) override;
  bool AttrTableSetObject(uint32_t handle, ROrbObject* value) override;
  ROrbObject* AttrTableGetObject(uint32_t handle, ROrbObject* def) override;
  bool AttrTableAppend(IOrbAttrTable* source, int32_t shift) override;

  // Sets the no-hooks switch (private tables have it on).
  void AttrTableSetNoHooks(bool on) { mNoHooks = on; }
  bool AttrTableGetModifyHooks() const { return mModify; }
  ROrbObject* AttrTableGetOwner() const { return mOwner; }

  // Before a save or a copy: lets the owner refresh the records whose reads it
  // hooks, then brings the raw fields up to date (name and string handles, object
  // ids, 0 for an object that has gone).
  void AttrTableSynchronise();
  // Replaces `target`'s records with copies of this table's saved records (flags
  // cleared), bound to `target`'s owner.
  void AttrTableCopyInto(COrbAttrTable* target);
  // Takes names, string values and object values from the raw fields of the
  // records from `first` on (after a load, copy or append).
  void AttrTableBind(uint32_t first = 0);

  // The records, for the file layer, which reads and writes their raw fields.
  TDatArray<SRecord>& AttrTableGetRecords() { return mRecords; }

  static void* operator new(size_t size);
  static void operator delete(void* block);

 private:
  SRecord* Record(uint32_t handle) { return handle && handle <= mRecords.GetCount() ? &mRecords[handle - 1] : nullptr; }
  bool Gate();
  void ReportModified();
  // The set report; false when the owner refuses the change.
  bool ReportSet(uint32_t handle, const SRecord& record);
  void ReadHook(uint32_t handle, const SRecord& record);
  uint32_t FindHandle(uint32_t name, uint32_t index);
  // A record appended from another table's raw fields.
  void AppendRaw(const SRecord& from, uint16_t index);
  bool SetValue(uint32_t handle, uint16_t type, uint32_t raw, const char* text, ROrbObject* object);

  ROrbObject* mOwner;
  TDatArray<SRecord> mRecords;  // capacity made exact by copies and appends
  bool mModify = true;
  bool mSetHook = false;
  bool mGetHook = false;
  bool mNoHooks = false;
};

// The object named by a text of the form Type'Name' (blanks around it allowed);
// null for any other form or when no such object exists.
ROrbObject* ORB_ObjectFromTypedName(const char* text);

}  // namespace TRV
