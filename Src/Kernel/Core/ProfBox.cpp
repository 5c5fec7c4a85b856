/*
 * Runs the profiler box, a dialog that browses the profiler tree one node at a time. Button
 * handlers only change the box's state: the path of names, the page and the chosen row. The next
 * DialogTick applies that state in ProfBoxUpdate, which redraws the rows and then moves into the
 * chosen child. WIN_ProfBox makes the single box on first use and keeps it in sProfBox; the box's
 * destructor clears that pointer.
 */
#include "Core/ProfBox.h"

#include <algorithm>

#include "Core/Controls.h"
#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/Profiler.h"
#include "Core/Time.h"
#include "Core/WinApp.h"
#include "Core/WinResources.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

// The box WIN_ProfBox made. Only that box switches profiling off when it is destroyed.
WProfDialog* sProfBox = nullptr;

// The distance the box keeps from the screen's upper right corner.
constexpr int kScreenMargin = 50;

WProfDialog* Box(RObject* object) { return static_cast<WProfDialog*>(object); }

bool OnProfBoxClose(RObject* object, uint32_t, char**) {
  Box(object)->ProfBoxShow(false);
  return false;
}

// An empty path means the box shows the root, so Back does nothing there.
bool OnProfBoxBack(RObject* object, uint32_t, char**) {
  TDatArray<CDatString>& path = Box(object)->mPath;
  if (!path.IsEmpty()) path.Remove(path.GetCount() - 1);
  return false;
}

bool OnProfBoxPagePrev(RObject* object, uint32_t, char**) {
  WProfDialog* box = Box(object);
  if (box->mPage > 0) --box->mPage;
  return false;
}

bool OnProfBoxPageNext(RObject* object, uint32_t, char**) {
  WProfDialog* box = Box(object);
  // The check on mPageCount keeps mPageCount - 1 from wrapping when there are no pages.
  if (box->mPageCount > 0 && box->mPage < box->mPageCount - 1) ++box->mPage;
  return false;
}

bool OnProfBoxClear(RObject*, uint32_t, char**) {
  // Clearing deletes the nodes below the root. A path naming one of them then shows "No such node"
  // until Back is pressed.
  PROF_GetRoot()->ProfClear();
  return false;
}

// "Child<row>_Clicked": the row is the digit after "Child".
bool OnProfBoxChild(RObject* object, uint32_t argc, char** argv) {
  // Only the row is recorded here; ProfBoxUpdate adds the step to the path on the next tick. For
  // example, "Child3_Clicked" has '3' at offset 5, which gives mChosenRow 4.
  if (argc < 1 || !argv[0]) return false;
  const char digit = argv[0][5];
  if (digit >= '0' && digit < char('0' + WProfDialog::kRows)) Box(object)->mChosenRow = uint32_t(digit - '0') + 1;
  return false;
}

// Milliseconds per pass of a node below the root.
float NodeMilliseconds(const CProfNode* node) { return node->ProfGetAverage() * 1000.0f; }

}  // namespace

TRV_IMPLEMENT_CLASS_RECORD(WProfDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WProfDialog)
void WProfDialog::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_WIN_PROFILE);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
  sClass->WindowClassRegisterCommandHandler("OnWindowClose", &OnProfBoxClose);
  sClass->WindowClassRegisterCommandHandler("Back_Clicked", &OnProfBoxBack);
  sClass->WindowClassRegisterCommandHandler("PagePrev_Clicked", &OnProfBoxPagePrev);
  sClass->WindowClassRegisterCommandHandler("PageNext_Clicked", &OnProfBoxPageNext);
  sClass->WindowClassRegisterCommandHandler("Clear_Clicked", &OnProfBoxClear);
  // One command per row. The names match the "Child<row>" names WindowProc gives the row buttons,
  // so the array must hold exactly kRows entries.
  static const char* const kChildCommands[kRows] = {"Child0_Clicked", "Child1_Clicked", "Child2_Clicked",
                                                    "Child3_Clicked", "Child4_Clicked", "Child5_Clicked",
                                                    "Child6_Clicked", "Child7_Clicked"};
  for (const char* command : kChildCommands) sClass->WindowClassRegisterCommandHandler(command, &OnProfBoxChild);
}

