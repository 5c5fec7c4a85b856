// The common colour and file dialogs, answered by the scripted user.
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "AnswerPanel.h"
#include "Controls.h"
#include "Modal.h"
#include "win32/FileStamp.h"
#include "win32/CommDlg.h"
#include "win32/FileSave.h"
#include "win32/FolderList.h"

namespace win32::detail {

namespace {

DWORD gLastError = 0;

// A file dialog's hook returns UINT_PTR where a dialog procedure returns INT_PTR, so
// the hook is never called as a dialog procedure: its child dialog runs this one,
// which calls the hook through the hook's own type. The child learns its hook from
// WM_INITDIALOG, the first message its procedure gets, whose parameter is the
// caller's OPENFILENAMEA.
std::unordered_map<HWND, LPOFNHOOKPROC>& FileDialogHooks() {
  static std::unordered_map<HWND, LPOFNHOOKPROC> hooks;
  return hooks;
}

INT_PTR CALLBACK FileDialogHookProc(HWND child, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& hooks = FileDialogHooks();
  if (msg == WM_INITDIALOG) hooks[child] = reinterpret_cast<const OPENFILENAMEA*>(lParam)->lpfnHook;
  auto it = hooks.find(child);
  if (it == hooks.end()) return FALSE;
  LPOFNHOOKPROC hook = it->second;
  if (msg == WM_NCDESTROY) hooks.erase(it);
  return static_cast<INT_PTR>(hook(child, msg, wParam, lParam));
}

// Disables the owner's top-level window while a common dialog is up.
class OwnerDisabled {
 public:
  explicit OwnerDisabled(HWND owner) : openedFrom_(GetActiveWindow()) {
    Window* w = Win(owner);
    if (w && !(TopLevelOf(w)->style & WS_DISABLED)) {
      owner_ = TopLevelOf(w)->hwnd;
      EnableWindow(owner_, FALSE);
    }
  }
  ~OwnerDisabled() {
    try {
      if (owner_ && IsWindow(owner_)) EnableWindow(owner_, TRUE);
      // The chooser's own window went while its owner was still disabled.
      ReturnFromBox(false, openedFrom_, owner_ && IsWindowVisible(owner_) ? owner_ : nullptr);
    } catch (...) {
      // Re-enabling may run window procedures; a failure there must not leave here.
    }
  }
  OwnerDisabled(const OwnerDisabled&) = delete;
  OwnerDisabled& operator=(const OwnerDisabled&) = delete;

 private:
  HWND owner_ = nullptr;
  HWND openedFrom_ = nullptr;
};

std::vector<std::pair<std::string, std::string>> Filters(LPCSTR filter) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!filter) return out;
  // Pairs of NUL-terminated texts, ended by an empty text; at most 64 pairs read.
  for (int n = 0; *filter && n < 64; ++n) {
    std::string description = filter;
    filter += description.size() + 1;
    std::string pattern = filter;
    filter += pattern.size() + 1;
    out.emplace_back(description, pattern);
    if (pattern.empty()) break;
  }
  return out;
}

// The extension a name typed without one takes: the one the chosen filter names,
// in its letters ("*.dlg" gives "dlg" whatever case the caller's default has), or
// the caller's default where that filter names none (several, wildcards, "*.*").
// Without a caller's default, none.
std::string DefaultExtension(const FileFilters& filters, size_t chosen, const char* callerDefault) {
  if (!callerDefault || !*callerDefault) return "";
  if (chosen < filters.size()) {
    const std::string& pattern = filters[chosen].second;
    if (pattern.size() > 2 && pattern.compare(0, 2, "*.") == 0 &&
        pattern.find_first_of("*?;", 2) == std::string::npos)
      return pattern.substr(2);
  }
  return callerDefault;
}

// Why a typed name cannot be a new file's (a blank at either end, a control
// character), as a box says it; empty when it can.
std::string TypedFileNameFault(const std::string& name) {
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return "The name \"" + name + "\" holds a control character, which no file's name may.  Please choose another name.";
  if (name.empty() || (name.front() != ' ' && name.back() != ' ')) return "";
  return "The name \"" + name + "\" " + (name.front() == ' ' ? "begins" : "ends") +
         " with a blank, which no file's name may.  Please choose another name.";
}

