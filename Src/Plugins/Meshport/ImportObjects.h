// What both importers do with the objects of the .orb file they import into:
// finding an existing object of a name and class, making a new object the one way
// every import makes them, handing a replaced object's references to its
// replacement, and the "Replace Objects" list both show.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Class.h"
#include "Core/Log.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbObject.h"

namespace Meshport {

// The first object of the file's item list (its children, first to last) whose
// class is exactly `objectClass` (a derived class does not count) and whose name
// equals `name` without regard to case; null when the file, the name or the class
// is null or nothing matches.
TRV::ROrbObject* FindObjectInFile(TRV::ROrbFile* file, const char* name, TRV::RClass* objectClass);

// FindObjectInFile for many names at once: the file's objects of one class
// indexed by their names (letter case ignored) when it is made, so that each look-up
// costs the same however many objects the file holds. The first object of a name
// in the item list is the one found, as FindObjectInFile finds it. Objects added
// to or removed from the file afterwards are not seen.
class CFileObjectIndex {
 public:
  // With `otherClasses`, the index holds the file's objects of every class but
  // `objectClass` instead.
  CFileObjectIndex(TRV::ROrbFile* file, TRV::RClass* objectClass, bool otherClasses = false);
  CFileObjectIndex(const CFileObjectIndex&) = delete;
  CFileObjectIndex& operator=(const CFileObjectIndex&) = delete;

  // The object named `name`, or null.
  TRV::ROrbObject* FileObjectFind(const char* name) const;

 private:
  std::unordered_map<std::string, TRV::ROrbObject*> mByName;  // keys in lower case
};

// Makes an object of `objectClass` through its factory, then, in this order: links
// it into `file`, names it `name`, lets it create its standard attributes and flags
// it as modified. Null (nothing made) when the class has no factory or does not
// make an ROrbObject. The file owns the object.
TRV::ROrbObject* ImportNewObject(TRV::RClass* objectClass, TRV::ROrbFile* file, const char* name);
template <typename T>
T* ImportNew(TRV::ROrbFile* file, const char* name) {
  return static_cast<T*>(ImportNewObject(T::StaticGetClass(), file, name));
}

// Puts `built` in the place of `existing` (when there is one): every reference to
// `existing` moves to `built` without telling the reference owners, then `existing`
// is destroyed. Returns `built`.
TRV::ROrbObject* ImportInstall(TRV::ROrbObject* built, TRV::ROrbObject* existing);

// The replace choice: entries are the names of existing objects, in list order. A
// ';' inside a name would split it into two entries of the box and shift every
// later position, so the box shows it as ','.
class CReplaceList {
 public:
  // Adds a name; returns its position (from 0).
  int32_t ReplaceListAdd(const char* name);
  bool ReplaceListIsEmpty() const { return mCount == 0; }
  // The box's item text: each name followed by ';'.
  const std::string& ReplaceListText() const { return mText; }
  // Shows "Replace Objects" when the list is not empty. False when the box was
  // cancelled; otherwise `chosen` holds one flag per listed name (none chosen for
  // an empty list).
  bool ReplaceListAsk(std::vector<bool>& chosen) const;

 private:
  std::string mText;
  int32_t mCount = 0;
};

// How the importers ask the user. The default puts up the studio's boxes (the
// WIN_ boxes over the main window); a fuzzer, which must not pay for windows and
// their pixels on every input, installs answers of its own.
class IImportUser {
 public:
  // A text box; false when cancelled, else true with the edited text in `answer`.
  virtual bool UserAskText(const char* caption, const char* initial, const char* prompt, std::string& answer) = 0;
  // A multiple-selection box over the ';'-separated `items`; false when cancelled,
  // else true with the chosen positions (from 0, ascending) in `chosen`.
  virtual bool UserSelectMany(const char* caption, const char* items, const char* prompt,
                              std::vector<uint32_t>& chosen) = 0;
  // A Yes/No box showing `text` as it is; true for Yes.
  virtual bool UserYesNo(const char* caption, const char* text) = 0;
  // An OK box showing `text` as it is.
  virtual void UserInform(const char* caption, const char* text) = 0;

 protected:
  ~IImportUser() = default;
};
// The current way of asking; never null.
IImportUser* ImportGetUser();
// Installs `user` (not owned); null puts the studio's boxes back.
void ImportSetUser(IImportUser* user);

// Stops an import for a reason the user is told: the line "Meshport: <label>:
// <reason>" (without "<label>: " for a null label) goes to the log at `level` (a
// warning alerts, as LOG_Warnf does), and the label and the reason, each on a
// line of its own, are kept for the import command's "Import aborted." box. A
// later refusal replaces an earlier one.
void ImportRefuse(TRV::ELogLevel level, const char* label, const char* format, ...) TRV_PRINTF(3, 4);
// The reason kept by the last ImportRefuse since the last call; "" when none. Clears it.
std::string ImportTakeRefusal();

// The prefix box ("Object Prefix"), proposing `fallback`. The answer when it is not
// empty, else `fallback`; `cancelled` tells whether the box was cancelled (the
// fallback is then returned). The answer is read by the kernel's reader of typed
// values (Core/TypedField.h: the box is declared there as the start of object
// names), then by ImportPrefixFault: a prefix either refuses is refused in an OK
// box saying so, and the box asks again.
std::string ImportAskPrefix(const char* fallback, bool& cancelled);

// Why no object could be named with `prefix` at its start (a character no
// object's name may hold, or a blank first: ORB_ObjectNamePrefixFault), in words
// for a box; null when it may.
const char* ImportPrefixFault(const std::string& prefix);

// The file's name without folder and extension ("Dude" for "/art/Dude.psk" and for
// "C:\art\Dude.psk"); "" for null.
std::string ImportDefaultPrefix(const char* path);

}  // namespace Meshport
