// Printing in our Win32 layer: one printer, "PDF", that writes real PDF files
// (drawn with cairo); a recording back end that keeps every page as text runs
// and lines with fixed metrics, for exact tests of pagination; and the preview's
// back end, which measures as the PDF printer does and keeps the pages, to be
// drawn on the screen by the printer's own drawing (DrawRecordedPage).
//
// The printer: A4 portrait by default (Letter and landscape through Print Setup),
// 300 dots per inch. Device coordinates start at the printable area, which is
// the page less a quarter inch on every side (HORZRES x VERTRES; PHYSICALWIDTH,
// PHYSICALHEIGHT and PHYSICALOFFSETX/Y give the paper). On a printer DC,
// DrawTextA and TextOutA use the selected font (face, height in device units,
// weight) with widths measured by the back end; DrawTextA wraps words as on the
// screen. MoveToEx/LineTo draw lines.
#pragma once

#include <string>
#include <vector>

#include "win32/WinGdi.h"
#include "win32/WinUser.h"

#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113

#define DMPAPER_LETTER 1
#define DMPAPER_A4 9
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2

struct DEVMODEA {
  CHAR dmDeviceName[32];
  DWORD dmFields;
  short dmOrientation;  // DMORIENT_
  short dmPaperSize;    // DMPAPER_
};

struct DOCINFOA {
  int cbSize;
  LPCSTR lpszDocName;
  LPCSTR lpszOutput;  // the PDF file; null: the one the print dialog chose
  LPCSTR lpszDatatype;
  DWORD fwType;
};

#define PD_ALLPAGES 0x00000000
#define PD_PRINTSETUP 0x00000040
#define PD_RETURNDC 0x00000100
#define PD_RETURNDEFAULT 0x00000400
#define PD_NOSELECTION 0x00000004
#define PD_NOPAGENUMS 0x00000008
#define PD_USEDEVMODECOPIES 0x00040000

struct PRINTDLGA {
  DWORD lStructSize;
  HWND hwndOwner;
  HANDLE hDevMode;
  HANDLE hDevNames;
  HDC hDC;  // with PD_RETURNDC: the printer DC (the caller deletes it)
  DWORD Flags;
  WORD nFromPage, nToPage, nMinPage, nMaxPage, nCopies;
  HINSTANCE hInstance;
};
typedef PRINTDLGA* LPPRINTDLGA;

// The print dialog (answered by win32::user::Print(path) or Cancel) or, with
// PD_PRINTSETUP, the print setup dialog (answered by win32::user::PrintSetup).
// FALSE when cancelled. With PD_RETURNDC hDC is a printer DC whose documents go
// to the chosen path.
BOOL PrintDlgA(LPPRINTDLGA pd);
// A DC on the printer "PDF" (driver or device name); null for any other.
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* mode);
// A print job on a printer DC: > 0 on success, <= 0 on failure (no path, a file
// that cannot be written, a job already running).
int StartDocA(HDC dc, const DOCINFOA* info);
int StartPage(HDC dc);
int EndPage(HDC dc);
// Finishes the file; <= 0 when it could not be written.
int EndDoc(HDC dc);
// Drops the job and removes the partial file.
int AbortDoc(HDC dc);
int MulDiv(int number, int numerator, int denominator);

namespace win32 {

enum class PrinterBackEnd { Pdf, Recorder, Preview };
// Which back end new printer DCs use (the PDF one by default).
void SetPrinterBackEnd(PrinterBackEnd backEnd);
PrinterBackEnd GetPrinterBackEnd();

// Paper of the printer, as Print Setup leaves it.
struct PrinterSetup {
  int paper = DMPAPER_A4;
  int orientation = DMORIENT_PORTRAIT;
};
PrinterSetup& CurrentPrinterSetup();

// A page as the recording back end kept it (device coordinates).
struct RecordedRun {
  std::string text;
  RECT rect;          // where the text went: its measured width and one line's height
  std::string face;
  int height = 0;     // font height in device units
  int weight = FW_NORMAL;
  bool italic = false;
};
struct RecordedLine {
  POINT from, to;
};
struct RecordedPage {
  std::vector<RecordedRun> runs;
  std::vector<RecordedLine> lines;
  int paperWidth = 0, paperHeight = 0;  // the sheet, device units
};
// The pages of the last document the recorder or the preview finished (or the
// one it is recording), with its output name ("preview" for the preview's).
const std::vector<RecordedPage>& RecordedPages();
const std::string& RecordedOutput();
// The file a printer DC prints to: the one its last job named, else the one its
// print dialog chose ("" for none or for a DC that is no printer's).
std::string PrinterOutput(HDC dc);
// Why the last job on a printer DC failed, as a clause a message puts after its
// own words (the save helper's: "the disk is full", "it is a link", "it is
// read-only"); "" when it did not fail, or for a DC that is no printer's.
std::string PrinterFailure(HDC dc);
// Draws page as the PDF printer draws it (the same fonts, text and lines),
// scaled so that the whole sheet fills onto, a rectangle of dc: a white sheet
// with the page on it. FALSE when nothing could be drawn (an empty rectangle,
// a page without a sheet).
BOOL DrawRecordedPage(HDC dc, const RecordedPage& page, const RECT& onto);
// The recorder's metrics: a character is half the font height wide, a line is
// 1.2 heights.
int RecorderCharWidth(int fontHeight);
int RecorderLineHeight(int fontHeight);

}  // namespace win32
