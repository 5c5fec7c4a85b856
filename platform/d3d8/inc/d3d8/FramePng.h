// Frames as PNG files that a person can open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3d8/d3d8.h"

namespace d3d8 {

// Writes width x height pixels 0xAARRGGBB (the top row first) as an 8-bit RGBA PNG.
// The file is written beside path under a temporary name, synced and renamed into
// place, so a failure leaves any earlier file untouched. Anything at path but a
// regular file (a FIFO, device, socket or folder) is refused and left as it is
// ("<path> is not a regular file"), and so is a read-only file. False, with the
// reason in *error when given, on failure: a clause in the save helper's words
// ("the disk is full", "it is read-only"), or for a link the save's own sentence
// naming it.
bool WritePng(const std::string& path, int width, int height, const uint32_t* argb, std::string* error = nullptr);

// Writes the device's last presented frame (see GetLastFrame).
bool SaveFramePng(IDirect3DDevice8* device, const std::string& path, std::string* error = nullptr);

// Reads a PNG of any colour type into pixels 0xAARRGGBB; false with the reason when
// the file is missing, not a regular file, damaged, or larger than 8192 a side.
bool ReadPng(const std::string& path, int* width, int* height, std::vector<uint32_t>* argb,
             std::string* error = nullptr);

}  // namespace d3d8
