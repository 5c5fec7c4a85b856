// Scripts objects: ROrbScripts, a workspace object holding a group of scripts, and
// its data, ROrbScriptsData, the scripts themselves.
//
// A script (ROrbScriptsData::CScript) is a timeline in frames: items, each naming an
// ability class, a start frame and a thread (a parallel track), with the item's own
// parameter values over the class's defaults. Scripts, items and parameter lists are
// held through owned pointers, so that running processes and abilities can keep
// pointers to them while the arrays grow.
//
// The data block (version 1) is four regions laid end to end, little-endian:
//   scripts      S records of 48 bytes: name, u16 item count, u16 first item, f32
//                frame rate, f32 frame count, u16 attribute count, u16 first
//                attribute record, 7 reserved words;
//   items        I records of 32 bytes: class name, f32 start frame, u16 thread,
//                u16 parameter count, u32 first parameter record, u32 flags, 3
//                reserved words;
//   records      P records of 16 bytes: every script's saved attributes (name, u16
//                type, u16 array index, u32 value index, reserved), then every
//                item's parameters (name, u16 type, u16 value count, u32 first
//                value, reserved);
//   values       V words: one per attribute record, then the parameters' values.
// S, I, P and V are the object's attributes "ScriptCount", "ItemCount",
// "ParamCount" and "ValueCount", recomputed from the loaded data whenever they are
// read and saved with the object, so that the loader knows the regions' sizes.
// Names and string values are live shared-string handles, object values live object
// ids; each such word is registered with the fixup table, in rising offsets.
// A load reads a range that lies outside its region as absent, and hands out each
// entry of a region at most once in all: ranges shared by several records (never
// written so) are read for the first record that claims them, so that what a load
// builds follows the block's size.
//
// Running scripts: a script lists the processes bound to it. Every change of its
// items (their class, start, thread, flags or parameters), its timing or its
// thread info happens between ScriptEditBegin and ScriptEditEnd: Begin ends the
// abilities of every listed process while the items are still intact, End moves
// the change stamp on, rebuilds the thread info and binds each process again at
// its frame. The script's own add, remove and timing operations do this
// themselves; code that changes an item's fields directly wraps the change in the
// pair. A removed or destroyed script first unbinds its processes.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Ent/AbilityClass.h"
#include "Ent/EntScript.h"
#include "Orb/AttrTable.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbScriptsBase.h"

namespace TRV {

class COrbScriptProcess;
class ROrbScripts;
class ROrbScriptsData;

class ROrbScriptsData : public ROrbObjectData {
  TRV_DECLARE_CLASS(ROrbScriptsData, ROrbObjectDataClass)

 public:
  // One item of a script.
  struct SScriptItem {
    SScriptItem() = default;
    SScriptItem(const SScriptItem&) = delete;
    SScriptItem& operator=(const SScriptItem&) = delete;

    // Sets the class and its command name and makes the parameters a copy of the
    // class's defaults; null clears all three.
    void ItemSetClass(AClass* abilityClass);

    COrbRefString className;      // command name of the class; empty for none
    AClass* abilityClass = nullptr;  // found by that name; null when none
    float startFrame = 0.0f;      // frame at which the item starts on its thread
    uint32_t thread = 0;          // track index (saved as u16)
    AClass::CParamList params;    // the class's defaults with the saved values over them
    uint32_t flags = 0;           // ITEM_DISABLED
  };
  enum : uint32_t { ITEM_DISABLED = 0x1 };

  // One block of a track: the item that runs during it.
  struct SThreadInfoBlock {
    SScriptItem* item = nullptr;
    float duration = 0.0f;  // frames to the next item's start; 0 when another item starts at the same frame

    // Whether the block covers the wrapped frame `f`. The blocks of a track with a
    // length do not overlap, so at most one does.
    bool BlockCovers(float f) const {
      return duration != 0.0f && item->startFrame <= f && f < item->startFrame + duration;
    }
  };

  class CScript : public IEntScript {
   public:
    // A script of `group` (null: none) named `name`, frame rate 30, frame count 1,
    // with a new private attribute table of the group holding copies of the saved
    // records of `attributes` when given (no table without a group).
    CScript(ROrbScripts* group, const char* name, IOrbAttrTable* attributes = nullptr);
    // Unbinds every listed process, then deletes the items and the attribute table.
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    const char* EntScriptGetName() override { return *mName; }
    float EntScriptGetFrameCount() override { return mFrameCount; }
    float EntScriptGetFrameRate() override { return mFrameRate; }
    IEntScriptProcess* EntScriptSpawnProcess(REntEntity* entity) override;
    IOrbAttrTable* EntScriptGetAttributes() override { return mAttributes; }
    IEntScriptGroup* EntScriptGetGroup() override;