size_t NameOffset(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? 0 : slash + 1;
}

INT_PTR CALLBACK FileDialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? FALSE : 0; }

LRESULT NotifyHook(HWND child, UINT code, OPENFILENAMEA* ofn) {
  if (!IsWindow(child)) return 0;
  OFNOTIFYA nm{};
  nm.hdr = NMHDR{child, 0, code};
  nm.lpOFN = ofn;
  nm.pszFile = ofn->lpstrFile;
  SendMessageA(child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
  return IsWindow(child) ? GetWindowLongPtrA(child, DWLP_MSGRESULT) : 0;
}

// Writes the answer into ofn; false (with the error set) when it does not fit.
bool StoreResult(OPENFILENAMEA* ofn, const std::string& result, size_t nameOffset, size_t extensionOffset) {
  if (result.size() > ofn->nMaxFile) {
    gLastError = FNERR_BUFFERTOOSMALL;
    if (ofn->nMaxFile >= 2) {
      WORD needed = static_cast<WORD>(std::min<size_t>(result.size(), 0xFFFF));
      std::memcpy(ofn->lpstrFile, &needed, sizeof needed);
    }
    return false;
  }
  std::memcpy(ofn->lpstrFile, result.data(), result.size());
  ofn->nFileOffset = static_cast<WORD>(std::min<size_t>(nameOffset, 0xFFFF));
  ofn->nFileExtension = static_cast<WORD>(std::min<size_t>(extensionOffset, 0xFFFF));
  return true;
}

BOOL RunFileDialog(OPENFILENAMEA* ofn, bool save) {
  gLastError = 0;
  if (!ofn || (ofn->lStructSize != sizeof(OPENFILENAMEA) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A)) {
    gLastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!ofn->lpstrFile || ofn->nMaxFile == 0 || (ofn->hwndOwner && !IsWindow(ofn->hwndOwner))) {
    gLastError = CDERR_INITIALIZATION;
    return FALSE;
  }
  if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) {
    gLastError = CDERR_NOHOOK;
    return FALSE;
  }
  ShownBox shown;
  shown.kind = save ? ShownBox::Kind::SaveFile : ShownBox::Kind::OpenFile;
  shown.owner = ofn->hwndOwner;
  shown.caption = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "Save As" : "Open");
  shown.flags = ofn->Flags;
  shown.folder = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
  shown.fileName = std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
  shown.defaultExtension = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
  shown.filters = Filters(ofn->lpstrFilter);
  shown.filterIndex = ofn->nFilterIndex;
  size_t record = RecordShown(shown);

  CommonDialogOwner owner = DisableCommonDialogOwner(ofn->hwndOwner);
  // The dialog and, with a hook, the hook's child dialog are real windows, so the
  // hook sees its WM_INITDIALOG and WM_DESTROY.
  DialogTemplate frame;
  frame.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  frame.cx = 280;
  frame.cy = 160;
  frame.caption = shown.caption;
  HWND dialog = MakeDialog(nullptr, frame, ofn->hwndOwner, FileDialogProc, 0, true);
  // Destroying the dialog destroys the hook's dialog with it.
  auto finish = [&] { CloseCommonDialog(owner, dialog); };
  if (!dialog) {
    finish();
    gLastError = CDERR_DIALOGFAILURE;
    return FALSE;
  }
  bool chosen = false;
  try {
    HWND hookChild = nullptr;
    if (ofn->Flags & OFN_ENABLEHOOK) {
      DialogTemplate child;
      child.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
      hookChild = MakeDialog(nullptr, child, dialog, FileDialogHookProc, reinterpret_cast<LPARAM>(ofn), false);
      NotifyHook(hookChild, CDN_INITDONE, ofn);
    }
    ShowWindow(dialog, SW_SHOWNORMAL);

    std::string where = std::string(save ? "save" : "open") + " dialog '" + shown.caption + "'";
    ModalFrame frameState(ModalKind::FileDialog, dialog, where);
    frameState.answer = [&](const UserAction& a) {
      using K = UserAction::Kind;
      bool multi = (ofn->Flags & OFN_ALLOWMULTISELECT) != 0;
      if (a.kind == K::Cancel) {
        frameState.ended = true;
        return true;
      }
      if ((save && a.kind != K::SaveFile) || (!save && a.kind != K::OpenFile && a.kind != K::OpenFiles)) return false;
      if (a.kind == K::OpenFiles && a.names.size() > 1 && !multi)
        Fail("scripted " + a.Describe() + ": " + where + " takes one file only");
      std::string result;
      size_t nameOffset, extensionOffset = 0;
      std::string title;
      // A quoted list after the folder ("/w/\"a.lip\" \"b.lip\""), as a person types
      // it into the name field, is the files of that list.
      std::vector<std::string> quoted;
      if (a.kind == K::OpenFile && SplitQuotedNames(a.text.substr(NameOffset(a.text)), quoted)) {
        const size_t offset = NameOffset(a.text);
        if (quoted.size() > 1 && !multi) Fail("scripted " + a.Describe() + ": " + where + " takes one file only");
        const std::string folder = offset == 0 ? "." : offset == 1 ? a.text.substr(0, 1) : a.text.substr(0, offset - 1);
        return frameState.answer(user::OpenFiles(folder, quoted));
      }
      if (a.kind == K::OpenFiles && a.names.size() > 1) {
        std::string folder = a.text;
        while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
        result = folder + '\0';
        nameOffset = result.size();
        for (const std::string& name : a.names) result += name + '\0';
        result += '\0';
        title = a.names.front();
      } else {
        std::string path = a.text;
        if (a.kind == K::OpenFiles) {
          if (a.names.empty()) Fail("scripted " + a.Describe() + ": no file names");
          path = a.text + (a.text.empty() || a.text.back() == '\\' || a.text.back() == '/' ? "" : "\\") + a.names[0];
        }
        nameOffset = NameOffset(path);
        // A new file's name, as every name a person types: "Sample.tws " beside
        // "Sample.tws" would be a second file that every box shows alike.
        if (save && TakenSpelling(path).empty()) {
          const std::string fault = TypedFileNameFault(path.substr(nameOffset));
          if (!fault.empty()) {
            MessageBoxA(dialog, fault.c_str(), shown.caption.c_str(), MB_OK | MB_ICONWARNING);
            return true;
          }
        }
        size_t dot = path.find_last_of('.');
        const int typed = ChosenFileType(dialog);
        const std::string extension = DefaultExtension(
            shown.filters, typed >= 0 ? static_cast<size_t>(typed) : (ofn->nFilterIndex ? ofn->nFilterIndex - 1 : 0),
            ofn->lpstrDefExt);
        if ((dot == std::string::npos || dot < nameOffset) && !extension.empty()) {
          path += "." + extension;
          dot = path.find_last_of('.');
        }
        extensionOffset = (dot == std::string::npos || dot < nameOffset) ? path.size() : dot + 1;
        title = path.substr(nameOffset);
        result = path + '\0';
        if (multi) result += '\0';
        // A file of that name is replaced only after the person said so; No leaves
        // the dialog up, with nothing chosen, for another name or Cancel.
        // A name the disk holds in other letters is that file: the question names it
        // as the disk spells it, and the path handed back does too, so the save
        // replaces it rather than making a second file beside it.
        const std::string taken = save ? TakenSpelling(path) : std::string();
        if (!taken.empty() && taken != path) {
          path = taken;
          title = path.substr(nameOffset);
          result.replace(0, path.size(), path);
        }
        if (save && (ofn->Flags & OFN_OVERWRITEPROMPT) && result.size() <= ofn->nMaxFile && !taken.empty() &&
            !ConfirmReplace(dialog, shown.caption, title, taken))
          return true;
      }
      if (!StoreResult(ofn, result, nameOffset, extensionOffset)) {
        frameState.ended = true;
        return true;
      }
      // An Explorer hook may refuse the choice; the dialog then waits for another.
      if (hookChild && NotifyHook(hookChild, CDN_FILEOK, ofn)) return true;
      if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) CopyOut(title, ofn->lpstrFileTitle, static_cast<int>(ofn->nMaxFileTitle));
      chosen = true;
      frameState.ended = true;
      return true;
    };
    {
      // A person at a display answers through controls of the dialog.
      std::string initial = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
      std::string name = shown.fileName;
      if (initial.empty() && NameOffset(name) > 0) initial = name.substr(0, NameOffset(name) - 1);
      name = name.substr(NameOffset(name));
      DWORD index = ofn->nFilterIndex ? ofn->nFilterIndex - 1 : 0;
      AddAnswerPanel(dialog, save ? PanelKind::Save : PanelKind::Open, frameState, initial, name, shown.filters,
                     index < shown.filters.size() ? index : 0, (ofn->Flags & OFN_ALLOWMULTISELECT) != 0);
    }
    RunModalLoop(frameState);
  } catch (...) {
    try {
      finish();
    } catch (...) {
      // A second failure while unwinding: the first exception is the one to see.
    }
    throw;
  }
  finish();
  ShownAt(record).answer = chosen ? 1 : 0;
  return chosen ? TRUE : FALSE;
}

}  // namespace

