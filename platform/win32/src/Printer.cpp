// The printer "PDF": printer DCs, print jobs, the PDF back end (cairo) and the
// recording back end, and the print and print setup dialogs.
#include "AnswerPanel.h"
#include "Printer.h"

#include <cairo/cairo-pdf.h>
#include <cairo/cairo.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "Gdi.h"
#include "Modal.h"
#include "win32/ErrHandlingApi.h"
#include "win32/FileSave.h"
#include "win32/WinGdiDib.h"

namespace win32 {

namespace {

PrinterBackEnd gBackEnd = PrinterBackEnd::Pdf;
std::vector<RecordedPage> gRecorded;
std::string gRecordedOutput;

}  // namespace

void SetPrinterBackEnd(PrinterBackEnd backEnd) { gBackEnd = backEnd; }
PrinterBackEnd GetPrinterBackEnd() { return gBackEnd; }

PrinterSetup& CurrentPrinterSetup() {
  static PrinterSetup setup;
  return setup;
}

const std::vector<RecordedPage>& RecordedPages() { return gRecorded; }
const std::string& RecordedOutput() { return gRecordedOutput; }
int RecorderCharWidth(int fontHeight) { return std::abs(fontHeight) / 2; }
int RecorderLineHeight(int fontHeight) { return std::abs(fontHeight) * 6 / 5; }

}  // namespace win32

