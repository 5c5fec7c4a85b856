// The library's own resources: the dialog templates of its built-in boxes,
// registered in the Win32 layer's resource table under the library's module
// handle (LIB_GetLibraryHandle) when the library loads.
#pragma once

#include <cstdint>

namespace TRV {

// Dialog templates and the identifiers of their controls.
enum : uint32_t {
  IDD_WIN_LOG = 101,            // "Log"
  IDC_WIN_LOG_LIST = 1000,      // list box of the log lines

  IDD_WIN_INPUT_BOX = 117,      // "Input Box"
  IDC_WIN_INPUT_LABEL = 1002,   // the prompt
  IDC_WIN_INPUT_EDIT = 1003,    // the text

  IDD_WIN_PROGRESS_BOX = 118,   // "Progress Box"
  IDC_WIN_PROGRESS_LABEL = 1004,
  IDC_WIN_PROGRESS_BAR = 1005,

  IDD_WIN_SELECT_BOX = 167,        // "Selection Box", single selection
  IDD_WIN_SELECT_BOX_MULTI = 168,  // "Selection Box", extended selection
  IDC_WIN_SELECT_LABEL = 1120,
  IDC_WIN_SELECT_LIST = 1122,
  IDC_WIN_SELECT_NONE = 1123,
  IDC_WIN_SELECT_ALL = 1124,       // multiple selection only

  IDD_WIN_PROFILE = 172,        // "Profile"
  IDC_WIN_PROF_BACK = 1147,
  IDC_WIN_PROF_HEADER = 1148,
  IDC_WIN_PROF_PAGE_PREV = 1172,
  IDC_WIN_PROF_PAGE_NEXT = 1173,
  IDC_WIN_PROF_PAGE = 1174,
  IDC_WIN_PROF_CLEAR = 1175,
  WIN_PROF_ROWS = 8,

  IDD_WIN_TEST_BOX = 177,       // "Test Box"
  IDC_WIN_TEST_LIST = 1176,
  IDC_WIN_TEST_COMBO = 1177,
  IDC_WIN_TEST_SHOW = 1178,
  IDC_WIN_TEST_HIDE = 1179,
};

// Controls of row `row` (0 to 7) of the profiler box: `part` 0 the progress bar,
// 1 the label, 2 the button. Row 0 is 1146, 1149, 1150; row i > 0 is 1148 + 3i,
// 1149 + 3i, 1150 + 3i.
uint32_t WIN_ProfRowControl(uint32_t row, uint32_t part);

// Registers the templates (again); true when every one was taken. Runs once when
// the library loads.
bool WIN_RegisterLibraryResources();

}  // namespace TRV
