// The automation objects: each answers from the database as it is at the call.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "VssDatabase.h"
#include "VssServer.h"

const IID IID_IVSSDatabase = {0x783CD4E2, 0x9D54, 0x11CF, {0xB8, 0xEE, 0x00, 0x60, 0x8C, 0xC9, 0xA7, 0x1F}};
const IID IID_IVSSItem = {0x5A46A8A0, 0x3C1B, 0x4E42, {0x9B, 0x11, 0x54, 0x72, 0x76, 0x53, 0x53, 0x01}};
const IID IID_IVSSItems = {0x5A46A8A0, 0x3C1B, 0x4E42, {0x9B, 0x11, 0x54, 0x72, 0x76, 0x53, 0x53, 0x02}};
const IID IID_IVSSCheckouts = {0x5A46A8A0, 0x3C1B, 0x4E42, {0x9B, 0x11, 0x54, 0x72, 0x76, 0x53, 0x53, 0x03}};
const IID IID_IVSSCheckout = {0x5A46A8A0, 0x3C1B, 0x4E42, {0x9B, 0x11, 0x54, 0x72, 0x76, 0x53, 0x53, 0x04}};
const CLSID CLSID_VSSDatabase = {0x5A46A8A0, 0x3C1B, 0x4E42, {0x9B, 0x11, 0x54, 0x72, 0x76, 0x53, 0x53, 0x00}};

namespace {

std::atomic<bool> gRegistered{true};

// Each character of a BSTR is one byte of the file system's names; characters
// that no byte holds become '?'.
std::string Narrow(BSTR text) {
  std::string out;
  if (!text) return out;
  UINT n = SysStringLen(text);
  out.reserve(n);
  for (UINT i = 0; i < n; ++i) out += text[i] <= 0xFF ? char(text[i]) : '?';
  return out;
}

BSTR Widen(const std::string& text) {
  BSTR out = SysAllocStringLen(nullptr, UINT(text.size()));
  if (!out) return nullptr;
  for (size_t i = 0; i < text.size(); ++i) out[i] = OLECHAR(static_cast<unsigned char>(text[i]));
  return out;
}

HRESULT ReturnText(const std::string& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = Widen(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

int64_t Now() { return int64_t(time(nullptr)); }

// The name of the file at `path`, without its folder.
std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// VSS_E_NAMETOOLONG, logged, when the file at `path` has a name longer than
// the store writes a file under (kVssMaxFileName): refused before anything
// changes rather than failing half-way, or only for some process ids.
HRESULT NameFits(const std::string& path, const char* doing) {
  const size_t length = NameOf(path).size();
  if (length <= kVssMaxFileName) return S_OK;
  fprintf(stderr, "vss: %s: the name is %zu bytes long, longer than the %zu bytes the store writes a file under; "
          "nothing was %s\n", path.c_str(), length, kVssMaxFileName, doing);
  return VSS_E_NAMETOOLONG;
}

// VSS_E_VERSIONLIMIT, logged, when the version counter of the item of record
// `r` is at its end and cannot count one more change.
HRESULT CounterFits(const VssItemRecord& r, const char* doing) {
  if (r.version < UINT32_MAX) return S_OK;
  fprintf(stderr, "vss: \"%s\" is at version %u, the last one the store numbers; nothing was %s\n", r.name.c_str(),
          r.version, doing);
  return VSS_E_VERSIONLIMIT;
}

// Reference counting and QueryInterface for an object with one interface.
template <class I>
class CUnknown : public I {
 public:
  explicit CUnknown(const IID& iid) : mIid(iid) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, mIid)) {
      *ppv = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++mRefs; }
  ULONG Release() override {
    ULONG n = --mRefs;
    if (n == 0) delete this;
    return n;
  }

 private:
  const IID& mIid;
  std::atomic<ULONG> mRefs{1};
};

// ---- Error information --------------------------------------------------------------------

class CErrorInfoObject : public CUnknown<IErrorInfo> {
 public:
  explicit CErrorInfoObject(std::string text) : CUnknown(IID_IErrorInfo), mText(std::move(text)) {}
  HRESULT GetGUID(GUID* out) override {
    if (!out) return E_POINTER;
    *out = IID_IVSSItem;
    return S_OK;
  }
  HRESULT GetSource(BSTR* out) override { return ReturnText("SourceSafe", out); }
  HRESULT GetDescription(BSTR* out) override { return ReturnText(mText, out); }
  HRESULT GetHelpFile(BSTR* out) override { return ReturnText("", out); }
  HRESULT GetHelpContext(DWORD* out) override {
    if (!out) return E_POINTER;
    *out = 0;
    return S_OK;
  }

 private:
  std::string mText;
};

// ---- Check-outs --------------------------------------------------------------------------

class CCheckoutObject : public CUnknown<IVSSCheckout> {
 public:
  explicit CCheckoutObject(const VssCheckoutRecord& record) : CUnknown(IID_IVSSCheckout), mRecord(record) {}
  HRESULT get_Username(BSTR* out) override { return ReturnText(mRecord.user, out); }
  HRESULT get_Date(DATE* out) override {
    if (!out) return E_POINTER;
    *out = VarDateFromUnixTime(mRecord.time);
    return S_OK;
  }
  HRESULT get_LocalSpec(BSTR* out) override { return ReturnText(mRecord.local, out); }
  HRESULT get_Machine(BSTR* out) override { return ReturnText(mRecord.machine, out); }
  HRESULT get_Project(BSTR* out) override { return ReturnText(mRecord.project, out); }
  HRESULT get_Comment(BSTR* out) override { return ReturnText(mRecord.comment, out); }
  HRESULT get_VersionNumber(LONG* out) override {
    if (!out) return E_POINTER;
    *out = LONG(mRecord.version);
    return S_OK;
  }

 private:
  VssCheckoutRecord mRecord;
};

class CCheckoutsObject : public CUnknown<IVSSCheckouts> {
 public:
  explicit CCheckoutsObject(std::vector<VssCheckoutRecord> records)
      : CUnknown(IID_IVSSCheckouts), mRecords(std::move(records)) {}
  HRESULT get_Count(LONG* out) override {
    if (!out) return E_POINTER;
    *out = LONG(mRecords.size());
    return S_OK;
  }
  HRESULT get_Item(VARIANT index, IVSSCheckout** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index.vt != VT_I4) return DISP_E_BADVARTYPE;
    if (index.lVal < 1 || size_t(index.lVal) > mRecords.size()) return DISP_E_BADINDEX;
    *out = new CCheckoutObject(mRecords[size_t(index.lVal) - 1]);
    return S_OK;
  }

 private:
  std::vector<VssCheckoutRecord> mRecords;
};

// ---- Items ---------------------------------------------------------------------------------