namespace win32::detail {

namespace {

constexpr int kDpi = 300;
constexpr DWORD kWriteFault = 29;  // the job's file could not be written
constexpr int kMargin = kDpi / 4;  // a quarter inch on every side

struct Font {
  std::string face = "Times New Roman";
  int height = 42;  // device units
  int weight = FW_NORMAL;
  bool italic = false;
};

struct PrinterDC {
  PrinterBackEnd backEnd = PrinterBackEnd::Pdf;
  int paperWidth = 0, paperHeight = 0;  // device units
  std::string output;                   // chosen in the print dialog
  HGDIOBJ font = nullptr, pen = nullptr, brush = nullptr;
  POINT pos{};
  bool inDoc = false, inPage = false;
  std::string path;
  std::unique_ptr<FileSave> save;  // the PDF until the job ends well
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  std::vector<RecordedPage> pages;
  int pagesEnded = 0;
  bool failed = false;
  std::string failure;  // why the last job failed, as a clause; "" when none did
};

std::unordered_map<uintptr_t, std::unique_ptr<PrinterDC>>& Printers() {
  static std::unordered_map<uintptr_t, std::unique_ptr<PrinterDC>> printers;
  return printers;
}

PrinterDC* Of(HDC dc) {
  auto it = Printers().find(reinterpret_cast<uintptr_t>(dc));
  return it == Printers().end() ? nullptr : it->second.get();
}

Font FontOf(const PrinterDC& p) {
  Font f;
  LOGFONTA lf{};
  if (p.font && GetObjectA(p.font, sizeof lf, &lf) == static_cast<int>(sizeof lf)) {
    if (lf.lfFaceName[0]) f.face = lf.lfFaceName;
    if (lf.lfHeight != 0) f.height = std::abs(static_cast<int>(lf.lfHeight));
    f.weight = lf.lfWeight ? static_cast<int>(lf.lfWeight) : FW_NORMAL;
    f.italic = lf.lfItalic != 0;
  }
  return f;
}

cairo_surface_t* gMeasureSurface = nullptr;
cairo_t* gMeasure = nullptr;

// At exit: the measuring context, then cairo's and fontconfig's font caches, so
// that nothing of them is left behind.
void ReleaseFontCaches() {
  if (gMeasure) cairo_destroy(gMeasure);
  if (gMeasureSurface) cairo_surface_destroy(gMeasureSurface);
  gMeasure = nullptr;
  gMeasureSurface = nullptr;
  cairo_debug_reset_static_data();
  FcFini();
}

// Whoever first uses a font (to measure or to draw) has the caches released at exit.
void ReleaseFontCachesAtExit() {
  static const bool registered = std::atexit(ReleaseFontCaches) == 0;
  (void)registered;
}

// A cairo context for measuring text outside a page.
cairo_t* Measurer() {
  if (!gMeasure) {
    gMeasureSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    gMeasure = cairo_create(gMeasureSurface);
    ReleaseFontCachesAtExit();
  }
  return gMeasure;
}

void UseFont(cairo_t* cr, const Font& f) {
  ReleaseFontCachesAtExit();
  cairo_select_font_face(cr, f.face.c_str(), f.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         f.weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, f.height);
}

int Measure(const PrinterDC& p, const Font& f, const std::string& text) {
  if (p.backEnd == PrinterBackEnd::Recorder) return static_cast<int>(text.size()) * RecorderCharWidth(f.height);
  cairo_t* cr = Measurer();
  UseFont(cr, f);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  return static_cast<int>(std::ceil(e.x_advance));
}

// The unrounded advance of a piece of text (the measure above before it is
// rounded up).
double Advance(const PrinterDC& p, const Font& f, std::string_view text) {
  if (p.backEnd == PrinterBackEnd::Recorder) return double(text.size()) * RecorderCharWidth(f.height);
  cairo_t* cr = Measurer();
  UseFont(cr, f);
  std::string piece(text);
  cairo_text_extents_t e;
  cairo_text_extents(cr, piece.c_str(), &e);
  return e.x_advance;
}

int LineHeight(const PrinterDC& p, const Font& f) {
  if (p.backEnd == PrinterBackEnd::Recorder) return RecorderLineHeight(f.height);
  cairo_t* cr = Measurer();
  UseFont(cr, f);
  cairo_font_extents_t e;
  cairo_font_extents(cr, &e);
  return static_cast<int>(std::ceil(e.height));
}

// The printer's drawing, for the PDF's pages and for the preview's alike: a
// line of text with its top at y, and a line from one point to another, in
// device units.
void DrawTextRun(cairo_t* cr, const Font& f, int x, int y, const std::string& text) {
  UseFont(cr, f);
  cairo_font_extents_t e;
  cairo_font_extents(cr, &e);
  cairo_move_to(cr, x, y + e.ascent);
  cairo_show_text(cr, text.c_str());
}

void DrawLine(cairo_t* cr, POINT from, POINT to, double width = 2) {
  cairo_set_line_width(cr, width);
  cairo_move_to(cr, from.x, from.y);
  cairo_line_to(cr, to.x, to.y);
  cairo_stroke(cr);
}

// A line of text on the page: drawn into the PDF by the PDF back end, kept as
// a run by the recorder and the preview. width and lineHeight: the text's
// measure and the font's line when the caller has them (measuring costs a font
// lookup), else -1.
void Show(PrinterDC& p, const Font& f, int x, int y, const std::string& text, int width = -1, int lineHeight = -1) {
  if (!p.inPage || text.empty()) return;
  if (p.backEnd == PrinterBackEnd::Pdf) {
    DrawTextRun(p.cr, f, x, y, text);
    return;
  }
  RecordedRun run;
  run.text = text;
  run.rect = RECT{x, y, x + (width < 0 ? Measure(p, f, text) : width), y + (lineHeight < 0 ? LineHeight(p, f) : lineHeight)};
  run.face = f.face;
  run.height = f.height;
  run.weight = f.weight;
  run.italic = f.italic;
  p.pages.back().runs.push_back(std::move(run));
}

void PaperSize(int paper, int orientation, int& width, int& height) {
  // A4 is 210 x 297 mm, Letter 8.5 x 11 inches.
  if (paper == DMPAPER_LETTER) {
    width = kDpi * 17 / 2;
    height = kDpi * 11;
  } else {
    width = static_cast<int>(std::lround(210.0 / 25.4 * kDpi));
    height = static_cast<int>(std::lround(297.0 / 25.4 * kDpi));
  }
  if (orientation == DMORIENT_LANDSCAPE) std::swap(width, height);
}

void CloseCairo(PrinterDC& p) {
  if (p.cr) cairo_destroy(p.cr);
  p.cr = nullptr;
  if (p.surface) {
    cairo_surface_finish(p.surface);
    if (cairo_surface_status(p.surface) != CAIRO_STATUS_SUCCESS) p.failed = true;
    cairo_surface_destroy(p.surface);
  }
  p.surface = nullptr;
}

}  // namespace

bool IsPrinterDC(HDC dc) { return Of(dc) != nullptr; }

}  // namespace win32::detail

