// The files the renderer reads by name: shader sources beside the program and
// texture images below the open workspace's textures folder. Names come from
// materials in .orb files, so only bare names are looked up.
#pragma once

#include "Core/DatString.h"

namespace TRV {

// True for a name that can only name a file of its own folder: not empty, no '\',
// '/' or ':', no "..", no wildcard '*' or '?'.
bool RenderIsBareName(const char* name);

// True, adding `name` to `noted`, when no name of `noted` equals it without regard
// to case: for problems of a name logged once however often it is asked for.
bool RenderNoteName(TDatArray<CDatString>& noted, const char* name);

// The full path of the image file for a texture name, searched below the textures
// folder of the editor's open workspace and all its sub-folders with the
// extensions "dds", "tga", "bmp", "jpg", "png", "dib", "ppm" in that order: the
// first extension that finds a file wins, and of its files the first the folder
// walk reports. "" for a null or not bare name, without a workspace or a textures
// folder, or when nothing is found.
CDatString RenderFindTextureFile(const char* name);

}  // namespace TRV
