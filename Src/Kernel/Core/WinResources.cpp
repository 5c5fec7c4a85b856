/*
 * Builds the dialog templates of the library's built-in boxes in code and registers them, together
 * with the input box's answer field, under the library's module handle during static
 * initialisation. Box fills a DialogTemplate from a caption, style, size and control list; each
 * template function lays out its controls by fixed coordinates; WIN_RegisterLibraryResources hands
 * every template to the Win32 layer's table. WIN_ProfRowControl gives the identifiers of the
 * profile box's repeated rows.
 */
#include "Core/WinResources.h"

#include "Core/Lib.h"
#include "Core/TypedField.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

using win32::DialogItemTemplate;
using win32::DialogTemplate;
namespace dlg = win32::dlg;

// Modal framed popup with caption and system menu, shared by the input, selection and test boxes.
constexpr DWORD kBoxStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// Tool windows that the user may size; the loop keeps them modeless.
constexpr DWORD kToolStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
// Shared by the log, selection and test lists: LBS_NOINTEGRALHEIGHT keeps each list at exactly its
// given height, and LBS_NOTIFY makes it notify its parent.
constexpr DWORD kListStyle = WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY;

DialogTemplate Box(const char* caption, DWORD style, int cx, int cy, std::vector<DialogItemTemplate> items) {
  DialogTemplate box;
  box.style = style;
  box.cx = cx;
  box.cy = cy;
  box.caption = caption;
  box.items = std::move(items);
  return box;
}

// The list covers the whole box from 0,0 at 300 by 120, and adds horizontal scrolling to the
// shared list style.
DialogTemplate LogTemplate() {
  return Box("Log", kToolStyle, 300, 120,
             {dlg::ListBox(IDC_WIN_LOG_LIST, 0, 0, 300, 120, kListStyle | WS_HSCROLL)});
}

DialogTemplate InputTemplate() {
  return Box("Input Box", kBoxStyle, 200, 70,
             {dlg::LText("", IDC_WIN_INPUT_LABEL, 7, 7, 186, 16),
              dlg::EditText(IDC_WIN_INPUT_EDIT, 7, 27, 186, 14, WS_BORDER | ES_AUTOHSCROLL),
              dlg::DefPushButton("OK", IDOK, 43, 49, 50, 14),
              dlg::PushButton("Cancel", IDCANCEL, 107, 49, 50, 14)});
}

DialogTemplate ProgressTemplate() {
  // No system menu: the progress box has no close button.
  return Box("Progress Box", DS_MODALFRAME | WS_POPUP | WS_CAPTION, 200, 44,
             {dlg::LText("", IDC_WIN_PROGRESS_LABEL, 7, 7, 186, 10),
              dlg::Control("", IDC_WIN_PROGRESS_BAR, PROGRESS_CLASSA, WS_BORDER, 7, 22, 186, 14)});
}

// With `multiple`, the list gets LBS_EXTENDEDSEL and a "Select All" button below "Select None"; a
// single-selection box gets neither.
DialogTemplate SelectTemplate(bool multiple) {
  std::vector<DialogItemTemplate> items = {
      dlg::LText("", IDC_WIN_SELECT_LABEL, 7, 7, 146, 16),
      dlg::ListBox(IDC_WIN_SELECT_LIST, 7, 27, 146, 100, kListStyle | (multiple ? LBS_EXTENDEDSEL : 0)),
      dlg::DefPushButton("OK", IDOK, 160, 7, 50, 14),
      dlg::PushButton("Cancel", IDCANCEL, 160, 25, 50, 14),
      dlg::PushButton("Select None", IDC_WIN_SELECT_NONE, 160, 49, 50, 14),
  };
  if (multiple) items.push_back(dlg::PushButton("Select All", IDC_WIN_SELECT_ALL, 160, 67, 50, 14));
  return Box("Selection Box", kBoxStyle, 217, 134, std::move(items));
}

