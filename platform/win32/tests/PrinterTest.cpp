// Print jobs on the printer "PDF": a job that ends writes the file, one that is
// dropped or cannot start leaves nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "win32/Printing.h"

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

}  // namespace
