// Laying out a recording script of 2,000 entries (speaker, node, sound file and
// word-wrapped long text each) on the recording printer, to a PDF file and on
// the preview's printer, and drawing a previewed sheet on the screen. Reports
// pages per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "BenchFolder.h"
#include "mfc/Afx.h"
#include "win32/Printing.h"

namespace {

constexpr int kEntries = 2000;

// Prints every entry once, page after page; returns the pages made, or -1 with
// `why` (when given) when the job failed.
int LayOut(win32::PrinterBackEnd backEnd, const char* output, std::string* why = nullptr) {
  win32::SetPrinterBackEnd(backEnd);
  CDC dc;
  dc.Attach(::CreateDCA("PDF", "PDF", nullptr, nullptr));
  dc.m_bPrinting = TRUE;
  CFont body, emphasis;
  body.CreatePointFont(100, "Times New Roman", &dc);
  emphasis.CreatePointFont(140, "Times New Roman", &dc);
  DOCINFOA doc{};
  doc.cbSize = sizeof doc;
  doc.lpszOutput = output;
  // A job that cannot start, or whose file is not written at its end, printed nothing.
  if (::StartDocA(dc.m_hDC, &doc) <= 0) {
    if (why) *why = win32::PrinterFailure(dc.m_hDC);
    ::DeleteDC(dc.Detach());
    win32::SetPrinterBackEnd(win32::PrinterBackEnd::Pdf);
    return -1;
  }
  CRect page(0, 0, dc.GetDeviceCaps(HORZRES) - dc.GetDeviceCaps(LOGPIXELSX), dc.GetDeviceCaps(VERTRES));
  int pages = 0;
  int top = page.bottom;  // forces a first page
  for (int i = 0; i < kEntries; ++i) {
    CString lines[4];
    lines[0].Format("Speaker: SPEAKER_%03d", i % 7);
    lines[1].Format("Node Name: Quest%03d", i);
    lines[2].Format("Sound File: talks\\Quest%03d.wav", i);
    lines[3].Format("Long Text: Entry %d says something long enough to wrap across the line, then once more "
                    "for good measure before it ends.\n", i);
    int height = 0;
    for (int l = 0; l < 4; ++l) {
      CRect r(page.left + 150, 0, page.right, 0);
      dc.SelectObject(l == 0 ? &emphasis : &body);
      height += dc.DrawText(lines[l], &r, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    }
    if (top + height > page.bottom) {
      if (pages > 0) ::EndPage(dc.m_hDC);
      ::StartPage(dc.m_hDC);
      ++pages;
      top = 0;
    }
    for (int l = 0; l < 4; ++l) {
      CRect r(page.left + 150, top, page.right, page.bottom);
      dc.SelectObject(l == 0 ? &emphasis : &body);
      top += dc.DrawText(lines[l], &r, DT_WORDBREAK | DT_NOPREFIX);
    }
    dc.MoveTo(page.left, top);
    dc.LineTo(page.right, top);
  }
  ::EndPage(dc.m_hDC);
  if (::EndDoc(dc.m_hDC) <= 0) {
    pages = -1;
    if (why) *why = win32::PrinterFailure(dc.m_hDC);
  }
  ::DeleteDC(dc.Detach());
  win32::SetPrinterBackEnd(win32::PrinterBackEnd::Pdf);
  return pages;
}

void BM_ScriptOnRecorder(benchmark::State& state) {
  int pages = 0;
  for (auto _ : state) pages += LayOut(win32::PrinterBackEnd::Recorder, "bench.pdf");
  state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptOnRecorder)->Unit(benchmark::kMillisecond);

void BM_ScriptToPdf(benchmark::State& state) {
  std::string path = bench::Path("PrintBench.pdf");
  int pages = 0;
  for (auto _ : state) {
    // Each job writes a new file: one left by the job before is another
    // program's to the save, which asks before replacing it.
    state.PauseTiming();
    unlink(path.c_str());
    state.ResumeTiming();
    std::string why;
    const int printed = LayOut(win32::PrinterBackEnd::Pdf, path.c_str(), &why);
    if (printed <= 0) bench::CannotMake(path, why.empty() ? "the print job failed" : why);
    pages += printed;
  }
  unlink(path.c_str());
  state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptToPdf)->Unit(benchmark::kMillisecond);

void BM_ScriptOnPreview(benchmark::State& state) {
  int pages = 0;
  for (auto _ : state) pages += LayOut(win32::PrinterBackEnd::Preview, nullptr);
  state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptOnPreview)->Unit(benchmark::kMillisecond);

// One previewed sheet drawn at the preview window's size, as its page surface
// paints it.
void BM_PreviewSheetDrawn(benchmark::State& state) {
  LayOut(win32::PrinterBackEnd::Preview, nullptr);
  const std::vector<win32::RecordedPage> pages = win32::RecordedPages();
  HDC dc = ::CreateCompatibleDC(nullptr);
  HBITMAP bitmap = ::CreateCompatibleBitmap(dc, 584, 826);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  const RECT sheet{0, 0, 584, 826};
  int drawn = 0;
  for (auto _ : state) drawn += win32::DrawRecordedPage(dc, pages.at(0), sheet) ? 1 : 0;
  ::SelectObject(dc, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
  state.counters["pages/s"] = benchmark::Counter(drawn, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PreviewSheetDrawn)->Unit(benchmark::kMillisecond);

}  // namespace
