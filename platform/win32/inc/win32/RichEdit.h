// The rich-edit control of our Win32 layer, plain text only.
//
// The classes "RICHEDIT" (RICHEDIT_CLASS10A) and "RichEdit20A" exist once
// LoadLibraryA("RICHED32.DLL") or LoadLibraryA("RICHED20.DLL") has succeeded
// (win32/LibLoaderApi.h). The control keeps its text exactly as given (line breaks
// are not converted); a line ends after '\n', or after a '\r' not followed by
// '\n'. Unlike the plain edit control, its text limit (EM_EXLIMITTEXT, default
// 32767) also cuts WM_SETTEXT and EM_STREAMIN, and it sends EN_CHANGE and
// EN_UPDATE only when EM_SETEVENTMASK asked for them. Formatting messages are
// accepted and have no effect.
#pragma once

#include "win32/WinUser.h"

#define RICHEDIT_CLASS10A "RICHEDIT"
#define RICHEDIT_CLASSA "RichEdit20A"

#define EM_CANPASTE (WM_USER + 50)
#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXLIMITTEXT (WM_USER + 53)
#define EM_EXLINEFROMCHAR (WM_USER + 54)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_FINDTEXT (WM_USER + 56)
#define EM_GETCHARFORMAT (WM_USER + 58)
#define EM_GETEVENTMASK (WM_USER + 59)
#define EM_GETPARAFORMAT (WM_USER + 61)
#define EM_GETSELTEXT (WM_USER + 62)
#define EM_HIDESELECTION (WM_USER + 63)
#define EM_SETBKGNDCOLOR (WM_USER + 67)
#define EM_SETCHARFORMAT (WM_USER + 68)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_SETPARAFORMAT (WM_USER + 71)
#define EM_SETTARGETDEVICE (WM_USER + 72)
#define EM_STREAMIN (WM_USER + 73)
#define EM_STREAMOUT (WM_USER + 74)
#define EM_GETTEXTRANGE (WM_USER + 75)
#define EM_SETOPTIONS (WM_USER + 77)
#define EM_GETOPTIONS (WM_USER + 78)
#define EM_SETUNDOLIMIT (WM_USER + 82)
#define EM_GETTEXTLENGTHEX (WM_USER + 95)

#define ENM_NONE 0x00000000
#define ENM_CHANGE 0x00000001
#define ENM_UPDATE 0x00000002
#define ENM_SCROLL 0x00000004
#define ENM_KEYEVENTS 0x00010000
#define ENM_MOUSEEVENTS 0x00020000
#define ENM_REQUESTRESIZE 0x00040000
#define ENM_SELCHANGE 0x00080000
#define ENM_LINK 0x04000000

#define EN_MSGFILTER 0x0700
#define EN_REQUESTRESIZE 0x0701
#define EN_SELCHANGE 0x0702
#define EN_LINK 0x070B

#define SF_TEXT 0x0001
#define SF_RTF 0x0002
#define SFF_SELECTION 0x8000

#define GTL_DEFAULT 0
#define GTL_USECRLF 1
#define GTL_PRECISE 2
#define GTL_CLOSE 4
#define GTL_NUMCHARS 8
#define GTL_NUMBYTES 16

#define SCF_DEFAULT 0x0000
#define SCF_SELECTION 0x0001
#define SCF_ALL 0x0004

#define CFM_BOLD 0x00000001
#define CFM_ITALIC 0x00000002
#define CFM_COLOR 0x40000000
#define CFE_BOLD 0x00000001
#define CFE_ITALIC 0x00000002
#define CFE_AUTOCOLOR 0x40000000

struct CHARRANGE {
  LONG cpMin;
  LONG cpMax;  // -1: to the end of the text
};

struct TEXTRANGEA {
  CHARRANGE chrg;
  LPSTR lpstrText;  // receives the text and a NUL; room for cpMax - cpMin + 1
};

struct GETTEXTLENGTHEX {
  DWORD flags;
  UINT codepage;
};

// Reads (EM_STREAMIN) or writes (EM_STREAMOUT) up to cb bytes at buffer and
// stores the count in *done; a nonzero result stops the stream with that error.
typedef DWORD(CALLBACK* EDITSTREAMCALLBACK)(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* done);

struct EDITSTREAM {
  DWORD_PTR dwCookie;
  DWORD dwError;
  EDITSTREAMCALLBACK pfnCallback;
};

struct CHARFORMATA {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  char szFaceName[32];
};