class CItemObject : public CUnknown<IVSSItem> {
 public:
  CItemObject(std::shared_ptr<CVssDb> db, uint32_t id) : CUnknown(IID_IVSSItem), mDb(std::move(db)), mId(id) {}

  HRESULT get_Spec(BSTR* out) override {
    std::string spec;
    HRESULT hr = mDb->Spec(mId, spec);
    return FAILED(hr) ? hr : ReturnText(spec, out);
  }
  HRESULT get_Binary(VARIANT_BOOL* out) override {
    return Flag(out, [](const VssItemRecord& r) { return r.binary; });
  }
  HRESULT get_Deleted(VARIANT_BOOL* out) override {
    return Flag(out, [](const VssItemRecord& r) { return r.deleted; });
  }
  HRESULT get_Type(int* out) override {
    if (!out) return E_POINTER;
    VssItemRecord r;
    HRESULT hr = mDb->ReadItem(mId, r);
    if (SUCCEEDED(hr)) *out = r.type;
    return hr;
  }
  HRESULT get_LocalSpec(BSTR* out) override {
    std::string local;
    HRESULT hr = DefaultLocal(local);
    return FAILED(hr) ? hr : ReturnText(local, out);
  }
  HRESULT put_LocalSpec(BSTR local) override {
    VssItemRecord r;
    HRESULT hr = mDb->ReadItem(mId, r);
    if (FAILED(hr)) return hr;
    if (r.type != VSSITEM_PROJECT) return VSS_E_WRONGKIND;
    std::string folder = Narrow(local);
    return mDb->SetWorkingFolder(mId, folder.empty() ? folder : VssNativePath(folder));
  }
  HRESULT get_Name(BSTR* out) override {
    VssItemRecord r;
    HRESULT hr = mDb->ReadItem(mId, r);
    if (FAILED(hr)) return hr;
    return ReturnText(mId == kVssRootId ? std::string("$/") : r.name, out);
  }
  HRESULT put_Name(BSTR nameText) override {
    std::string name = Narrow(nameText);
    if (!VssIsValidItemName(name.c_str())) return VSS_E_BADNAME;
    if (mId == kVssRootId) return VSS_E_ISROOT;
    CVssLock lock(mDb->Folder());
    if (!lock.Held()) return lock.Failure();
    VssItemRecord r, parent;
    HRESULT hr = mDb->ReadItem(mId, r);
    if (SUCCEEDED(hr)) hr = mDb->ReadItem(r.parent, parent);
    if (FAILED(hr)) return hr;
    if (r.type == VSSITEM_FILE) {
      hr = NameFits(name, "renamed");
      if (FAILED(hr)) return hr;
    }
    hr = CounterFits(parent, "renamed");
    if (FAILED(hr)) return hr;
    // The holder of a check-out finds the file by its name: renamed under them,
    // their check-in, undo and get would find nothing, and an add would make a
    // second item of the old name. Refused as the holder's commands are for
    // anyone else: a file checked out to anyone, or a project holding one.
    hr = RefuseIfCheckedOut(mId, r, "renamed");
    if (FAILED(hr)) return hr;
    uint32_t taken = 0;
    hr = mDb->FindChild(r.parent, name, mId, taken);
    if (FAILED(hr)) return hr;
    if (taken) return VSS_E_NAMEEXISTS;
    const VssItemRecord before = r;
    r.name = name;
    parent.version++;
    // Both records must be ones the store reads back before either is written.
    hr = mDb->RecordFits(r);
    if (SUCCEEDED(hr)) hr = mDb->RecordFits(parent);
    if (FAILED(hr)) return hr;
    hr = mDb->WriteItem(mId, r);
    if (FAILED(hr)) return hr;
    hr = mDb->WriteItem(r.parent, parent);
    // A rename refused must not have renamed: the item's record is put back
    // when its project's cannot be written (a full disk).
    if (FAILED(hr) && FAILED(mDb->WriteItem(mId, before)))
      fprintf(stderr, "vss: \"%s\" was renamed \"%s\", but its project's record could not be written nor the old "
              "name put back\n", before.name.c_str(), name.c_str());
    return hr;
  }
  HRESULT get_Parent(IVSSItem** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    VssItemRecord r;
    HRESULT hr = mDb->ReadItem(mId, r);
    if (FAILED(hr)) return hr;
    if (mId == kVssRootId) return VSS_E_ISROOT;
    *out = new CItemObject(mDb, r.parent);
    return S_OK;
  }
  HRESULT get_VersionNumber(LONG* out) override {
    if (!out) return E_POINTER;
    VssItemRecord r;
    HRESULT hr = mDb->ReadItem(mId, r);
    if (SUCCEEDED(hr)) *out = LONG(r.version);
    return hr;
  }
  HRESULT get_Items(VARIANT_BOOL includeDeleted, IVSSItems** out) override;

  HRESULT Get(BSTR* localText, LONG flags) override {
    if (!localText) return E_POINTER;
    VssItemRecord r;
    HRESULT hr = File(r);
    if (FAILED(hr)) return hr;
    std::string local;
    hr = LocalOrDefault(*localText, local);
    if (FAILED(hr)) return hr;
    if (VssIsLink(local)) return VSS_E_LOCALISLINK;
    bool exists = access(local.c_str(), F_OK) == 0;
    if (!(exists && (flags & VSSFLAG_REP_MASK) == VSSFLAG_REPSKIP)) {
      hr = NameFits(local, "fetched");
      if (FAILED(hr)) return hr;
      // A Get into the user's own checked-out copy makes the newest version that
      // check-out's base: the copy and the record change together, under the
      // lock, and a lock another program holds changes neither.
      std::unique_ptr<CVssLock> lock;
      if (OwnCheckout(r, local) < r.checkouts.size()) {
        lock = std::make_unique<CVssLock>(mDb->Folder());
        if (!lock->Held()) return lock->Failure();
        hr = File(r);
        if (FAILED(hr)) return hr;
      }
      bool readOnly = (flags & VSSFLAG_USERRO_MASK) == VSSFLAG_USERROYES ||
                      ((flags & VSSFLAG_USERRO_MASK) == 0 && !HeldByMe(r));
      hr = PutNewest(r, local, readOnly);
      if (FAILED(hr)) return hr;
      if (lock) NoteBase(r, local);
    }
    BSTR used = Widen(local);
    if (!used) return E_OUTOFMEMORY;
    SysFreeString(*localText);
    *localText = used;
    return S_OK;
  }