std::string win32::PrinterOutput(HDC dc) {
  detail::PrinterDC* p = detail::Of(dc);
  if (!p) return "";
  return p->path.empty() ? p->output : p->path;
}

std::string win32::PrinterFailure(HDC dc) {
  detail::PrinterDC* p = detail::Of(dc);
  return p ? p->failure : "";
}

namespace win32::detail {

BOOL PrinterMoveTo(HDC dc, int x, int y, LPPOINT previous) {
  PrinterDC* p = Of(dc);
  if (previous) *previous = p->pos;
  p->pos = POINT{x, y};
  return TRUE;
}

BOOL PrinterLineTo(HDC dc, int x, int y) {
  PrinterDC* p = Of(dc);
  POINT from = p->pos;
  p->pos = POINT{x, y};
  if (!p->inPage) return TRUE;
  if (p->backEnd == PrinterBackEnd::Pdf)
    DrawLine(p->cr, from, POINT{x, y});
  else
    p->pages.back().lines.push_back(RecordedLine{from, POINT{x, y}});
  return TRUE;
}

BOOL PrinterTextOut(HDC dc, int x, int y, const std::string& text) {
  PrinterDC* p = Of(dc);
  Show(*p, FontOf(*p), x, y, text);
  return TRUE;
}

int PrinterDrawText(HDC dc, const std::string& text, LPRECT rect, UINT format) {
  PrinterDC* p = Of(dc);
  Font f = FontOf(*p);
  auto measure = [&](const std::string& t) { return Measure(*p, f, t); };
  auto advance = [&](std::string_view t) { return Advance(*p, f, t); };
  std::vector<std::string> lines = LayOutText(text, format, rect->right - rect->left, advance);
  int lineHeight = LineHeight(*p, f);
  int height = static_cast<int>(lines.size()) * lineHeight;
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (auto& l : lines) widest = std::max(widest, measure(l));
    if (!(format & DT_WORDBREAK) || rect->right - rect->left <= 0) rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  int y = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM) y = rect->bottom - lineHeight;
  }
  for (auto& line : lines) {
    int w = measure(line);
    int x = rect->left;
    if (format & DT_CENTER) x = rect->left + (rect->right - rect->left - w) / 2;
    else if (format & DT_RIGHT) x = rect->right - w;
    Show(*p, f, x, y, line, w, lineHeight);
    y += lineHeight;
  }
  return height;
}

BOOL PrinterTextExtent(HDC dc, const std::string& text, SIZE* size) {
  PrinterDC* p = Of(dc);
  Font f = FontOf(*p);
  size->cx = Measure(*p, f, text);
  size->cy = LineHeight(*p, f);
  return TRUE;
}

BOOL PrinterTextMetrics(HDC dc, TEXTMETRICA* metrics) {
  if (!metrics) return FALSE;
  PrinterDC* p = Of(dc);
  Font f = FontOf(*p);
  *metrics = TEXTMETRICA{};
  metrics->tmHeight = LineHeight(*p, f);
  metrics->tmAveCharWidth = Measure(*p, f, "x");
  metrics->tmWeight = f.weight;
  metrics->tmDigitizedAspectX = metrics->tmDigitizedAspectY = kDpi;
  return TRUE;
}

