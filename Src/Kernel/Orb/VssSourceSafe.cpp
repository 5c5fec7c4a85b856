/*
 * Binds the abstract source-control interface to a SourceSafe database reached through its COM
 * automation objects. VSS_CreateDatabase makes the automation object, logs in, and wraps the
 * result. If no ini path is given, it reads the database folder from the registry. Each item or
 * list object the automation hands back is held by a concrete class that takes over its reference
 * and releases it in its destructor. Texts go in as BSTRs built by CBstrIn and come back through
 * TakeText into the string functions' conversion buffer. Commands that change a file clear the
 * thread's error information, make the call, then record the result in an SVssOutcome, so that the
 * failure kind, system error, mode error and the database's own words can be asked for afterwards.
 */
#include "Orb/VssSourceSafe.h"

#include <cstring>
#include <string>
#include <vector>

#include "Core/Log.h"
#include "Core/Str.h"
#include "Core/Sys.h"
#include "vss/VssStore.h"

namespace TRV {

TRV_IMPLEMENT_CLASS(RVssDatabaseConcrete, RVssDatabase, RClass)
TRV_IMPLEMENT_CLASS(RVssFileConcrete, RVssFile, RClass)
TRV_IMPLEMENT_CLASS(RVssProjectConcrete, RVssProject, RClass)
TRV_IMPLEMENT_CLASS(RVssItemListConcrete, RVssItemList, RClass)

namespace {

// Flags of the automation calls.
constexpr LONG kGetWritable = 0x81;            // replace the local copy, writable
// The read-only and writable variants differ only in the flag that sets the local copy's mode; the
// rest of the value is shared.
constexpr LONG kGetReadOnly = 0x82;            // replace the local copy, read-only
constexpr LONG kCheckoutExclusive = 0x14000001;  // exclusive, get the file, writable
constexpr LONG kCheckoutShared = 0x28000001;     // not exclusive, no copy, writable
constexpr LONG kDeltas = 0x400000, kNoDeltas = 0x800000;
// These groups are added together, not or-ed, in check-in, undo and add, one choice per group:
// read-only without keep is kReadOnly + kKeepNo = 2 + 0x10000 = 0x10002.
constexpr LONG kWritable = 1, kReadOnly = 2;
constexpr LONG kKeepNo = 0x10000, kKeepYes = 0x20000;
constexpr LONG kBinary = 0x200000, kText = 0x300000;

// A BSTR made from 8-bit text, whole however long (a pass phrase or a path cut
// short names something else); a null text gives a null BSTR unless `empty` asks
// for "" in its place.
class CBstrIn {
 public:
  // With `empty` false, a null text leaves mText null, and the local-path arguments below pass
  // that on as a null BSTR rather than an empty one.
  explicit CBstrIn(const char* text, bool empty = true) {
    if (!text && !empty) return;
    if (!text) text = "";
    std::vector<OLECHAR> wide(std::strlen(text));
    // Each byte becomes one wide character of the same value, read as unsigned so that 0xE9 stays
    // 0xE9 instead of turning negative; no code page is applied.
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<uint8_t>(text[i]);
    // The length is given explicitly, so the BSTR holds every byte of the text.
    mText = SysAllocStringLen(wide.data(), UINT(wide.size()));
  }
  // A CBstrIn built inside a call's argument list lives until the end of that full expression, so
  // the BSTR is freed only after the call returns.
  ~CBstrIn() { SysFreeString(mText); }
  // Copying is refused so that one BSTR can never be freed by two owners.
  CBstrIn(const CBstrIn&) = delete;
  CBstrIn& operator=(const CBstrIn&) = delete;
  operator BSTR() const { return mText; }