  HRESULT Checkout(BSTR commentText, BSTR localText, LONG flags) override {
    CVssLock lock(mDb->Folder());
    if (!lock.Held()) return lock.Failure();
    VssResumeStopped(mDb);
    VssItemRecord r;
    HRESULT hr = File(r);
    if (FAILED(hr)) return hr;
    std::string local;
    hr = LocalOrDefault(localText, local);
    if (FAILED(hr)) return hr;
    if (VssIsLink(local)) return VSS_E_LOCALISLINK;
    if (HeldByMe(r)) return VSS_E_CHECKEDOUT;
    const bool get = (flags & VSSFLAG_GET_MASK) != VSSFLAG_GETNO;
    if (get) {
      hr = NameFits(local, "checked out");
      if (FAILED(hr)) return hr;
    }
    bool exclusive = (flags & VSSFLAG_CHKEXCLUSIVE_MASK) != VSSFLAG_CHKEXCLUSIVENO;
    if (!r.checkouts.empty() && (exclusive || !mDb->MultipleCheckouts())) return VSS_E_CHECKEDOUT;
    // A shared check-out joins only shared ones: an exclusive holder is promised
    // that nobody else checks in over them.
    for (const VssCheckoutRecord& held : r.checkouts)
      if (held.exclusive) return VSS_E_CHECKEDOUT;
    bool readOnly = (flags & VSSFLAG_USERRO_MASK) == VSSFLAG_USERROYES;
    VssCheckoutRecord c;
    c.user = mDb->User();
    c.exclusive = exclusive;
    c.time = Now();
    c.machine = VssMachineName();
    c.local = local;
    mDb->Spec(r.parent, c.project);
    c.comment = Narrow(commentText);
    c.version = r.version;
    r.checkouts.push_back(c);
    // The record must be one the store reads back before the local copy is
    // touched: a check-out refused afterwards would leave a copy nobody holds.
    hr = mDb->RecordFits(r);
    if (FAILED(hr)) return hr;
    // The copy is made beside the local file, and put in its place (with its
    // mode) only once the record holds the check-out: a record that cannot be
    // written (a full or read-only disk) leaves the copy as it was, read-only
    // when nobody held it.
    CVssStagedCopy copy;
    if (get) {
      hr = StageNewest(r, local, readOnly, copy);
      if (FAILED(hr)) return hr;
    }
    const VssIntent intent = IntentOf("checkout", local, readOnly, get);
    hr = mDb->BeginIntent(intent);
    if (FAILED(hr)) return hr;
    hr = mDb->WriteItem(mId, r);
    if (FAILED(hr)) return Ended(hr);
    if (get) {
      hr = CommitCopy(copy, local);
      if (FAILED(hr)) {
        r.checkouts.pop_back();
        Restore(r, "check-out");
      }
    } else if (access(local.c_str(), F_OK) == 0) {
      hr = SetLocalMode(local, readOnly, "checked out");
    }
    return Ended(hr);
  }

  HRESULT Checkin(BSTR commentText, BSTR localText, LONG flags) override {
    CVssLock lock(mDb->Folder());
    if (!lock.Held()) return lock.Failure();
    VssResumeStopped(mDb);
    VssItemRecord r;
    size_t mine = 0;
    std::string local;
    HRESULT hr = FileCheckedOut(r, localText, mine, local);
    if (FAILED(hr)) return hr;
    // As a save through a link is refused: the link's target, wherever it is, is
    // neither stored nor made read-only.
    if (VssIsLink(local)) return VSS_E_LOCALISLINK;
    if (access(local.c_str(), R_OK) != 0) return VSS_E_LOCALFILE;
    // The copy is compared with the newest version's file: one that no longer
    // holds what its record says (written over in place) would have the copy
    // taken for a version already stored, and the check-out released with
    // nothing stored.
    const std::string newest = mDb->VersionPath(mId, r.version);
    if (const VssContentCheck* check = CVssDb::NewestCheck(r); check && !VssFileHolds(newest, *check))
      return VersionDamaged(r, "nothing was checked in");
    std::string stored;  // the version file this check-in made
    const bool keep = (flags & VSSFLAG_KEEP_MASK) == VSSFLAG_KEEPYES;
    const LONG ro = flags & VSSFLAG_USERRO_MASK;
    VssIntent intent = IntentOf("checkin", local, ro == VSSFLAG_USERROYES || (ro == 0 && !keep), false);
    intent.keep = keep;
    if (!VssSameFiles(local, newest)) {
      // Someone checked in since this copy was fetched: storing it would drop their
      // version from the newest one. Refused; both stay as they are.
      if (r.checkouts[mine].version < r.version) return VSS_E_OUTOFDATE;
      hr = CounterFits(r, "checked in");
      if (FAILED(hr)) return hr;
      VssVersionRecord v{mDb->User(), Now(), Narrow(commentText), {}};
      hr = RecordFitsWithVersion(r, mine, flags, local, v);
      if (FAILED(hr)) return hr;
      // Under the lock nobody else is storing a version: a file at the new
      // version's name is one no record names.
      if (!mDb->SetAsideUnrecordedVersion(mId, r.version + 1)) return VSS_E_VERSIONDAMAGED;
      intent.version = r.version + 1;
      hr = mDb->BeginIntent(intent);
      if (FAILED(hr)) return hr;
      hr = StoreVersion(local, mId, r.version + 1, v.content);
      if (FAILED(hr)) return Ended(hr);
      stored = mDb->VersionPath(mId, r.version + 1);
      r.version++;
      r.history.push_back(v);
    } else {
      hr = mDb->BeginIntent(intent);
      if (FAILED(hr)) return hr;
    }
    if (keep)
      r.checkouts[mine].version = r.version;
    else
      r.checkouts.erase(r.checkouts.begin() + long(mine));
    hr = mDb->WriteItem(mId, r);
    if (FAILED(hr)) {
      // The record does not name the version: its file, made just now, goes too,
      // so that the next check-in finds the place free.
      if (!stored.empty()) unlink(stored.c_str());
      return Ended(hr);
    }
    return Ended(SetLocalMode(local, intent.readOnly, "checked in"));
  }

