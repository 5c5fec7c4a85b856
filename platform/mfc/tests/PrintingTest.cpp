// The print loop on the recording printer and to PDF, the print dialog, point
// sizes, word wrapping, the preview window and "/p" from the command line.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "FullDisk.h"
#include "TestApp.h"
#include "win32/FileSave.h"
#include "win32/Printing.h"
#include "win32/TestDriver.h"

namespace mfctest {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;

// Prints "Entry n" lines, one per entry, in 10-point Times New Roman; stops after
// the page stopAfter when that is set.
class CEntriesView : public CView {
  // DECLARE_DYNCREATE pairs with the IMPLEMENT_DYNCREATE below, so that MakeView can have the
  // frame create this view from RUNTIME_CLASS.
  DECLARE_DYNCREATE(CEntriesView)
 public:
  // Number of "Entry n" lines to print. OnPrepareDC ends the job once a page's first index reaches
  // it, so 0 prints no page at all.
  int entries = 0;
  // 0 means no limit; otherwise the last page number that is printed.
  UINT stopAfter = 0;
  // Starts at 1 and is set again by each OnBeginPrinting from the printer's page height.
  int perPage = 1;
  // Created for the printer DC in OnBeginPrinting and deleted in OnEndPrinting, so each job makes
  // it afresh.
  CFont font;
  // Each callback's name in the order it came; the tests compare it with prepare, begin, page
  // 1..n, end.
  std::vector<std::string> calls;
  void OnDraw(CDC*) override {}
  // DoPreparePrinting shows the print dialog, except for a direct print. If it returns FALSE the
  // job ends here, which is why a cancelled job records only "prepare".
  BOOL OnPreparePrinting(CPrintInfo* info) override {
    calls.push_back("prepare");
    return DoPreparePrinting(info);
  }
  // Lines per page are the page height over the height of "Entry" in this font, at least 1. On the
  // recorder that is 3358 / 50 = 67. The old font is put back so this one is not left selected.
  void OnBeginPrinting(CDC* dc, CPrintInfo*) override {
    calls.push_back("begin");
    font.CreatePointFont(100, "Times New Roman", dc);
    CFont* old = dc->SelectObject(&font);
    int line = dc->GetTextExtent("Entry", 5).cy;
    perPage = std::max(1, dc->GetDeviceCaps(VERTRES) / line);
    dc->SelectObject(old);
  }
  // Called before each page; info is null when the view draws on screen. A page is printed only if
  // its first entry exists and it is within stopAfter. For example, 68 entries at 67 a page: page
  // 2 starts at index 67 < 68 and prints, page 3 starts at 134 and stops the job.
  void OnPrepareDC(CDC* dc, CPrintInfo* info) override {
    if (!info) return;
    info->m_bContinuePrinting = static_cast<int>(info->m_nCurPage - 1) * perPage < entries &&
                                (stopAfter == 0 || info->m_nCurPage <= stopAfter);
  }
  // Draws this page's slice of entries, from (page - 1) * perPage, then rules a line under the
  // last one drawn.
  void OnPrint(CDC* dc, CPrintInfo* info) override {
    calls.push_back("page " + std::to_string(info->m_nCurPage));
    CFont* old = dc->SelectObject(&font);
    CRect r = info->m_rectDraw;
    int first = static_cast<int>(info->m_nCurPage - 1) * perPage;
    for (int i = first; i < entries && i < first + perPage; ++i) {
      CString text;
      text.Format("Entry %d", i + 1);
      // DrawText returns the line's height, so each entry goes below the one before: 50 units
      // apart on the recorder.
      r.top += dc->DrawText(text, &r, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX);
    }
    dc->MoveTo(r.left, r.top);
    dc->LineTo(r.right, r.top);
    dc->SelectObject(old);
  }
  // Deleting the font lets the next OnBeginPrinting create it again on the same CFont.
  void OnEndPrinting(CDC*, CPrintInfo*) override {
    calls.push_back("end");
    font.DeleteObject();
  }
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CEntriesView, CView)

BEGIN_MESSAGE_MAP(CEntriesView, CView)
  ON_COMMAND(ID_FILE_PRINT, CView::OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, CView::OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, CView::OnFilePrintPreview)
END_MESSAGE_MAP()

class PrintingTest : public AppTest {
 protected:
  // The recorder keeps the pages in memory rather than writing files. The printer setup is reset
  // so paper chosen by one test does not carry into the next.
  void SetUp() override {
    AppTest::SetUp();
    win32::SetPrinterBackEnd(win32::PrinterBackEnd::Recorder);
    win32::CurrentPrinterSetup() = win32::PrinterSetup{};
  }
  // The frame, and with it the view, goes before the document it shows. PDF is the back end
  // restored for the other tests.
  void TearDown() override {
    if (frame) frame->DestroyWindow();
    delete doc;
    win32::SetPrinterBackEnd(win32::PrinterBackEnd::Pdf);
    AppTest::TearDown();
  }
  // A frame of its own showing an entries view of a document titled "Script".
  CEntriesView* MakeView(int entries) {
    // The document belongs to no template; the fixture owns it and deletes it in TearDown. Its
    // title "Script" names the file a direct print writes.
    doc = new CTestDoc;
    doc->SetTitle("Script");
    // Tells the frame to create a CEntriesView showing this document as its pane.
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CEntriesView);
    context.m_pCurrentDoc = doc;
    frame = new CFrameWnd;
    if (!frame->Create(nullptr, "Script", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, nullptr, 0,
                       &context))
      return nullptr;
    // The frame gives its pane the ID AFX_IDW_PANE_FIRST; FromHandlePermanent returns the C++ view
    // the frame created for it.
    auto* view = static_cast<CEntriesView*>(CWnd::FromHandlePermanent(::GetDlgItem(frame->m_hWnd, AFX_IDW_PANE_FIRST)));
    view->entries = entries;
    // With the view active, commands sent to the frame reach the view's message map and its print
    // handlers.
    frame->SetActiveView(view, FALSE);
    return view;
  }
  // Sent, not posted, so the whole print or preview has finished when this returns.
  void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
  CFrameWnd* frame = nullptr;
  CTestDoc* doc = nullptr;
};