 private:
  BSTR mText = nullptr;
};

// The text of a returned BSTR in the conversion buffer; frees the BSTR.
const char* TakeText(BSTR text) {
  // A null BSTR is converted as an empty wide text.
  static const uint16_t kEmpty[1] = {0};
  const char* result = STR_WideToAnsi(text ? text : kEmpty);
  // The result lives in the conversion buffer, so the BSTR can be freed right after converting.
  SysFreeString(text);
  return result;
}

// A text property: null when the call fails.
template <class I>
const char* GetText(I* object, HRESULT (I::*get)(BSTR*)) {
  if (!object) return nullptr;
  BSTR text = nullptr;
  // Whatever the failed getter left in `text` is freed before giving null; freeing null does
  // nothing.
  if (FAILED((object->*get)(&text))) {
    SysFreeString(text);
    return nullptr;
  }
  return TakeText(text);
}

bool ItemSetName(IVSSItem* item, const char* name) {
  if (!item || !name) return false;
  return SUCCEEDED(item->put_Name(CBstrIn(name)));
}

const char* ItemGetName(IVSSItem* item, bool full) {
  // `full` chooses the item's full database path over its own name.
  return GetText(item, full ? &IVSSItem::get_Spec : &IVSSItem::get_Name);
}

RVssItem* ItemGetParent(IVSSItem* item) {
  IVSSItem* parent = nullptr;
  if (!item || FAILED(item->get_Parent(&parent))) return nullptr;
  // The parent's reference passes to the wrapper, which releases it if the parent is neither a
  // project nor a file.
  return VSS_WrapItem(parent);
}

uint32_t ItemGetVersionNumber(IVSSItem* item) {
  LONG version = 0;
  // Both a failed call and a null item give 0.
  if (!item || FAILED(item->get_VersionNumber(&version))) return 0;
  return uint32_t(version);
}

// The words of the thread's error information, taken (and cleared); "" when
// there is none. Each character is one byte of the text.
CDatString TakeErrorText() {
  IErrorInfo* info = nullptr;
  // GetErrorInfo hands over the thread's error object and clears it, so a second call finds
  // nothing; any result other than S_OK counts as no text.
  if (GetErrorInfo(0, &info) != S_OK || !info) return CDatString();
  BSTR description = nullptr;
  CDatString text;
  if (SUCCEEDED(info->GetDescription(&description)) && description) {
    std::string narrow;
    const UINT length = SysStringLen(description);
    // Characters above 0xFF each become '?', so the text keeps its length even where its
    // characters cannot be shown.
    for (UINT i = 0; i < length; ++i) narrow += description[i] <= 0xFF ? char(description[i]) : '?';
    text = narrow.c_str();
  }
  // Freed on every path, including a failed or empty description.
  SysFreeString(description);
  info->Release();
  return text;
}

// Why the last VSS_CreateDatabase of the thread gave null.
thread_local CDatString tCreateFailure;
// Whether that was the database refusing the password.
thread_local bool tCreatePasswordRefused = false;

// A log-in refusal in words, when the database gave none of its own.
const char* OpenRefusal(HRESULT result) {
  // Consulted only when the database gave no words and no system error was found.
  switch (result) {
    case VSS_E_DATABASENOTFOUND: return "no SourceSafe database is there";
    case VSS_E_USERNOTFOUND: return "the database has no such user";
    case VSS_E_BADPASSWORD: return "the password is not the user's";
    case VSS_E_DAMAGED: return "the database's record of the user is damaged";
    default: return "the database could not be opened";
  }
}

}  // namespace

// Clears the thread's error information so that the text Note takes afterwards comes from this
// command and not from an earlier one.
void SVssOutcome::Begin() { SetErrorInfo(0, nullptr); }

void SVssOutcome::Note(HRESULT result) {
  // Must run right after the command, before any other call can replace the thread's error
  // information; failure, system error, mode error and text all come from this one result.
  failure = VSS_FailureOf(result, &error);
  modeError = VssLocalModeErrorOf(result);
  text = TakeErrorText();
}

// Null after the thread's last open succeeded, because a successful open resets it to null.
const char* VSS_GetCreateFailure() { return *tCreateFailure; }

bool VSS_CreateRefusedPassword() { return tCreatePasswordRefused; }

// The I/O error is computed first and written to `error` even on success. A failed result that
// carries a system error is a store or local error whatever its code; only results without one are
// matched by code, and unknown codes give VSS_FAILURE_OTHER.
EVssFailure VSS_FailureOf(HRESULT result, int* error) {
  bool local = false;
  const int met = VssIoErrorOf(result, &local);
  if (error) *error = met;
  if (SUCCEEDED(result)) return VSS_FAILURE_NONE;
  if (met) return local ? VSS_FAILURE_LOCAL_ERROR : VSS_FAILURE_STORE_ERROR;
  switch (result) {
    case VSS_E_ITEMNOTFOUND: return VSS_FAILURE_NOT_FOUND;
    case VSS_E_DAMAGED: return VSS_FAILURE_DAMAGED;
    case VSS_E_OUTOFDATE: return VSS_FAILURE_OUT_OF_DATE;
    case VSS_E_CHECKEDOUT: return VSS_FAILURE_CHECKED_OUT;
    case VSS_E_NAMEEXISTS: return VSS_FAILURE_NAME_TAKEN;
    case VSS_E_RECORDTOOLARGE: return VSS_FAILURE_RECORD_TOO_LARGE;
    case VSS_E_LOCALISLINK: return VSS_FAILURE_LOCAL_IS_LINK;
    case VSS_E_VERSIONLIMIT: return VSS_FAILURE_VERSION_LIMIT;
    case VSS_E_NAMETOOLONG: return VSS_FAILURE_NAME_TOO_LONG;
    case VSS_E_BUSY: return VSS_FAILURE_BUSY;
    case VSS_E_VERSIONDAMAGED: return VSS_FAILURE_VERSION_DAMAGED;
    case VSS_E_LOCALCHANGED: return VSS_FAILURE_LOCAL_CHANGED;
    default: return VSS_FAILURE_OTHER;
  }
}

// Takes over the reference in `item`: a project or file wrapper keeps it, while any other type, or
// a type that cannot be read, has it released and gives null.
RVssItem* VSS_WrapItem(IVSSItem* item) {
  if (!item) return nullptr;
  int type = -1;
  if (SUCCEEDED(item->get_Type(&type))) {
    if (type == VSSITEM_PROJECT) return new RVssProjectConcrete(item);
    if (type == VSSITEM_FILE) return new RVssFileConcrete(item);
  }
  item->Release();
  return nullptr;
}

namespace {

// Damage the store meets outside a command's own failure (a workspace opening,
// its status refreshed) is a warning: an alert box where alerts are shown.
void ReportDamage(const char* text) { LOG_Warnf("SourceSafe: %s", text); }

}  // namespace

RVssDatabase* VSS_CreateDatabase(const char* ini, const char* user, const char* password) {
  // Set on every open so that damage met later outside a command is logged as a warning.
  VssSetDamageReport(&ReportDamage);
  // Set before any step, so that every early return below leaves a text for VSS_GetCreateFailure.
  tCreateFailure = "the SourceSafe database could not be opened";
  tCreatePasswordRefused = false;
  CLSID clsid;
  // The class is looked up by its registered name.
  if (FAILED(CLSIDFromProgID(CBstrIn("SourceSafe"), &clsid))) {
    LOG_DevLogf("CLSIDFromProgID failed");
    return nullptr;
  }
  IVSSDatabase* database = nullptr;
  // Both in-process and out-of-process servers are accepted.
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                IID_IVSSDatabase, reinterpret_cast<void**>(&database));
  if (FAILED(hr) || !database) {
    if (hr == REGDB_E_CLASSNOTREG)
      LOG_DevLogf("CoCreateInstance failed : class not registered");
    else if (hr == E_NOINTERFACE)
      LOG_DevLogf("CoCreateInstance failed : no interface");
    else
      LOG_DevLogf("CoCreateInstance failed");
    return nullptr;
  }
  CDatString iniPath(ini);
  // With no ini path given, two registry values are tried in turn for the database folder, and the
  // ini file's name is appended to it.
  if (!ini) {
    // The folder is read whole: a path cut short names another folder.
    CDatString folder;
    if (!SYS_RegKeyGetText("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\SourceSafe\\Current Database", folder) &&
        !SYS_RegKeyGetText("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\SourceSafe\\API Current Database", folder)) {
      LOG_DevLogf("SYS_RegKeyGetValue failed");
      database->Release();
      return nullptr;
    }
    iniPath = folder + "\\srcsafe.ini";
  }
  // Cleared so that the error text taken after Open, whether it failed or succeeded, belongs to
  // this log-in.
  SetErrorInfo(0, nullptr);
  const HRESULT opened = database->Open(CBstrIn(*iniPath), CBstrIn(user), CBstrIn(password));
  if (FAILED(opened)) {
    // Recorded for VSS_CreateRefusedPassword before anything else is done with the result.
    tCreatePasswordRefused = opened == VSS_E_BADPASSWORD;
    database->Release();
    LOG_DevLogf("IVSSDatabase::Open failed");
    // Said whole where the caller shows it: a missing users' file is not an
    // unknown user.
    const CDatString said = TakeErrorText();
    int error = 0;
    // Only the system error number is wanted here; the failure kind it returns is dropped.
    VSS_FailureOf(opened, &error);
    // The text is chosen in order: the database's own words, then the system error's text, then a
    // text picked by result code.
    if (said.GetLength())
      tCreateFailure = said;
    else if (error)
      tCreateFailure.Setf("the database could not be read (%s)", strerror(error));
    else
      tCreateFailure = OpenRefusal(opened);
    LOG_Logf("SourceSafe refused the log-in to %s: %s", *iniPath, *tCreateFailure);
    return nullptr;
  }
  // Null marks that this open succeeded.
  tCreateFailure = nullptr;
  // A change of this user that stopped part-way (the studio killed in a
  // check-out) was settled by the log-in: what was done is said.
  const CDatString settled = TakeErrorText();
  if (settled.GetLength()) LOG_Warnf("SourceSafe (%s): %s.", *iniPath, *settled);
  return new RVssDatabaseConcrete(database);
}

