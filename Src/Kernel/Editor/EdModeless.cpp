/*
 * Shows or hides an editor modeless dialog, creating it under the main window the first time it is
 * shown and placing it only at that creation.
 */
#include "Editor/EdModeless.h"

#include "Core/Dialog.h"
#include "Core/WinApp.h"
#include "win32/Windows.h"

namespace TRV {

bool ED_ShowModeless(WDialog* dialog, bool show, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  if (!show) {
    if (HWND hwnd = dialog->WindowGetHandle()) {
      EnableWindow(hwnd, FALSE);
      ShowWindow(hwnd, SW_HIDE);
    }
    return false;
  }
  if (!dialog->WindowGetHandle()) {
    if (!dialog->DialogCreate(WIN_GetMainWindow(), false)) return false;
    UINT flags = SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOZORDER;
    // Both zero keep the dialog's position, e.g. (0, 40) still moves it; either size being zero
    // keeps its size.
    if (x == 0 && y == 0) flags |= SWP_NOMOVE;
    if (w == 0 || h == 0) flags |= SWP_NOSIZE;
    SetWindowPos(dialog->WindowGetHandle(), nullptr, int(x), int(y), int(w), int(h), flags);
  }
  ShowWindow(dialog->WindowGetHandle(), SW_SHOWNORMAL);
  EnableWindow(dialog->WindowGetHandle(), TRUE);
  return true;
}

}  // namespace TRV
