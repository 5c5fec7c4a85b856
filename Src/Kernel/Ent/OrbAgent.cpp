// Agent objects: the data block, compiling on load and import, run-time agents, and
// the import, export and report commands.
#include "Ent/OrbAgent.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Core/Disk.h"
#include "Core/DiskBox.h"
#include "Core/DiskNative.h"
#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/Str.h"
#include "Core/WholeFile.h"
#include "Core/WinApp.h"
#include "Ent/EntScript.h"
#include "Ent/OrbEntAgent.h"
#include "Ent/OrbScripts.h"
#include "Ent/TalGrammar.h"
#include "Orb/ModelBlock.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbScriptsBase.h"
#include "Orb/OrbWorkspace.h"
#include "PlumeParser.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbAgent, ROrbAgentBase, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbAgent)
TRV_IMPLEMENT_CLASS_RECORD(ROrbAgentData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbAgentData)

namespace {

const char* const kTalFilter = "Torva Agent Language (*.tal);*.tal;";

int32_t TextLength(ROrbObject* object) {
  IOrbAttrTable* attributes = object ? object->OrbObjGetAttributes() : nullptr;
  return attributes ? attributes->AttrTableGetIntNamed("TextLength", 0, 0) : 0;
}

// Every object under `folder`, depth first in tree order (an explicit stack: the
// tree comes from folders on disk).
void ForEachObject(ROrbFolder* folder, const std::function<void(ROrbObject*)>& visit) {
  if (!folder) return;
  TDatArray<ROrbTreeItem*> pending;
  pending.AddItem(folder);
  while (!pending.IsEmpty()) {
    ROrbTreeItem* item = pending[pending.GetCount() - 1];
    pending.Remove(pending.GetCount() - 1);
    if (ROrbObject* object = ObjCast<ROrbObject>(item)) {
      visit(object);
      continue;
    }
    // Children pushed last first, so that they come off the stack in order.
    TDatTreeLink<ROrbTreeItem>* children = item->TreeGetChildLink();
    for (TDatTreeLink<ROrbTreeItem>* l = children->prev; l != children; l = l->prev) pending.AddItem(l->item);
  }
}

// Writes `length` bytes of `text` to a new file at `path` through the disk layer's
// save; false when it does not open, or a write or the close fails (the file that
// was there is then left whole). Each failure is logged with its reason, which
// `why` takes as a clause ("the disk is full", "it is a link").
bool WriteFile(const char* path, const char* text, uint32_t length, CDatString& why,
               const win32::FileStamp& known = win32::FileStamp()) {
  IFileWrite* out = DISK_CreateFileWrite(path, known);
  if (!out) {
    why = DISK_GetLastReason();
    LOG_Logf("Unable to export \"%s\": the file cannot be created (%s)", path, *why);
    return false;
  }
  const bool written = out->FileWrite(text, length);
  if (out->FileClose() && written) return true;
  why = DISK_GetLastReason();
  LOG_Logf("Unable to export \"%s\": %s; the file there is left as it was", path, DISK_GetLastError());
  return false;
}

void ImportScriptText(RObject* object) {
  ROrbAgent* agent = ObjCast<ROrbAgent>(object);
  // Run by name, the command asks what its "_Disabled" partner would.
  if (!agent || !ORB_ObjectMayChange(agent, "Import TAL File") || !agent->OrbAgentGetData()) return;
  const char* chosen = DISK_OpenBox(kTalFilter, "Import TAL File", nullptr);
  if (!chosen) return;
  const CDatString path(chosen);
  CDatString text, tooLarge;
  if (!DISK_ReadWholeFile(*path, text, ORB_AGENT_TEXT_MOST_BYTES, &tooLarge)) {
    if (tooLarge.GetLength())
      WIN_OkBox("Import TAL File", "Unable to open file for import:\n%s", *tooLarge);
    else
      WIN_OkBox("Import TAL File", "Unable to open file for import");
    return;
  }
  // The whole file is compiled, by its length: a NUL or 0xFF byte inside it is an
  // error naming its line, not the end of the text.
  CDatString reason;
  if (agent->OrbAgentImportText(*text, text.GetLength(), *path, &reason))
    WIN_OkBox("Import TAL File", "Import complete");
  else if (reason.GetLength())
    WIN_OkBox("Import TAL File", "Unable to process TAL text\n%s", *reason);
  else
    WIN_OkBox("Import TAL File", "Unable to process TAL text");
}

int ImportScriptTextDisabled(RObject* object) {
  ROrbAgent* agent = ObjCast<ROrbAgent>(object);
  return agent && agent->OrbObjRequestModify() ? 0 : 1;
}

void ExportScriptText(RObject* object) {
  ROrbAgent* agent = ObjCast<ROrbAgent>(object);
  // A refused block leaves no text: the export would write nothing of the file's.
  if (!agent || !ORB_ObjectDataUsable(agent, "Export TAL File")) return;
  const char* text = agent->OrbAgentGetText();
  if (!*text) {
    WIN_OkBox("Export TAL File", "This agent has no TAL text to export");
    return;
  }
  CDatString initial;
  initial.Setf("%s.tal", agent->OrbItemGetName());
  // A name typed without an extension takes the one the filter shows, so the open
  // box's filter lists the file.
  const char* chosen = DISK_SaveBox(kTalFilter, "Export TAL File", "tal", *initial);
  if (!chosen) return;
  const CDatString path(chosen);
  CDatString why;
  if (WriteFile(*path, text, uint32_t(std::strlen(text)), why))
    WIN_OkBox("Export TAL File", "Export complete");
  else
    WIN_OkBox("Export TAL File", "Unable to open file for export: %s", *why);
}

// At most this many paths are named in one box or line; the rest are counted.
constexpr uint32_t kListedPaths = 10;

CDatString PathList(const TDatArray<CDatString>& paths) {
  CDatString list;
  for (uint32_t i = 0; i < paths.GetCount() && i < kListedPaths; ++i) list.Appendf("\n%s", *paths[i]);
  if (paths.GetCount() > kListedPaths) list.Appendf("\n... and %u more", unsigned(paths.GetCount() - kListedPaths));
  return list;
}

void MegaAgentExportScriptText(RObject* object) {
  ROrbFolder* folder = ObjCast<ROrbFolder>(object);
  if (!folder) return;
  const char* chosen = DISK_DirBox("Choose Export Folder");
  if (!chosen) return;
  const CDatString dir(chosen);
  std::vector<SAgentExportFile> files;
  AGENT_PlanExport(folder, *dir, files);
  // Files a person has in that folder are replaced only once they said so, as
  // every save over a file asks first; one question for the whole export.
  TDatArray<CDatString> there;
  for (const SAgentExportFile& file : files)
    if (file.there) there.AddItem(file.path);
  bool replace = true;
  if (!there.IsEmpty())
    replace = WIN_YesNoBox("Export All Agent Scripts",
                           "These files are already there:%s\n\nDo you want to replace them?\n\nYes replaces them "
                           "all; No writes none of them (the other scripts are written).",
                           *PathList(there));
  TDatArray<CDatString> written, failed, reasons;
  AGENT_ExportFiles(files, replace, &written, &failed, &reasons);
  CDatString line;
  line.Setf("Export All Agent Scripts: %u file(s) written to \"%s\"", unsigned(written.GetCount()), *dir);
  if (!written.IsEmpty()) line.Appendf(":%s", *PathList(written));
  if (!replace) line.Appendf("\n%u file(s) already there left as they were", unsigned(there.GetCount()));
  LOG_Logf("%s", *line);
  if (failed.IsEmpty()) return;
  // One box for the whole export, naming the first files that were not written
  // and why.
  constexpr uint32_t kListed = 10;
  CDatString list;
  for (uint32_t i = 0; i < failed.GetCount() && i < kListed; ++i)
    list.Appendf("\n%s: %s", *failed[i], i < reasons.GetCount() ? *reasons[i] : "");
  if (failed.GetCount() > kListed) list.Appendf("\n... and %u more", unsigned(failed.GetCount() - kListed));
  WIN_OkBox("Export TAL File", "Unable to open file for export%s", *list);
}

void MegaNotifyDump(RObject* object) { AGENT_NotifyDump(ObjCast<ROrbFolder>(object)); }

void MegaUnrealAttributeRefDump(RObject* object) { AGENT_AttributeRefDump(ObjCast<ROrbFolder>(object)); }

const bool sOrbAgentRegistered = [] {
  RClass* agent = ROrbAgent::StaticGetClass();
  agent->RegisterCommand(reinterpret_cast<void*>(&ImportScriptText), "void", "ImportScriptText", "()");
  agent->RegisterCommand(reinterpret_cast<void*>(&ImportScriptTextDisabled), "int", "ImportScriptText_Disabled", "()");
  agent->RegisterCommand(reinterpret_cast<void*>(&ExportScriptText), "void", "ExportScriptText", "()");
  RClass* folder = ROrbFolder::StaticGetClass();
  folder->RegisterCommand(reinterpret_cast<void*>(&MegaAgentExportScriptText), "void", "MegaAgentExportScriptText", "()");
  folder->RegisterCommand(reinterpret_cast<void*>(&MegaNotifyDump), "void", "MegaNotifyDump", "()");
  folder->RegisterCommand(reinterpret_cast<void*>(&MegaUnrealAttributeRefDump), "void", "MegaUnrealAttributeRefDump", "()");
  return true;
}();

}  // namespace

