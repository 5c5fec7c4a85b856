/*
 * Sets a window's control ID and returns its previous ID, or 0 for an invalid window.
 */
#include "win32/WinUser.h"

int SetDlgCtrlID(HWND hwnd, int id) {
  if (!IsWindow(hwnd)) return 0;
  return static_cast<int>(SetWindowLongPtrA(hwnd, GWLP_ID, id));
}