DialogTemplate ProfileTemplate() {
  std::vector<DialogItemTemplate> items = {
      dlg::PushButton("Back", IDC_WIN_PROF_BACK, 7, 7, 40, 14),
      dlg::LText("", IDC_WIN_PROF_HEADER, 52, 9, 221, 10),
  };
  // Rows are 18 apart from 28, so row 0 sits at 28 and row 7 at 154; each row is a bar, a label
  // and a ">" button.
  for (uint32_t row = 0; row < WIN_PROF_ROWS; ++row) {
    const int y = 28 + int(row) * 18;
    items.push_back(dlg::Control("", int(WIN_ProfRowControl(row, 0)), PROGRESS_CLASSA, WS_BORDER, 7, y, 60, 12));
    items.push_back(dlg::LText("", int(WIN_ProfRowControl(row, 1)), 72, y + 2, 176, 10));
    items.push_back(dlg::PushButton(">", int(WIN_ProfRowControl(row, 2)), 253, y, 20, 12));
  }
  // The footer sits 4 below the rows: 28 + 8 * 18 + 4 = 176, and the box height 176 + 21 = 197
  // holds its 14-high buttons.
  const int y = 28 + int(WIN_PROF_ROWS) * 18 + 4;
  items.push_back(dlg::PushButton("<", IDC_WIN_PROF_PAGE_PREV, 7, y, 20, 14));
  items.push_back(dlg::CText("", IDC_WIN_PROF_PAGE, 32, y + 2, 60, 10));
  items.push_back(dlg::PushButton(">", IDC_WIN_PROF_PAGE_NEXT, 97, y, 20, 14));
  items.push_back(dlg::PushButton("Clear", IDC_WIN_PROF_CLEAR, 223, y, 50, 14));
  return Box("Profile", kToolStyle, 280, y + 21, std::move(items));
}

DialogTemplate TestTemplate() {
  return Box("Test Box", kBoxStyle, 200, 120,
             {dlg::ListBox(IDC_WIN_TEST_LIST, 7, 7, 130, 106, kListStyle),
              dlg::ComboBox(IDC_WIN_TEST_COMBO, 7, 7, 130, 80, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL),
              dlg::PushButton("Show", IDC_WIN_TEST_SHOW, 143, 7, 50, 14),
              dlg::PushButton("Hide", IDC_WIN_TEST_HIDE, 143, 25, 50, 14),
              dlg::DefPushButton("OK", IDOK, 143, 99, 50, 14)});
}

// The templates are in the table before any code of the library can ask for them.
const bool sWinResourcesRegistered = WIN_RegisterLibraryResources();

}  // namespace

// An out-of-range row or part gives 0. Row 0's bar takes 1146 because 1148 is IDC_WIN_PROF_HEADER;
// e.g. row 2, part 1 gives 1148 + 6 + 1 = 1155, and row 7, part 2 gives 1171, just below
// IDC_WIN_PROF_PAGE_PREV.
uint32_t WIN_ProfRowControl(uint32_t row, uint32_t part) {
  if (row >= WIN_PROF_ROWS || part > 2) return 0;
  if (row == 0 && part == 0) return 1146;
  return 1148 + 3 * row + part;
}

bool WIN_RegisterLibraryResources() {
  HMODULE module = LIB_GetLibraryHandle();
  bool ok = true;
  // `&=` does not short-circuit, so every registration runs after a failure, and the result is
  // false when any one failed.
  ok &= win32::RegisterDialogTemplate(module, int(IDD_WIN_LOG), LogTemplate());
  ok &= win32::RegisterDialogTemplate(module, int(IDD_WIN_INPUT_BOX), InputTemplate());
  ok &= win32::RegisterDialogTemplate(module, int(IDD_WIN_PROGRESS_BOX), ProgressTemplate());
  // The same layout is registered twice, once per selection mode, under separate identifiers.
  ok &= win32::RegisterDialogTemplate(module, int(IDD_WIN_SELECT_BOX), SelectTemplate(false));
  ok &= win32::RegisterDialogTemplate(module, int(IDD_WIN_SELECT_BOX_MULTI), SelectTemplate(true));
  ok &= win32::RegisterDialogTemplate(module, int(IDD_WIN_PROFILE), ProfileTemplate());
  ok &= win32::RegisterDialogTemplate(module, int(IDD_WIN_TEST_BOX), TestTemplate());
  // The input box's line holds whatever the field that asks holds: its asker reads
  // the answer (Core/TypedField.h).
  ok &= FIELD_Declare({IDD_WIN_INPUT_BOX, IDC_WIN_INPUT_EDIT, 0, "answer", EFieldHolds::kAnswer});
  return ok;
}

}  // namespace TRV