  HRESULT UndoCheckout(BSTR localText, LONG flags) override {
    CVssLock lock(mDb->Folder());
    if (!lock.Held()) return lock.Failure();
    VssResumeStopped(mDb);
    VssItemRecord r;
    size_t mine = 0;
    std::string local;
    HRESULT hr = FileCheckedOut(r, localText, mine, local);
    if (FAILED(hr)) return hr;
    if (VssIsLink(local)) return VSS_E_LOCALISLINK;
    bool readOnly = (flags & VSSFLAG_USERRO_MASK) != VSSFLAG_USERRONO;
    const bool replace = (flags & VSSFLAG_KEEP_MASK) != VSSFLAG_KEEPYES;
    // As at check-out: the copy that holds the edit is replaced only once the
    // record no longer holds the check-out, so that a record that cannot be
    // written leaves both the check-out and the edit.
    CVssStagedCopy copy;
    if (replace) {
      hr = NameFits(local, "undone");
      if (FAILED(hr)) return hr;
      hr = StageNewest(r, local, readOnly, copy);
      if (FAILED(hr)) return hr;
    }
    const VssCheckoutRecord held = r.checkouts[mine];
    VssIntent intent = IntentOf("undo", local, readOnly, replace);
    intent.checkout = held;
    hr = mDb->BeginIntent(intent);
    if (FAILED(hr)) return hr;
    r.checkouts.erase(r.checkouts.begin() + long(mine));
    hr = mDb->WriteItem(mId, r);
    if (FAILED(hr)) return Ended(hr);
    if (replace) {
      hr = CommitCopy(copy, local);
      if (FAILED(hr)) {
        r.checkouts.insert(r.checkouts.begin() + long(mine), held);
        Restore(r, "undo of a check-out");
      }
    } else if (access(local.c_str(), F_OK) == 0) {
      hr = SetLocalMode(local, readOnly, "undone");
    }
    return Ended(hr);
  }

  HRESULT get_IsCheckedOut(LONG* out) override {
    if (!out) return E_POINTER;
    VssItemRecord r;
    HRESULT hr = File(r);
    if (FAILED(hr)) return hr;
    *out = r.checkouts.empty() ? VSSFILE_NOTCHECKEDOUT : HeldByMe(r) ? VSSFILE_CHECKEDOUT_ME : VSSFILE_CHECKEDOUT;
    return S_OK;
  }

  HRESULT get_Checkouts(IVSSCheckouts** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    VssItemRecord r;
    HRESULT hr = File(r);
    if (FAILED(hr)) return hr;
    *out = new CCheckoutsObject(r.checkouts);
    return S_OK;
  }

  HRESULT get_IsDifferent(BSTR localText, VARIANT_BOOL* out) override {
    if (!out) return E_POINTER;
    VssItemRecord r;
    HRESULT hr = File(r);
    if (FAILED(hr)) return hr;
    std::string local;
    hr = LocalOrDefault(localText, local);
    if (FAILED(hr)) return hr;
    const std::string newest = mDb->VersionPath(mId, r.version);
    const bool same = VssSameFiles(local, newest);
    // A copy is the newest version only when that version's file still holds
    // what its record says: one written over in place (with this very copy's
    // bytes) would have the copy taken for current, and nothing fetched.
    if (const VssContentCheck* check = CVssDb::NewestCheck(r); same && check && !VssFileHolds(newest, *check))
      return VersionDamaged(r, local + " cannot be compared with it");
    *out = same ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
  }

  HRESULT Add(BSTR localText, BSTR commentText, LONG flags, IVSSItem** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::string local = Narrow(localText);
    if (local.empty()) return VSS_E_LOCALFILE;
    local = VssNativePath(local);
    std::string name = NameOf(local);
    // A name the store could not write a copy under again is refused here,
    // rather than added and then never fetched or checked out.
    HRESULT hr = NameFits(local, "added");
    if (FAILED(hr)) return hr;
    if (!VssIsValidItemName(name.c_str())) return VSS_E_BADNAME;
    if (VssIsLink(local)) return VSS_E_LOCALISLINK;
    if (access(local.c_str(), R_OK) != 0) return VSS_E_LOCALFILE;
    CVssLock lock(mDb->Folder());
    if (!lock.Held()) return lock.Failure();
    VssResumeStopped(mDb);
    CKept<VssItemRecord> kept;  // the list of many children is not copied anew at each Add
    VssItemRecord& project = kept.Get();
    hr = Project(project);
    if (FAILED(hr)) return hr;
    hr = NameFree(name);
    if (FAILED(hr)) return hr;
    hr = ProjectFitsAnotherChild(project);
    if (FAILED(hr)) return hr;
    uint32_t id = 0;
    hr = mDb->NewItemId(id);
    if (FAILED(hr)) return hr;
    const LONG ro = flags & VSSFLAG_USERRO_MASK;
    VssIntent intent = IntentOf("add", local, ro == VSSFLAG_USERROYES, ro != 0);
    intent.item = id;
    intent.project = mId;
    hr = mDb->BeginIntent(intent);
    if (FAILED(hr)) return hr;
    VssVersionRecord first{mDb->User(), Now(), Narrow(commentText), {}};
    hr = StoreVersion(local, id, 1, first.content);
    if (FAILED(hr)) return Ended(hr);
    const std::string stored = mDb->VersionPath(id, 1);
    VssItemRecord file;
    file.name = name;
    file.type = VSSITEM_FILE;
    file.parent = mId;
    LONG bin = flags & VSSFLAG_BIN_MASK;
    file.binary = bin == VSSFLAG_BINBINARY || (bin != VSSFLAG_BINTEXT && VssLooksBinary(local));
    file.deltas = (flags & VSSFLAG_DELTA_MASK) != VSSFLAG_DELTANO;
    file.version = 1;
    file.history.push_back(first);
    bool keep = (flags & VSSFLAG_KEEP_MASK) == VSSFLAG_KEEPYES;
    if (keep) {
      VssCheckoutRecord c;
      c.user = mDb->User();
      c.time = Now();
      c.machine = VssMachineName();
      c.local = local;
      mDb->Spec(mId, c.project);
      c.version = 1;
      file.checkouts.push_back(c);
    }
    bool made = false;
    hr = AddChild(project, id, file, made);
    if (FAILED(hr)) {
      // Made by this Add and named by no record.
      if (!made) unlink(stored.c_str());
      return Ended(hr);
    }
    *out = new CItemObject(mDb, id);
    return Ended(ro ? SetLocalMode(local, intent.readOnly, "added") : S_OK);
  }

  HRESULT NewSubproject(BSTR nameText, BSTR commentText, IVSSItem** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::string name = Narrow(nameText);
    if (!VssIsValidItemName(name.c_str())) return VSS_E_BADNAME;
    CVssLock lock(mDb->Folder());
    if (!lock.Held()) return lock.Failure();
    VssResumeStopped(mDb);
    CKept<VssItemRecord> kept;  // the list of many children is not copied anew at each Add
    VssItemRecord& project = kept.Get();
    HRESULT hr = Project(project);
    if (FAILED(hr)) return hr;
    hr = NameFree(name);
    if (FAILED(hr)) return hr;
    hr = ProjectFitsAnotherChild(project);
    if (FAILED(hr)) return hr;
    uint32_t id = 0;
    hr = mDb->NewItemId(id);
    if (FAILED(hr)) return hr;
    VssIntent intent = IntentOf("add", "", false, false);
    intent.item = id;
    intent.project = mId;
    hr = mDb->BeginIntent(intent);
    if (FAILED(hr)) return hr;
    VssItemRecord sub;
    sub.name = name;
    sub.type = VSSITEM_PROJECT;
    sub.parent = mId;
    sub.version = 1;
    bool made = false;
    hr = AddChild(project, id, sub, made);
    if (FAILED(hr)) return Ended(hr);
    *out = new CItemObject(mDb, id);
    return Ended(S_OK);
  }

