// The SourceSafe binding: opening databases (from a settings file or the
// registry), the calls and flags each operation makes, wrapping items by kind,
// check-out records, and the same operations on a real database of our own.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Log.h"
#include "Core/Sys.h"
#include "Orb/VssSourceSafe.h"
#include "OrbTestSupport.h"
#include "vss/VssStore.h"
#include "win32/Registry.h"

namespace {

namespace fs = std::filesystem;
using namespace TRV;

// Keeps the low byte of each wide character. The length comes from SysStringLen, which gives 0 for
// a null BSTR, so a null BSTR becomes "".
std::string Narrow(BSTR text) {
  std::string out;
  for (UINT i = 0; i < SysStringLen(text); ++i) out += char(text[i]);
  return out;
}

BSTR Wide(const std::string& text) {
  BSTR out = SysAllocStringLen(nullptr, UINT(text.size()));
  // Each byte is widened as unsigned, so bytes of 0x80 and above do not sign-extend. The loop
  // fills every character of the uninitialised allocation.
  for (size_t i = 0; i < text.size(); ++i) out[i] = OLECHAR(static_cast<unsigned char>(text[i]));
  return out;
}

// Counts references like a COM object and remembers its last call.
template <class I>
class Counted : public I {
 public:
  // Refuses every interface, so the binding can rely only on the fake's own methods.
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // Never deletes, so fakes can live on the stack and their counts can be read after a wrapper has
  // gone.
  ULONG Release() override { return --refs; }
  // Starts at 1 for the test's own ownership; a balanced sequence of AddRef and Release leaves it
  // at 1.
  int refs = 1;
};

class FakeCheckout : public Counted<IVSSCheckout> {
 public:
  explicit FakeCheckout(std::string user) : mUser(std::move(user)) {}
  HRESULT get_Username(BSTR* out) override { return *out = Wide(mUser), S_OK; }
  HRESULT get_Date(DATE* out) override { return *out = 45292.75, S_OK; }  // 2024-01-01 18:00
  // Because this call fails, a check-out record's local path comes out empty.
  HRESULT get_LocalSpec(BSTR*) override { return E_FAIL; }                // left empty
  HRESULT get_Machine(BSTR* out) override { return *out = Wide("box"), S_OK; }
  HRESULT get_Project(BSTR* out) override { return *out = Wide("$/Art"), S_OK; }
  HRESULT get_Comment(BSTR* out) override { return *out = nullptr, S_OK; }  // a null BSTR is ""
  HRESULT get_VersionNumber(LONG* out) override { return *out = 7, S_OK; }

 private:
  std::string mUser;
};

// Three check-outs whose second cannot be read.
class FakeCheckouts : public Counted<IVSSCheckouts> {
 public:
  HRESULT get_Count(LONG* out) override { return *out = 3, S_OK; }
  // Items are numbered from 1 and passed as VT_I4 variants; any other index type or range answers
  // DISP_E_BADINDEX.
  HRESULT get_Item(VARIANT index, IVSSCheckout** out) override {
    *out = nullptr;
    if (index.vt != VT_I4 || index.lVal < 1 || index.lVal > 3) return DISP_E_BADINDEX;
    // Item 2 fails, to show the binding skips an unreadable record rather than stopping.
    if (index.lVal == 2) return E_FAIL;
    FakeCheckout* c = index.lVal == 1 ? &first : &third;
    // Adds a reference before handing the pointer out, so the caller's Release leaves the count
    // balanced.
    c->AddRef();
    *out = c;
    return S_OK;
  }
  FakeCheckout first{"alice"}, third{"bob"};
};

// Error information with fixed words, living as long as the test that makes it
// (Counted does not delete).
class FakeErrorInfo : public Counted<IErrorInfo> {
 public:
  explicit FakeErrorInfo(std::string text) : mText(std::move(text)) {}
  HRESULT GetGUID(GUID*) override { return E_NOTIMPL; }
  HRESULT GetSource(BSTR* out) override { return *out = Wide("SourceSafe"), S_OK; }
  HRESULT GetDescription(BSTR* out) override { return *out = Wide(mText), S_OK; }
  HRESULT GetHelpFile(BSTR* out) override { return *out = nullptr, S_OK; }
  HRESULT GetHelpContext(DWORD* out) override { return *out = 0, S_OK; }

