// Printing: the print loop, its dialogs, the preview window, point-size fonts,
// print setup and printing from the command line.
#include <algorithm>
#include <cstdio>

#include "WndMaps.h"
#include "mfc/Afx.h"
#include "win32/Printing.h"
#include "win32/Resources.h"

// The printer DC is owned here: RunPrintLoop attaches it to a CDC only for the loop and detaches
// it before returning, so the handle is deleted only once, when the CPrintInfo goes.
CPrintInfo::~CPrintInfo() {
  if (m_hPrinterDC) ::DeleteDC(m_hPrinterDC);
}

// The font's lfHeight is read as tenths of a point and turned into pixels for the given DC, or for
// the screen when no DC or no handle is given.
BOOL CFont::CreatePointFontIndirect(const LOGFONTA* font, CDC* dc) {
  if (!font) return FALSE;
  LOGFONTA lf = *font;
  HDC screen = dc && dc->m_hDC ? nullptr : ::GetDC(nullptr);
  int dpi = ::GetDeviceCaps(screen ? screen : dc->m_hDC, LOGPIXELSY);
  if (screen) ::ReleaseDC(nullptr, screen);
  // Tenths of a point to pixels at the DC's vertical dpi, negated so it asks for character height
  // rather than cell height: 120 (12 pt) at 96 dpi gives -MulDiv(120, 96, 720) = -16.
  lf.lfHeight = -MulDiv(static_cast<int>(font->lfHeight), dpi, 720);
  return CreateFontIndirect(&lf);
}

// size is in tenths of a point, as CreatePointFontIndirect expects; a null face leaves the zeroed
// name, and a long one is cut to fit the array with its terminator.
BOOL CFont::CreatePointFont(int size, LPCTSTR face, CDC* dc) {
  LOGFONTA lf{};
  lf.lfHeight = size;
  lf.lfWeight = FW_NORMAL;
  if (face) snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
  return CreatePointFontIndirect(&lf, dc);
}

// ---- The view's printing ------------------------------------------------------------------

void CView::OnPrepareDC(CDC*, CPrintInfo* info) {
  // With the length unknown, one page.
  if (info) info->m_bContinuePrinting = info->GetMaxPage() != 0xFFFF || info->m_nCurPage == 1;
}

BOOL CView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }

void CView::OnPrint(CDC* dc, CPrintInfo*) { OnDraw(dc); }

// Preview skips the dialog and opens a PDF DC whose output is named "preview". Otherwise PrintDlgA
// returns the DC, and a direct print asks for the default printer without showing the dialog.
BOOL CView::DoPreparePrinting(CPrintInfo* info) {
  if (!info) return FALSE;
  if (info->m_bPreview) {
    info->m_hPrinterDC = ::CreateDCA("PDF", "PDF", nullptr, nullptr);
    info->m_strOutput = "preview";
    return info->m_hPrinterDC != nullptr;
  }
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr;
  pd.Flags = PD_RETURNDC | (info->m_bDirect ? PD_RETURNDEFAULT : 0);
  pd.nMinPage = static_cast<WORD>(info->GetMinPage());
  pd.nMaxPage = static_cast<WORD>(info->GetMaxPage());
  // Cancel or no DC leaves m_hPrinterDC null, and the callers then run no print loop.
  if (!::PrintDlgA(&pd) || !pd.hDC) return FALSE;
  info->m_hPrinterDC = pd.hDC;
  if (info->m_bDirect) {
    // Without a dialog the file is named after the document, in the working folder.
    CString title = GetDocument() ? GetDocument()->GetTitle() : CString("Untitled");
    info->m_strOutput = title + ".pdf";
  }
  return TRUE;
}

