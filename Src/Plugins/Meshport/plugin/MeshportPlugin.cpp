// The plug-in module: everything here runs while the library loads or unloads.
// Nothing is exported; the studio reaches the import only through the menu entry
// and the two commands registered below.
#include "Core/Class.h"
#include "Editor/MnuAutoItem.h"
#include "ImportCommand.h"
#include "Orb/OrbFile.h"

namespace {

using namespace TRV;
using namespace Meshport;

// Listed while the module is loaded; its destructor unlinks it on unload.
CMnuAutoItem sImportMenuItem(kImportMenuCategory, kImportMenuText, kImportCommandName);

// Registers the partner, then the command, on the file class, and takes both back
// when the module unloads: the entries would otherwise keep addresses inside the
// freed library, and running one would jump into unmapped memory.
struct SImportCommands {
  SImportCommands() {
    RClass* cls = ROrbFile::StaticGetClass();
    cls->RegisterCommand(&CreateFromPSKOrPSA_Disabled, "int", kImportDisabledName, "()");
    cls->RegisterCommand(&CreateFromPSKOrPSA, "void", kImportCommandName, "()");
  }
  ~SImportCommands() {
    RClass* cls = ROrbFile::StaticGetClass();
    cls->UnregisterCommand(kImportCommandName, &CreateFromPSKOrPSA);
    cls->UnregisterCommand(kImportDisabledName, &CreateFromPSKOrPSA_Disabled);
  }
} sImportCommands;

}  // namespace