TEST_F(PrintingTest, PagesFollowTheEntriesAndTheContinueFlag) {
  ASSERT_TRUE(Start());
  CEntriesView* view = MakeView(0);
  ASSERT_NE(view, nullptr);
  // 10-point text at 300 dpi is 42 units high; the recorder's line is 50, so an
  // A4 page's 3358 printable units take 67 entries.
  struct Case {
    int entries;
    UINT stopAfter;
    size_t pages;
  } cases[] = {{10, 0, 1}, {67, 0, 1}, {68, 0, 2}, {2 * 67 + 1, 0, 3}, {3 * 67, 0, 3}, {500, 2, 2}, {0, 0, 0}};
  for (const Case& c : cases) {
    view->entries = c.entries;
    view->stopAfter = c.stopAfter;
    view->calls.clear();
    Command(ID_FILE_PRINT_DIRECT);
    EXPECT_EQ(view->perPage, 67);
    EXPECT_EQ(app->m_nLastPrintPages, static_cast<int>(c.pages)) << c.entries;
    // A job with no page has nothing recorded to look at.
    if (c.pages == 0) continue;
    ASSERT_EQ(win32::RecordedPages().size(), c.pages) << c.entries;
    // A direct print is named after the document's title.
    EXPECT_EQ(win32::RecordedOutput(), "Script.pdf");
    const auto& last = win32::RecordedPages().back();
    // The entries left for the last page, e.g. 135 - 2 * 67 = 1.
    int onLast = c.entries - static_cast<int>(c.pages - 1) * 67;
    // Only a job that was not cut short ends with the final entry.
    if (c.stopAfter == 0) {
      ASSERT_EQ(static_cast<int>(last.runs.size()), onLast) << c.entries;
      EXPECT_EQ(last.runs.back().text, "Entry " + std::to_string(c.entries));
      EXPECT_EQ(last.runs.back().rect.top, (onLast - 1) * 50);
      EXPECT_EQ(last.runs.back().height, 42);
      EXPECT_EQ(last.runs.back().face, "Times New Roman");
    }
    std::vector<std::string> want{"prepare", "begin"};
    for (size_t p = 1; p <= c.pages; ++p) want.push_back("page " + std::to_string(p));
    want.push_back("end");
    EXPECT_EQ(view->calls, want) << c.entries;
  }
}

