// The source-control interface bound to the SourceSafe automation interfaces
// (vss/SsAuto.h): each operation is one call on the COM object the class holds,
// texts converted between 8-bit and UTF-16, failures turned into false, null or 0
// without a message.
#pragma once

#include "Orb/Vss.h"
#include "vss/SsAuto.h"

namespace TRV {

// Opens the database of the profile file `ini` (null: the folder named by the
// registry value "Current Database", else "API Current Database", of
// HKEY_LOCAL_MACHINE\Software\Microsoft\SourceSafe, followed by "\srcsafe.ini")
// as `user` with `password` (null: ""). Null, with a developer log line, when the
// automation server is missing, the registry values are missing or the database
// refuses to open. The caller owns the database object.
RVssDatabase* VSS_CreateDatabase(const char* ini, const char* user, const char* password);
// Why the last VSS_CreateDatabase of this thread gave null, in words for people
// (the database refused the log-in: the user is unknown, the password wrong, the
// users' file missing); "" after one that opened the database.
const char* VSS_GetCreateFailure();
// Whether the last VSS_CreateDatabase of this thread gave null because the
// database refused the password (the user is there and readable); false after
// any other refusal and after one that opened the database.
bool VSS_CreateRefusedPassword();

// How the last call of an item object went, as the editor asks for it.
struct SVssOutcome {
  EVssFailure failure = VSS_FAILURE_NONE;
  int error = 0;      // errno behind a store or local failure
  int modeError = 0;  // errno when the change was made but the copy's mode not set
  CDatString text;    // the database's own words, or ""
  // Notes the result of a call made after Begin.
  void Note(HRESULT result);
  // Clears the thread's error information before a call, so that the words
  // found after it are the call's own.
  void Begin();
};

// Each concrete class owns one reference to its COM object. An object made by its
// class factory holds none, and every operation of it fails.

class RVssDatabaseConcrete : public RVssDatabase {
  TRV_DECLARE_CLASS(RVssDatabaseConcrete, RClass)

 public:
  RVssDatabaseConcrete() = default;
  // Takes over one reference of `database`.
  explicit RVssDatabaseConcrete(IVSSDatabase* database) : mDatabase(database) {}
  ~RVssDatabaseConcrete() override;

  const char* VssDbGetIniPath() override;
  const char* VssDbGetDatabaseName() override;
  const char* VssDbGetUserName() override;
  bool VssDbSetCurrentProject(const char* project) override;
  const char* VssDbGetCurrentProject() override;
  RVssItem* VssDbCreateItem(const char* path) override;
  EVssFailure VssDbGetLastFailure() override { return mLastFailure; }
  const char* VssDbGetLastFailureText() override { return *mLastFailureText; }

 private:
  IVSSDatabase* mDatabase = nullptr;
  EVssFailure mLastFailure = VSS_FAILURE_NONE;  // of VssDbCreateItem
  CDatString mLastFailureText;                  // of VssDbCreateItem
};

class RVssFileConcrete : public RVssFile {
  TRV_DECLARE_CLASS(RVssFileConcrete, RClass)

 public:
  RVssFileConcrete() = default;
  explicit RVssFileConcrete(IVSSItem* item) : mItem(item) {}
  ~RVssFileConcrete() override;

  bool VssItemSetName(const char* name) override;
  const char* VssItemGetName(bool full) override;
  RVssItem* VssItemGetParent() override;
  uint32_t VssItemGetVersionNumber() override;

  const char* VssFileGetLocalPath() override;
  bool VssFileIsCheckedOut(bool* mine) override;
  uint32_t VssFileGetCheckoutInfo(TDatArray<SCheckout>& records) override;
  bool VssFileIsDifferent(const char* local) override;
  bool VssFileIsBinary() override;
  const char* VssFileGet(const char* local, bool defaultPlace, bool readOnly) override;
  bool VssFileCheckOut(const char* local, const char* comment, bool exclusive, bool unused) override;
  bool VssFileCheckIn(const char* local, const char* comment, bool readOnly, bool keep) override;
  bool VssFileUndoCheckOut(const char* local, bool readOnly, bool keep) override;
  EVssFailure VssItemGetLastFailure() override { return mLast.failure; }
  int VssItemGetLastSystemError() override { return mLast.error; }
  const char* VssItemGetLastFailureText() override { return *mLast.text; }
  int VssItemGetLastModeError() override { return mLast.modeError; }

 private:
  IVSSItem* mItem = nullptr;
  SVssOutcome mLast;
};

class RVssProjectConcrete : public RVssProject {
  TRV_DECLARE_CLASS(RVssProjectConcrete, RClass)

 public:
  RVssProjectConcrete() = default;
  explicit RVssProjectConcrete(IVSSItem* item) : mItem(item) {}
  ~RVssProjectConcrete() override;

  bool VssItemSetName(const char* name) override;
  const char* VssItemGetName(bool full) override;
  RVssItem* VssItemGetParent() override;
  uint32_t VssItemGetVersionNumber() override;

  bool VssProjectSetWorkingFolder(const char* folder) override;
  const char* VssProjectGetWorkingFolder() override;
  RVssItemList* VssProjectCreateChildList() override;
  RVssFile* VssProjectAddFile(const char* local, const char* comment, bool deltas, bool readOnly, bool keep,
                              bool binary) override;
  RVssProject* VssProjectAddSubProject(const char* name, const char* comment) override;
  EVssFailure VssItemGetLastFailure() override { return mLast.failure; }
  int VssItemGetLastSystemError() override { return mLast.error; }
  const char* VssItemGetLastFailureText() override { return *mLast.text; }
  int VssItemGetLastModeError() override { return mLast.modeError; }

 private:
  IVSSItem* mItem = nullptr;
  SVssOutcome mLast;
};

class RVssItemListConcrete : public RVssItemList {
  TRV_DECLARE_CLASS(RVssItemListConcrete, RClass)

 public:
  RVssItemListConcrete() = default;
  explicit RVssItemListConcrete(IVSSItems* items) : mItems(items) {}
  ~RVssItemListConcrete() override;

  uint32_t VssItemListGetCount() override;
  RVssItem* VssItemListCreateItem(uint32_t index) override;

 private:
  IVSSItems* mItems = nullptr;
};

// The item wrapped by its kind: a project object for kind 0, a file object for
// kind 1. Any other kind, or a failed question, releases `item` and gives null.
RVssItem* VSS_WrapItem(IVSSItem* item);

// What a result of the automation interfaces tells of a failure; `error` (when
// given) receives the system's error number the store met, or 0.
EVssFailure VSS_FailureOf(HRESULT result, int* error = nullptr);

}  // namespace TRV