int PrinterDeviceCaps(HDC dc, int index) {
  PrinterDC* p = Of(dc);
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return kDpi;
    case HORZRES: return p->paperWidth - 2 * kMargin;
    case VERTRES: return p->paperHeight - 2 * kMargin;
    case PHYSICALWIDTH: return p->paperWidth;
    case PHYSICALHEIGHT: return p->paperHeight;
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY: return kMargin;
    case HORZSIZE: return static_cast<int>(std::lround((p->paperWidth - 2 * kMargin) * 25.4 / kDpi));
    case VERTSIZE: return static_cast<int>(std::lround((p->paperHeight - 2 * kMargin) * 25.4 / kDpi));
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    default: return 0;
  }
}

HGDIOBJ PrinterSelect(HDC dc, HGDIOBJ object) {
  PrinterDC* p = Of(dc);
  int size = object ? GetObjectA(object, 0, nullptr) : 0;
  if (size == 0 || size == static_cast<int>(sizeof(BITMAP))) return nullptr;  // no bitmaps on a printer
  // Fonts change the text; pens and brushes are kept and otherwise unused.
  HGDIOBJ* slot = size == static_cast<int>(sizeof(LOGFONTA)) ? &p->font : &p->pen;
  HGDIOBJ old = *slot;
  *slot = object;
  return old ? old : GetStockObject(slot == &p->font ? SYSTEM_FONT : BLACK_PEN);
}

BOOL PrinterDeleteDC(HDC dc) {
  PrinterDC* p = Of(dc);
  if (p->inDoc) AbortDoc(dc);
  Printers().erase(reinterpret_cast<uintptr_t>(dc));
  return TRUE;
}

HDC NewPrinterDC(const std::string& output) {
  auto p = std::make_unique<PrinterDC>();
  p->backEnd = GetPrinterBackEnd();
  PaperSize(CurrentPrinterSetup().paper, CurrentPrinterSetup().orientation, p->paperWidth, p->paperHeight);
  p->output = output;
  uintptr_t handle = NewHandleValue();
  Printers()[handle] = std::move(p);
  return reinterpret_cast<HDC>(handle);
}

}  // namespace win32::detail

