// The shell's folder browser of our Win32 layer.
//
// An item identifier list here holds one item: the folder's path, or a virtual
// folder (the desktop, the computer's drives) without a path. Lists are allocated
// with CoTaskMemAlloc and freed with CoTaskMemFree or ILFree by the caller.
#pragma once

#include "win32/ObjBase.h"
#include "win32/WinUser.h"

#pragma pack(push, 1)
struct SHITEMID {
  USHORT cb;
  BYTE abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
#pragma pack(pop)
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;

typedef int(CALLBACK* BFFCALLBACK)(HWND, UINT, LPARAM, LPARAM);

struct BROWSEINFOA {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;  // where browsing starts; null: the desktop
  LPSTR pszDisplayName;        // MAX_PATH bytes; receives the folder's name
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};
typedef BROWSEINFOA* LPBROWSEINFOA;

#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_DONTGOBELOWDOMAIN 0x00000002
#define BIF_STATUSTEXT 0x00000004
#define BIF_RETURNFSANCESTORS 0x00000008
#define BIF_EDITBOX 0x00000010
#define BIF_VALIDATE 0x00000020
#define BIF_NEWDIALOGSTYLE 0x00000040
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BIF_BROWSEINCLUDEURLS 0x00000080
#define BIF_BROWSEFORCOMPUTER 0x00001000
#define BIF_BROWSEFORPRINTER 0x00002000
#define BIF_BROWSEINCLUDEFILES 0x00004000

// Messages to the callback, and from it to the browser window.
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_SETSTATUSTEXTA (WM_USER + 100)
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTIONA (WM_USER + 102)

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_PERSONAL 0x0005
#define CSIDL_DRIVES 0x0011
#define CSIDL_NETWORK 0x0012

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

// The folder browser. The callback receives BFFM_INITIALIZED (and may send
// BFFM_SETSELECTIONA with a path in lParam and wParam TRUE), then BFFM_SELCHANGED
// with the chosen folder. Returns the chosen folder's list, or null when
// cancelled; pszDisplayName receives the folder's last name.
PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFOA bi);
// Copies the folder's path (at most MAX_PATH - 1 characters); FALSE with an empty
// text for a virtual folder or a bad list.
BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR path);
// A list for CSIDL_DESKTOP or CSIDL_DRIVES; E_INVALIDARG for others.
HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, PIDLIST_ABSOLUTE* pidl);
void ILFree(PIDLIST_ABSOLUTE pidl);
