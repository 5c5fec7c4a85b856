#include "View/RenderFiles.h"

#include <strings.h>

#include <cstring>

#include "Core/Disk.h"
#include "Core/Log.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbWorkspace.h"

namespace TRV {

bool RenderIsBareName(const char* name) {
  if (!name || !*name) return false;
  if (std::strpbrk(name, "\\/:*?")) return false;
  return std::strstr(name, "..") == nullptr;
}

bool RenderNoteName(TDatArray<CDatString>& noted, const char* name) {
  for (const CDatString& n : noted)
    if (strcasecmp(*n, name) == 0) return false;
  noted.AddItem(CDatString(name));
  return true;
}

CDatString RenderFindTextureFile(const char* name) {
  // The name becomes the last part of a search pattern: anything but a bare name
  // would reach files outside the textures folder or match other names.
  if (!RenderIsBareName(name)) return CDatString();
  ROrbWorkspaceFolder* workspace = ED_GetWorkspace();
  // An unset folder must not turn the pattern into one at the top of the disk.
  const char* root = workspace ? workspace->OrbWorkspaceGetTexturesRoot() : "";
  if (!root || !*root) return CDatString();
  static const char* const kExtensions[] = {"dds", "tga", "bmp", "jpg", "png", "dib", "ppm", nullptr};
  TDatArray<CDatString> paths;
  for (const char* const* extension = kExtensions; *extension; ++extension) {
    CDatString pattern;
    pattern.Setf("%s/%s.%s", root, name, *extension);
    if (DISK_FindFiles(*pattern, paths, false, true) && !paths.IsEmpty()) return paths[0];
  }
  // A folder that bears the image's name is not a missing texture: the person
  // looking for the image there learns why it is not drawn.
  for (const char* const* extension = kExtensions; *extension; ++extension) {
    CDatString pattern;
    pattern.Setf("%s\\%s.%s", root, name, *extension);
    if (DISK_FindFiles(*pattern, paths, true, true) && !paths.IsEmpty()) {
      LOG_Warnf("Texture \"%s\": %s is a folder, not an image; the model is drawn without this texture", name,
                *paths[0]);
      break;
    }
  }
  return CDatString();
}

}  // namespace TRV