using namespace win32;
using namespace win32::detail;

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  long long product = static_cast<long long>(number) * numerator;
  long long magnitude = (std::llabs(product) + std::llabs(static_cast<long long>(denominator)) / 2) /
                        std::llabs(static_cast<long long>(denominator));
  bool negative = (product < 0) != (denominator < 0);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODEA*) {
  auto is = [](LPCSTR s) { return s && strcmp(s, "PDF") == 0; };
  if (!is(driver) && !is(device)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return NewPrinterDC("");
}

int StartDocA(HDC dc, const DOCINFOA* info) {
  PrinterDC* p = Of(dc);
  if (!p || p->inDoc) return -1;
  std::string path = info && info->lpszOutput ? info->lpszOutput : p->output;
  if (path.empty() && p->backEnd == PrinterBackEnd::Preview) path = "preview";  // no file is written
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return -1;
  }
  p->path = path;
  p->pages.clear();
  p->pagesEnded = 0;
  p->failed = false;
  p->failure.clear();
  if (p->backEnd != PrinterBackEnd::Pdf) {
    gRecordedOutput = path;
    gRecorded.clear();  // the document being recorded, page by page
  }
  if (p->backEnd == PrinterBackEnd::Pdf) {
    // The PDF is saved as every file is: written beside its target and put in
    // its place only when the job ends well. A target that may not be written,
    // or is no file, or a folder that is not there, fails the job here.
    mode_t mask = umask(0);
    umask(mask);
    p->save = std::make_unique<FileSave>();
    // A file there is replaced when the print box was told so, else after a
    // question (FileSave::Begin).
    if (!p->save->Begin(path, 0666 & ~mask, FileStamp())) {
      const std::string why = p->save->Error();
      p->failure = p->save->Reason();
      p->save.reset();
      SetLastError(why == "Access denied" ? ERROR_ACCESS_DENIED
                                           : why == "File not found" ? ERROR_FILE_NOT_FOUND : kWriteFault);
      return -1;
    }
    auto write = [](void* closure, const unsigned char* data, unsigned int length) {
      return static_cast<FileSave*>(closure)->Write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    };
    p->surface = cairo_pdf_surface_create_for_stream(write, p->save.get(), p->paperWidth * 72.0 / kDpi,
                                                     p->paperHeight * 72.0 / kDpi);
    if (cairo_surface_status(p->surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(p->surface);
      p->surface = nullptr;
      p->save.reset();
      SetLastError(kWriteFault);
      return -1;
    }
    p->cr = cairo_create(p->surface);
    cairo_scale(p->cr, 72.0 / kDpi, 72.0 / kDpi);
    cairo_translate(p->cr, kMargin, kMargin);
    cairo_set_source_rgb(p->cr, 0, 0, 0);
  }
  p->inDoc = true;
  return 1;
}

int StartPage(HDC dc) {
  PrinterDC* p = Of(dc);
  if (!p || !p->inDoc || p->inPage) return -1;
  p->inPage = true;
  if (p->backEnd == PrinterBackEnd::Pdf) return 1;  // the PDF keeps its pages itself
  p->pages.emplace_back();
  p->pages.back().paperWidth = p->paperWidth;
  p->pages.back().paperHeight = p->paperHeight;
  return 1;
}

int EndPage(HDC dc) {
  PrinterDC* p = Of(dc);
  if (!p || !p->inPage) return -1;
  p->inPage = false;
  if (p->backEnd == PrinterBackEnd::Pdf) cairo_show_page(p->cr);
  ++p->pagesEnded;
  // What is recorded so far: one page more (a copy of them all would make a long
  // job quadratic).
  if (p->backEnd != PrinterBackEnd::Pdf) gRecorded.push_back(p->pages.back());
  return 1;
}

int EndDoc(HDC dc) {
  PrinterDC* p = Of(dc);
  if (!p || !p->inDoc) return -1;
  if (p->inPage) EndPage(dc);
  p->inDoc = false;
  if (p->backEnd != PrinterBackEnd::Pdf) {
    gRecordedOutput = p->path;
    gRecorded = std::move(p->pages);
    p->pages.clear();
    return 1;
  }
  CloseCairo(*p);
  std::unique_ptr<FileSave> save = std::move(p->save);
  if (p->failed || !save || !save->Commit()) {
    // A write the save refused says why; a drawing that failed on its own, that it did.
    p->failure = save && !save->Reason().empty() ? save->Reason() : "the document could not be drawn";
    SetLastError(kWriteFault);
    return -1;  // the save, going, takes its temporary with it
  }
  return 1;
}

int AbortDoc(HDC dc) {
  PrinterDC* p = Of(dc);
  if (!p || !p->inDoc) return -1;
  p->inDoc = p->inPage = false;
  if (p->backEnd == PrinterBackEnd::Pdf) {
    CloseCairo(*p);
    p->save.reset();
  }
  p->pages.clear();
  return 1;
}

BOOL win32::DrawRecordedPage(HDC dc, const RecordedPage& page, const RECT& onto) {
  const int width = onto.right - onto.left, height = onto.bottom - onto.top;
  if (!dc || width <= 0 || height <= 0 || page.paperWidth <= 0 || page.paperHeight <= 0) return FALSE;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return FALSE;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  const double scaleX = double(width) / page.paperWidth, scaleY = double(height) / page.paperHeight;
  cairo_scale(cr, scaleX, scaleY);
  cairo_translate(cr, kMargin, kMargin);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (const RecordedRun& run : page.runs) {
    Font f;
    f.face = run.face;
    f.height = run.height;
    f.weight = run.weight;
    f.italic = run.italic;
    DrawTextRun(cr, f, static_cast<int>(run.rect.left), static_cast<int>(run.rect.top), run.text);
  }
  // A line stays a pixel wide however small the sheet is drawn.
  const double hairline = std::max(2.0, 1.0 / std::min(scaleX, scaleY));
  for (const RecordedLine& line : page.lines) DrawLine(cr, line.from, line.to, hairline);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  // Rows of 32-bit pixels, blue first, top row first: as a DIB has them.
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<unsigned char> rows(static_cast<size_t>(width) * 4 * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(rows.data() + static_cast<size_t>(y) * width * 4, data + static_cast<size_t>(y) * stride,
                static_cast<size_t>(width) * 4);
  cairo_surface_destroy(surface);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return SetDIBitsToDevice(dc, onto.left, onto.top, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                           static_cast<UINT>(height), rows.data(), &info, DIB_RGB_COLORS) > 0;
}

BOOL PrintDlgA(LPPRINTDLGA pd) {
  if (!pd) return FALSE;
  bool setup = (pd->Flags & PD_PRINTSETUP) != 0;
  if (pd->Flags & PD_RETURNDEFAULT) {
    if (pd->Flags & PD_RETURNDC) pd->hDC = NewPrinterDC("");
    return TRUE;
  }
  ShownBox shown;
  shown.kind = ShownBox::Kind::Print;
  shown.owner = pd->hwndOwner;
  shown.caption = setup ? "Print Setup" : "Print";
  shown.flags = pd->Flags;
  size_t record = RecordShown(shown);
  CommonDialogOwner owner = DisableCommonDialogOwner(pd->hwndOwner);
  bool chosen = false;
  std::string path;
  try {
    ModalFrame frame(ModalKind::FileDialog, nullptr, setup ? "print setup dialog" : "print dialog");
    HWND panel = nullptr;  // the dialog's window on a display
    frame.answer = [&](const UserAction& a) {
      if (a.kind == UserAction::Kind::Cancel) {
      } else if (!setup && a.kind == UserAction::Kind::Print && !a.text.empty()) {
        // The PDF replaces a file of that name only after the person said so; No
        // leaves the dialog up for another name or Cancel. A file the disk holds in
        // other letters is the one asked about and the one replaced.
        const std::string taken = TakenSpelling(a.text);
        const size_t slash = taken.find_last_of("\\/");
        if (!taken.empty() &&
            !ConfirmReplace(panel ? panel : pd->hwndOwner, shown.caption,
                            slash == std::string::npos ? taken : taken.substr(slash + 1), taken))
          return true;
        chosen = true;
        path = taken.empty() ? a.text : taken;
      } else if (setup && a.kind == UserAction::Kind::PrintSetup &&
                 (a.index == DMPAPER_A4 || a.index == DMPAPER_LETTER)) {
        chosen = true;
        CurrentPrinterSetup().paper = a.index;
        CurrentPrinterSetup().orientation = a.on ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
      } else {
        return false;
      }
      frame.ended = true;
      return true;
    };
    // A person at a display answers in a window of the dialog's own.
    struct Shown {
      HWND window;
      ~Shown() {
        if (window && IsWindow(window)) DestroyWindow(window);
      }
    } shownWindow{ShowPrintPanel(pd->hwndOwner, setup,
                                 CurrentPrinterSetup().paper != DMPAPER_LETTER,
                                 CurrentPrinterSetup().orientation == DMORIENT_LANDSCAPE, frame)};
    panel = shownWindow.window;
    RunModalLoop(frame);
  } catch (...) {
    CloseCommonDialog(owner, nullptr);
    throw;
  }
  CloseCommonDialog(owner, nullptr);
  ShownAt(record).answer = chosen ? 1 : 0;
  ShownAt(record).fileName = path;
  if (!chosen) {
    SetLastError(ERROR_CANCELLED);
    return FALSE;
  }
  if (!setup && (pd->Flags & PD_RETURNDC)) pd->hDC = NewPrinterDC(path);
  return TRUE;
}
