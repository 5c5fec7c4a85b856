// Printer DCs: the GDI's entry points hand a printer DC's work here. Internal.
#pragma once

#include <string>

#include "win32/Printing.h"

namespace win32::detail {

bool IsPrinterDC(HDC dc);
BOOL PrinterMoveTo(HDC dc, int x, int y, LPPOINT previous);
BOOL PrinterLineTo(HDC dc, int x, int y);
BOOL PrinterTextOut(HDC dc, int x, int y, const std::string& text);
int PrinterDrawText(HDC dc, const std::string& text, LPRECT rect, UINT format);
BOOL PrinterTextExtent(HDC dc, const std::string& text, SIZE* size);
BOOL PrinterTextMetrics(HDC dc, TEXTMETRICA* metrics);
int PrinterDeviceCaps(HDC dc, int index);
HGDIOBJ PrinterSelect(HDC dc, HGDIOBJ object);
BOOL PrinterDeleteDC(HDC dc);

}  // namespace win32::detail
