// ROrbAgent: the workspace object whose data block is a TAL text, and which keeps
// the compiled form of that text (one COrbAgentScript) and makes run-time agents of
// it for entities.
//
// The text is compiled when the data block loads and when a text is imported;
// every run-time agent made from the object is rebound by each compile. Destroying
// the object binds those agents to nothing first, so none keeps its script.
//
// Data block, version 1: exactly "TextLength" bytes of text (the object's integer
// attribute), no header, no NUL. A ".tal" file is the text's bytes likewise.
#pragma once

#include <cstdint>
#include <vector>

#include "win32/FileStamp.h"
#include "Core/DatString.h"
#include "Ent/OrbAgentScript.h"
#include "Orb/OrbEntityBases.h"
#include "Orb/OrbObject.h"

namespace TRV {

class ROrbFolder;

// The largest agent text imported from a file: a character's agent is a few
// hundred lines; this is thousands of times that.
constexpr uint64_t ORB_AGENT_TEXT_MOST_BYTES = uint64_t(16) << 20;

class ROrbAgentData : public ROrbObjectData {
  TRV_DECLARE_CLASS(ROrbAgentData, ROrbObjectDataClass)

 public:
  ROrbAgentData() = default;
  ~ROrbAgentData() override = default;

  // Reads "TextLength" bytes and compiles them into the owning agent's script
  // ("ROrbAgent::OrbObjDataLoad: Unable to process TAL text" when that fails; still
  // true). False for a null stream, a version other than 1, a negative length or a
  // block of another length (logged; the file keeps its bytes).
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  // Writes exactly "TextLength" bytes of the text; false for a null stream.
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  // The text followed by its NUL; empty when the agent has none.
  CDatString text;
};

class ROrbAgent : public ROrbAgentBase {
  TRV_DECLARE_CLASS(ROrbAgent, ROrbObjectClass)

 public:
  ROrbAgent() = default;
  // Binds every run-time agent of the script to nothing before the script goes.
  ~ROrbAgent() override;
  ROrbAgent(const ROrbAgent&) = delete;
  ROrbAgent& operator=(const ROrbAgent&) = delete;

  // Loads the data when needed; null when the script has no actions. The caller owns
  // the agent and ends it with EntAgentRelease.
  IEntAgent* OrbAgentCreateEntAgent(REntEntity* entity, TDatArray<COrbRefString>& channels) override;

  COrbAgentScript& OrbAgentGetScript() { return mScript; }
  // Locks "TextLength" against edits in the attribute lists: it is the size of the
  // data block, which the object keeps itself; a typed one would have a save write
  // that many bytes (two gigabytes of padding for 2147483647).
  void OrbObjInitAttributes() override;
  // The loaded data, or null.
  ROrbAgentData* OrbAgentGetData();
  // The text without its NUL; "" when there is none.
  const char* OrbAgentGetText();

  // Replaces the text by `text` (`length` bytes, named `name` in messages) when it
  // compiles: the script is compiled anew, "TextLength" set and the object marked
  // modified. False, with nothing changed, when it does not compile (a NUL or 0xFF
  // byte among the `length` bytes included) or there is no data; `reason`, when
  // given, then receives the compile's warning ("" when there was no data).
  bool OrbAgentImportText(const char* text, uint32_t length, const char* name, CDatString* reason = nullptr);

 private:
  COrbAgentScript mScript;
};

// The object name `name` made a plain file name: path separators, "..", drive
// colons and control characters become '_'; an empty name becomes "_".
CDatString AGENT_PlainFileName(const char* name);

// One file an export of agents writes.
struct SAgentExportFile {
  CDatString path;   // where it goes; a file already there is named as the disk spells it
  const char* text;  // the agent's text, valid while the agent lives and is not changed
  bool there;        // a file (or a link) had that name, in any letters, when the export was planned
  // That file as it was then, which the person was asked about: the export
  // replaces it only while it is so (another program's change since is asked about).
  win32::FileStamp seen;
};

// The files an export of every agent with a text under `folder` (depth first, in
// tree order) to "<dir>/<plain name>.tal" writes, in that order: one per name,
// letter case aside, since the disk layer takes such names for one file; of two
// agents of one name the later gives the text. Nothing is written.
void AGENT_PlanExport(ROrbFolder* folder, const char* dir, std::vector<SAgentExportFile>& files);

// Writes the planned `files`, each through the disk layer's save, leaving those
// that were there unless `replace`. A file that does not open or cannot be written
// whole is passed over, the file there left as it was, logged and (with `failed`)
// added to `failed`, and why (with `reasons`, a clause such as "the disk is full")
// to `reasons` at the same index; each written one is added to `written` (when
// given). Returns the number of files written.
uint32_t AGENT_ExportFiles(const std::vector<SAgentExportFile>& files, bool replace,
                           TDatArray<CDatString>* written = nullptr, TDatArray<CDatString>* failed = nullptr,
                           TDatArray<CDatString>* reasons = nullptr);

// Logs "SCNOTIFY: %s" for every notification text of the scripts under `folder`,
// then "AGNOTIFY: %s" for every quoted notify text of the agents' texts.
void AGENT_NotifyDump(ROrbFolder* folder);

// Logs "AttachStaticMesh %s" and "AttachParticle %s" for the non-empty values of
// those attributes of every blueprint under `folder`.
void AGENT_AttributeRefDump(ROrbFolder* folder);

}  // namespace TRV