// ---- Database -------------------------------------------------------------------------

RVssDatabaseConcrete::~RVssDatabaseConcrete() {
  // The reference came from CoCreateInstance and passed to this object at creation.
  if (mDatabase) mDatabase->Release();
}

const char* RVssDatabaseConcrete::VssDbGetIniPath() { return GetText(mDatabase, &IVSSDatabase::get_SrcSafeIni); }

const char* RVssDatabaseConcrete::VssDbGetDatabaseName() {
  return GetText(mDatabase, &IVSSDatabase::get_DatabaseName);
}

const char* RVssDatabaseConcrete::VssDbGetUserName() { return GetText(mDatabase, &IVSSDatabase::get_UserName); }

bool RVssDatabaseConcrete::VssDbSetCurrentProject(const char* project) {
  if (!mDatabase || !project) return false;
  return SUCCEEDED(mDatabase->put_CurrentProject(CBstrIn(project)));
}

const char* RVssDatabaseConcrete::VssDbGetCurrentProject() {
  return GetText(mDatabase, &IVSSDatabase::get_CurrentProject);
}

RVssItem* RVssDatabaseConcrete::VssDbCreateItem(const char* path) {
  // Reset first, so that a null database or path reports VSS_FAILURE_OTHER with no text instead of
  // the previous lookup's outcome.
  mLastFailure = VSS_FAILURE_OTHER;
  mLastFailureText = nullptr;
  if (!mDatabase || !path) return nullptr;
  IVSSItem* item = nullptr;
  SetErrorInfo(0, nullptr);
  mLastFailure = VSS_FailureOf(mDatabase->get_VSSItem(CBstrIn(path), VARIANT_FALSE, &item));
  if (mLastFailure != VSS_FAILURE_NONE) {
    // The database's words are taken only on a failed lookup; on success the text stays null.
    mLastFailureText = TakeErrorText();
    return nullptr;
  }
  RVssItem* wrapped = VSS_WrapItem(item);
  // A found item of neither type, or one whose type cannot be read, still counts as a failure.
  if (!wrapped) mLastFailure = VSS_FAILURE_OTHER;
  return wrapped;
}