 private:
  std::string mText;
};

class FakeItem : public Counted<IVSSItem> {
 public:
  int type = VSSITEM_FILE;
  LONG checkedOut = VSSFILE_NOTCHECKEDOUT;
  // Set to -1 before each case, so a call that never reaches the item leaves -1 and fails the flag
  // check.
  LONG flags = -1;
  int calls = 0;
  std::string local, comment, name;
  // Set when the path argument was a null BSTR rather than an empty one.
  bool localWasNull = false;
  std::string reportedPath;  // what Get puts into the path
  HRESULT result = S_OK;     // what Get, Checkout, Checkin and UndoCheckout answer
  IErrorInfo* said = nullptr;  // the error information they leave, when not null
  // The child that Add and NewSubproject hand back. NewSubproject uses it without a check, so it
  // must be set before the call.
  FakeItem* added = nullptr;
  FakeCheckouts checkouts;

  HRESULT get_Spec(BSTR* out) override { return *out = Wide("$/Art/Body.orb"), S_OK; }
  HRESULT get_Binary(VARIANT_BOOL* out) override { return *out = 1, S_OK; }  // true only for -1
  HRESULT get_Deleted(VARIANT_BOOL* out) override { return *out = VARIANT_FALSE, S_OK; }
  // A negative type both fills the output and fails the call, which gives the "no answer" case.
  HRESULT get_Type(int* out) override { return *out = type, type < 0 ? E_FAIL : S_OK; }
  HRESULT get_LocalSpec(BSTR* out) override { return *out = Wide("/default/Body.orb"), S_OK; }
  HRESULT put_LocalSpec(BSTR l) override { return Record(l, nullptr, 0); }
  HRESULT get_Name(BSTR* out) override { return *out = Wide("Body.orb"), S_OK; }
  HRESULT put_Name(BSTR n) override {
    ++calls;
    name = Narrow(n);
    return S_OK;
  }
  HRESULT get_Parent(IVSSItem** out) override { return *out = nullptr, E_FAIL; }
  HRESULT get_VersionNumber(LONG*) override { return E_FAIL; }
  HRESULT get_Items(VARIANT_BOOL, IVSSItems**) override { return E_FAIL; }
  // Records the incoming path first. On success, if a reported path is set, it frees the caller's
  // string and puts a new one in its place, following the in-out BSTR rules.
  HRESULT Get(BSTR* l, LONG f) override {
    Record(*l, nullptr, f);
    if (FAILED(result)) return result;
    if (!reportedPath.empty()) {
      SysFreeString(*l);
      *l = Wide(reportedPath);
    }
    return S_OK;
  }
  HRESULT Checkout(BSTR c, BSTR l, LONG f) override { return Record(l, c, f); }
  HRESULT Checkin(BSTR c, BSTR l, LONG f) override { return Record(l, c, f); }
  HRESULT UndoCheckout(BSTR l, LONG f) override { return Record(l, nullptr, f); }
  HRESULT get_IsCheckedOut(LONG* out) override { return *out = checkedOut, S_OK; }
  HRESULT get_Checkouts(IVSSCheckouts** out) override {
    checkouts.AddRef();
    *out = &checkouts;
    return S_OK;
  }
  HRESULT get_IsDifferent(BSTR l, VARIANT_BOOL* out) override {
    Record(l, nullptr, 0);
    *out = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT Add(BSTR l, BSTR c, LONG f, IVSSItem** out) override {
    *out = nullptr;
    // A failed add returns the stored result and leaves the output null.
    if (FAILED(Record(l, c, f))) return result;
    added->AddRef();
    *out = added;
    return S_OK;
  }
  HRESULT NewSubproject(BSTR n, BSTR c, IVSSItem** out) override {
    Record(n, c, 0);
    added->AddRef();
    *out = added;
    return S_OK;
  }

 private:
  // "(null)" in the comment field marks a null comment BSTR, as distinct from an empty one. The
  // error information is set before returning, so the binding can read it right after the failing
  // call.
  HRESULT Record(BSTR l, BSTR c, LONG f) {
    ++calls;
    localWasNull = l == nullptr;
    local = Narrow(l);
    comment = c ? Narrow(c) : "(null)";
    flags = f;
    if (said) SetErrorInfo(0, said);
    return result;
  }
};

TEST(VssBinding, ClassesAreRegisteredWithoutFactories) {
  // These classes are registered by name, but none of them has a factory.
  for (const char* name : {"RVssItem", "RVssFile", "RVssProject", "RVssItemList", "RVssDatabase"}) {
    RClass* cls = RClass::StaticGetClassNamed(name);
    ASSERT_NE(cls, nullptr) << name;
    EXPECT_EQ(cls->New(), nullptr) << name;
  }
  EXPECT_TRUE(RVssFileConcrete::StaticGetClass()->IsDerivedFrom(RVssItem::StaticGetClass()));
  // Objects made by the factories hold no COM object: every operation fails.
  RVssFileConcrete* file = static_cast<RVssFileConcrete*>(RClass::StaticGetClassNamed("RVssFileConcrete")->New());
  ASSERT_NE(file, nullptr);
  bool mine = true;
  EXPECT_FALSE(file->VssFileIsCheckedOut(&mine));
  EXPECT_EQ(file->VssFileGet("x", false, false), nullptr);
  EXPECT_FALSE(file->VssFileCheckOut(nullptr, nullptr, true, false));
  EXPECT_EQ(file->VssItemGetName(true), nullptr);
  EXPECT_EQ(file->VssItemGetVersionNumber(), 0u);
  delete file;
  RVssDatabaseConcrete db;
  // A default database or item list answers null or zero in the same way.
  EXPECT_EQ(db.VssDbGetUserName(), nullptr);
  EXPECT_EQ(db.VssDbCreateItem("$/"), nullptr);
  RVssItemListConcrete list;
  EXPECT_EQ(list.VssItemListGetCount(), 0u);
  EXPECT_EQ(list.VssItemListCreateItem(0), nullptr);
}

TEST(VssBinding, FileOperationsPassTheirFlags) {
  FakeItem item;
  // The wrapper takes over this reference and releases it when it is destroyed, which the final
  // check confirms.
  item.AddRef();  // the wrapper's reference
  {
    RVssFileConcrete file(&item);
    struct Case {
      std::function<bool()> call;
      LONG flags;
      const char* local;
      const char* comment;
    } cases[] = {
        {[&] { return file.VssFileCheckOut("/w/a.orb", "why", true, true); }, 0x14000001, "/w/a.orb", "why"},
        {[&] { return file.VssFileCheckOut(nullptr, nullptr, false, false); }, 0x28000001, "", ""},
        {[&] { return file.VssFileCheckIn("/w/a.orb", "done", false, false); }, 0x10001, "/w/a.orb", "done"},
        {[&] { return file.VssFileCheckIn(nullptr, nullptr, true, true); }, 0x20002, "", ""},
        {[&] { return file.VssFileUndoCheckOut("/w/a.orb", true, false); }, 0x10002, "/w/a.orb", "(null)"},
        {[&] { return file.VssFileUndoCheckOut(nullptr, false, true); }, 0x20001, "", "(null)"},
        {[&] { return file.VssFileGet("/w/a.orb", false, false) != nullptr; }, 0x81, "/w/a.orb", "(null)"},
        {[&] { return file.VssFileGet("/ignored", true, true) != nullptr; }, 0x82, "", "(null)"},
    };
    for (const Case& c : cases) {
      item.flags = -1;
      EXPECT_TRUE(c.call());
      EXPECT_EQ(item.flags, c.flags);
      EXPECT_EQ(item.local, c.local) << std::hex << c.flags;
      EXPECT_EQ(item.comment, c.comment) << std::hex << c.flags;
    }
    // Get reports the path used, or the item's local path when it reports none.
    EXPECT_STREQ(file.VssFileGet(nullptr, false, false), "/default/Body.orb");
    EXPECT_TRUE(item.localWasNull);
    item.reportedPath = "/elsewhere/Body.orb";
    EXPECT_STREQ(file.VssFileGet(nullptr, true, false), "/elsewhere/Body.orb");

    // Check-out states: 1 someone else, 2 the current user, anything else none.
    struct State {
      LONG answer;
      bool out;
      bool mine;
    } states[] = {{VSSFILE_CHECKEDOUT, true, false}, {VSSFILE_CHECKEDOUT_ME, true, true}, {0, false, true}, {3, false, true}};
    for (const State& s : states) {
      item.checkedOut = s.answer;
      bool mine = true;
      EXPECT_EQ(file.VssFileIsCheckedOut(&mine), s.out) << s.answer;
      EXPECT_EQ(mine, s.mine) << s.answer;
      // A null mine pointer is accepted.
      EXPECT_EQ(file.VssFileIsCheckedOut(nullptr), s.out);
    }
    EXPECT_FALSE(file.VssFileIsBinary());  // answered 1, not -1
    EXPECT_TRUE(file.VssFileIsDifferent(nullptr));
    EXPECT_TRUE(item.localWasNull);
    EXPECT_STREQ(file.VssItemGetName(false), "Body.orb");
    EXPECT_STREQ(file.VssItemGetName(true), "$/Art/Body.orb");
    EXPECT_EQ(file.VssItemGetParent(), nullptr);
    // The item's version call fails, so the wrapper answers 0.
    EXPECT_EQ(file.VssItemGetVersionNumber(), 0u);

    // Null names reach nothing.
    int calls = item.calls;
    // A null name is refused before the item sees any call.
    EXPECT_FALSE(file.VssItemSetName(nullptr));
    EXPECT_EQ(item.calls, calls);
    EXPECT_TRUE(file.VssItemSetName("Skin.orb"));
    EXPECT_EQ(item.name, "Skin.orb");

    // Three check-outs, the second unreadable: two records.
    TDatArray<RVssFile::SCheckout> records;
    // The five default entries are replaced by the records that could be read.
    records.AddDefault(5);
    // Three check-outs with the second unreadable gives two records, in order, from items 1 and 3.
    ASSERT_EQ(file.VssFileGetCheckoutInfo(records), 2u);
    ASSERT_EQ(records.GetCount(), 2u);
    EXPECT_STREQ(*records[0].userName, "alice");
    EXPECT_STREQ(*records[1].userName, "bob");
    EXPECT_EQ(records[0].year, 2024);
    EXPECT_EQ(records[0].month, 1);
    EXPECT_EQ(records[0].day, 1);
    EXPECT_EQ(records[0].hour, 18);
    EXPECT_EQ(records[0].dayOfWeek, 1);
    EXPECT_EQ(records[0].dayOfYear, 1);
    // The check-out's local path call failed, and its null comment also became "".
    EXPECT_STREQ(*records[0].localPath, "");
    EXPECT_STREQ(*records[0].machine, "box");
    EXPECT_STREQ(*records[0].project, "$/Art");
    EXPECT_STREQ(*records[0].comment, "");
    EXPECT_EQ(records[0].version, 7u);
    // Both counts back at 1 show the wrapper released the collection and every check-out it
    // fetched.
    EXPECT_EQ(item.checkouts.refs, 1);  // collection and records all released
    EXPECT_EQ(item.checkouts.first.refs, 1);
  }
  EXPECT_EQ(item.refs, 1);  // the wrapper released its reference
}

// Why an operation failed, as the automation interfaces answered, is kept for the
// editor's messages; a success clears it.
TEST(VssBinding, FailuresAreToldApart) {
  FakeItem item;
  item.AddRef();
  RVssFileConcrete file(&item);
  FakeErrorInfo busy("the store's lock /db/data/lock is held by process 7 (flock)");
  FakeErrorInfo stale("words an earlier call left");
  // Each answer sets a failure kind, a system error, a mode error and a text. A local I/O failure
  // with error 0, or a store failure carrying 4096, reports EIO. A VssLocalModeResult answer
  // counts as success with no failure but keeps its mode error. Only a case with its own error
  // information gets words.
  struct Case {
    HRESULT answer;
    EVssFailure failure;
    int error = 0;  // the system's error number the editor is told
    int modeError = 0;  // the change made, the copy's mode not
    IErrorInfo* said = nullptr;
    std::string text = "";  // the words the editor is told
  } cases[] = {
      {VSS_E_BUSY, VSS_FAILURE_BUSY, 0, 0, &busy, "the store's lock /db/data/lock is held by process 7 (flock)"},
      {VSS_E_VERSIONDAMAGED, VSS_FAILURE_VERSION_DAMAGED},
      {VssLocalModeResult(EPERM), VSS_FAILURE_NONE, 0, EPERM},
      {VssLocalModeResult(EROFS), VSS_FAILURE_NONE, 0, EROFS},
      {VSS_E_DAMAGED, VSS_FAILURE_DAMAGED},         {VSS_E_OUTOFDATE, VSS_FAILURE_OUT_OF_DATE},
      {VSS_E_CHECKEDOUT, VSS_FAILURE_CHECKED_OUT},  {VSS_E_NAMEEXISTS, VSS_FAILURE_NAME_TAKEN},
      {VSS_E_ITEMNOTFOUND, VSS_FAILURE_NOT_FOUND},  {VSS_E_LOCALFILE, VSS_FAILURE_OTHER},
      {E_FAIL, VSS_FAILURE_OTHER},                  {S_OK, VSS_FAILURE_NONE},
      {VSS_E_VERSIONLIMIT, VSS_FAILURE_VERSION_LIMIT}, {VSS_E_NAMETOOLONG, VSS_FAILURE_NAME_TOO_LONG},
      {VssIoFailure(false, ENOSPC), VSS_FAILURE_STORE_ERROR, ENOSPC},
      {VssIoFailure(false, EROFS), VSS_FAILURE_STORE_ERROR, EROFS},
      {VssIoFailure(true, ENOSPC), VSS_FAILURE_LOCAL_ERROR, ENOSPC},
      {VssIoFailure(true, 0), VSS_FAILURE_LOCAL_ERROR, EIO},
      {VssIoFailure(false, 4096), VSS_FAILURE_STORE_ERROR, EIO},
  };
  // Get is call 0; the mode-error expectation depends on that position.
  const std::function<bool()> calls[] = {
      [&] { return file.VssFileGet(nullptr, false, true) != nullptr; },
      [&] { return file.VssFileCheckOut(nullptr, nullptr, true, true); },
      [&] { return file.VssFileCheckIn(nullptr, nullptr, true, false); },
      [&] { return file.VssFileUndoCheckOut(nullptr, true, false); },
  };
  for (const Case& c : cases) {
    for (size_t i = 0; i < std::size(calls); ++i) {
      item.result = c.answer;
      item.said = c.said;
      SetErrorInfo(0, &stale);  // never taken for the call's own words
      EXPECT_EQ(calls[i](), SUCCEEDED(c.answer)) << std::hex << c.answer << " call " << i;
      // A success such as S_OK resets the failure kind to none.
      EXPECT_EQ(file.VssItemGetLastFailure(), c.failure) << std::hex << c.answer << " call " << i;
      EXPECT_EQ(file.VssItemGetLastSystemError(), c.error) << std::hex << c.answer << " call " << i;
      // Get never sets a mode it was not asked to keep.
      EXPECT_EQ(file.VssItemGetLastModeError(), i == 0 ? 0 : c.modeError) << std::hex << c.answer << " call " << i;
      // The stale words set before the call never show up; only the item's own error information
      // does.
      EXPECT_EQ(file.VssItemGetLastFailureText(), c.text) << std::hex << c.answer << " call " << i;
    }
  }
  RVssFileConcrete empty;
  // With no item wrapped, check-in fails and is reported as an "other" failure.
  EXPECT_FALSE(empty.VssFileCheckIn(nullptr, nullptr, true, false));
  EXPECT_EQ(empty.VssItemGetLastFailure(), VSS_FAILURE_OTHER);
  // Clears the thread's error information so no stack-allocated fake is referenced after the test.
  SetErrorInfo(0, nullptr);
}

TEST(VssBinding, ProjectsAddAndWrapByKind) {
  FakeItem project, child;
  project.type = VSSITEM_PROJECT;
  project.added = &child;
  // This is the reference the project wrapper takes over.
  project.AddRef();
  RVssProjectConcrete wrapper(&project);
  // Add: the four choices in order, and only a file comes back as a file.
  struct Case {
    bool deltas, readOnly, keep, binary;
    LONG flags;
  } cases[] = {
      {true, false, false, false, 0x400000 + 1 + 0x10000 + 0x300000},
      {false, true, true, true, 0x800000 + 2 + 0x20000 + 0x200000},
  };
  for (const Case& c : cases) {
    RVssFile* file = wrapper.VssProjectAddFile("/w/new.orb", nullptr, c.deltas, c.readOnly, c.keep, c.binary);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(project.flags, c.flags);
    // A null comment reaches the project as an empty string.
    EXPECT_EQ(project.comment, "");
    delete file;
  }
  // Deleting each returned file wrapper released the child's reference.
  EXPECT_EQ(child.refs, 1);
  // A project where a file was expected, or the reverse, is released: null.
  child.type = VSSITEM_PROJECT;
  // The item came back as a project where a file was expected. The wrapper releases it, returns
  // null and records an "other" failure.
  EXPECT_EQ(wrapper.VssProjectAddFile("/w/new.orb", "c", true, true, true, true), nullptr);
  EXPECT_EQ(wrapper.VssItemGetLastFailure(), VSS_FAILURE_OTHER);
  EXPECT_EQ(child.refs, 1);
  // Why an add was refused is kept.
  for (HRESULT refusal : {VSS_E_NAMEEXISTS, VSS_E_DAMAGED}) {
    project.result = refusal;
    EXPECT_EQ(wrapper.VssProjectAddFile("/w/new.orb", "c", true, true, true, true), nullptr);
    // Each refusal's own kind is kept, not a general failure.
    EXPECT_EQ(wrapper.VssItemGetLastFailure(), refusal == VSS_E_DAMAGED ? VSS_FAILURE_DAMAGED : VSS_FAILURE_NAME_TAKEN);
  }
  project.result = S_OK;
  RVssProject* sub = wrapper.VssProjectAddSubProject("Sub", "made");
  ASSERT_NE(sub, nullptr);
  // The subproject's name goes in the path position of the recorded call.
  EXPECT_EQ(project.local, "Sub");
  EXPECT_EQ(project.comment, "made");
  delete sub;
  child.type = VSSITEM_FILE;
  EXPECT_EQ(wrapper.VssProjectAddSubProject("Sub", nullptr), nullptr);
  EXPECT_EQ(child.refs, 1);
  // Kinds other than 0 and 1, or no answer: no object, the item released.
  for (int kind : {2, -1}) {
    child.type = kind;
    // This stands for the reference handed to VSS_WrapItem, which must release it when it makes no
    // object.
    child.AddRef();
    EXPECT_EQ(VSS_WrapItem(&child), nullptr);
    EXPECT_EQ(child.refs, 1);
  }
  int calls = project.calls;
  // Null arguments are refused before any call on the project, as the unchanged call count shows.
  EXPECT_EQ(wrapper.VssProjectAddFile(nullptr, "c", true, true, true, true), nullptr);
  EXPECT_EQ(wrapper.VssProjectAddSubProject(nullptr, "c"), nullptr);
  EXPECT_FALSE(wrapper.VssProjectSetWorkingFolder(nullptr));
  EXPECT_EQ(project.calls, calls);
  // The item's child list call fails, so there is no list.
  EXPECT_EQ(wrapper.VssProjectCreateChildList(), nullptr);
}

// A database of our own with alice and bob, for the binding end to end.
class VssDatabaseFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps the registry in memory so the tests never touch the machine's real settings; TearDown
    // resets it again.
    RegStoreUseMemory();
    char tmpl[] = "/tmp/vssbind_XXXXXX";
    // mkdtemp replaces the trailing X characters in place with a fresh, unique folder name.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    mRoot = tmpl;
    mDb = mRoot + "/db";
    // The database carries a name that the opening test checks, plus two users with their
    // passwords.
    ASSERT_TRUE(VssStoreCreateDatabase(mDb.c_str(), "Art Database"));
    ASSERT_TRUE(VssStoreSetUser(mDb.c_str(), "alice", "wonder", 10));
    ASSERT_TRUE(VssStoreSetUser(mDb.c_str(), "bob", "builder", 10));
    LOG_SetLevel(LOG_LEVEL_DEBUG, LOG_FLAG_DEV);
  }
  void TearDown() override {
    LOG_SetLevel(LOG_LEVEL_DEBUG, 0);
    RegStoreUseMemory();
    // Removes the whole temporary tree, including the database.
    fs::remove_all(mRoot);
  }
  std::string mRoot, mDb;
};

