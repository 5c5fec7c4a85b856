// The framework's tables of live objects by handle. Internal.
#pragma once

#include <string>
#include <unordered_map>

#include "mfc/AfxWin.h"

namespace afx {

std::unordered_map<HWND, CWnd*>& PermanentMap();
std::unordered_map<HWND, CWnd*>& TemporaryMap();
std::unordered_map<HMENU, CMenu*>& TemporaryMenus();
std::unordered_map<HDC, CDC*>& TemporaryDCs();
// The object whose window CreateEx is making; its first message attaches it.
CWnd*& WindowBeingCreated();
// Whether the last CreateEx reached its object (when it failed: the object then
// went through PostNcDestroy and may be gone).
bool& LastCreateAttached();
// The message being handled, for CWnd::Default.
MSG& CurrentMessage();
// The window class of frames and views.
const char* FrameClass();
// The status bar's idle text: string AFX_IDS_IDLEMESSAGE, "Ready" without one.
CString IdleMessageText();
// A name (a document's title, a file's path) as a menu entry shows it: each '&'
// doubled, so that it is shown and marks no key.
std::string MenuText(const CString& name);
// The extension of a document template's files (".dlg"), in the letters its filter
// name shows ("Dialog Files (*.dlg)" for ".DLG"): the one a file box filters on and
// a name typed without one is saved with. The template's own text where the
// filter name does not show it; empty when the template has none.
CString FilterExtension(const CDocTemplate* docTemplate);

}  // namespace afx