void ROrbAgent::StaticClassInit() {
  ROrbObjectClass* c = sClass;
  c->OrbObjClassSetTypeName("OrbAgent");
  c->OrbObjClassSetLabelText("Entity Script Agent");
  c->OrbObjClassSetDescription(
      "These objects contain a rule tree used to determine a set of entity\n"
      "script processes to use based on a small set of input values.\n"
      "The agent acts as an intermediary between a client application\n"
      "and an entity's script processes, translating only a few pieces of\n"
      "input data into choices within a potentially large set of usable\n"
      "entity scripts.\n");
  c->OrbObjClassSetDataClass(ROrbAgentData::StaticGetClass());
  c->OrbObjClassSetImage(136, LIB_GetLibraryHandle());
  COrbAgentScript::StaticGetParser();
}

void ROrbAgentData::StaticClassInit() {
  sClass->OrbObjDataClassSetVersion(1);
  // Compiled scripts and the agents bound to them stay while the workspace is open.
  sClass->OrbObjDataClassSetFlushable(false);
}

ROrbAgent::~ROrbAgent() {
  // Run-time agents hold the script; they are left bound to nothing, ticking false.
  const TDatArray<IOrbAgentScriptUser*> users(mScript.GetUsers());
  for (IOrbAgentScriptUser* user : users)
    if (auto* agent = dynamic_cast<COrbEntAgent*>(user)) agent->Bind(nullptr, agent->EntAgentGetEntity());
  for (IOrbAgentScriptUser* user : users) mScript.RemoveUser(user);
}