    const COrbRefString& ScriptGetNameRef() const { return mName; }
    void ScriptSetName(const char* name) { mName = name; }
    ROrbScripts* ScriptGetGroup() const { return mGroup; }
    // Timing edits.
    void ScriptSetFrameRate(float rate);
    void ScriptSetFrameCount(float count);

    uint32_t ScriptGetItemCount() const { return mItems.GetCount(); }
    // Null for an index not below the count.
    SScriptItem* ScriptGetItem(uint32_t index) const { return index < mItems.GetCount() ? mItems[index] : nullptr; }
    // Appends a new item without class (start 0, thread 0) and returns it.
    SScriptItem* ScriptAddItem();
    // Deletes item `index`; false for an index not below the count.
    bool ScriptRemoveItem(uint32_t index);

    // The change stamp: it moves on with every edit of the items or the timing.
    uint32_t ScriptGetStamp() const { return mStamp; }
    // The edit pair (see above). Pairs nest; only the outermost acts.
    void ScriptEditBegin();
    void ScriptEditEnd();
    bool ScriptIsEditing() const { return mEditDepth != 0; }
    // A process-wide number given when the script was made.
    uint32_t ScriptGetSerial() const { return mSerial; }
    // The processes bound to the script, in binding order.
    const TDatArray<COrbScriptProcess*>& ScriptGetProcesses() const;
    void ScriptListProcess(COrbScriptProcess* process);
    void ScriptUnlistProcess(COrbScriptProcess* process);
    bool ScriptListsProcess(COrbScriptProcess* process) const { return mProcessAt.count(process) != 0; }
    // List slots visited binding and unbinding processes since the process began:
    // the work of a saved state's processes, which grows with their count, not with
    // its square.
    static uint64_t StaticProcessListSteps();

    // Rebuilds the per-track blocks from the items; with processes listed and no
    // edit open, through the edit pair.
    void BuildThreadInfo();
    // Number of tracks: 1 + the highest thread of all items, 0 without items.
    uint32_t ScriptGetThreadCount() const { return mThreadCount; }
    // The block of track `thread` covering `frame`; null when none does, when the
    // frame count is not above 0, when either is not finite and while an edit is
    // open.
    SThreadInfoBlock* ThreadInfoBlockForFrame(uint32_t thread, float frame);
    // The same in two steps, for callers that look up several tracks: the frame
    // wrapped into the timeline (false when no block can cover it), then the block
    // of a track covering a wrapped frame.
    bool ScriptWrapFrame(float frame, float& wrapped) const;
    SThreadInfoBlock* ThreadInfoBlockForWrapped(uint32_t thread, float wrapped);
    // The blocks of track `thread`; null for a track that does not exist (a track
    // below the count without items has an empty list).
    const TDatArray<SThreadInfoBlock>* ScriptGetThreadBlocks(uint32_t thread) const;

    // Comparisons made ordering blocks by start frame since the process began: the
    // work of building timelines, which grows as n log n in the items of a track.
    static uint64_t StaticTimelineSortSteps();

   private:
    friend class ROrbScriptsData;
    void RebuildThreadInfo();

    COrbRefString mName;
    float mFrameRate = 30.0f;   // frames per second
    float mFrameCount = 1.0f;   // frames
    TDatArray<SScriptItem*> mItems;  // owned
    IOrbAttrTable* mAttributes = nullptr;  // owned
    // One track of the thread info: only threads some item names are held, so that
    // the memory follows the items however high their thread numbers go.
    struct STrack {
      uint32_t thread = 0;
      TDatArray<SThreadInfoBlock> blocks;  // in start-frame order
    };
    // The track of `thread`, null when no item names it.
    STrack* FindTrack(uint32_t thread) const;

    TDatArray<STrack> mThreadInfo;  // by rising thread
    uint32_t mThreadCount = 0;      // 1 + the highest thread of all items
    uint32_t mStamp = 0;
    ROrbScripts* mGroup = nullptr;
    // Closes the gaps unbinding left, keeping the binding order.
    void CompactProcesses() const;

