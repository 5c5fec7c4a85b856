#include "ImportCommand.h"

#include <strings.h>

#include <string>

#include "Core/DiskBox.h"
#include "Core/Str.h"
#include "ImportObjects.h"
#include "Orb/OrbFile.h"
#include "PsaImport.h"
#include "PskImport.h"

namespace Meshport {

using namespace TRV;

namespace {

// The box of an import that stopped: its reason first when it was refused, the
// bare "Import aborted." when the user stopped it.
void TellAborted(const char* caption) {
  const std::string reason = ImportTakeRefusal();
  ImportGetUser()->UserInform(caption, reason.empty() ? "Import aborted." : (reason + "\n\nImport aborted.").c_str());
}

}  // namespace

int32_t CreateFromPSKOrPSA_Disabled(RObject* object) {
  ROrbFile* file = ObjCast<ROrbFile>(object);
  return file && file->OrbFileRequestModify() ? 0 : 1;
}

void CreateFromPSKOrPSA(RObject* object) {
  ROrbFile* file = ObjCast<ROrbFile>(object);
  if (!file || !file->OrbFileRequestModify()) return;

  // The box hands back a buffer of its own that the next file box overwrites, and
  // the importers may open boxes of their own.
  const char* chosen = DISK_OpenBox(kImportFilter, kImportBoxTitle, nullptr);
  const std::string path = chosen ? chosen : "";
  if (path.empty()) return;

  const char* extension = STR_FileExt(path.c_str());
  ImportTakeRefusal();  // a reason left by an import run from elsewhere is not this one's
  if (strcasecmp(extension, "psk") == 0) {
    if (!CreateFromPSK(path.c_str(), file)) TellAborted("Import PSK File");
  } else if (strcasecmp(extension, "psa") == 0) {
    if (!CreateFromPSA(path.c_str(), file)) TellAborted("Import PSA File");
  } else {
    ImportGetUser()->UserInform(kImportBoxTitle, "Unrecognized extension.  Import aborted.");
  }
}

}  // namespace Meshport
