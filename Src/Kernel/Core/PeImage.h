// Inspection of Portable Executable images: the headers of an image laid out as a
// file or as a loaded module, its import slots, and a full description of it in
// the log.
//
// Every offset, RVA and count read from the image is checked against the image's
// size before use: a damaged image gives a failure or a shorter description, never
// a read outside the image.
#pragma once

#include <cstdint>

namespace TRV {

struct SPeInfo {
  uint8_t* base;       // the image's first byte, where the "MZ" header lies
  uint8_t* ntHeaders;  // signature, file header, optional header
  uint8_t* sections;   // the first section header
  bool file;           // laid out as a file, not as a loaded module
  uint32_t size;       // bytes of the image from `base` that may be read
};

// Fills `info` for the image at `base` of `size` bytes when it starts with "MZ",
// its e_lfanew leads to "PE\0\0" with a whole file header, and its section table
// starts inside the image; returns false otherwise, leaving `info` unchanged.
bool PE_GetInfo(uintptr_t base, SPeInfo* info, bool file, uint32_t size);

// The address of the import slot of `name` (compared without regard to case; an
// import by ordinal is named "@<ordinal>", a decorated name is compared in the
// form PE_UndecorateName gives) among the imports from `library` (also without
// regard to case), or null. Only loaded 32-bit images (optional header magic
// 0x10B) have slots.
uint32_t* PE_GetImportThunk(const SPeInfo* info, const char* library, const char* name);

// Writes the description of the image to the log with LOG_Logf, one line per call.
void PE_DumpInfo(const SPeInfo* info);

// The same description, each line handed to `sink` (without a line end).
typedef void (*PeDumpSink)(void* context, const char* line);
void PE_DumpInfoTo(const SPeInfo* info, PeDumpSink sink, void* context);

// Decorated names are undecorated by a program of their own, TrvUndecorate beside
// this library, started on the first name and kept: a name that makes it die,
// take longer than 2 seconds or hold more than 256 MiB of memory stays decorated,
// and the log says so (it is started again for the next name, up to three times
// in one dump or look-up, whose later names then stay decorated); when it cannot
// be started, every name stays decorated and the log says why, once.
//
// The complete undecorated form of a decorated C++ name, with access, storage,
// calling convention, return type and parameters ("?Foo@CBar@TRV@@QAEXH@Z" gives
// "public: void __thiscall TRV::CBar::Foo(int)"), at most 1023 characters. A name
// that does not start with '?', one the demangler cannot read whole, one longer than
// 4096 characters and one whose undecorated form would be longer than 1023
// characters are returned unchanged, never cut. A null name gives "". The text
// lives in a static buffer until the next call. The dump and the import-slot look-up
// show and compare decorated names in this form.
const char* PE_UndecorateName(const char* name);

// Which program undecorates and its bounds: `program`, or null for TrvUndecorate
// beside this library; the most seconds one name may take and the most bytes of
// memory it may hold, 0 for the defaults above. The one running is stopped; the
// next name starts the new one, and the log may say again why it cannot be
// started. For tests.
void PE_SetUndecorator(const char* program, double seconds, uint64_t resident);

}  // namespace TRV