  // ---- A change that stopped part-way ----

  // Finishes or puts back `intent`, a change of this item that stopped part-way
  // (see VssIntent); what was done in words, "" when nothing needed doing. False
  // in `settled` when it could not be settled (a record that cannot be read or
  // written): the intent stays, to be tried again. The caller holds the lock.
  std::string Resume(const VssIntent& intent, bool& settled) {
    settled = true;
    if (intent.operation == "add") return ResumeAdd(intent, settled);
    VssItemRecord r;
    if (FAILED(File(r))) {
      settled = false;
      return "";
    }
    const std::string& local = intent.local;
    const std::string newest = mDb->VersionPath(mId, r.version);
    struct stat st;
    const bool exists = lstat(local.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const bool writable = exists && (st.st_mode & S_IWUSR);
    const bool current = exists && VssSameFiles(local, newest);
    const std::string file = "\"" + r.name + "\"";
    const size_t mine = OwnCheckout(r, local);
    if (intent.operation == "checkout") {
      // The record not written: the check-out did not happen, and the copy was
      // not touched.
      if (mine == r.checkouts.size()) return "";
      // A copy that holds the newest version, or the one a check-out without a
      // fresh copy keeps (if any), or a writable one (the fresh copy, or an edit
      // since) needs at most its mode.
      if (current || !intent.get || writable) {
        if (exists && writable == intent.readOnly) {
          SetLocalMode(local, intent.readOnly, "checked out");
          return "the check-out of " + file + " stopped before " + local + " was made " +
                 (intent.readOnly ? "read-only" : "writable") + ": it was made so";
        }
        return "";
      }
      if (FAILED(PutNewest(r, local, intent.readOnly))) return "";
      return "the check-out of " + file + " stopped before version " + std::to_string(r.version) +
             " was put in " + local + ": it was put there";
    }
    if (intent.operation == "undo") {
      if (mine < r.checkouts.size()) return "";  // the record not written: nothing was undone
      if (!intent.get || current) {
        if (exists && writable == intent.readOnly) SetLocalMode(local, intent.readOnly, "undone");
        return "";
      }
      // The record no longer holds the check-out, but the copy still holds the
      // edit the undo was to replace: the check-out is put back with the edit,
      // rather than the edit thrown away with nobody having seen it go.
      bool free = true;
      for (const VssCheckoutRecord& held : r.checkouts)
        free = free && !held.exclusive && !intent.checkout.exclusive && mDb->MultipleCheckouts();
      if (!free || intent.checkout.version > r.version) {
        return "the undo of the check-out of " + file + " stopped before " + local +
               " was replaced, and the file is checked out to another user since: " + local +
               " keeps your edit, though it is no longer checked out to you";
      }
      r.checkouts.push_back(intent.checkout);
      if (FAILED(mDb->RecordFits(r)) || FAILED(mDb->WriteItem(mId, r))) {
        settled = false;
        return "";
      }
      return "the undo of the check-out of " + file + " stopped before " + local +
             " was replaced: the check-out was put back, and " + local + " keeps your edit";
    }
    // A check-in: its record written or not.
    const bool recorded = intent.version ? r.version >= intent.version && intent.version <= r.history.size() &&
                                               CVssDb::SameName(r.history[intent.version - 1].user, mDb->User())
                                         : intent.keep || mine == r.checkouts.size();
    if (!recorded) {
      if (!intent.version) return "";
      if (!mDb->SetAsideUnrecordedVersion(mId, intent.version)) {
        settled = false;
        return "";
      }
      return "the check-in of " + file + " stopped before its record was written: nothing was checked in, and " +
             local + " stays checked out to you";
    }
    if (current && writable == intent.readOnly) {
      SetLocalMode(local, intent.readOnly, "checked in");
      return "the check-in of " + file + " stopped before " + local + " was made " +
             (intent.readOnly ? "read-only" : "writable") + ": it was made so";
    }
    return "";
  }

 private:
  std::string ResumeAdd(const VssIntent& intent, bool& settled) {
    VssItemRecord project, item;
    if (FAILED(mDb->ReadItem(intent.project, project)) || project.type != VSSITEM_PROJECT) {
      settled = false;
      return "";
    }
    const bool listed =
        std::find(project.children.begin(), project.children.end(), mId) != project.children.end();
    std::string done;
    if (!listed) {
      const HRESULT read = mDb->ReadItem(mId, item);
      if (read == VSS_E_ITEMNOTFOUND) {
        // No record made: what the add stored, if anything, is named by none.
        if (!mDb->SetAsideUnrecordedVersion(mId, 1)) settled = false;
        return "";
      }
      uint32_t taken = 0;
      if (FAILED(read) || item.parent != intent.project || FAILED(mDb->FindChild(intent.project, item.name, mId, taken))) {
        settled = false;
        return "";
      }
      if (taken) {
        return "the add of \"" + item.name + "\" stopped before its project listed it, and the project holds "
               "another item of the name since: it was left out of the project";
      }
      project.children.push_back(mId);
      project.version++;
      if (FAILED(mDb->RecordFits(project)) || FAILED(mDb->WriteItem(intent.project, project))) {
        settled = false;
        return "";
      }
      done = "the add of \"" + item.name + "\" stopped before its project listed it: it is listed now";
    }
    if (!intent.local.empty() && intent.get) {
      struct stat st;
      VssItemRecord r;
      if (SUCCEEDED(File(r)) && lstat(intent.local.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          bool(st.st_mode & S_IWUSR) == intent.readOnly && VssSameFiles(intent.local, mDb->VersionPath(mId, r.version))) {
        SetLocalMode(intent.local, intent.readOnly, "added");
        if (done.empty()) done = "the add of \"" + r.name + "\" stopped before " + intent.local + " was made " +
                                 (intent.readOnly ? "read-only" : "writable") + ": it was made so";
      }
    }
    return done;
  }

 public:
 private:
  // The intent of `operation` on this item with the local copy `local`, left
  // with mode `readOnly`; `get` as VssIntent has it.
  VssIntent IntentOf(const char* operation, const std::string& local, bool readOnly, bool get) const {
    VssIntent intent;
    intent.operation = operation;
    intent.item = mId;
    intent.local = local;
    intent.readOnly = readOnly;
    intent.get = get;
    return intent;
  }
  // `hr`, once the intent of the change just made is removed: the change is
  // done, whatever `hr` says of it.
  HRESULT Ended(HRESULT hr) {
    mDb->EndIntent();
    return hr;
  }
  // S_OK when this project may take a new item named `name`: none of its
  // children has the name (VSS_E_NAMEEXISTS), and no item whose record names
  // this project and the name lies outside its list (VSS_E_DAMAGED, reported):
  // a list that lost an item is never taken for a project without it, and a
  // second item of the name is not made.
  HRESULT NameFree(const std::string& name) {
    uint32_t taken = 0;
    HRESULT hr = mDb->FindChild(mId, name, 0, taken);
    if (FAILED(hr)) return hr;
    if (taken) return VSS_E_NAMEEXISTS;
    hr = mDb->UnlistedChild(mId, name, taken);
    if (FAILED(hr) || !taken) return hr;
    std::string spec;
    if (FAILED(mDb->Spec(mId, spec))) spec = "item " + std::to_string(mId);
    VssItemRecord lost;
    if (FAILED(mDb->ReadItem(taken, lost))) lost.name = name;
    char number[16];
    snprintf(number, sizeof number, "%08x", taken);
    VssReport("the project " + spec + " does not list its item " + number + " \"" + lost.name +
                  "\", whose record names it as its project",
              "nothing was added, so that the project does not hold two items of the name");
    return VSS_E_DAMAGED;
  }
  // Whether the record of file `r` still fits kVssMaxRecordSize once check-out
  // `mine` checks in `local` as version `v` (with the longest digest and the
  // copy's present length): checked before the version is stored.
  HRESULT RecordFitsWithVersion(const VssItemRecord& r, size_t mine, LONG flags, const std::string& local,
                                VssVersionRecord v) {
    VssItemRecord after = r;
    struct stat st;
    v.content.size = stat(local.c_str(), &st) == 0 ? uint64_t(st.st_size) : UINT64_MAX;
    v.content.sha256.assign(64, 'f');
    after.version++;
    after.history.push_back(v);
    if ((flags & VSSFLAG_KEEP_MASK) == VSSFLAG_KEEPYES)
      after.checkouts[mine].version = after.version;
    else
      after.checkouts.erase(after.checkouts.begin() + long(mine));
    return mDb->RecordFits(after);
  }
  // Whether project `project` still fits kVssMaxRecordSize with one more child
  // (the widest number); `project` is as it was afterwards.
  HRESULT ProjectFitsAnotherChild(VssItemRecord& project) {
    HRESULT hr = CounterFits(project, "added");
    if (FAILED(hr)) return hr;
    project.children.push_back(UINT32_MAX);
    project.version++;
    hr = mDb->RecordFits(project);
    project.version--;
    project.children.pop_back();
    return hr;
  }
  // Puts the newest version of file `r` at `local`. VSS_E_VERSIONDAMAGED when the
  // version's file is missing or does not hold what the record says,
  // VSS_E_LOCALIO with the system's error number when the copy cannot be
  // written; `local` is untouched on either (both logged).
  HRESULT PutNewest(const VssItemRecord& r, const std::string& local, bool readOnly) {
    CVssStagedCopy copy;
    HRESULT hr = StageNewest(r, local, readOnly, copy);
    return FAILED(hr) ? hr : CommitCopy(copy, local);
  }
  // PutNewest's first step: the copy written whole beside `local`, which is
  // left as it was until CommitCopy.
  HRESULT StageNewest(const VssItemRecord& r, const std::string& local, bool readOnly, CVssStagedCopy& copy) {
    const std::string version = mDb->VersionPath(mId, r.version);
    switch (copy.Stage(version, local, readOnly ? 0444 : 0644, CVssDb::NewestCheck(r), nullptr,
                       mDb->LocalCopyPlace(local))) {
      case VssCopyResult::kCopied: return S_OK;
      case VssCopyResult::kSourceBad: return VersionDamaged(r, local + " was left as it was");
      case VssCopyResult::kTargetBad:
      case VssCopyResult::kTargetExists: break;
    }
    return LocalFailure(local);
  }
  // VSS_E_LOCALCHANGED, reported, when the local copy is not the file the caller
  // knew (see VssKnownLocalCopy): it is another program's, and left to it.
  static HRESULT LocalAsKnown(const std::string& local) {
    const win32::FileChange change = VssKnownLocalCopy::ChangeAt(local);
    if (!change) return S_OK;
    VssReport("the local copy " + local + " is not the file that was read: " + change.Reason(),
              "it was left as it is");
    return VSS_E_LOCALCHANGED;
  }
  HRESULT CommitCopy(CVssStagedCopy& copy, const std::string& local) {
    // Looked at as the copy goes in, the last moment: the other program may have
    // acted while the copy was made or the record written. A check-out or undo
    // whose record was written puts it back.
    HRESULT hr = LocalAsKnown(local);
    if (FAILED(hr)) return hr;
    if (!copy.Commit()) return LocalFailure(local);
    VssStep();
    return S_OK;
  }
  // S_OK once the local copy has the mode asked; else the change (`done`)
  // stands, and the copy's mode is as it was: VssLocalModeResult with the
  // system's reason, reported.
  static HRESULT SetLocalMode(const std::string& local, bool readOnly, const char* done) {
    const bool set = VssSetReadOnly(local, readOnly);
    const int error = errno;
    VssStep();
    if (set) return S_OK;
    VssReport("the local copy " + local + " could not be made " + (readOnly ? "read-only" : "writable") + " (" +
                  strerror(error) + ")",
              std::string("it was ") + done + " all the same, and its mode was left as it was");
    return VssLocalModeResult(error);
  }
  // VSS_E_VERSIONDAMAGED, reported, for the newest version of file `r`, whose
  // file is missing or does not hold what its record says.
  HRESULT VersionDamaged(const VssItemRecord& r, const std::string& consequence) const {
    const std::string path = mDb->VersionPath(mId, r.version);
    const std::string what = "the file " + path + ", which keeps version " + std::to_string(r.version) + " of \"" +
                             r.name + "\", " +
                             (access(path.c_str(), F_OK) != 0 ? "is missing" : "does not hold what its record says");
    VssReport(what, consequence);
    return VSS_E_VERSIONDAMAGED;
  }
  // The failure for the local file that errno says cannot be written, logged.
  static HRESULT LocalFailure(const std::string& local) {
    const int error = errno;
    fprintf(stderr, "vss: the local copy %s cannot be written (%s); it was left as it was\n", local.c_str(),
            strerror(error));
    return VssIoFailure(true, error);
  }
  // Writes back record `r` as it was before a change whose local copy could not
  // be put in place; logged when even that fails.
  void Restore(const VssItemRecord& r, const char* change) {
    if (FAILED(mDb->WriteItem(mId, r)))
      fprintf(stderr, "vss: the %s of \"%s\" is recorded, but its local copy could not be written nor the record "
              "put back\n", change, r.name.c_str());
  }
  // Stores `local` as version `version` of file item `id`, with the length and
  // digest of what was stored in `content`. A version file is only ever made new:
  // VSS_E_VERSIONDAMAGED, with nothing written, when one is there already.
  HRESULT StoreVersion(const std::string& local, uint32_t id, uint32_t version, VssContentCheck& content) {
    const std::string path = mDb->VersionPath(id, version);
    switch (VssCopyToNewFile(local, path, 0400, content, VssSavePlace::kDataFolder)) {
      case VssCopyResult::kCopied: VssStep(); return S_OK;
      case VssCopyResult::kSourceBad: {
        const int error = errno;
        fprintf(stderr, "vss: %s cannot be read (%s); nothing was stored\n", local.c_str(), strerror(error));
        return VssIoFailure(true, error);
      }
      case VssCopyResult::kTargetExists:
        VssReport("the file " + path + ", where version " + std::to_string(version) + " was to be stored, is already there",
                  "nothing was written over it, and nothing was stored");
        return VSS_E_VERSIONDAMAGED;
      case VssCopyResult::kTargetBad: break;
    }
    const int error = errno;
    fprintf(stderr, "vss: the version file %s cannot be written (%s); nothing was stored\n", path.c_str(),
            strerror(error));
    return VssIoFailure(false, error);
  }
  // VSS_E_CHECKEDOUT, reported, when item `id` (record `r`) is a file checked
  // out to anyone or a project with such a file anywhere below it; a record
  // below it that cannot be read may be such a file, and refuses as it fails.
  HRESULT RefuseIfCheckedOut(uint32_t id, const VssItemRecord& r, const char* doing) const {
    // Level by level, each project's children in the order listed.
    std::vector<std::pair<uint32_t, VssItemRecord>> pending{{id, r}};
    std::set<uint32_t> seen{id};
    for (size_t next = 0; next < pending.size(); ++next) {
      const uint32_t at = pending[next].first;
      const VssItemRecord record = std::move(pending[next].second);
      if (record.type == VSSITEM_FILE) {
        if (record.deleted || record.checkouts.empty()) continue;
        std::string users;
        for (const VssCheckoutRecord& c : record.checkouts) users += (users.empty() ? "" : ", ") + c.user;
        std::string spec;
        if (FAILED(mDb->Spec(at, spec))) spec = record.name;
        VssReport(spec + " is checked out to " + users, std::string("\"") + r.name + "\" was not " + doing);
        return VSS_E_CHECKEDOUT;
      }
      for (uint32_t child : record.children) {
        VssItemRecord c;
        if (!seen.insert(child).second) continue;
        if (const HRESULT hr = mDb->ReadItem(child, c); FAILED(hr)) {
          fprintf(stderr, "vss: the record of item %08x below \"%s\" cannot be read, and may hold a check-out; "
                  "\"%s\" was not %s\n", child, r.name.c_str(), r.name.c_str(), doing);
          return hr;
        }
        pending.emplace_back(child, std::move(c));
      }
    }
    return S_OK;
  }
  // The user's check-out of file `r` made to `local`; r.checkouts.size() when
  // the user holds none there.
  size_t OwnCheckout(const VssItemRecord& r, const std::string& local) const {
    const size_t mine = MyCheckout(r);
    return mine < r.checkouts.size() && r.checkouts[mine].local == local ? mine : r.checkouts.size();
  }
  // After a Get of the newest version of `r` into the current user's checked-out
  // copy `local`: that copy now builds on it, and a check-in over it is no
  // longer out of date. The caller holds the lock.
  void NoteBase(VssItemRecord& r, const std::string& local) {
    const size_t mine = OwnCheckout(r, local);
    if (mine == r.checkouts.size() || r.checkouts[mine].version >= r.version) return;
    r.checkouts[mine].version = r.version;
    if (FAILED(mDb->WriteItem(mId, r)))
      fprintf(stderr, "vss: %s holds version %u of \"%s\", but the record of its check-out could not be written: "
              "a check-in of it is refused as out of date until the next Get\n", local.c_str(), r.version,
              r.name.c_str());
  }
  // Writes a new item and lists it in this project. The item is written first: a
  // project never lists an item that is not there. `made` tells whether the
  // item's record was made, also when the project could not be written after.
  HRESULT AddChild(VssItemRecord& project, uint32_t id, const VssItemRecord& item, bool& made) {
    made = false;
    HRESULT hr = mDb->CreateItem(id, item);
    if (FAILED(hr)) return hr;
    made = true;
    project.children.push_back(id);
    project.version++;
    return mDb->WriteItem(mId, project);
  }

  template <class F>
  HRESULT Flag(VARIANT_BOOL* out, F pick) {
    if (!out) return E_POINTER;
    VssItemRecord r;
    HRESULT hr = mDb->ReadItem(mId, r);
    if (SUCCEEDED(hr)) *out = pick(r) ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  }
  HRESULT File(VssItemRecord& r) {
    HRESULT hr = mDb->ReadItem(mId, r);
    return FAILED(hr) ? hr : r.type == VSSITEM_FILE ? S_OK : VSS_E_WRONGKIND;
  }
  HRESULT Project(VssItemRecord& r) {
    HRESULT hr = mDb->ReadItem(mId, r);
    return FAILED(hr) ? hr : r.type == VSSITEM_PROJECT ? S_OK : VSS_E_WRONGKIND;
  }
  // The working folder of a project, or a file's place in its project's.
  HRESULT DefaultLocal(std::string& local) {
    VssItemRecord r;
    HRESULT hr = mDb->ReadItem(mId, r);
    if (FAILED(hr)) return hr;
    if (r.type == VSSITEM_PROJECT) return mDb->WorkingFolder(mId, local);
    std::string folder;
    hr = mDb->WorkingFolder(r.parent, folder);
    if (FAILED(hr)) return hr;
    // A record written by hand could name "..": the copy must stay in the folder.
    if (!VssIsValidItemName(r.name.c_str())) return VSS_E_BADNAME;
    local = folder.empty() ? std::string() : folder + "/" + r.name;
    return S_OK;
  }
  HRESULT LocalOrDefault(BSTR given, std::string& local) {
    local = Narrow(given);
    if (!local.empty()) {
      local = VssNativePath(local);
      return S_OK;
    }
    HRESULT hr = DefaultLocal(local);
    return FAILED(hr) ? hr : local.empty() ? VSS_E_NOWORKINGFOLDER : S_OK;
  }
  size_t MyCheckout(const VssItemRecord& r) const {
    for (size_t i = 0; i < r.checkouts.size(); ++i)
      if (CVssDb::SameName(r.checkouts[i].user, mDb->User())) return i;
    return r.checkouts.size();
  }
  bool HeldByMe(const VssItemRecord& r) const { return MyCheckout(r) < r.checkouts.size(); }
  // Reads the file and this user's checkout of it. local is the given path or, when
  // none is given, the one the file was checked out to.
  HRESULT FileCheckedOut(VssItemRecord& r, BSTR localText, size_t& mine, std::string& local) {
    HRESULT hr = File(r);
    if (FAILED(hr)) return hr;
    mine = MyCheckout(r);
    if (mine == r.checkouts.size()) return VSS_E_NOTCHECKEDOUT;
    local = Narrow(localText);
    local = local.empty() ? r.checkouts[mine].local : VssNativePath(local);
    return S_OK;
  }

  std::shared_ptr<CVssDb> mDb;
  uint32_t mId;
};

class CItemsObject : public CUnknown<IVSSItems> {
 public:
  CItemsObject(std::shared_ptr<CVssDb> db, std::vector<uint32_t> ids)
      : CUnknown(IID_IVSSItems), mDb(std::move(db)), mIds(std::move(ids)) {}
  HRESULT get_Count(LONG* out) override {
    if (!out) return E_POINTER;
    *out = LONG(mIds.size());
    return S_OK;
  }
  HRESULT get_Item(VARIANT index, IVSSItem** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index.vt == VT_I4) {
      if (index.lVal < 1 || size_t(index.lVal) > mIds.size()) return DISP_E_BADINDEX;
      *out = new CItemObject(mDb, mIds[size_t(index.lVal) - 1]);
      return S_OK;
    }
    if (index.vt != VT_BSTR) return DISP_E_BADVARTYPE;
    std::string name = Narrow(index.bstrVal);
    for (uint32_t id : mIds) {
      VssItemRecord r;
      if (SUCCEEDED(mDb->ReadItem(id, r)) && CVssDb::SameName(r.name, name)) {
        *out = new CItemObject(mDb, id);
        return S_OK;
      }
    }
    return DISP_E_BADINDEX;
  }

 private:
  std::shared_ptr<CVssDb> mDb;
  std::vector<uint32_t> mIds;
};

HRESULT CItemObject::get_Items(VARIANT_BOOL includeDeleted, IVSSItems** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  VssItemRecord r;
  HRESULT hr = Project(r);
  if (FAILED(hr)) return hr;
  std::vector<uint32_t> ids;
  for (uint32_t child : r.children) {
    VssItemRecord c;
    if (FAILED(mDb->ReadChild(mId, child, c))) continue;
    if (!c.deleted || includeDeleted) ids.push_back(child);
  }
  *out = new CItemsObject(mDb, std::move(ids));
  return S_OK;
}

// ---- The database ----------------------------------------------------------------------------

class CDatabaseObject : public CUnknown<IVSSDatabase> {
 public:
  CDatabaseObject() : CUnknown(IID_IVSSDatabase) {}

