// "BatchImportVisemeText" on a scripts object: many lip-sync files at once, each into
// the curve object of its name in the scripts object's file, with a script of the
// same name that plays it on a chosen set of viseme poses (and plays the file's
// sound beside it in the editor).
#include <strings.h>

#include <cmath>
#include <string>
#include <vector>

#include "Abilities/OrbLipsyncCurve.h"
#include "Core/DiskBox.h"
#include "Core/Log.h"
#include "Core/RefPtr.h"
#include "Core/Str.h"
#include "Core/TypedField.h"
#include "Core/WinApp.h"
#include "Core/WholeFile.h"
#include "Core/WinBoxes.h"
#include "Ent/OrbScripts.h"
#include "Orb/OrbBoneFrames.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbObjectName.h"

namespace TRV {

namespace {

typedef ROrbScriptsData::CScript CScript;
typedef ROrbScriptsData::SScriptItem SScriptItem;

const char* const kCaption = "Batch import viseme text";
// The prefix each curve's and script's name begins with: none, or the start of a
// name (a blank or a control character there would begin every one of them).
const char* const kPrefixCaption = "Object & Script Prefix";
const STypedField kPrefixField{0, 0, 0, "object", EFieldHolds::kPrefix};
const bool sPrefixDeclared = FIELD_DeclareQuestion(kPrefixCaption, kPrefixField);
// The most files the closing box names among those not imported.
constexpr size_t kLeftOutShown = 10;

// The bone-frames object the previous batch import used, offered first the next
// time; made on first use and kept for the life of the library.
CRefPtr& LastVisemeBoneFrames() {
  static CRefPtr* last = new CRefPtr();
  return *last;
}

bool IsBoneFrames(RObject* entry) { return ObjCast<ROrbBoneFrames>(entry) != nullptr; }

// The script's frame count of a curve length: truncated toward zero as an unsigned
// 32-bit count (lengths below 0, or not a number, give 0).
float ScriptFrames(float length) {
  if (!(length > 0.0f)) return 0.0f;
  if (length >= 4294967296.0f) return 4294967295.0f;
  return float(uint32_t(length));
}

AClass::IParamValue* FirstValue(SScriptItem* item, const char* name) {
  AClass::IParam* param = item->params.ParamListFindNamed(name);
  return param ? param->ParamGetValue(0, true) : nullptr;
}

// The lip-sync curve named `name` (letter case ignored) among `file`'s children,
// the first one in order; null when none.
ROrbLipsyncCurve* FindCurve(ROrbFile* file, const char* name) {
  for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it) {
    ROrbLipsyncCurve* curve = ObjCast<ROrbLipsyncCurve>(*it);
    if (curve && strcasecmp(curve->OrbItemGetName(), name) == 0) return curve;
  }
  return nullptr;
}

// Replaces every script named `name` in `data` by one script that plays `curve` on
// `bones`, with `sound` (may be null) playing the curve's file beside it.
void MakeScript(ROrbScripts* scripts, ROrbScriptsData* data, const char* name, ROrbLipsyncCurve* curve,
                ROrbBoneFrames* bones, AClass* sound, const char* path) {
  const COrbRefString wanted(name);
  for (uint32_t i = data->ScriptsGetCount(); i-- > 0;)
    if (data->ScriptsGet(i)->ScriptGetNameRef() == wanted) data->ScriptsRemove(i);

  const CLipsyncCurve& parsed = curve->OrbLipsyncGetData()->curve;
  const float frames = ScriptFrames(parsed.GetLength());
  CScript* script = data->ScriptsAppend(name);
  script->ScriptSetFrameRate(parsed.GetRate());
  script->ScriptSetFrameCount(frames);

  script->ScriptEditBegin();
  SScriptItem* lipsync = script->ScriptAddItem();
  lipsync->ItemSetClass(AClass::StaticFindAbilityClass(COrbRefString("ApplyLipsyncCurve")));
  if (AClass::IParamValue* v = FirstValue(lipsync, "LipsyncCurve")) v->ValueSetObject(curve);
  if (AClass::IParamValue* v = FirstValue(lipsync, "VisemeBoneFrames")) v->ValueSetObject(bones);
  if (AClass::IParamValue* v = FirstValue(lipsync, "RateMultiplier")) v->ValueSetFloat(1.0f);
  if (AClass::IParamValue* v = FirstValue(lipsync, "StartFrame")) v->ValueSetFloat(0.0f);
  if (sound) {
    SScriptItem* play = script->ScriptAddItem();
    play->ItemSetClass(sound);
    play->thread = 1;
    if (AClass::IParamValue* v = FirstValue(play, "SoundFileName")) v->ValueSetText(STR_FileForcedExt(path, "wav"));
    if (frames > 1.0f) {
      // An empty item at the last frame makes the sound's track as long as the curve.
      SScriptItem* end = script->ScriptAddItem();
      end->startFrame = frames - 1.0f;
      end->thread = 1;
    }
  }
  script->ScriptEditEnd();
  script->BuildThreadInfo();
  scripts->OrbObjSetModified();
}

void BatchImportVisemeText(RObject* object) {
  ROrbScripts* scripts = ObjCast<ROrbScripts>(object);
  // Run by name, the command asks what its "_Disabled" partner would.
  if (!scripts || !ORB_ObjectMayChange(scripts, kCaption)) return;
  ROrbScriptsData* data = scripts->OrbScriptsGetData();
  // The curves go into the scripts object's file: without one there is nowhere.
  ROrbFile* file = scripts->OrbObjGetFile();
  if (!data || !file) return;

  if (!WIN_YesNoBox(kCaption,
                    "This command will add/replace a set of viseme curve objects in the parent orb file\n"
                    "from a list of viseme curve text files, and then add/replace corresponding scripts\n"
                    "within this scripts object.  The names of the viseme curve objects and the scripts\n"
                    "will be taken from the names of the imported files.\n\n"
                    "Any existing viseme curves in the file and/or any existing scripts matching one of\n"
                    "these names will be replaced automatically; you will not be asked for confirmation.\n\n"
                    "Are you sure you want to continue?"))
    return;
  if (!DISK_OpenBoxMulti(LIPSYNC_FILE_FILTER, "Import Files", nullptr)) return;
  // The chosen names live only until the next file dialog: take them now.
  TDatArray<CDatString> paths;
  while (const char* path = DISK_OpenBoxMultiGet()) paths.AddItem(CDatString(path));

  RObject* chosen = nullptr;
  CRefPtr& last = LastVisemeBoneFrames();
  ED_WorkspaceBox(chosen, "Viseme Bone Frames", nullptr, last.GetObject(), &IsBoneFrames, 8,
                  "Please select a viseme bone frames object to use in the generated scripts:");
  ROrbBoneFrames* bones = ObjCast<ROrbBoneFrames>(chosen);
  if (!bones) {
    WIN_OkBox(kCaption, "A viseme bone frames object was not specified.  Import aborted.");
    return;
  }
  last.Set(bones);

  CDatString prefix;
  if (double unused = 0.0; !FIELD_Ask(kPrefixField, kPrefixCaption, STR_FileRoot(file->OrbItemGetName(), true),
                                      "Please select a prefix for the generated objects and scripts:", prefix, unused))
    return;
  AClass* sound = ObjCast<AClass>(RClass::StaticGetClassNamed("APlaySound"));

  // The files left out, each with why, for the closing box.
  std::vector<std::string> leftOut;
  uint32_t given = 0;
  for (const CDatString& path : paths) {
    if (path.GetLength() == 0) continue;
    ++given;
    CDatString bytes, tooLarge;
    if (!DISK_ReadWholeFile(*path, bytes, LIPSYNC_TEXT_MOST_BYTES, &tooLarge)) {
      if (tooLarge.GetLength())
        LOG_Logf("BatchImportVisemeText: Unable to open file \"%s\" for import: %s", *path, *tooLarge);
      else
        LOG_Logf("BatchImportVisemeText: Unable to open file \"%s\" for import", *path);
      leftOut.push_back(std::string(*path) + ": " + (tooLarge.GetLength() ? *tooLarge : "the file cannot be opened"));
      continue;
    }
    // A text that does not parse is left out before anything is made for it: no
    // empty curve stays behind.
    CDatString reason;
    if (!CLipsyncCurve().LoadVisemeText(*bytes, bytes.GetLength(), LIPSYNC_IsSyncPath(*path), &reason)) {
      LOG_Logf("BatchImportVisemeText: Unable to process \"%s\" viseme text: %s", *path, *reason);
      leftOut.push_back(std::string(*path) + ": its viseme text cannot be processed: " + *reason);
      continue;
    }
    CDatString name;
    name.Setf("%s%s", *prefix, STR_FileRoot(*path, true));

    ROrbLipsyncCurve* curve = FindCurve(file, *name);
    // A new curve takes a name the rule of object names allows and no other object
    // of the file has: the import would otherwise put a second object of it there.
    if (const char* refused = curve ? nullptr : ORB_ObjectNameRefused(file, *name)) {
      LOG_Logf("BatchImportVisemeText: \"%s\" is not imported: %s", *path, refused);
      leftOut.push_back(std::string(*path) + ": " + refused);
      continue;
    }
    if (!curve) {
      // A new object asks nobody's leave.
      curve = static_cast<ROrbLipsyncCurve*>(ROrbLipsyncCurve::StaticNew());
      curve->OrbItemSetParent(file);
      curve->OrbItemSetName(COrbRefString(*name));
      curve->OrbObjInitAttributes();
      curve->OrbObjSetModified();
    } else if (!curve->OrbObjRequestModify()) {
      LOG_Logf("BatchImportVisemeText: Not permitted to modify \"%s\"", *name);
      const CDatString why = curve->OrbObjGetDataRefusal();
      leftOut.push_back(std::string(*path) + ": " +
                        (why.GetLength() ? *why : "the curve \"" + std::string(*name) + "\" may not be changed"));
      continue;
    }
    if (!curve->OrbLipsyncImport(*bytes, bytes.GetLength(), *path, &reason)) {
      LOG_Logf("BatchImportVisemeText: Unable to process \"%s\" viseme text: %s", *path, *reason);
      leftOut.push_back(std::string(*path) + ": its viseme text cannot be processed: " + *reason);
      continue;
    }
    MakeScript(scripts, data, *name, curve, bones, sound, *path);
  }
  if (leftOut.empty()) {
    WIN_OkBox(kCaption, "Import complete.");
    return;
  }
  // The box names the files that were not imported, the first of them when there
  // are many; the log names every one.
  std::string text = "Imported " + std::to_string(given - leftOut.size()) + " of " + std::to_string(given) +
                     " files. Not imported:\n";
  const size_t shown = leftOut.size() < kLeftOutShown ? leftOut.size() : kLeftOutShown;
  for (size_t i = 0; i < shown; ++i) text += "\n" + leftOut[i];
  if (shown < leftOut.size())
    text += "\n... and " + std::to_string(leftOut.size() - shown) + " more files (the log names each)";
  WIN_OkBox(kCaption, "%s", text.c_str());
}

int BatchImportVisemeTextDisabled(RObject* object) {
  ROrbScripts* scripts = ObjCast<ROrbScripts>(object);
  return scripts && scripts->OrbObjRequestModify() ? 0 : 1;
}

}  // namespace

void LIPSYNC_RegisterBatchCommands() {
  static const bool registered = [] {
    RClass* scripts = ROrbScripts::StaticGetClass();
    scripts->RegisterCommand(&BatchImportVisemeText, "void", "BatchImportVisemeText", "()");
    scripts->RegisterCommand(&BatchImportVisemeTextDisabled, "int", "BatchImportVisemeText_Disabled", "()");
    return true;
  }();
  (void)registered;
}

}  // namespace TRV
