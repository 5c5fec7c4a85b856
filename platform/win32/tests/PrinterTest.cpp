// Print jobs on the printer "PDF": a job that ends writes the file, one that is
// dropped or cannot start leaves nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win32/Printing.h"
#include "win32/TestDriver.h"

namespace {

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/printerXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    win32::SetPrinterBackEnd(win32::PrinterBackEnd::Pdf);
    std::string cmd = "rm -rf '" + folder + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE();
  }
  int Entries() {
    std::string cmd = "ls -A '" + folder + "' | wc -l";
    FILE* p = popen(cmd.c_str(), "r");
    int n = -1;
    if (fscanf(p, "%d", &n) != 1) n = -1;
    pclose(p);
    return n;
  }
  std::string folder;
};

TEST_F(PrinterTest, JobsEndWithAFileOrNothing) {
  EXPECT_EQ(CreateDCA("WINSPOOL", "Laser", nullptr, nullptr), nullptr);
  struct Case {
    const char* what;
    std::string output;
    bool abort;
    bool started, file;
  } cases[] = {
      {"ended", folder + "/a.pdf", false, true, true},
      {"aborted", folder + "/b.pdf", true, false, false},
      {"no folder", folder + "/none/c.pdf", false, false, false},
      {"no path", "", false, false, false},
  };
  for (const Case& c : cases) {
    HDC dc = CreateDCA("PDF", "PDF", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOA doc{};
    doc.cbSize = sizeof doc;
    doc.lpszOutput = c.output.empty() ? nullptr : c.output.c_str();
    int job = StartDocA(dc, &doc);
    EXPECT_EQ(job > 0, c.started || c.abort) << c.what;
    if (job > 0) {
      StartPage(dc);
      RECT r{0, 0, 500, 0};
      DrawTextA(dc, "Hello", -1, &r, DT_SINGLELINE);
      EndPage(dc);
      if (c.abort) EXPECT_GT(AbortDoc(dc), 0);
      else EXPECT_GT(EndDoc(dc), 0);
    }
    DeleteDC(dc);
    EXPECT_EQ(access(c.output.c_str(), F_OK) == 0, c.file) << c.what;
  }
  EXPECT_EQ(Entries(), 1);  // a.pdf, and no partial file
}

TEST_F(PrinterTest, RecorderKeepsRunsAndLinesPerPage) {
  win32::SetPrinterBackEnd(win32::PrinterBackEnd::Recorder);
  HDC dc = CreateDCA(nullptr, "PDF", nullptr, nullptr);
  HFONT font = CreateFontA(-30, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Times New Roman");
  SelectObject(dc, font);
  DOCINFOA doc{};
  doc.cbSize = sizeof doc;
  doc.lpszOutput = "rec.pdf";
  ASSERT_GT(StartDocA(dc, &doc), 0);
  for (int page = 0; page < 2; ++page) {
    StartPage(dc);
    RECT r{100, 200, 400, 600};
    DrawTextA(dc, "Page", -1, &r, DT_CENTER | DT_SINGLELINE);
    MoveToEx(dc, 0, 10, nullptr);
    LineTo(dc, 50, 10);
    EndPage(dc);
  }
  EndDoc(dc);
  DeleteDC(dc);
  DeleteObject(font);
  ASSERT_EQ(win32::RecordedPages().size(), 2u);
  const win32::RecordedRun& run = win32::RecordedPages()[1].runs.at(0);
  EXPECT_EQ(run.text, "Page");
  // 4 characters of 15 units centred in 300: from 100 + 120.
  EXPECT_EQ(run.rect.left, 220);
  EXPECT_EQ(run.rect.right, 280);
  EXPECT_EQ(run.rect.bottom - run.rect.top, 36);
  EXPECT_EQ(run.weight, FW_BOLD);
  ASSERT_EQ(win32::RecordedPages()[1].lines.size(), 1u);
  EXPECT_EQ(win32::RecordedPages()[1].lines[0].to.x, 50);
  EXPECT_EQ(MulDiv(100, 300, 720), 42);
  EXPECT_EQ(MulDiv(-140, 96, 720), -19);
  EXPECT_EQ(MulDiv(1, 2, 0), -1);
}

// The preview's printer measures text as the PDF printer does, so that a page
// laid out for the one is the page laid out for the other: a table of texts,
// fonts and widths measured through both. It keeps its pages as runs at those
// measures and lines on a sheet, and writes no file; the recorder keeps them
// at its fixed metrics.
TEST_F(PrinterTest, ThePreviewMeasuresAsThePdfAndKeepsItsPages) {
  struct Case {
    int height, weight;
    const char* text;
    int width;
    UINT format;
  } cases[] = {
      {58, FW_BOLD, "Speaker: Tobel", 1200, DT_WORDBREAK},
      {42, FW_NORMAL, "Node Name: Greet", 1200, DT_WORDBREAK},
      {42, FW_NORMAL, "Long Text: The cellar needs clearing before the rats take the last of the grain.", 600,
       DT_WORDBREAK},
      {42, FW_NORMAL, "Page 12", 2330, DT_CENTER},
      {58, FW_BOLD, "Reader:\nDate:\nTime: ", 700, DT_WORDBREAK},
  };
  auto measure = [&](win32::PrinterBackEnd backEnd) {
    win32::SetPrinterBackEnd(backEnd);
    HDC dc = CreateDCA("PDF", "PDF", nullptr, nullptr);
    std::vector<RECT> out;
    for (const Case& c : cases) {
      HFONT font = CreateFontA(-c.height, 0, 0, 0, c.weight, 0, 0, 0, 0, 0, 0, 0, 0, "Times New Roman");
      HGDIOBJ old = SelectObject(dc, font);
      RECT r{0, 0, c.width, 1};
      DrawTextA(dc, c.text, -1, &r, c.format | DT_CALCRECT);
      SIZE extent{};
      GetTextExtentPoint32A(dc, c.text, static_cast<int>(strlen(c.text)), &extent);
      out.push_back(r);
      out.push_back(RECT{0, 0, extent.cx, extent.cy});
      SelectObject(dc, old);
      DeleteObject(font);
    }
    DeleteDC(dc);
    return out;
  };
  const std::vector<RECT> pdf = measure(win32::PrinterBackEnd::Pdf);
  const std::vector<RECT> preview = measure(win32::PrinterBackEnd::Preview);
  const std::vector<RECT> recorder = measure(win32::PrinterBackEnd::Recorder);
  ASSERT_EQ(pdf.size(), preview.size());
  for (size_t i = 0; i < pdf.size(); ++i) {
    EXPECT_TRUE(EqualRect(&pdf[i], &preview[i])) << cases[i / 2].text;
    EXPECT_GT(pdf[i].bottom, 0) << cases[i / 2].text;
  }
  EXPECT_FALSE(EqualRect(&pdf[0], &recorder[0])) << "the recorder's metrics are its own";

  // A page on the preview's printer: its runs and its line, on an A4 sheet.
  win32::SetPrinterBackEnd(win32::PrinterBackEnd::Preview);
  HDC dc = CreateDCA("PDF", "PDF", nullptr, nullptr);
  DOCINFOA doc{};
  doc.cbSize = sizeof doc;  // no file named: the preview writes none
  ASSERT_GT(StartDocA(dc, &doc), 0);
  StartPage(dc);
  HFONT font = CreateFontA(-58, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Times New Roman");
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{100, 200, 1300, 201};
  DrawTextA(dc, cases[0].text, -1, &r, DT_WORDBREAK);
  MoveToEx(dc, 0, 600, nullptr);
  LineTo(dc, 1200, 600);
  EndPage(dc);
  EXPECT_GT(EndDoc(dc), 0);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  EXPECT_EQ(Entries(), 0);
  ASSERT_EQ(win32::RecordedPages().size(), 1u);
  const win32::RecordedPage& page = win32::RecordedPages()[0];
  EXPECT_EQ(page.paperWidth, 2480);
  EXPECT_EQ(page.paperHeight, 3508);
  ASSERT_EQ(page.runs.size(), 1u);
  EXPECT_EQ(page.runs[0].text, cases[0].text);
  EXPECT_EQ(page.runs[0].rect.left, 100);
  EXPECT_EQ(page.runs[0].rect.top, 200);
  EXPECT_EQ(page.runs[0].rect.right - page.runs[0].rect.left, pdf[1].right) << "the text's measure";
  EXPECT_EQ(page.runs[0].rect.bottom - page.runs[0].rect.top, pdf[0].bottom) << "one line";
  EXPECT_EQ(page.runs[0].weight, FW_BOLD);
  ASSERT_EQ(page.lines.size(), 1u);
  EXPECT_EQ(page.lines[0].to.x, 1200);
}

// A kept page is drawn on a DC as the printer draws it, the whole sheet scaled
// into the rectangle given: white paper, the text where its run lies, the line
// across; nothing for an empty rectangle or a page without a sheet.
TEST_F(PrinterTest, AKeptPageIsDrawnScaledIntoARectangle) {
  win32::RecordedPage page;
  page.paperWidth = 2480;
  page.paperHeight = 3508;
  win32::RecordedRun run;
  run.text = "Cellar";
  run.rect = RECT{0, 0, 300, 70};
  run.face = "Times New Roman";
  run.height = 58;
  run.weight = FW_BOLD;
  page.runs.push_back(run);
  page.lines.push_back(win32::RecordedLine{POINT{0, 1000}, POINT{2330, 1000}});
  win32::RecordedPage noSheet = page;
  noSheet.paperWidth = 0;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 260, 360);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT fill{0, 0, 260, 360};
  FillRect(dc, &fill, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  struct Case {
    const char* what;
    const win32::RecordedPage* page;
    RECT onto;
    BOOL drawn;
  } cases[] = {
      {"an empty rectangle", &page, RECT{10, 10, 10, 300}, FALSE},
      {"no sheet", &noSheet, RECT{0, 0, 248, 351}, FALSE},
      {"a tenth of the sheet", &page, RECT{0, 0, 248, 351}, TRUE},
  };
  for (const Case& c : cases) EXPECT_EQ(win32::DrawRecordedPage(dc, *c.page, c.onto), c.drawn) << c.what;
  const COLORREF white = RGB(255, 255, 255);
  // The sheet is white, and the DC beside it untouched.
  EXPECT_EQ(GetPixel(dc, 2, 2), white);
  EXPECT_EQ(GetPixel(dc, 240, 340), white);
  EXPECT_EQ(GetPixel(dc, 250, 100), RGB(0, 0, 0));
  // The run: ink inside its box (from the quarter-inch margin, a tenth).
  int ink = 0, elsewhere = 0;
  for (int y = 0; y < 351; ++y)
    for (int x = 0; x < 248; ++x) {
      bool dark = GetPixel(dc, x, y) != white;
      bool inRun = x >= 7 && x < 39 && y >= 7 && y < 16;
      bool onLine = y >= 106 && y <= 109 && x >= 7 && x < 242;
      ink += dark && inRun;
      elsewhere += dark && !inRun && !onLine;
    }
  EXPECT_GT(ink, 20);
  EXPECT_EQ(elsewhere, 0);
  int line = 0;
  for (int x = 20; x < 230; ++x) line += GetPixel(dc, x, 107) != white || GetPixel(dc, x, 108) != white;
  EXPECT_EQ(line, 210) << "the line is a pixel wide at least, all across";
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

}  // namespace

namespace {

// The print dialog given a PDF file that is there asks before the print replaces
// it: Yes takes the name; No leaves the dialog up for another name or Cancel, and
// the file as it was.
TEST_F(PrinterTest, ThePrintDialogAsksBeforeAFileThatIsThereIsPrintedOver) {
  const std::string there = folder + "/Tobel.pdf", other = folder + "/Other.pdf";
  {
    FILE* f = std::fopen(there.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("an earlier print", f);
    std::fclose(f);
  }
  using win32::ScriptedUser;
  namespace user = win32::user;
  struct Case {
    const char* what;
    std::vector<win32::UserAction> answers;
    bool chosen;
    std::string file;  // the print's file when chosen
    int asked;         // questions asked
  } cases[] = {
      {"Yes", {user::Print(there), user::Answer(IDYES)}, true, there, 1},
      {"No, then Cancel", {user::Print(there), user::Answer(IDNO), user::Cancel()}, false, "", 1},
      {"No, then another name", {user::Print(there), user::Answer(IDNO), user::Print(other)}, true, other, 1},
      {"a new name", {user::Print(other)}, true, other, 0},
      // The disk holds the name in other letters: that file is asked about and
      // printed over, and no second file is made beside it.
      {"other letters, Yes", {user::Print(folder + "/TOBEL.PDF"), user::Answer(IDYES)}, true, there, 1},
      {"other letters, No, then Cancel", {user::Print(folder + "/tobel.pdf"), user::Answer(IDNO), user::Cancel()},
       false, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUser::Reset();
    for (const win32::UserAction& a : c.answers) ScriptedUser::Queue(a);
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDC;
    EXPECT_EQ(PrintDlgA(&pd) != FALSE, c.chosen);
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    int asked = 0;
    for (const win32::ShownBox& box : ScriptedUser::History()) {
      if (box.kind == win32::ShownBox::Kind::MessageBox) {
        ++asked;
        EXPECT_EQ(box.text, "Tobel.pdf already exists. Do you want to replace it?");
        EXPECT_EQ(box.caption, "Print");
      } else if (box.kind == win32::ShownBox::Kind::Print) {
        EXPECT_EQ(box.fileName, c.file);
      }
    }
    EXPECT_EQ(asked, c.asked);
    if (pd.hDC) DeleteDC(pd.hDC);
    EXPECT_EQ(Entries(), 1) << "the dialog itself makes no file";
    FILE* f = std::fopen(there.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char kept[64] = {};
    EXPECT_GT(std::fread(kept, 1, sizeof kept - 1, f), 0u);
    std::fclose(f);
    EXPECT_STREQ(kept, "an earlier print") << "the dialog itself writes nothing";
  }
  ScriptedUser::Reset();
}

// A print to a name the disk holds in other letters replaces that file: one file
// of that name is left, under the disk's spelling, holding the new print.
TEST_F(PrinterTest, APrintToANameInOtherLettersReplacesThatFile) {
  const std::string there = folder + "/OUT.pdf";
  {
    FILE* f = std::fopen(there.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("an earlier print", f);
    std::fclose(f);
  }
  using win32::ScriptedUser;
  namespace user = win32::user;
  ScriptedUser::Reset();
  ScriptedUser::Queue(user::Print(folder + "/out.pdf"), user::Answer(IDYES));
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDC;
  ASSERT_TRUE(PrintDlgA(&pd));
  ASSERT_NE(pd.hDC, nullptr);
  DOCINFOA doc{};
  doc.cbSize = sizeof doc;
  ASSERT_GT(StartDocA(pd.hDC, &doc), 0);
  StartPage(pd.hDC);
  RECT r{0, 0, 500, 0};
  DrawTextA(pd.hDC, "Hello", -1, &r, DT_SINGLELINE);
  EndPage(pd.hDC);
  EXPECT_GT(EndDoc(pd.hDC), 0);
  DeleteDC(pd.hDC);
  EXPECT_EQ(Entries(), 1);
  EXPECT_NE(access(there.c_str(), F_OK), -1) << "the file keeps the disk's spelling";
  FILE* f = std::fopen(there.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char head[5] = {};
  EXPECT_EQ(std::fread(head, 1, 4, f), 4u);
  std::fclose(f);
  EXPECT_STREQ(head, "%PDF") << "the new print replaced the old bytes";
  ScriptedUser::Reset();
}

}  // namespace
