// Device contexts and drawing objects of the framework, over the platform's GDI.
#pragma once

#include "mfc/AfxCore.h"
#include "mfc/AfxTypes.h"
#include "win32/WinGdi.h"

class CWnd;
class CDC;

// A drawing object (font, pen, brush, bitmap) owning its handle.
class CGdiObject : public CObject {
 public:
  ~CGdiObject() override { DeleteObject(); }
  HGDIOBJ m_hObject = nullptr;
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  BOOL Attach(HGDIOBJ object);
  HGDIOBJ Detach();
  // Deletes the handle; FALSE when there is none.
  BOOL DeleteObject();
};

class CFont : public CGdiObject {
 public:
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }  // NOLINT
  BOOL CreateFontIndirect(const LOGFONTA* font);
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, LPCTSTR face);
  int GetLogFont(LOGFONTA* font) const;
  // A font of size tenths of a point for the device (null: the screen): the
  // height is -MulDiv(size, LOGPIXELSY, 720).
  BOOL CreatePointFont(int size, LPCTSTR face, CDC* dc = nullptr);
  // As CreatePointFont, with font->lfHeight in tenths of a point.
  BOOL CreatePointFontIndirect(const LOGFONTA* font, CDC* dc = nullptr);
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF colour) { Attach(::CreatePen(style, width, colour)); }
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }  // NOLINT
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF colour) { Attach(::CreateSolidBrush(colour)); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }  // NOLINT
};

class CBitmap : public CGdiObject {
 public:
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }  // NOLINT
  // A bitmap resource of the program; FALSE when missing.
  BOOL LoadBitmap(UINT id);
};

// A device context. The DC is released by the owner that made it.
class CDC : public CObject {
 public:
  CDC() = default;
  ~CDC() override;
  HDC m_hDC = nullptr;
  HDC GetSafeHdc() const { return m_hDC; }
  BOOL Attach(HDC dc);
  HDC Detach();
  // Wraps a handle for the moment; the wrapper lives until the next idle time.
  static CDC* FromHandle(HDC dc);
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();
  // TRUE on a printer's DC (and in print preview).
  BOOL IsPrinting() const { return m_bPrinting; }
  int GetDeviceCaps(int index) const;

  CGdiObject* SelectObject(CGdiObject* object);
  CFont* SelectObject(CFont* font);
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
  CGdiObject* SelectStockObject(int index);

  // Height of the text drawn; with DT_CALCRECT only measures, setting rect's right
  // and bottom.
  int DrawText(LPCTSTR text, int length, LPRECT rect, UINT format);
  int DrawText(const CString& text, LPRECT rect, UINT format);
  BOOL TextOut(int x, int y, LPCTSTR text, int length);
  BOOL TextOut(int x, int y, const CString& text);
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  BOOL LineTo(int x, int y);
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  void FillSolidRect(const RECT* rect, COLORREF colour);
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  CSize GetTextExtent(LPCTSTR text, int length) const;
  CSize GetTextExtent(const CString& text) const;
  COLORREF SetTextColor(COLORREF colour) { return ::SetTextColor(m_hDC, colour); }
  COLORREF SetBkColor(COLORREF colour) { return ::SetBkColor(m_hDC, colour); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }

  BOOL m_bPrinting = FALSE;

 protected:
  BOOL m_bOwned = FALSE;  // the DC was made here and is deleted with the object
 private:
  // Wrappers (not owning) handed out by SelectObject for the objects selected before.
  CFont m_previousFont;
  CPen m_previousPen;
  CBrush m_previousBrush;
  CGdiObject m_previousOther;
};

// BeginPaint / EndPaint on a window for the lifetime of the object.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd;
};

// GetDC / ReleaseDC on a window's client area.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 protected:
  HWND m_hWnd;
};
