// The common colour and file dialogs of our Win32 layer.
//
// Each runs a modal loop (see win32/WinUser.h) whose answer comes from the
// scripted user (win32/TestDriver.h): a colour, a file or several files, or a
// cancel. The owner is disabled while the dialog is up. The dialogs do not look at
// the file system: the scripted answer is what the user chose, and a dialog never
// changes the working folder.
#pragma once

#include "win32/WinUser.h"

typedef UINT_PTR(CALLBACK* LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

struct CHOOSECOLORA {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;      // in: the colour preselected with CC_RGBINIT; out: the choice
  COLORREF* lpCustColors;  // 16 custom colours; required
  DWORD Flags;
  LPARAM lCustData;
  LPCCHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
};
typedef CHOOSECOLORA* LPCHOOSECOLORA;

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_SHOWHELP 0x00000008
#define CC_ENABLEHOOK 0x00000010
#define CC_ENABLETEMPLATE 0x00000020
#define CC_SOLIDCOLOR 0x00000080
#define CC_ANYCOLOR 0x00000100

struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;  // pairs of NUL-terminated texts, ended by an empty text
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based
  LPSTR lpstrFile;     // in: the proposed name; out: the result
  DWORD nMaxFile;      // size of lpstrFile in bytes
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;     // offset of the (first) file name in lpstrFile
  WORD nFileExtension;  // offset of the extension in lpstrFile; 0 for several files
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
typedef OPENFILENAMEA* LPOPENFILENAMEA;
#define OPENFILENAME_SIZE_VERSION_400A ((DWORD)offsetof(OPENFILENAMEA, pvReserved))

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_SHAREAWARE 0x00004000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_NOLONGNAMES 0x00040000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_LONGNAMES 0x00200000
#define OFN_ENABLEINCLUDENOTIFY 0x00400000
#define OFN_ENABLESIZING 0x00800000

// Notifications to an Explorer-style hook (WM_NOTIFY with an OFNOTIFYA).
#define CDN_FIRST (0U - 601U)
#define CDN_INITDONE (CDN_FIRST - 0)
#define CDN_SELCHANGE (CDN_FIRST - 1)
#define CDN_FOLDERCHANGE (CDN_FIRST - 2)
#define CDN_FILEOK (CDN_FIRST - 5)

struct OFNOTIFYA {
  NMHDR hdr;
  LPOPENFILENAMEA lpOFN;
  LPSTR pszFile;
};

// Errors of CommDlgExtendedError.
#define CDERR_DIALOGFAILURE 0xFFFF
#define CDERR_GENERALCODES 0x0000
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_NOTEMPLATE 0x0003
#define CDERR_NOHINSTANCE 0x0004
#define CDERR_NOHOOK 0x000B
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003
#define CCERR_CHOOSECOLORCODES 0x5000

// The colour chooser. TRUE with rgbResult set when the user chose a colour; FALSE
// when cancelled (CommDlgExtendedError 0) or for a bad structure.
BOOL ChooseColorA(LPCHOOSECOLORA cc);

// The open and save dialogs. On success lpstrFile holds the chosen path (a name
// without extension gets "." and lpstrDefExt), nFileOffset and nFileExtension are
// set and lpstrFileTitle gets the name. With OFN_ALLOWMULTISELECT and several
// files chosen, lpstrFile holds the folder, NUL, each name, NUL, and a final NUL;
// nFileOffset is the offset of the first name and nFileExtension 0. When the
// result does not fit in nMaxFile bytes: FALSE, FNERR_BUFFERTOOSMALL, and the first
// two bytes of lpstrFile hold the size needed. With OFN_ENABLEHOOK the hook is the
// dialog procedure of a child dialog of the file dialog: it receives
// WM_INITDIALOG (lParam the structure), WM_NOTIFY with CDN_INITDONE, and
// CDN_FILEOK before the dialog accepts an answer (a nonzero DWLP_MSGRESULT keeps
// the dialog open for the next scripted answer), and WM_DESTROY at the end.
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
// The error of the last common dialog that failed or was cancelled (0).
DWORD CommDlgExtendedError();