namespace {

void LockTextLength(IOrbAttrTable* table) {
  const uint32_t handle = table ? table->AttrTableFind("TextLength", 0) : 0;
  if (handle) table->AttrTableSetFlags(handle, table->AttrTableGetFlags(handle) | IOrbAttrTable::ATTR_FLAG_PROTECTED);
}

}  // namespace

void ROrbAgent::OrbObjInitAttributes() {
  ROrbAgentBase::OrbObjInitAttributes();
  LockTextLength(OrbObjGetAttributes());
}

ROrbAgentData* ROrbAgent::OrbAgentGetData() { return ObjCast<ROrbAgentData>(OrbObjGetData(false)); }

const char* ROrbAgent::OrbAgentGetText() {
  ROrbAgentData* data = OrbAgentGetData();
  return data ? *data->text : "";
}

IEntAgent* ROrbAgent::OrbAgentCreateEntAgent(REntEntity* entity, TDatArray<COrbRefString>& channels) {
  OrbObjGetData(false);
  if (mScript.GetActions().IsEmpty()) return nullptr;
  COrbEntAgent* agent = COrbEntAgent::Create(&mScript, entity, channels);
  if (agent->GetScript() != &mScript) {
    agent->EntAgentRelease();
    return nullptr;
  }
  return agent;
}