    // Bound to the script, not owned, in binding order; null where one was unbound
    // since the last compaction, so that an unbinding moves nothing.
    mutable TDatArray<COrbScriptProcess*> mProcesses;
    mutable std::unordered_map<COrbScriptProcess*, uint32_t> mProcessAt;  // a bound process -> its slot
    uint32_t mEditDepth = 0;
    uint32_t mSerial;
  };

  ROrbScriptsData();
  ~ROrbScriptsData() override;

  // Reads the payload and merges the saved values into the parameters the ability
  // classes have now. Refuses (false, logged, no script kept) a null stream, a
  // version other than 1, and a block that is not laid out as the writer lays it
  // (regions that do not fill it, a range that does not start where the one before
  // it ends, a record of no type, references elsewhere than its records put them)
  // or whose items name an ability class that is not here: read, such a block would
  // be saved as another.
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  uint32_t ScriptsGetCount() const { return mScripts.GetCount(); }
  // Null for an index not below the count.
  CScript* ScriptsGet(uint32_t index) const { return index < mScripts.GetCount() ? mScripts[index] : nullptr; }
  // Appends a new script without items of the owning object named `name`, its
  // attribute table a copy of `attributes` when given, and returns it.
  CScript* ScriptsAppend(const char* name, IOrbAttrTable* attributes = nullptr);
  // Deletes script `index` (its processes are unbound first); false for an index
  // not below the count.
  bool ScriptsRemove(uint32_t index);
  // Deletes every script.
  void ScriptsClear();

  // The counts that the object's count attributes report.
  uint32_t ScriptsCountItems() const;
  uint32_t ScriptsCountRecords() const;
  uint32_t ScriptsCountValues() const;

  ROrbScripts* ScriptsGetOwner();
  // True while OrbObjDataLoad runs: the object's counts then keep their stored
  // values, which the loader reads.
  bool ScriptsIsLoading() const { return mLoading; }

  // Whether record `handle` of a script's table is saved: live and not flagged
  // not-saved. The number of such records of `table` (0 for null).
  static bool StaticIsSavedAttr(IOrbAttrTable* table, uint32_t handle);
  static uint32_t StaticSavedAttrCount(IOrbAttrTable* table);

 private:
  TDatArray<CScript*> mScripts;  // owned
  bool mLoading = false;
};

class ROrbScripts : public ROrbScriptsBase {
  TRV_DECLARE_CLASS(ROrbScripts, ROrbObjectClass)

 public:
  ROrbScripts();
  ~ROrbScripts() override;

  uint32_t EntScriptGroupGetScriptCount() override;
  IEntScript* EntScriptGroupGetScript(uint32_t index) override;
  IEntScript* EntScriptGroupGetScriptNamed(const char* name) override;

  // Makes the count attributes and "AutoShare" when missing, then shares the group.
  void OrbObjInitAttributes() override;
  // Recomputes a count attribute from the loaded data.
  bool OrbObjAttributeGet(uint32_t handle) override;
  // A change of "AutoShare" sets the shared state.
  bool OrbObjAttributeSet(uint32_t handle) override;

  // The data, loaded when needed (null when it cannot be).
  ROrbScriptsData* OrbScriptsGetData(bool loadedOnly = false);

  // One edit dialog, "Scripts" (Ent/OrbScriptsDialog.h).
  uint32_t OrbObjGetEditDialogClassCount() override;
  WDialogClass* OrbObjGetEditDialogClass(uint32_t i) override;
  const char* OrbObjGetEditDialogName(uint32_t i) override;
};

// The most notifications a script can name. Its "NotifyTime" and "NotifyText"
// records are told apart by their 16-bit array index, so indices 0 to 65535 are
// every notification its attributes can describe. A "NotifyCount" past that names
// notifications no record can hold: each process of the script would list that
// many copies of nothing (2^31 of them take gigabytes and minutes), and a notify
// added at index 65536 would land on index 0.
constexpr int32_t SCRIPTS_NOTIFY_COUNT_MAX = 65536;

// The notifications "NotifyCount" (index 0) of `attributes` names, into `count`: 0
// without the record, for a null table or a count below 0 (a loop to it runs
// nothing). True; false when the count is past SCRIPTS_NOTIFY_COUNT_MAX, with
// `count` 0 and `refusal` set to "The attribute "NotifyCount" <n> of the script
// "<script>" is outside the range 0 to 65536".
bool SCRIPTS_NotifyCount(IOrbAttrTable* attributes, const char* script, uint32_t& count, CDatString& refusal);

}  // namespace TRV
