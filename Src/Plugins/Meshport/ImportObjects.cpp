/*
 * Helpers shared by the PSK and PSA importers: finding objects already in an .orb file by name,
 * ignoring ASCII case, either by one scan or through a prebuilt index; making and installing new
 * objects; and collecting names the user may choose to replace. It also keeps two pieces of shared
 * state. sRefusal holds the reason ImportRefuse last recorded until ImportTakeRefusal hands it
 * over once and empties it. sUser is the IImportUser every question goes through: the studio's
 * boxes unless ImportSetUser installs another.
 */
#include "ImportObjects.h"

#include <strings.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "Core/DatTree.h"
#include "Core/Str.h"
#include "Core/TypedField.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Orb/OrbObjectName.h"
#include "Orb/OrbRefString.h"

namespace Meshport {

using namespace TRV;

// Walks the whole tree on every call and returns the first object of exactly this class whose name
// matches. A null argument gives null.
ROrbObject* FindObjectInFile(ROrbFile* file, const char* name, RClass* objectClass) {
  if (!file || !name || !objectClass) return nullptr;
  for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it) {
    ROrbTreeItem* item = *it;
    if (item->GetClass() != objectClass) continue;
    auto* object = ObjCast<ROrbObject>(item);
    if (object && strcasecmp(object->OrbItemGetName(), name) == 0) return object;
  }
  return nullptr;
}

namespace {

// `name` with its ASCII letters in lower case: the keys compare as strcasecmp does.
std::string FoldedName(const char* name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return folded;
}

}  // namespace

// Where several names fold alike, emplace keeps the first one met, the same object
// FindObjectInFile would return.
CFileObjectIndex::CFileObjectIndex(ROrbFile* file, RClass* objectClass, bool otherClasses) {
  if (!file || !objectClass) return;
  for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it) {
    ROrbTreeItem* item = *it;
    // The test is true for objects of another class, so otherClasses false indexes only
    // objectClass and true indexes everything else.
    if ((item->GetClass() != objectClass) != otherClasses) continue;
    if (auto* object = ObjCast<ROrbObject>(item)) mByName.emplace(FoldedName(object->OrbItemGetName()), object);
  }
}

ROrbObject* CFileObjectIndex::FileObjectFind(const char* name) const {
  if (!name) return nullptr;
  const auto found = mByName.find(FoldedName(name));
  return found == mByName.end() ? nullptr : found->second;
}

// The object is parented under the file, named, given its attributes and marked modified before it
// is returned. A made object that is not an ROrbObject is deleted and null returned.
ROrbObject* ImportNewObject(RClass* objectClass, ROrbFile* file, const char* name) {
  RObject* made = objectClass ? objectClass->New() : nullptr;
  auto* object = ObjCast<ROrbObject>(made);
  if (!object) {
    delete made;
    return nullptr;
  }
  object->OrbItemSetParent(file);
  object->OrbItemSetName(COrbRefString(name));
  object->OrbObjInitAttributes();
  object->OrbObjSetModified();
  return object;
}

// SetReferences runs while existing is still alive, before it is deleted. With no existing object,
// or existing equal to built, nothing is touched.
ROrbObject* ImportInstall(ROrbObject* built, ROrbObject* existing) {
  if (existing && existing != built) {
    existing->SetReferences(built, false);
    delete existing;
  }
  return built;
}

// ';' separates entries, so any ';' inside a name becomes ','. Adding "a;b" then "c" gives
// "a,b;c;", with returns 0 and 1: the 0-based position the answers use.
int32_t CReplaceList::ReplaceListAdd(const char* name) {
  for (const char* p = name; *p; ++p) mText += *p == ';' ? ',' : *p;
  mText += ';';
  return mCount++;
}

namespace {

std::string sRefusal;  // why the running import stopped; "" while nothing was refused

}  // namespace

void ImportRefuse(ELogLevel level, const char* label, const char* format, ...) {
  // Whole: a reason names paths, and a cut one names another file.
  va_list args;
  va_start(args, format);
  const std::string reason = STR_VaString(format, args);
  va_end(args);
  const std::string labelled = label ? std::string(label) + ": " + reason : std::string(reason);
  // Only warning level and more severe, the lower values, carry the alert flag.
  LOG_Write(level, level <= LOG_LEVEL_WARNING ? uint32_t(LOG_FLAG_ALERT) : 0u, ("Meshport: " + labelled).c_str());
  // A box grows with its lines, not with their length: the path and the reason
  // each get one.
  sRefusal = label ? std::string(label) + ":\n" + reason : std::string(reason);
}