WProfDialog::~WProfDialog() {
  if (sProfBox == this) {
    sProfBox = nullptr;
    PROF_SetEnabled(false);
  }
  if (HWND hwnd = WindowGetHandle()) ShowWindow(hwnd, SW_HIDE);
}

LRESULT WProfDialog::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg != WM_INITDIALOG) return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  RECT box;
  GetWindowRect(hwnd, &box);
  // Places the box kScreenMargin pixels from the top and right edges of the screen. A
  // 400-pixel-wide box on a 1920-pixel screen goes to x 1470, y 50.
  SetWindowPos(hwnd, nullptr, GetSystemMetrics(SM_CXSCREEN) - int(box.right - box.left) - kScreenMargin,
               kScreenMargin, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  auto make = [this](auto* control, uint32_t id, const char* name) {
    control->ControlCreate(this, id);
    if (name) control->ControlSetName(name);
    return control;
  };
  mBack = make(new WButton, IDC_WIN_PROF_BACK, "Back");
  mHeader = make(new WLabel, IDC_WIN_PROF_HEADER, "Header");
  mPagePrev = make(new WButton, IDC_WIN_PROF_PAGE_PREV, "PagePrev");
  mPageNext = make(new WButton, IDC_WIN_PROF_PAGE_NEXT, "PageNext");
  mPageLabel = make(new WLabel, IDC_WIN_PROF_PAGE, "Page");
  mClear = make(new WButton, IDC_WIN_PROF_CLEAR, "Clear");
  for (uint32_t row = 0; row < kRows; ++row) {
    // Column 0 of a row is its bar, column 1 its label and column 2 its button.
    mRows[row].bar = make(new WProgressBar, WIN_ProfRowControl(row, 0), nullptr);
    mRows[row].label = make(new WLabel, WIN_ProfRowControl(row, 1), nullptr);
    mRows[row].button = make(new WButton, WIN_ProfRowControl(row, 2), STR_Va("Child%u", row));
  }
  return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
}

bool WProfDialog::OnWmCommand(uint32_t id, WWindow*, uint32_t) {
  // Enter and Escape do not close the box.
  return id == IDOK || id == IDCANCEL;
}

bool WProfDialog::ProfBoxShow(bool show) {
  HWND hwnd = WindowGetHandle();
  if (!show) {
    mShown = false;
    if (hwnd) {
      // The window is disabled as well as hidden, and enabled again only after ShowWindow when
      // shown.
      EnableWindow(hwnd, FALSE);
      ShowWindow(hwnd, SW_HIDE);
    }
    PROF_SetEnabled(false);
    return true;
  }
  // Profiling is switched on before the window exists. The same branch makes the window the first
  // time, because hwnd is then null.
  PROF_SetEnabled(true);
  if (!hwnd) {
    // A window destroyed from outside leaves its control objects behind.
    WindowDestroy();
    mBack = mPagePrev = mPageNext = mClear = nullptr;
    mHeader = mPageLabel = nullptr;
    for (SRow& row : mRows) row = SRow();
    if (!DialogCreate(WIN_GetMainWindow(), false) || !(hwnd = WindowGetHandle())) {
      LOG_Warnf("The profiler box could not be made");
      return false;
    }
  }
  ShowWindow(hwnd, SW_SHOW);
  EnableWindow(hwnd, TRUE);
  mShown = true;
  return true;
}

void WProfDialog::DialogTick() {
  if (mShown && WindowGetHandle()) ProfBoxUpdate();
  // Every pass counts, shown or not, so averages stay per pass.
  PROF_GetRoot()->ProfCountPass();
}