bool ROrbAgent::OrbAgentImportText(const char* text, uint32_t length, const char* name, CDatString* reason) {
  if (reason) *reason = nullptr;
  ROrbAgentData* data = OrbAgentGetData();
  if (!data || !text) return false;
  // Taken by its length: the bytes given are not read past. The parser reads to a
  // NUL, so it is given a copy that ends there.
  const std::string whole(text, length);
  {
    COrbAgentScript scratch;
    if (!scratch.Compile(whole.c_str(), length, name)) {
      if (reason) *reason = scratch.GetLastError();
      return false;
    }
  }
  data->text.SetCount(length + 1);
  std::memcpy(data->text.GetData(), whole.data(), length);
  data->text[length] = 0;
  mScript.Compile(*data->text, length, name);
  if (IOrbAttrTable* attributes = OrbObjGetAttributes()) {
    attributes->AttrTableSetIntNamed("TextLength", 0, int32_t(length));
    LockTextLength(attributes);
  }
  OrbObjSetModified();
  return true;
}

bool ROrbAgentData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  if (!file || version != 1) return false;
  ROrbAgent* agent = ObjCast<ROrbAgent>(OrbObjDataGetObject());
  const int32_t length = TextLength(agent);
  text.Clear();
  if (length == 0) return true;
  const uint32_t left = file->FileSize() > file->FileTell() ? file->FileSize() - file->FileTell() : 0;
  // The block is the text and nothing else: bytes past it would be lost by a save,
  // and are damage (checked before the text is compiled into the agent).
  if (length < 0 || uint32_t(length) != left) {
    ORB_LogBlockRefused("ROrbAgentData", STR_Va("a text of %d bytes in a block of %u", int(length), unsigned(left)));
    return false;
  }
  TDatArray<char> bytes;
  bytes.SetCount(uint32_t(length) + 1);
  if (!file->FileRead(bytes.GetData(), uint32_t(length))) return false;
  bytes[uint32_t(length)] = 0;
  // The writer pads a text shorter than its recorded length with NUL bytes; any
  // other NUL or a 0xFF byte is damage. Such a block is refused whole (and kept as
  // it came, so a save writes it back), not compiled up to the byte and saved cut.
  uint32_t used = uint32_t(length);
  while (used > 0 && bytes[used - 1] == 0) --used;
  int line = 0, column = 0;
  if (const char* stray = COrbAgentScript::StaticFindStrayByte(bytes.GetData(), used, line, column)) {
    LOG_Warnf("ROrbAgent::OrbObjDataLoad: %s(%d) : syntax error(%d) : %s; the text is not used",
              agent ? agent->OrbItemGetName() : "Unnamed", line, column, stray);
    return false;
  }
  text.Append(bytes.GetData());
  if (agent && !agent->OrbAgentGetScript().Compile(*text, agent->OrbItemGetName()))
    LOG_Logf("ROrbAgent::OrbObjDataLoad: Unable to process TAL text");
  return true;
}

bool ROrbAgentData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable*) {
  // Exactly the recorded length; a text shorter than it is padded with zeros rather
  // than read past.
  const int32_t length = TextLength(OrbObjDataGetObject());
  return DISK_WriteFixedBlock(file, text, length > 0 ? uint32_t(length) : 0);
}

CDatString AGENT_PlainFileName(const char* name) {
  CDatString plain;
  const char* p = name ? name : "";
  while (*p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (p[0] == '.' && p[1] == '.') {
      plain.Append("_");
      p += 2;
      continue;
    }
    char out[2] = {char(c), 0};
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') out[0] = '_';
    plain.Append(out);
    ++p;
  }
  if (plain.GetLength() == 0) plain.Append("_");
  return plain;
}

void AGENT_PlanExport(ROrbFolder* folder, const char* dir, std::vector<SAgentExportFile>& files) {
  files.clear();
  std::map<std::string, size_t> byName;  // the path in small letters: its place in `files`
  ForEachObject(folder, [&](ROrbObject* object) {
    ROrbAgent* agent = ObjCast<ROrbAgent>(object);
    if (!agent) return;
    const char* text = agent->OrbAgentGetText();
    if (!*text) return;
    CDatString path;
    path.Setf("%s/%s.tal", dir, *AGENT_PlainFileName(agent->OrbItemGetName()));
    std::string key(*path);
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    const auto found = byName.find(key);
    if (found != byName.end()) {
      files[found->second].text = text;
      return;
    }
    SAgentExportFile file{path, text, false, win32::FileStamp()};
    // The file the save would replace, as the disk spells it.
    char native[DISK_NATIVE_PATH_SIZE];
    struct stat st;
    if (DISK_ResolveForCreate(*path, native) && lstat(native, &st) == 0 && !S_ISDIR(st.st_mode)) {
      file.there = true;
      file.path = native;
      file.seen = win32::FileStamp::Of(native);
    }
    byName.emplace(key, files.size());
    files.push_back(file);
  });
}

