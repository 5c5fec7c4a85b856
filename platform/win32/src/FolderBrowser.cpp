// The shell's folder browser and item identifier lists, answered by the scripted
// user.
#include <cstdlib>
#include <cstring>
#include <new>

#include "AnswerPanel.h"
#include "Controls.h"
#include "Modal.h"
#include "win32/ShlObj.h"

namespace win32::detail {

namespace {

// An item list is one item holding a kind byte ('P' a path, 'V' a virtual
// folder) and the text, then the terminating empty item.
PIDLIST_ABSOLUTE MakeList(char kind, const std::string& text) {
  size_t itemSize = 2 + 1 + text.size() + 1;
  if (itemSize > 0xFFFF) return nullptr;
  auto* bytes = static_cast<BYTE*>(CoTaskMemAlloc(itemSize + 2));
  if (!bytes) return nullptr;
  USHORT cb = static_cast<USHORT>(itemSize);
  std::memcpy(bytes, &cb, 2);
  bytes[2] = static_cast<BYTE>(kind);
  std::memcpy(bytes + 3, text.c_str(), text.size() + 1);
  bytes[itemSize] = bytes[itemSize + 1] = 0;
  return reinterpret_cast<PIDLIST_ABSOLUTE>(bytes);
}

// The kind and text of a list made by MakeList; false for anything else.
bool ReadList(PCIDLIST_ABSOLUTE pidl, char* kind, std::string* text) {
  if (!pidl) return false;
  auto* bytes = reinterpret_cast<const BYTE*>(pidl);
  USHORT cb;
  std::memcpy(&cb, bytes, 2);
  if (cb < 4 || (bytes[2] != 'P' && bytes[2] != 'V')) return false;
  if (bytes[cb - 1] != 0) return false;
  *kind = static_cast<char>(bytes[2]);
  *text = reinterpret_cast<const char*>(bytes + 3);
  return true;
}

INT_PTR CALLBACK BrowseProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == BFFM_SETSELECTIONA && wParam && lParam) {
    // The selection the program proposes is kept for the test to see.
    SetWindowTextA(GetDlgItem(dialog, 100), reinterpret_cast<const char*>(lParam));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

}  // namespace win32::detail

using namespace win32;
using namespace win32::detail;

PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFOA bi) {
  if (!bi || (bi->hwndOwner && !IsWindow(bi->hwndOwner))) return nullptr;
  ShownBox shown;
  shown.kind = ShownBox::Kind::Folder;
  shown.owner = bi->hwndOwner;
  shown.caption = bi->lpszTitle ? bi->lpszTitle : "";
  shown.flags = bi->ulFlags;
  size_t record = RecordShown(shown);

  CommonDialogOwner owner = DisableCommonDialogOwner(bi->hwndOwner);
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  t.cx = 160;
  t.cy = 160;
  t.caption = "Browse for Folder";
  t.items.push_back(dlg::LText(shown.caption.c_str(), IDC_STATIC, 4, 4, 150, 16));
  t.items.push_back(dlg::EditText(100, 4, 24, 150, 12, ES_READONLY));
  HWND dialog = MakeDialog(nullptr, t, bi->hwndOwner, BrowseProc, 0, true);
  auto finish = [&] { CloseCommonDialog(owner, dialog); };
  if (!dialog) {
    finish();
    return nullptr;
  }
  PIDLIST_ABSOLUTE result = nullptr;
  try {
    ShowWindow(dialog, SW_SHOWNORMAL);
    if (bi->lpfn) bi->lpfn(dialog, BFFM_INITIALIZED, 0, bi->lParam);
    char proposed[MAX_PATH] = {};
    if (IsWindow(dialog)) GetDlgItemTextA(dialog, 100, proposed, sizeof proposed);
    ShownAt(record).folder = proposed;
    ModalFrame frame(ModalKind::Folder, dialog, "folder browser '" + shown.caption + "'");
    frame.answer = [&](const UserAction& a) {
      if (a.kind == UserAction::Kind::Folder) {
        if (a.text.empty()) Fail("scripted " + a.Describe() + ": an empty folder");
        result = MakeList('P', a.text);
        // No list for a folder chosen would read as a cancelled browser.
        if (!result && a.text.size() + 4 <= 0xFFFF) throw std::bad_alloc();
        if (bi->lpfn && IsWindow(dialog))
          bi->lpfn(dialog, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(result), bi->lParam);
        if (bi->pszDisplayName) {
          std::string name = a.text;
          while (name.size() > 1 && (name.back() == '\\' || name.back() == '/')) name.pop_back();
          size_t slash = name.find_last_of("\\/");
          CopyOut(slash == std::string::npos ? name : name.substr(slash + 1), bi->pszDisplayName, MAX_PATH);
        }
      } else if (a.kind != UserAction::Kind::Cancel) {
        return false;
      }
      frame.ended = true;
      return true;
    };
    AddAnswerPanel(dialog, PanelKind::Folder, frame, proposed, "");
    RunModalLoop(frame);
  } catch (...) {
    CoTaskMemFree(result);
    try {
      finish();
    } catch (...) {
      // A second failure while unwinding: the first exception is the one to see.
    }
    throw;
  }
  finish();
  ShownAt(record).answer = result ? 1 : 0;
  return result;
}

BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR path) {
  if (!path) return FALSE;
  path[0] = 0;
  char kind;
  std::string text;
  if (!ReadList(pidl, &kind, &text) || kind != 'P' || text.size() >= MAX_PATH) return FALSE;
  CopyOut(text, path, MAX_PATH);
  return TRUE;
}

HRESULT SHGetSpecialFolderLocation(HWND, int folder, PIDLIST_ABSOLUTE* pidl) {
  if (!pidl) return E_POINTER;
  *pidl = nullptr;
  if (folder != CSIDL_DESKTOP && folder != CSIDL_DRIVES) return E_INVALIDARG;
  *pidl = MakeList('V', folder == CSIDL_DRIVES ? "My Computer" : "Desktop");
  return *pidl ? S_OK : E_OUTOFMEMORY;
}

void ILFree(PIDLIST_ABSOLUTE pidl) { CoTaskMemFree(pidl); }