  HRESULT Open(BSTR ini, BSTR user, BSTR password) override {
    std::shared_ptr<CVssDb> db;
    HRESULT hr = CVssDb::Open(Narrow(ini), Narrow(user), Narrow(password), db);
    if (FAILED(hr)) return hr;
    mDb = db;
    mCurrent = "$/";
    // A change of this user that stopped part-way is settled now, so that the
    // store and the local copies agree before anything is asked of them; what
    // was done is left in the thread's error information for the caller to say.
    // The lock is waited for only when there is such a change.
    struct stat st;
    if (lstat(db->IntentPath().c_str(), &st) == 0) {
      CVssLock lock(db->Folder());
      const std::string done = lock.Held() ? VssResumeStopped(db) : std::string();
      SetErrorInfo(0, nullptr);
      if (!done.empty()) VssSetErrorText(done);
    }
    return S_OK;
  }
  HRESULT get_SrcSafeIni(BSTR* out) override { return mDb ? ReturnText(mDb->Ini(), out) : VSS_E_NOTOPEN; }
  HRESULT get_DatabaseName(BSTR* out) override { return mDb ? ReturnText(mDb->Name(), out) : VSS_E_NOTOPEN; }
  HRESULT get_UserName(BSTR* out) override { return mDb ? ReturnText(mDb->User(), out) : VSS_E_NOTOPEN; }
  HRESULT get_CurrentProject(BSTR* out) override { return mDb ? ReturnText(mCurrent, out) : VSS_E_NOTOPEN; }
  HRESULT put_CurrentProject(BSTR project) override {
    if (!mDb) return VSS_E_NOTOPEN;
    uint32_t id = 0;
    HRESULT hr = mDb->Find(Narrow(project), mCurrent, false, id);
    if (FAILED(hr)) return hr;
    VssItemRecord r;
    hr = mDb->ReadItem(id, r);
    if (FAILED(hr)) return hr;
    if (r.type != VSSITEM_PROJECT) return VSS_E_ITEMNOTFOUND;
    return mDb->Spec(id, mCurrent);
  }
  HRESULT get_VSSItem(BSTR spec, VARIANT_BOOL deleted, IVSSItem** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!mDb) return VSS_E_NOTOPEN;
    uint32_t id = 0;
    HRESULT hr = mDb->Find(Narrow(spec), mCurrent, deleted != VARIANT_FALSE, id);
    if (FAILED(hr)) return hr;
    *out = new CItemObject(mDb, id);
    return S_OK;
  }