// ---- File -------------------------------------------------------------------------------

RVssFileConcrete::~RVssFileConcrete() {
  if (mItem) mItem->Release();
}

bool RVssFileConcrete::VssItemSetName(const char* name) { return ItemSetName(mItem, name); }
const char* RVssFileConcrete::VssItemGetName(bool full) { return ItemGetName(mItem, full); }
RVssItem* RVssFileConcrete::VssItemGetParent() { return ItemGetParent(mItem); }
uint32_t RVssFileConcrete::VssItemGetVersionNumber() { return ItemGetVersionNumber(mItem); }

const char* RVssFileConcrete::VssFileGetLocalPath() { return GetText(mItem, &IVSSItem::get_LocalSpec); }

bool RVssFileConcrete::VssFileIsCheckedOut(bool* mine) {
  LONG status = 0;
  if (!mItem || FAILED(mItem->get_IsCheckedOut(&status))) return false;
  // Any other status, including not checked out, answers false and leaves `mine` as it was.
  if (status != VSSFILE_CHECKEDOUT && status != VSSFILE_CHECKEDOUT_ME) return false;
  if (mine) *mine = status == VSSFILE_CHECKEDOUT_ME;
  return true;
}

uint32_t RVssFileConcrete::VssFileGetCheckoutInfo(TDatArray<SCheckout>& records) {
  // Cleared first, so every early return gives 0 with an empty array.
  records.Clear();
  IVSSCheckouts* checkouts = nullptr;
  if (!mItem || FAILED(mItem->get_Checkouts(&checkouts)) || !checkouts) return 0;
  LONG count = 0;
  if (FAILED(checkouts->get_Count(&count)) || count <= 0) {
    checkouts->Release();
    return 0;
  }
  // The collection counts from 1, so a count of 2 reads positions 1 and 2.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    IVSSCheckout* checkout = nullptr;
    // A check-out that cannot be fetched is skipped, so the returned count can be below `count`.
    if (FAILED(checkouts->get_Item(index, &checkout)) || !checkout) continue;
    // AddDefault returns the new record's index. A field whose getter fails keeps its default,
    // such as 0 for the date fields and the version.
    SCheckout& record = records[records.AddDefault(1)];
    const char* text = GetText(checkout, &IVSSCheckout::get_Username);
    record.userName = text;
    DATE date = 0;
    UDATE fields;
    // If either the date getter or the conversion to calendar fields fails, every date field stays
    // 0.
    if (SUCCEEDED(checkout->get_Date(&date)) && SUCCEEDED(VarUdateFromDate(date, 0, &fields))) {
      record.year = fields.st.wYear;
      record.month = uint8_t(fields.st.wMonth);
      record.day = uint8_t(fields.st.wDay);
      record.hour = uint8_t(fields.st.wHour);
      record.minute = uint8_t(fields.st.wMinute);
      record.second = uint8_t(fields.st.wSecond);
      record.dayOfWeek = uint8_t(fields.st.wDayOfWeek);
      record.dayOfYear = fields.wDayOfYear;
    }
    record.localPath = GetText(checkout, &IVSSCheckout::get_LocalSpec);
    record.machine = GetText(checkout, &IVSSCheckout::get_Machine);
    record.project = GetText(checkout, &IVSSCheckout::get_Project);
    record.comment = GetText(checkout, &IVSSCheckout::get_Comment);
    LONG version = 0;
    record.version = SUCCEEDED(checkout->get_VersionNumber(&version)) ? uint32_t(version) : 0;
    checkout->Release();
  }
  checkouts->Release();
  return records.GetCount();
}