// Returns the pages printed, or 0 when the job was aborted or ended badly; m_bJobFailed is TRUE
// when StartDoc, StartPage, EndPage or EndDoc fails.
int CView::RunPrintLoop(CPrintInfo& info) {
  CDC dc;
  dc.Attach(info.m_hPrinterDC);
  dc.m_bPrinting = TRUE;
  OnBeginPrinting(&dc, &info);
  CString title = GetDocument() ? GetDocument()->GetTitle() : CString("Untitled");
  DOCINFOA doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = title;
  // An empty output name passes null, so the document goes where the DC sends it.
  doc.lpszOutput = info.m_strOutput.IsEmpty() ? nullptr : info.m_strOutput.GetString();
  int printed = 0;
  info.m_bJobFailed = FALSE;
  if (::StartDocA(dc.m_hDC, &doc) <= 0) {
    info.m_bJobFailed = TRUE;
  } else {
    bool failed = false;
    for (info.m_nCurPage = info.GetMinPage(); info.m_nCurPage <= info.GetMaxPage(); ++info.m_nCurPage) {
      // Reset before each page, so an OnPrepareDC that leaves the flag alone prints every page up
      // to the maximum; the base version stops after page 1 while the maximum is 0xFFFF.
      info.m_bContinuePrinting = TRUE;
      OnPrepareDC(&dc, &info);
      if (!info.m_bContinuePrinting) break;
      if (::StartPage(dc.m_hDC) <= 0) {
        failed = true;
        break;
      }
      // The draw area is the whole printable page in device pixels, set anew for each page.
      info.m_rectDraw.SetRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
      OnPrint(&dc, &info);
      if (::EndPage(dc.m_hDC) <= 0) {
        failed = true;
        break;
      }
      ++printed;
      if (info.m_nCurPage == info.GetMaxPage()) break;  // the counter must not wrap
    }
    // A job that printed nothing leaves no file and counts as failed.
    if (failed || printed == 0) {
      ::AbortDoc(dc.m_hDC);
      printed = 0;
      // A job that simply printed no pages returns 0 but keeps m_bJobFailed FALSE, so OnFilePrint
      // shows no box for it.
      info.m_bJobFailed = failed;
    } else if (::EndDoc(dc.m_hDC) <= 0) {
      printed = 0;
      info.m_bJobFailed = TRUE;
    }
  }
  OnEndPrinting(&dc, &info);
  dc.Detach();
  return printed;
}

void CView::OnFilePrint() {
  CPrintInfo info;
  const MSG& msg = afx::CurrentMessage();
  // A direct print is told apart from a dialog print only by the command id of the message being
  // handled.
  info.m_bDirect = msg.message == WM_COMMAND && LOWORD(msg.wParam) == ID_FILE_PRINT_DIRECT;
  CWinApp* app = AfxGetApp();
  int printed = 0;
  if (OnPreparePrinting(&info) && info.m_hPrinterDC) {
    printed = RunPrintLoop(info);
    // A job that was started and wrote nothing is told, never taken for done;
    // a played script that met one ends with a failure exit.
    if (info.m_bJobFailed) {
      // This only marks the run as failed while a script is playing; the box below still asks for
      // an answer.
      mfc::NoteScriptedFailure();
      CString output(win32::PrinterOutput(info.m_hPrinterDC).c_str());
      const std::string why = win32::PrinterFailure(info.m_hPrinterDC);
      CString text;
      if (why.empty())
        text.Format("Cannot print to %s.", output.GetString());
      else
        text.Format("Cannot print to %s: %s.", output.GetString(), why.c_str());
      AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
  }
  // Written even when 0, so a cancelled or failed print does not leave an earlier count behind.
  if (app) app->m_nLastPrintPages = printed;
}

// ---- Print preview ---------------------------------------------------------------------------

namespace {

// Shared by the dialog (through DWLP_USER) and its page control (through GWLP_USERDATA); it lives
// on OnFilePrintPreview's stack, which outlasts the modal dialog.
struct Preview {
  std::vector<win32::RecordedPage> pages;
  size_t current = 0;
};

// The page surface: the current sheet, scaled to fit, drawn by the printer's
// own drawing from the pages the preview's printer kept.
LRESULT CALLBACK PreviewPageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_PAINT) return DefWindowProcA(hwnd, msg, wParam, lParam);
  auto* preview = reinterpret_cast<Preview*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  // A system colour index plus one, used as a brush, is the Win32 way of naming a system colour
  // brush.
  FillRect(dc, &client, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_APPWORKSPACE + 1)));
  if (preview && preview->current < preview->pages.size()) {
    const win32::RecordedPage& page = preview->pages[preview->current];
    if (page.paperWidth > 0 && page.paperHeight > 0) {
      // Both sides fit inside the client area with the page's proportions kept. For example, a
      // 580x748 client and a 612x792 page give min(0.948, 0.944) = 0.944, so the page is drawn at
      // 578x748 from the top-left corner.
      double scale = std::min(double(client.right) / page.paperWidth, double(client.bottom) / page.paperHeight);
      RECT paper{0, 0, static_cast<int>(page.paperWidth * scale), static_cast<int>(page.paperHeight * scale)};
      win32::DrawRecordedPage(dc, page, paper);
    }
  }
  EndPaint(hwnd, &ps);
  return 0;
}