// Cancel ends the job in OnPreparePrinting, so begin, page and end never come.
TEST_F(PrintingTest, CancelInTheDialogPrintsNothingAndLeavesNoFile) {
  ASSERT_TRUE(Start());
  win32::SetPrinterBackEnd(win32::PrinterBackEnd::Pdf);
  CEntriesView* view = MakeView(5);
  ASSERT_NE(view, nullptr);
  std::string path = Path("out.pdf");
  ScriptedUser::Queue(user::Cancel());
  Command(ID_FILE_PRINT);
  EXPECT_EQ(app->m_nLastPrintPages, 0);
  EXPECT_EQ(view->calls, std::vector<std::string>{"prepare"});
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  // A job that prints no page leaves no file either.
  view->entries = 0;
  ScriptedUser::Queue(user::Print(path));
  Command(ID_FILE_PRINT);
  EXPECT_EQ(app->m_nLastPrintPages, 0);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  // grep -c prints 0 when no name in the folder holds "printing", the word in the names of partly
  // written print files.
  FILE* ls = popen(("ls -A '" + folder + "' | grep -c printing").c_str(), "r");
  int partial = -1;
  ASSERT_EQ(fscanf(ls, "%d", &partial), 1);
  pclose(ls);
  EXPECT_EQ(partial, 0);
}

// Returns the command's standard output, or an empty string if popen fails.
std::string Shell(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buffer[512];
  while (p && fgets(buffer, sizeof buffer, p)) out += buffer;
  if (p) pclose(p);
  return out;
}

// pdfinfo and pdftotext (poppler) read the real file. Only "at least 2" pages is required, since
// the page count on this back end is not fixed here.
TEST_F(PrintingTest, PdfEndToEnd) {
  ASSERT_TRUE(Start());
  win32::SetPrinterBackEnd(win32::PrinterBackEnd::Pdf);
  CEntriesView* view = MakeView(150);
  ASSERT_NE(view, nullptr);
  std::string path = Path("Script out.pdf");
  ScriptedUser::Queue(user::Print(path));
  Command(ID_FILE_PRINT);
  int pages = app->m_nLastPrintPages;
  ASSERT_GE(pages, 2);
  std::string info = Shell("pdfinfo '" + path + "' 2>&1");
  size_t at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info;
  // The +6 skips "Pages:", and atoi skips the spaces after it.
  EXPECT_EQ(atoi(info.c_str() + at + 6), pages) << info;
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
  std::string text = Shell("pdftotext '" + path + "' - 2>&1");
  for (const char* want : {"Entry 1\n", "Entry 75\n", "Entry 150\n"})
    EXPECT_NE(text.find(want), std::string::npos) << want << " in " << text.substr(0, 200);
  // Printed direct, the file is named after the document in the working folder.
  Command(ID_FILE_PRINT_DIRECT);
  // A relative name, so it is looked up in the working folder.
  EXPECT_NE(Shell("pdfinfo Script.pdf 2>&1").find("Pages:"), std::string::npos);
}