uint32_t AGENT_ExportFiles(const std::vector<SAgentExportFile>& files, bool replace, TDatArray<CDatString>* written,
                           TDatArray<CDatString>* failed, TDatArray<CDatString>* reasons) {
  uint32_t count = 0;
  for (const SAgentExportFile& file : files) {
    if (file.there && !replace) continue;
    CDatString why;
    if (WriteFile(*file.path, file.text, uint32_t(std::strlen(file.text)), why, file.seen)) {
      ++count;
      if (written) written->AddItem(file.path);
    } else {
      if (failed) failed->AddItem(file.path);
      if (reasons) reasons->AddItem(why);
    }
  }
  return count;
}

void AGENT_NotifyDump(ROrbFolder* folder) {
  ForEachObject(folder, [](ROrbObject* object) {
    ROrbScriptsBase* scripts = ObjCast<ROrbScriptsBase>(object);
    if (!scripts) return;
    for (uint32_t s = 0; s < scripts->EntScriptGroupGetScriptCount(); ++s) {
      IEntScript* script = scripts->EntScriptGroupGetScript(s);
      IOrbAttrTable* attributes = script ? script->EntScriptGetAttributes() : nullptr;
      if (!attributes) continue;
      uint32_t count = 0;
      CDatString refusal;
      if (!SCRIPTS_NotifyCount(attributes, script->EntScriptGetName(), count, refusal))
        LOG_Logf("%s; its notifications are not listed.", *refusal);
      for (uint32_t i = 0; i < count; ++i) {
        const char* text = attributes->AttrTableGetStringNamed("NotifyText", i, "");
        if (text && *text) LOG_Logf("SCNOTIFY: %s", text);
      }
    }
  });
  ForEachObject(folder, [](ROrbObject* object) {
    ROrbAgent* agent = ObjCast<ROrbAgent>(object);
    if (!agent) return;
    const char* text = agent->OrbAgentGetText();
    if (!*text) return;
    PLUME::IPrsNode* root = COrbAgentScript::StaticParse(text, nullptr, nullptr, nullptr);
    if (!root) return;
    // Depth first in child order, with an explicit stack: statement lists nest deep.
    TDatArray<PLUME::IPrsNode*> pending;
    pending.AddItem(root);
    while (!pending.IsEmpty()) {
      PLUME::IPrsNode* node = pending[pending.GetCount() - 1];
      pending.Remove(pending.GetCount() - 1);
      if (!node) continue;
      if (node->GetType() == TAL_NODE_Notify && TAL_IsLeaf(node->GetChild(1), TAL_NODE_String)) {
        const PLUME::SLexToken* token = node->GetChild(1)->GetToken();
        // The quoted text without its quotes.
        LOG_Logf("AGNOTIFY: %.*s", int(token->length > 2 ? token->length - 2 : 0), token->text + 1);
      }
      for (int32_t i = node->GetChildCount() - 1; i >= 0; --i) pending.AddItem(node->GetChild(i));
    }
    root->Release();
  });
}

void AGENT_AttributeRefDump(ROrbFolder* folder) {
  ForEachObject(folder, [](ROrbObject* object) {
    if (!ObjCast<ROrbBlueprintBase>(object)) return;
    IOrbAttrTable* attributes = object->OrbObjGetAttributes();
    if (!attributes) return;
    for (const char* name : {"AttachStaticMesh", "AttachParticle"}) {
      const uint32_t count = attributes->AttrTableGetIndexCount(name);
      for (uint32_t i = 0; i < count; ++i) {
        const char* value = attributes->AttrTableGetStringNamed(name, i, "");
        if (value && *value) LOG_Logf("%s %s", name, value);
      }
    }
  });
}

}  // namespace TRV