void WProfDialog::ProfBoxUpdate() {
  CProfNode* root = PROF_GetRoot();
  CProfNode* node = root;
  const char* missing = nullptr;
  for (const CDatString& name : mPath) {
    CProfNode* child = node->ProfFindChild(*name);
    if (!child) {
      missing = *name;
      break;
    }
    node = child;
  }

  CProfNode* shown[kRows] = {};
  float nodeMilliseconds = 0.0f;
  if (missing) {
    if (mHeader) mHeader->WindowSetText("%s : No such node", missing);
    mPageCount = mPage = 0;
  } else {
    // The root is not timed by a scope, so its time is the last tick's length. Other nodes show
    // their average per pass.
    nodeMilliseconds = node == root ? TIME_GetDeltaTimeTick() * 1000.0f : NodeMilliseconds(node);
    if (mHeader) mHeader->WindowSetText("%.4f ms : %s", double(nodeMilliseconds), node->name);
    const uint32_t children = node->TreeGetChildCount();
    // Rounds up: 17 children give (17 + 7) / 8 = 3 pages. A change in the page count sends the box
    // back to the first page.
    const uint32_t pageCount = (children + kRows - 1) / kRows;
    if (pageCount != mPageCount) mPage = 0;
    mPageCount = pageCount;
    uint32_t position = 0;
    for (TDatTreeIter<CProfNode> child(node); child; ++child, ++position)
      if (position >= mPage * kRows && position < mPage * kRows + kRows) shown[position - mPage * kRows] = *child;
  }

  for (uint32_t row = 0; row < kRows; ++row) {
    SRow& controls = mRows[row];
    CProfNode* child = shown[row];
    if (!child) {
      if (controls.button) EnableWindow(controls.button->WindowGetHandle(), FALSE);
      if (controls.bar) controls.bar->ProgressSetPercent(0);
      if (controls.label) controls.label->WindowSetText("%s", "");
      continue;
    }
    const float milliseconds = NodeMilliseconds(child);
    // A node without time of its own gives its children no share.
    float share = nodeMilliseconds > 0.0f ? milliseconds / nodeMilliseconds * 100.0f : 0.0f;
    share = std::clamp(share, 0.0f, 1.0e6f);
    const int32_t percent = int32_t(share);
    // A row's button is enabled only when its node has children to go down into.
    if (controls.button) EnableWindow(controls.button->WindowGetHandle(), child->TreeHasChildren() ? TRUE : FALSE);
    // The bar stops at 100, but the label shows the full percentage.
    if (controls.bar) controls.bar->ProgressSetPercent(uint32_t(std::min<int32_t>(percent, 100)));
    if (controls.label)
      controls.label->WindowSetText("%02d%% %.4f ms : %s", int(percent), double(milliseconds), child->name);
  }

  if (mBack) EnableWindow(mBack->WindowGetHandle(), mPath.IsEmpty() ? FALSE : TRUE);
  if (mPageLabel)
    mPageLabel->WindowSetText("Page %02u/%02u", unsigned(mPageCount ? mPage + 1 : 0), unsigned(mPageCount));
  if (mPagePrev) EnableWindow(mPagePrev->WindowGetHandle(), mPage > 0 ? TRUE : FALSE);
  if (mPageNext)
    EnableWindow(mPageNext->WindowGetHandle(), mPageCount > 0 && mPage < mPageCount - 1 ? TRUE : FALSE);

  // The chosen node is added after this redraw, so the next tick shows it. Clicking an empty row
  // does nothing, and mChosenRow is reset so each click is used once.
  if (mChosenRow >= 1 && mChosenRow <= kRows && shown[mChosenRow - 1])
    mPath.AddItem(CDatString(shown[mChosenRow - 1]->name));
  mChosenRow = 0;
}

bool WIN_ProfBox(bool show, bool query) {
  if (!sProfBox) sProfBox = new WProfDialog;
  // A query makes the box but never its window, and it never changes profiling.
  if (query) return sProfBox->mShown;
  return sProfBox->ProfBoxShow(show);
}

}  // namespace TRV