// lfHeight carries tenths of a point, and the result is a negative pixel height for the device. 10
// pt at 96 dpi is 13.33, giving -13; 14 pt at 300 dpi is 58.33, giving -58.
TEST_F(PrintingTest, PointSizesFollowTheDevice) {
  ASSERT_TRUE(Start());
  CDC printer;
  // A printer DC from the printing layer; a null DC in CreatePointFontIndirect means the screen.
  printer.Attach(::CreateDCA("PDF", "PDF", nullptr, nullptr));
  struct Case {
    int tenths;
    bool onPrinter;
    LONG height;
  } cases[] = {{100, false, -13}, {140, false, -19}, {100, true, -42}, {140, true, -58}};
  for (const Case& c : cases) {
    CFont font;
    LOGFONTA lf{};
    lf.lfHeight = c.tenths;
    strcpy(lf.lfFaceName, "Times New Roman");
    ASSERT_TRUE(font.CreatePointFontIndirect(&lf, c.onPrinter ? &printer : nullptr));
    LOGFONTA got{};
    font.GetLogFont(&got);
    EXPECT_EQ(got.lfHeight, c.height) << c.tenths << (c.onPrinter ? " printer" : " screen");
  }
  // The two resolutions the expected heights above are worked from.
  EXPECT_EQ(printer.GetDeviceCaps(LOGPIXELSX), 300);
  HDC screen = ::GetDC(nullptr);
  EXPECT_EQ(::GetDeviceCaps(screen, LOGPIXELSX), 96);
  ::ReleaseDC(nullptr, screen);
  ::DeleteDC(printer.Detach());
}

