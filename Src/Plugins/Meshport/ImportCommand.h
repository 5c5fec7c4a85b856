// The studio's way into both importers: one command on .orb files that asks for a
// PSK or PSA file and hands it to the importer of its kind, and the partner that
// greys the command's menu entry while the file may not be modified. The plug-in
// module registers both on the file class; tests and tools may call them directly.
//
// Application thread only (the boxes are modal).
#pragma once

#include <cstdint>

namespace TRV {
class RObject;
}

namespace Meshport {

// The menu entry's category, text and command, and the partner's name.
inline constexpr const char* kImportMenuCategory = "TrvEdFileImport";
inline constexpr const char* kImportMenuText = "Import .PSK or .PSA File";
inline constexpr const char* kImportCommandName = "CreateFromPSKOrPSA";
inline constexpr const char* kImportDisabledName = "CreateFromPSKOrPSA_Disabled";

// The open box's filter (PSA first, the preselected pair) and title.
inline constexpr const char* kImportFilter =
    "Unreal PSA Animation File (*.psa);*.psa;Unreal PSK Skeleton File (*.psk);*.psk;";
inline constexpr const char* kImportBoxTitle = "Import PSK/PSA File";

// The partner: 1 when `file` (an ROrbFile) may not be modified, else 0. Shows
// nothing. 1 for anything that is not a file.
int32_t CreateFromPSKOrPSA_Disabled(TRV::RObject* file);

// The command: nothing at all when `file` may not be modified; otherwise the open
// box, then the PSK or PSA importer by the chosen file's extension in any case.
// A cancelled box says nothing; an importer that returns false gets one "Import
// aborted." box titled after its format, led by the reason when the importer
// refused the file (ImportRefuse: "<file>:\n<reason>\n\nImport aborted."); any other extension is refused with
// "Unrecognized extension.  Import aborted.".
void CreateFromPSKOrPSA(TRV::RObject* file);

}  // namespace Meshport
