// The resource table's look-ups for the rest of the layer. Internal.
#pragma once

#include <string>
#include <vector>

#include "Session.h"
#include "win32/Resources.h"

namespace win32::detail {

struct PictureResource {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;
  COLORREF transparent = 0xFFFFFFFF;
};

// The table's key of a resource name: "#id" for numbers, else the name in lower case.
std::string ResourceKey(LPCSTR name);
const std::vector<MenuTemplateItem>* FindMenuResource(HMODULE module, LPCSTR name);
const PictureResource* FindBitmapResource(HMODULE module, LPCSTR name);

}  // namespace win32::detail