// Worked cases: "aaa bbb" is 7 * 20 = 140 wide. That fits 150, leaving "ccc" for a second line
// (96), but not 139, so there it takes three lines (144). With no space, "abcdef" breaks every 2
// characters in 50. Empty text still takes one line.
TEST_F(PrintingTest, WordWrapHeightsOnTheRecorder) {
  ASSERT_TRUE(Start());
  CDC dc;
  dc.Attach(::CreateDCA("PDF", "PDF", nullptr, nullptr));
  CFont font;
  font.CreateFont(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Times New Roman");
  dc.SelectObject(&font);
  // A character is 20 units wide, a line 48 high.
  struct Case {
    const char* text;
    int width;
    int height;
  } cases[] = {{"aaa bbb ccc", 250, 48}, {"aaa bbb ccc", 150, 96}, {"aaa bbb ccc", 139, 144},
               {"x\n\ny", 250, 144},     {"abcdef", 50, 144},      {"", 250, 48}};
  for (const Case& c : cases) {
    CRect r(0, 0, c.width, 0);
    // DT_CALCRECT measures without drawing: it returns the height and sets the rectangle's bottom.
    EXPECT_EQ(dc.DrawText(c.text, -1, &r, DT_WORDBREAK | DT_CALCRECT), c.height) << c.text << " in " << c.width;
    EXPECT_EQ(r.bottom, c.height);
  }
  ::DeleteDC(dc.Detach());
}

TEST_F(PrintingTest, PrintSetupChangesThePaper) {
  ASSERT_TRUE(Start());
  struct Case {
    int paper;
    bool landscape;
    int width, height;
  } cases[] = {{DMPAPER_LETTER, false, 2550, 3300}, {DMPAPER_A4, true, 3508, 2480}, {DMPAPER_A4, false, 2480, 3508}};
  for (const Case& c : cases) {
    ScriptedUser::Queue(user::PrintSetup(c.paper, c.landscape));
    // The setup dialog is answered by the queued PrintSetup. DCs created afterwards take the paper
    // it chose.
    app->OnFilePrintSetup();
    HDC dc = ::CreateDCA("PDF", "PDF", nullptr, nullptr);
    EXPECT_EQ(::GetDeviceCaps(dc, PHYSICALWIDTH), c.width);
    EXPECT_EQ(::GetDeviceCaps(dc, PHYSICALHEIGHT), c.height);
    // The printable width is 150 units less than the paper width.
    EXPECT_EQ(::GetDeviceCaps(dc, HORZRES), c.width - 150);
    ::DeleteDC(dc);
  }
}

TEST_F(PrintingTest, PreviewStepsThroughThePages) {
  ASSERT_TRUE(Start());
  win32::SetPrinterBackEnd(win32::PrinterBackEnd::Pdf);  // the preview records whatever the printer is
  // 3 * 67 = 201 entries, exactly three pages.
  CEntriesView* view = MakeView(3 * 67);
  ASSERT_NE(view, nullptr);
  std::vector<std::string> seen;
  // Reads the page number the preview's toolbar shows at that moment.
  auto look = [&](HWND dialog) {
    char text[64] = {};
    GetDlgItemTextA(dialog, AFX_ID_PREVIEW_NUMPAGE, text, sizeof text);
    seen.push_back(text);
  };
  ScriptedUser::Queue(user::Do(look), user::Click(AFX_ID_PREVIEW_NEXT), user::Do(look),
                      user::Click(AFX_ID_PREVIEW_NEXT), user::Do(look), user::Click(AFX_ID_PREVIEW_PREV),
                      user::Do(look), user::Click(AFX_ID_PREVIEW_CLOSE));
  Command(ID_FILE_PRINT_PREVIEW);
  EXPECT_EQ(seen, (std::vector<std::string>{"Page 1 of 3", "Page 2 of 3", "Page 3 of 3", "Page 2 of 3"}));
  // The preview leaves the printer back end as it was.
  EXPECT_EQ(win32::GetPrinterBackEnd(), win32::PrinterBackEnd::Pdf);
  // On the last page Next cannot be clicked.
  ScriptedUser::Queue(user::Click(AFX_ID_PREVIEW_NEXT), user::Click(AFX_ID_PREVIEW_NEXT), user::Click(AFX_ID_PREVIEW_NEXT));
  EXPECT_THROW(Command(ID_FILE_PRINT_PREVIEW), win32::ScriptError);
}

// Each case runs a whole program with "/p". The printout goes beside the file as "Two.DLG.pdf",
// which is deleted first so an earlier case's file cannot make this one pass.
TEST_F(PrintingTest, PrintVerbOnTheCommandLine) {
  win32::SetPrinterBackEnd(win32::PrinterBackEnd::Pdf);
  std::string path = Path("Two.DLG");
  WriteFile(path, "a\n");
  struct Case {
    bool printable;
    int code;
    const char* error;
  } cases[] = {{true, 0, ""}, {false, 1, "printing is not available"}};
  for (const Case& c : cases) {
    CTestView::printable = c.printable;
    unlink(Path("Two.DLG.pdf").c_str());
    app = new CTestApp;
    std::vector<std::string> args{Path("talkwrt"), "/p", path};
    std::vector<char*> argv;
    // The pointers point into args, which lives until the loop body ends.
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStderr();
    // A message saying why printing failed goes to standard error, captured here.
    int code = AfxWinMain(static_cast<int>(argv.size()), argv.data());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code);
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_EQ(access(Path("Two.DLG.pdf").c_str(), F_OK) == 0, c.printable);
    delete app;
    app = nullptr;
    ScriptedUser::Reset();
  }
}