TEST_F(VssDatabaseFixture, OpeningDatabases) {
  orbtest::LogCapture log;
  LOG_SetLevel(LOG_LEVEL_DEBUG, LOG_FLAG_DEV);
  // The settings file inside the database folder.
  std::string ini = mDb + "/srcsafe.ini";
  RVssDatabase* db = VSS_CreateDatabase(ini.c_str(), "alice", "wonder");
  ASSERT_NE(db, nullptr);
  EXPECT_STREQ(db->VssDbGetDatabaseName(), "Art Database");
  EXPECT_STREQ(db->VssDbGetUserName(), "alice");
  EXPECT_STREQ(db->VssDbGetIniPath(), ini.c_str());
  EXPECT_STREQ(db->VssDbGetCurrentProject(), "$/");
  // A null project name and an unknown project are both refused.
  EXPECT_FALSE(db->VssDbSetCurrentProject(nullptr));
  EXPECT_FALSE(db->VssDbSetCurrentProject("$/Nothing"));
  // A null spec is an "other" failure, while an unknown spec is "not found".
  EXPECT_EQ(db->VssDbCreateItem(nullptr), nullptr);
  EXPECT_EQ(db->VssDbGetLastFailure(), VSS_FAILURE_OTHER);
  EXPECT_EQ(db->VssDbCreateItem("$/Nothing"), nullptr);
  EXPECT_EQ(db->VssDbGetLastFailure(), VSS_FAILURE_NOT_FOUND);
  RVssItem* root = db->VssDbCreateItem("$/");
  EXPECT_NE(ObjCast<RVssProject>(root), nullptr);
  // A successful lookup resets the last failure, and the root comes back as a project.
  EXPECT_EQ(db->VssDbGetLastFailure(), VSS_FAILURE_NONE);
  delete root;
  delete db;

  // A wrong password opens nothing and logs the failed open call.
  EXPECT_EQ(VSS_CreateDatabase(ini.c_str(), "alice", "wrong"), nullptr);
  EXPECT_TRUE(log.Contains("IVSSDatabase::Open failed"));

  // Without a settings file: the registry's folders, "Current Database" first.
  EXPECT_EQ(VSS_CreateDatabase(nullptr, "alice", "wonder"), nullptr);
  EXPECT_TRUE(log.Contains("SYS_RegKeyGetValue failed"));
  ASSERT_TRUE(
      SYS_RegKeySetValueString("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\SourceSafe\\API Current Database", mDb.c_str()));
  db = VSS_CreateDatabase(nullptr, "bob", "builder");
  ASSERT_NE(db, nullptr);
  // The settings path is built from the registry's folder by adding the settings file name.
  EXPECT_STREQ(db->VssDbGetIniPath(), ini.c_str());
  delete db;
  ASSERT_TRUE(SYS_RegKeySetValueString("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\SourceSafe\\Current Database",
                                       (mRoot + "/elsewhere").c_str()));
  // Pointing the other value at a folder that does not exist makes the open fail, which shows that
  // value is read first.
  EXPECT_EQ(VSS_CreateDatabase(nullptr, "bob", "builder"), nullptr);  // the first value wins

  // No automation server.
  VssServerSetRegistered(false);
  EXPECT_EQ(VSS_CreateDatabase(ini.c_str(), "alice", "wonder"), nullptr);
  // Registration is restored so later tests can open databases.
  VssServerSetRegistered(true);
  EXPECT_TRUE(log.Contains("[Dev]"));
  EXPECT_TRUE(log.Contains("CLSIDFromProgID failed"));
}

}  // namespace