bool RVssFileConcrete::VssFileIsDifferent(const char* local) {
  VARIANT_BOOL different = VARIANT_FALSE;
  // A null `local` goes in as a null BSTR. A null item answers true as well, just as a failed call
  // does.
  if (!mItem || FAILED(mItem->get_IsDifferent(CBstrIn(local, false), &different))) return true;
  return different == VARIANT_TRUE;
}

bool RVssFileConcrete::VssFileIsBinary() {
  VARIANT_BOOL binary = VARIANT_FALSE;
  // A failed call answers false, the same as a text file.
  if (!mItem || FAILED(mItem->get_Binary(&binary))) return false;
  return binary == VARIANT_TRUE;
}

const char* RVssFileConcrete::VssFileGet(const char* local, bool defaultPlace, bool readOnly) {
  // Reset before any check, so that a null item leaves VSS_FAILURE_OTHER instead of the outcome of
  // the item's previous command.
  mLast = SVssOutcome{VSS_FAILURE_OTHER, 0, 0, {}};
  if (!mItem) return nullptr;
  // Get takes the path by address, and whatever it holds after the call is read back below.
  BSTR path = defaultPlace ? SysAllocString(STR_AnsiToWide(""))
                           : local ? SysAllocString(STR_AnsiToWide(local)) : nullptr;
  mLast.Begin();
  mLast.Note(mItem->Get(&path, readOnly ? kGetReadOnly : kGetWritable));
  if (mLast.failure != VSS_FAILURE_NONE) {
    // `path` is freed on every outcome; only a non-empty path after success is freed inside
    // TakeText.
    SysFreeString(path);
    return nullptr;
  }
  // A non-empty path after the call is the one used; otherwise the item's local path is asked for
  // instead.
  if (path && path[0]) return TakeText(path);
  SysFreeString(path);
  return VssFileGetLocalPath();
}