// Links planted where the save would write temporaries must not be followed: victim.txt has to
// keep its bytes in every case, and the read-only PDF keeps both its mode and its bytes.
TEST_F(PrintingTest, APdfIsSavedAsEveryFileAndAFailedJobIsTold) {
  ASSERT_TRUE(Start());
  win32::SetPrinterBackEnd(win32::PrinterBackEnd::Pdf);
  CEntriesView* view = MakeView(3);
  ASSERT_NE(view, nullptr);
  std::string victim = Path("victim.txt");
  std::string readOnly = Path("Kept.pdf");
  std::string blocked = Path("Folder.pdf");
  ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
  std::string link = Path("Link.pdf");
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  struct Case {
    const char* what;
    std::string path;
    bool printed;
    std::string why;  // what the box says after "Cannot print to PATH"
  } cases[] = {
      {"links planted at the temporary names", Path("Out.pdf"), true, ""},
      {"a read-only PDF", readOnly, false, ": it is read-only."},
      {"a folder that is not there", Path("none/Out.pdf"), false, ": the folder " + Path("none") + " does not exist."},
      {"a folder in the PDF's place", blocked, false, ": it is a folder."},
      {"a link in the PDF's place", link, false, ": it is a link."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(victim, "untouched");
    WriteFile(readOnly, "old pdf");
    chmod(readOnly.c_str(), 0444);
    // Links at the name the printer once used and at the save's next names.
    std::string name = c.path.substr(c.path.rfind('/') + 1);
    // The name a print file once took while being written: ".NAME.printing" followed by the
    // process id.
    symlink(victim.c_str(), (Path("." + name + ".printing") + std::to_string(getpid())).c_str());
    // Links at the first 60 temporary names the save may try.
    for (int n = 1; n <= 60; ++n)
      symlink(victim.c_str(), (win32::FileSave::TempPrefix(c.path) + std::to_string(getpid()) + "." + std::to_string(n)).c_str());
    size_t boxes = ScriptedUser::History().size();
    ScriptedUser::Queue(user::Print(c.path));
    // The read-only PDF (or the link) is there: the Print box asks first, and is told Yes.
    if (c.path == readOnly || c.path == link) ScriptedUser::Queue(user::Answer(IDYES));
    // A failed job shows one more box, answered OK.
    if (!c.printed) ScriptedUser::Queue(user::Answer(IDOK));
    Command(ID_FILE_PRINT);
    EXPECT_EQ(ReadFile(victim), "untouched");
    EXPECT_EQ(app->m_nLastPrintPages > 0, c.printed);
    struct stat st {};
    ASSERT_EQ(stat(readOnly.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(ReadFile(readOnly), "old pdf");
    if (c.printed) {
      EXPECT_EQ(ReadFile(c.path).rfind("%PDF", 0), 0u);
    } else {
      ASSERT_GT(ScriptedUser::History().size(), boxes);
      EXPECT_EQ(ScriptedUser::History().back().text, "Cannot print to " + c.path + c.why);
    }
    // Write access is given back so the next case's WriteFile can rewrite the file. The planted
    // links are deleted, all but Link.pdf, which is a case of its own.
    chmod(readOnly.c_str(), 0644);
    Shell("find '" + folder + "' -maxdepth 1 -type l ! -name Link.pdf -delete");
  }
}

// A PDF that fills the disk: the old file stays whole and the box says why.
TEST_F(PrintingTest, APdfOnAFullDiskKeepsTheOldFileAndSaysWhy) {
  // Mounts a small file system; where that cannot be done the test is skipped.
  trv::testing::FullDisk disk(Path("small"));
  if (!disk.Mounted()) GTEST_SKIP() << disk.SkipReason();
  ASSERT_TRUE(Start());
  win32::SetPrinterBackEnd(win32::PrinterBackEnd::Pdf);
  CEntriesView* view = MakeView(3);
  ASSERT_NE(view, nullptr);
  const std::string out = disk.Path() + "/Out.pdf";
  WriteFile(out, "old pdf");
  // Filled only after the old PDF is written, so its bytes are there to be kept.
  ASSERT_TRUE(disk.Fill());
  ScriptedUser::Queue(user::Print(out));
  ScriptedUser::Queue(user::Answer(IDYES));  // the PDF is there: Yes to replace it
  ScriptedUser::Queue(user::Answer(IDOK));
  Command(ID_FILE_PRINT);
  EXPECT_EQ(app->m_nLastPrintPages, 0);
  EXPECT_EQ(ScriptedUser::History().back().text, "Cannot print to " + out + ": the disk is full.");
  EXPECT_EQ(ReadFile(out), "old pdf");
}

// Word wrap as it was first written: the whole rest of the line measured at each
// break, and every longer start of it until one does not fit.
std::vector<std::string> WrapOneBreakAtATime(const std::string& text, int width, int charWidth) {
  // Every character is charWidth wide, as on the recorder.
  auto measure = [&](const std::string& t) { return static_cast<int>(t.size()) * charWidth; };
  std::vector<std::string> lines;
  size_t start = 0;
  // The <= lets text ending in '\n' give a last empty line, and empty text give one empty line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A single character wider than width stays alone on its line instead of looping.
    while (line.size() > 1 && measure(line) > width) {
      size_t fits = 1;
      while (fits < line.size() && measure(line.substr(0, fits + 1)) <= width) ++fits;
      // rfind looks at positions up to and including fits, so a space just after the fitting
      // prefix is a break. In "aaa bbb ccc" at width 150, fits is 7 and the space at 7 gives "aaa
      // bbb".
      size_t cut = line.rfind(' ', fits);
      // With no usable space the line breaks inside the word, at fits.
      if (cut == std::string::npos || cut == 0) cut = fits;
      lines.push_back(line.substr(0, cut));
      line = line.substr(cut);
      while (!line.empty() && line[0] == ' ') line.erase(0, 1);
    }
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The lines a recording printer shows text in within width: (top, text) of each
// line that is not empty.
std::vector<std::pair<int, std::string>> RecordedLines(const std::string& text, int width) {
  CDC dc;
  dc.Attach(::CreateDCA("PDF", "PDF", nullptr, nullptr));
  CFont font;
  font.CreateFont(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Times New Roman");
  dc.SelectObject(&font);
  DOCINFOA doc{};
  doc.cbSize = sizeof doc;
  doc.lpszOutput = "recorded.pdf";
  ::StartDocA(dc.m_hDC, &doc);
  ::StartPage(dc.m_hDC);
  // Tall enough that no line is cut off at the bottom.
  CRect r(0, 0, width, 1 << 30);
  dc.DrawText(text.c_str(), static_cast<int>(text.size()), &r, DT_WORDBREAK | DT_NOPREFIX);
  ::EndPage(dc.m_hDC);
  ::EndDoc(dc.m_hDC);
  ::DeleteDC(dc.Detach());
  std::vector<std::pair<int, std::string>> lines;
  // Each recorded run is one line; empty lines record none.
  for (const auto& run : win32::RecordedPages().at(0).runs) lines.emplace_back(run.rect.top, run.text);
  return lines;
}

TEST_F(PrintingTest, WordWrapInOnePassBreaksWhereBreakingOneLineAtATimeDid) {
  ASSERT_TRUE(Start());
  // A character is 20 units wide, a line 48 high.
  std::mt19937 random(6);
  // sizeof - 1 leaves out the terminating NUL; the double space, '\r' and '\n' make spaces and
  // breaks common.
  const char alphabet[] = "ab  c\n\rdefghij ";
  for (int round = 0; round < 300; ++round) {
    std::string text(random() % 200, 'x');
    for (char& c : text) c = alphabet[random() % (sizeof alphabet - 1)];
    int width = static_cast<int>(random() % 400);
    std::vector<std::pair<int, std::string>> expected;
    int top = 0;
    for (const std::string& line : WrapOneBreakAtATime(text, width, 20)) {
      if (!line.empty()) expected.emplace_back(top, line);
      // Empty lines still take their 48 units, so later tops follow them.
      top += 48;
    }
    ASSERT_EQ(RecordedLines(text, width), expected) << "\"" << text << "\" in " << width;
  }
  // 200,000 words in one paragraph: each line is found once, never by measuring
  // the rest of the text again.
  std::string words;
  // Every seventh word, where i % 7 is 0, is the longer one.
  for (int i = 0; i < 200000; ++i) words += i % 7 ? "word " : "longerword ";
  std::vector<std::pair<int, std::string>> lines = RecordedLines(words, 1000);
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    // A line fits in 1000 units, 50 characters.
    ASSERT_LE(lines[i].second.size() * 20, 1000u);
    ASSERT_EQ(lines[i].first, static_cast<int>(i) * 48);
    joined += (i ? " " : "") + lines[i].second;
  }
  // A break drops the one space between words, and the last word's trailing space is not printed,
  // so joining with single spaces and adding that space back rebuilds the text.
  EXPECT_EQ(joined + (joined.size() < words.size() ? " " : ""), words);
}

}  // namespace
}  // namespace mfctest
