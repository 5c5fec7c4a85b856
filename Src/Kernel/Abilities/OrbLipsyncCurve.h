// ROrbLipsyncCurve: the workspace object (type "OrbLipsyncCurve") that holds the
// text of a lip-sync function-curve file and, in its data, the curve parsed from it.
//
// Attributes (each fixed, offered neither for renaming nor deleting): "TextLength"
// (bytes of text in the data block), "PlayRate" (the parsed rate), "FrameCount" (the
// parsed length, truncated toward zero) and "SrcFileName" (the file name of the last
// import, with its extension, without its folder; ".sync" means Echo text, anything
// else AniMeter text).
//
// Data block, version 1: exactly "TextLength" bytes of text, no header, no NUL. The
// block is flushable: the workspace may release it and read and parse it again.
//
// Commands: "ImportVisemeText" on a curve (one file into it), and on a scripts object
// "BatchImportVisemeText" with "BatchImportVisemeText_Disabled" (many files, each
// into the curve of its name plus a script that plays it).
#pragma once

#include <cstdint>

#include "Abilities/LipsyncCurve.h"
#include "Core/DatString.h"
#include "Orb/OrbObject.h"

namespace TRV {

class ROrbLipsyncCurveData : public ROrbObjectData {
  TRV_DECLARE_CLASS(ROrbLipsyncCurveData, ROrbObjectDataClass)

 public:
  ROrbLipsyncCurveData() = default;
  ~ROrbLipsyncCurveData() override = default;

  // Reads "TextLength" bytes of the owner and parses them (Echo text when
  // "SrcFileName" ends in ".sync", letter case ignored); a text that does not parse
  // leaves the curve empty and still loads. False for a null stream, another
  // version, or a block shorter than "TextLength" (logged; the object then keeps
  // the stored bytes as they are).
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  // Writes exactly "TextLength" bytes of the text (zeros past its end); false for a
  // null stream or a failed write.
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  // The text as read, followed by a NUL (its length counts the bytes, NULs inside
  // included).
  CDatString text;
  CLipsyncCurve curve;
};

class ROrbLipsyncCurve : public ROrbObject {
  TRV_DECLARE_CLASS(ROrbLipsyncCurve, ROrbObjectClass)

 public:
  ROrbLipsyncCurve() = default;
  ROrbLipsyncCurve(const ROrbLipsyncCurve&) = delete;
  ROrbLipsyncCurve& operator=(const ROrbLipsyncCurve&) = delete;

  // Makes the four attributes when absent, and marks them fixed.
  void OrbObjInitAttributes() override;
  // Nothing to refresh or refuse: true.
  bool OrbObjAttributeGet(uint32_t handle) override;
  bool OrbObjAttributeSet(uint32_t handle) override;

  // The data, loaded when needed; null when it cannot be had.
  ROrbLipsyncCurveData* OrbLipsyncGetData();

  // Takes `size` bytes of `bytes` (a file named `path`) as the new text when they
  // parse (Echo text for the extension "sync"): the curve, the text and the four
  // attributes change together and the object is marked modified. False with a
  // warning, changing nothing, when they do not parse (every byte is read: a NUL
  // among them is refused; `reason`, when given, says why with its line) or there
  // is no data.
  bool OrbLipsyncImport(const char* bytes, uint32_t size, const char* path, CDatString* reason = nullptr);
};

// The largest curve file imported: a few keys per frame of a spoken line make a
// few kilobytes a minute; this holds hours of them.
constexpr uint64_t LIPSYNC_TEXT_MOST_BYTES = uint64_t(16) << 20;

// The file filter of both import commands: the AniMeter and Echo curve files.
extern const char* const LIPSYNC_FILE_FILTER;

// Whether `path`'s extension is "sync", letter case ignored.
bool LIPSYNC_IsSyncPath(const char* path);

// Registers "ImportVisemeText" on the curve class, and the batch import pair on the
// scripts class. Each runs once; the class order of the ability library calls them
// at their places.
void LIPSYNC_RegisterImportCommand();
void LIPSYNC_RegisterBatchCommands();

}  // namespace TRV