void ResetCommonDialogError() { gLastError = 0; }

std::string TakenSpelling(const std::string& path) {
  std::string local = path;
  std::replace(local.begin(), local.end(), '\\', '/');
  if (local.empty() || local.back() == '/') return "";
  struct stat st;
  if (lstat(local.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? "" : path;
  const size_t slash = local.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : local.substr(0, slash);
  const std::string name = slash == std::string::npos ? local : local.substr(slash + 1);
  std::vector<std::string> names;
  if (!ListFolderNames(folder, names)) return "";
  // Of several spellings the least in byte order, the one the library's own
  // look-ups open for that name, so the save replaces the file they read.
  const std::string* found = nullptr;
  for (const std::string& entry : names)
    if (strcasecmp(entry.c_str(), name.c_str()) == 0 && lstat((folder + "/" + entry).c_str(), &st) == 0 &&
        !S_ISDIR(st.st_mode) && (!found || entry < *found))
      found = &entry;
  if (!found) return "";
  // Only the name's letters differ, so the path keeps its length and separators.
  return path.substr(0, path.size() - name.size()) + *found;
}

bool ConfirmReplace(HWND dialog, const std::string& caption, const std::string& shownName, const std::string& path) {
  std::string local = path;
  std::replace(local.begin(), local.end(), '\\', '/');
  const std::string text =
      shownName + " already exists" + KnownFileForSaveBox::NoteFor(local) + ". Do you want to replace it?";
  if (MessageBoxA(dialog, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
    return false;
  NoteReplaceConfirmed(local);
  return true;
}

}  // namespace win32::detail

using namespace win32;
using namespace win32::detail;

BOOL ChooseColorA(LPCHOOSECOLORA cc) {
  gLastError = 0;
  if (!cc || cc->lStructSize != sizeof(CHOOSECOLORA)) {
    gLastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!cc->lpCustColors || (cc->hwndOwner && !IsWindow(cc->hwndOwner))) {
    gLastError = CDERR_INITIALIZATION;
    return FALSE;
  }
  ShownBox shown;
  shown.kind = ShownBox::Kind::Colour;
  shown.owner = cc->hwndOwner;
  shown.caption = "Color";
  shown.flags = cc->Flags;
  shown.colour = cc->rgbResult;
  size_t record = RecordShown(shown);
  OwnerDisabled disabled(cc->hwndOwner);
  bool chosen = false;
  {
    ModalFrame frame(ModalKind::Colour, nullptr, "colour chooser");
    frame.answer = [&](const UserAction& a) {
      if (a.kind == UserAction::Kind::Colour) {
        cc->rgbResult = a.colour & 0xFFFFFF;
        chosen = true;
      } else if (a.kind != UserAction::Kind::Cancel) {
        return false;
      }
      frame.ended = true;
      return true;
    };
    // A person at a display answers in a window of the chooser's own.
    struct Shown {
      HWND window;
      ~Shown() {
        if (window && IsWindow(window)) DestroyWindow(window);
      }
    } shownWindow{ShowColourPanel(cc->hwndOwner, cc->rgbResult, frame)};
    RunModalLoop(frame);
  }
  ShownAt(record).answer = chosen ? 1 : 0;
  return chosen ? TRUE : FALSE;
}

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return RunFileDialog(ofn, true); }
DWORD CommDlgExtendedError() { return gLastError; }

namespace win32 {

std::string DiskSpelling(const std::string& path) {
  const std::string taken = detail::TakenSpelling(path);
  return taken.empty() ? path : taken;
}

}  // namespace win32