bool RVssFileConcrete::VssFileCheckOut(const char* local, const char* comment, bool exclusive, bool) {
  mLast = SVssOutcome{VSS_FAILURE_OTHER, 0, 0, {}};
  if (!mItem) return false;
  mLast.Begin();
  // A null comment goes in as an empty BSTR and a null local path as a null BSTR.
  mLast.Note(
      mItem->Checkout(CBstrIn(comment), CBstrIn(local, false), exclusive ? kCheckoutExclusive : kCheckoutShared));
  return mLast.failure == VSS_FAILURE_NONE;
}

bool RVssFileConcrete::VssFileCheckIn(const char* local, const char* comment, bool readOnly, bool keep) {
  mLast = SVssOutcome{VSS_FAILURE_OTHER, 0, 0, {}};
  if (!mItem) return false;
  // For example, readOnly with keep gives kReadOnly + kKeepYes = 2 + 0x20000 = 0x20002.
  LONG flags = (readOnly ? kReadOnly : kWritable) + (keep ? kKeepYes : kKeepNo);
  mLast.Begin();
  mLast.Note(mItem->Checkin(CBstrIn(comment), CBstrIn(local, false), flags));
  return mLast.failure == VSS_FAILURE_NONE;
}

bool RVssFileConcrete::VssFileUndoCheckOut(const char* local, bool readOnly, bool keep) {
  mLast = SVssOutcome{VSS_FAILURE_OTHER, 0, 0, {}};
  if (!mItem) return false;
  LONG flags = (readOnly ? kReadOnly : kWritable) + (keep ? kKeepYes : kKeepNo);
  mLast.Begin();
  // Undo takes no comment; its flags are built the same way as check-in's.
  mLast.Note(mItem->UndoCheckout(CBstrIn(local, false), flags));
  return mLast.failure == VSS_FAILURE_NONE;
}

// ---- Project ---------------------------------------------------------------------------

RVssProjectConcrete::~RVssProjectConcrete() {
  if (mItem) mItem->Release();
}

bool RVssProjectConcrete::VssItemSetName(const char* name) { return ItemSetName(mItem, name); }
const char* RVssProjectConcrete::VssItemGetName(bool full) { return ItemGetName(mItem, full); }
RVssItem* RVssProjectConcrete::VssItemGetParent() { return ItemGetParent(mItem); }
uint32_t RVssProjectConcrete::VssItemGetVersionNumber() { return ItemGetVersionNumber(mItem); }