 private:
  std::shared_ptr<CVssDb> mDb;  // null until opened
  std::string mCurrent;         // spec of the current project
};

}  // namespace

std::string VssResumeStopped(const std::shared_ptr<CVssDb>& db) {
  VssIntent intent;
  if (!db->PendingIntent(intent)) return "";
  bool settled = true;
  CItemObject* item = new CItemObject(db, intent.item);
  const std::string done = item->Resume(intent, settled);
  item->Release();
  if (!done.empty()) fprintf(stderr, "vss: %s\n", done.c_str());
  if (settled)
    db->EndIntent();
  else
    fprintf(stderr, "vss: the %s of item %u that stopped part-way could not be settled; %s stays, and is tried again "
            "by the next change\n", intent.operation.c_str(), intent.item, db->IntentPath().c_str());
  return done;
}

void VssReport(const std::string& what, const std::string& consequence) {
  fprintf(stderr, "vss: %s; %s\n", what.c_str(), consequence.c_str());
  VssSetErrorText(what);
}

void VssSetErrorText(const std::string& what) {
  IErrorInfo* info = new CErrorInfoObject(what);
  SetErrorInfo(0, info);
  info->Release();
}

HRESULT VssCreateDatabaseObject(REFIID riid, void** ppv) {
  CDatabaseObject* object = new CDatabaseObject;
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

void VssServerSetRegistered(bool registered) { gRegistered = registered; }

bool VssServerIsRegistered() { return gRegistered; }