// Swapping empties sRefusal, so each reason is handed out once and a later import starts with
// none.
std::string ImportTakeRefusal() {
  std::string reason;
  reason.swap(sRefusal);
  return reason;
}

namespace {

class CStudioBoxes final : public IImportUser {
 public:
  bool UserAskText(const char* caption, const char* initial, const char* prompt, std::string& answer) override {
    const char* text = WIN_InputBox(caption, initial, "%s", prompt);
    if (!text) return false;
    answer = text;
    return true;
  }
  bool UserSelectMany(const char* caption, const char* items, const char* prompt,
                      std::vector<uint32_t>& chosen) override {
    TDatArray<uint32_t> selected;
    if (!WIN_SelectBoxMulti(selected, caption, items, "%s", prompt)) return false;
    // The box numbers its entries from 1.
    chosen.clear();
    for (uint32_t number : selected)
      if (number >= 1) chosen.push_back(number - 1);
    return true;
  }
  bool UserYesNo(const char* caption, const char* text) override { return WIN_YesNoBox(caption, "%s", text); }
  void UserInform(const char* caption, const char* text) override { WIN_OkBox(caption, "%s", text); }
};

CStudioBoxes sStudioBoxes;
IImportUser* sUser = &sStudioBoxes;

}  // namespace

IImportUser* ImportGetUser() { return sUser; }

void ImportSetUser(IImportUser* user) { sUser = user ? user : &sStudioBoxes; }

bool CReplaceList::ReplaceListAsk(std::vector<bool>& chosen) const {
  // Every entry starts unchosen. An empty list returns true without showing a box, and positions
  // past the list are ignored.
  chosen.assign(size_t(mCount), false);
  if (mCount == 0) return true;
  std::vector<uint32_t> selected;
  if (!sUser->UserSelectMany("Replace Objects", mText.c_str(),
                             "The following objects already exist within the file.  "
                             "Please select the objects you wish to REPLACE.",
                             selected))
    return false;
  for (uint32_t position : selected)
    if (position < uint32_t(mCount)) chosen[position] = true;
  return true;
}

const char* ImportPrefixFault(const std::string& prefix) {
  // The returned text lives in this static, so it stays valid only until the next call.
  static std::string reason;
  // A prefix holding a NUL would be cut where the rule reads it.
  if (prefix.find('\0') != std::string::npos) {
    reason = "the prefix holds a control character, which no object's name may hold";
    return reason.c_str();
  }
  const char* fault = ORB_ObjectNamePrefixFault(prefix.c_str());
  if (!fault) return nullptr;
  reason = fault;
  return reason.c_str();
}

namespace {

// What the prefix box asks, read by the kernel's reader of typed values first.
const char* const kPrefixCaption = "Object Prefix";
const TRV::STypedField kPrefixField{0, 0, 0, "object", TRV::EFieldHolds::kPrefix};
// The question is declared during static initialization, before any import can ask it.
const bool sPrefixDeclared = TRV::FIELD_DeclareQuestion(kPrefixCaption, kPrefixField);

}  // namespace

// Repeats until an answer passes or the box is cancelled. A cancelled box or an empty answer
// returns fallback.
std::string ImportAskPrefix(const char* fallback, bool& cancelled) {
  for (;;) {
    std::string answer;
    cancelled =
        !sUser->UserAskText(kPrefixCaption, fallback, "Please select a prefix for the generated objects:", answer);
    if (cancelled || answer.empty()) return fallback;
    TRV::CDatString refusal;
    double unused = 0.0;
    // A NUL would cut the text where the reader reads it: ImportPrefixFault names it.
    const char* fault = answer.find('\0') == std::string::npos &&
                                !TRV::FIELD_Read(kPrefixField, answer.c_str(), unused, refusal)
                            ? *refusal
                            : ImportPrefixFault(answer);
    if (fault) {
      std::string text = fault;
      // The reason starts in lower case, so its first letter is raised to begin the sentence.
      text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
      sUser->UserInform(kPrefixCaption, (text + ".  Please choose another prefix.").c_str());
      continue;
    }
    return answer;
  }
}

// A null path gives an empty prefix.
std::string ImportDefaultPrefix(const char* path) { return path ? STR_FileRoot(path, true) : ""; }

}  // namespace Meshport