bool RVssProjectConcrete::VssProjectSetWorkingFolder(const char* folder) {
  if (!mItem || !folder) return false;
  return SUCCEEDED(mItem->put_LocalSpec(CBstrIn(folder)));
}

const char* RVssProjectConcrete::VssProjectGetWorkingFolder() { return GetText(mItem, &IVSSItem::get_LocalSpec); }

RVssItemList* RVssProjectConcrete::VssProjectCreateChildList() {
  IVSSItems* items = nullptr;
  // The list object takes over the collection's reference.
  if (!mItem || FAILED(mItem->get_Items(VARIANT_FALSE, &items)) || !items) return nullptr;
  return new RVssItemListConcrete(items);
}

RVssFile* RVssProjectConcrete::VssProjectAddFile(const char* local, const char* comment, bool deltas, bool readOnly,
                                                 bool keep, bool binary) {
  mLast = SVssOutcome{VSS_FAILURE_OTHER, 0, 0, {}};
  // A null comment is allowed and passed as empty, but a null local path gives null.
  if (!mItem || !local) return nullptr;
  // For example, deltas, writable, no keep and binary give 0x400000 + 1 + 0x10000 + 0x200000 =
  // 0x610001.
  LONG flags = (deltas ? kDeltas : kNoDeltas) + (readOnly ? kReadOnly : kWritable) + (keep ? kKeepYes : kKeepNo) +
               (binary ? kBinary : kText);
  IVSSItem* added = nullptr;
  mLast.Begin();
  mLast.Note(mItem->Add(CBstrIn(local), CBstrIn(comment), flags, &added));
  if (mLast.failure != VSS_FAILURE_NONE) return nullptr;
  RVssItem* item = VSS_WrapItem(added);
  // An added item that wraps as something other than a file is deleted, which releases its
  // reference, and is counted as a failure.
  if (RVssFile* file = ObjCast<RVssFile>(item)) return file;
  delete item;
  mLast.failure = VSS_FAILURE_OTHER;
  return nullptr;
}

RVssProject* RVssProjectConcrete::VssProjectAddSubProject(const char* name, const char* comment) {
  // No outcome is recorded in mLast here; a failure simply gives null.
  if (!mItem || !name) return nullptr;
  IVSSItem* added = nullptr;
  if (FAILED(mItem->NewSubproject(CBstrIn(name), CBstrIn(comment), &added))) return nullptr;
  RVssItem* item = VSS_WrapItem(added);
  // A wrapped item that is not a project is deleted, so its reference is released.
  if (RVssProject* project = ObjCast<RVssProject>(item)) return project;
  delete item;
  return nullptr;
}

// ---- Item list ---------------------------------------------------------------------------

RVssItemListConcrete::~RVssItemListConcrete() {
  if (mItems) mItems->Release();
}

uint32_t RVssItemListConcrete::VssItemListGetCount() {
  LONG count = 0;
  // A failed call or a negative count both give 0.
  if (!mItems || FAILED(mItems->get_Count(&count)) || count < 0) return 0;
  return uint32_t(count);
}

RVssItem* RVssItemListConcrete::VssItemListCreateItem(uint32_t index) {
  // Positions are 1-based LONGs: index 0 asks for position 1, and the largest index let through,
  // 0x7FFFFFFE, gives 0x7FFFFFFF, the largest LONG.
  if (!mItems || index >= 0x7FFFFFFFu) return nullptr;
  VARIANT position;
  VariantInit(&position);
  position.vt = VT_I4;
  position.lVal = LONG(index + 1);
  IVSSItem* item = nullptr;
  if (FAILED(mItems->get_Item(position, &item))) return nullptr;
  // The wrapper takes over the reference, or releases it for an item that is neither a project nor
  // a file.
  return VSS_WrapItem(item);
}

}  // namespace TRV