void ShowPreviewPage(HWND dialog, Preview& preview) {
  char text[64];
  // current is 0-based; the text shows it 1-based.
  snprintf(text, sizeof text, "Page %zu of %zu", preview.current + 1, preview.pages.size());
  SetDlgItemTextA(dialog, AFX_ID_PREVIEW_NUMPAGE, text);
  EnableWindow(GetDlgItem(dialog, AFX_ID_PREVIEW_NEXT), preview.current + 1 < preview.pages.size());
  EnableWindow(GetDlgItem(dialog, AFX_ID_PREVIEW_PREV), preview.current > 0);
  InvalidateRect(GetDlgItem(dialog, AFX_ID_PREVIEW_PAGE), nullptr, TRUE);
}

INT_PTR CALLBACK PreviewProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Before WM_INITDIALOG the slot still holds 0, so early messages find no preview and are left to
  // the default handling.
  auto* preview = reinterpret_cast<Preview*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (msg == WM_INITDIALOG) {
    preview = reinterpret_cast<Preview*>(lParam);
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    // The page control gets the same pointer, so its window procedure can paint the current sheet.
    SetWindowLongPtrA(GetDlgItem(dialog, AFX_ID_PREVIEW_PAGE), GWLP_USERDATA, lParam);
    ShowPreviewPage(dialog, *preview);
    return TRUE;
  }
  if (msg != WM_COMMAND || !preview) return FALSE;
  switch (LOWORD(wParam)) {
    case AFX_ID_PREVIEW_NEXT:
      if (preview->current + 1 < preview->pages.size()) ++preview->current;
      ShowPreviewPage(dialog, *preview);
      return TRUE;
    case AFX_ID_PREVIEW_PREV:
      if (preview->current > 0) --preview->current;
      ShowPreviewPage(dialog, *preview);
      return TRUE;
    case AFX_ID_PREVIEW_CLOSE:
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

// The preview window's template, made once.
LPCSTR PreviewTemplate() {
  static const char kName[] = "AfxPrintPreview";
  static bool made = false;
  // The page class must be registered before the dialog is created, since the template names it
  // for the page control; both happen on the first call only.
  if (!made) {
    made = true;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PreviewPageProc;
    wc.lpszClassName = "AfxPreviewPage";
    RegisterClassExA(&wc);
    win32::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    t.caption = "Print Preview";
    t.cx = 300;
    t.cy = 400;
    t.items = {win32::dlg::PushButton("&Next Page", AFX_ID_PREVIEW_NEXT, 4, 4, 60, 14),
               win32::dlg::PushButton("Pre&v Page", AFX_ID_PREVIEW_PREV, 68, 4, 60, 14),
               win32::dlg::PushButton("&Close", AFX_ID_PREVIEW_CLOSE, 132, 4, 60, 14),
               win32::dlg::LText("", AFX_ID_PREVIEW_NUMPAGE, 200, 6, 96, 12),
               win32::dlg::Control("", AFX_ID_PREVIEW_PAGE, "AfxPreviewPage", 0, 4, 22, 292, 374)};
    win32::RegisterDialogTemplate(GetModuleHandleA(nullptr), kName, t);
  }
  return kName;
}

}  // namespace

void CView::OnFilePrintPreview() {
  CPrintInfo info;
  info.m_bPreview = TRUE;
  // The pages are laid out and drawn as the printer lays them out and draws
  // them, so that the preview shows what a print gives.
  win32::PrinterBackEnd saved = win32::GetPrinterBackEnd();
  // The print loop runs against the preview back end, so RecordedPages afterwards holds exactly
  // the pages the loop drew; the previous back end is put back before the dialog shows.
  win32::SetPrinterBackEnd(win32::PrinterBackEnd::Preview);
  Preview preview;
  int printed = 0;
  if (OnPreparePrinting(&info) && info.m_hPrinterDC) printed = RunPrintLoop(info);
  win32::SetPrinterBackEnd(saved);
  // When nothing printed, no window opens.
  if (printed == 0) return;
  preview.pages = win32::RecordedPages();
  HWND owner = AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr;
  ::DialogBoxParamA(GetModuleHandleA(nullptr), PreviewTemplate(), owner, PreviewProc,
                    reinterpret_cast<LPARAM>(&preview));
}

// ---- The application's side -------------------------------------------------------------------

void CWinApp::OnFilePrintSetup() {
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  // Setup only shows the dialog; its result is not used here.
  pd.Flags = PD_PRINTSETUP;
  ::PrintDlgA(&pd);
}
