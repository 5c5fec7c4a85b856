// Device contexts and drawing objects.
#include "WndMaps.h"
#include "mfc/AfxWin.h"

BOOL CGdiObject::Attach(HGDIOBJ object) {
  // Both a null handle and an object that already holds one are refused with FALSE, and the held
  // handle is kept.
  if (!object || m_hObject) return FALSE;
  m_hObject = object;
  return TRUE;
}

// Detaching gives up the handle without deleting the GDI object.
HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // The handle is detached before it is deleted, so the object is empty whatever ::DeleteObject
  // returns.
  return ::DeleteObject(Detach());
}

BOOL CFont::CreateFontIndirect(const LOGFONTA* font) { return Attach(::CreateFontIndirectA(font)); }

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, LPCTSTR face) {
  return Attach(::CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                              outPrecision, clipPrecision, quality, pitchAndFamily, face));
}

// GetObjectA returns the number of bytes copied, or 0 when it fails.
int CFont::GetLogFont(LOGFONTA* font) const { return ::GetObjectA(m_hObject, sizeof(LOGFONTA), font); }

BOOL CBitmap::LoadBitmap(UINT id) { return Attach(::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id))); }

CDC::~CDC() {
  // The four slots hold handles that were selected into the DC before. They are detached so that
  // this destructor deletes none of them.
  m_previousFont.Detach();
  m_previousPen.Detach();
  m_previousBrush.Detach();
  m_previousOther.Detach();
  // Only a DC that this object created is deleted.
  if (m_bOwned) DeleteDC();
}

BOOL CDC::Attach(HDC dc) {
  if (!dc || m_hDC) return FALSE;
  m_hDC = dc;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = nullptr;
  return h;
}

CDC* CDC::FromHandle(HDC dc) {
  // Wrappers are cached per handle, so repeated calls with one HDC return the same CDC.
  if (!dc) return nullptr;
  auto& temps = afx::TemporaryDCs();
  auto it = temps.find(dc);
  if (it != temps.end()) return it->second;
  CDC* d = new CDC;
  d->m_hDC = dc;
  temps[dc] = d;
  return d;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  if (!Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr))) return FALSE;
  // Marking the DC as owned makes the destructor delete it.
  m_bOwned = TRUE;
  return TRUE;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  // Ownership is cleared first, so a later destructor does not delete the DC again.
  m_bOwned = FALSE;
  return ::DeleteDC(Detach());
}

int CDC::GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

namespace {
template <class T>
T* Previous(T& slot, HGDIOBJ old) {
  slot.Detach();
  if (!old) return nullptr;
  slot.Attach(old);
  return &slot;
}
}  // namespace

CFont* CDC::SelectObject(CFont* font) {
  return Previous(m_previousFont, ::SelectObject(m_hDC, font ? font->m_hObject : nullptr));
}
CPen* CDC::SelectObject(CPen* pen) { return Previous(m_previousPen, ::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr)); }
CBrush* CDC::SelectObject(CBrush* brush) {
  return Previous(m_previousBrush, ::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr));
}
CGdiObject* CDC::SelectObject(CGdiObject* object) {
  return Previous(m_previousOther, ::SelectObject(m_hDC, object ? object->m_hObject : nullptr));
}
CGdiObject* CDC::SelectStockObject(int index) {
  // Stock objects share the "other" slot with generic selections, so each overwrites the pointer
  // the other returned.
  return Previous(m_previousOther, ::SelectObject(m_hDC, ::GetStockObject(index)));
}

int CDC::DrawText(LPCTSTR text, int length, LPRECT rect, UINT format) {
  return ::DrawTextA(m_hDC, text, length, rect, format);
}
int CDC::DrawText(const CString& text, LPRECT rect, UINT format) {
  return DrawText(text.GetString(), text.GetLength(), rect, format);
}
BOOL CDC::TextOut(int x, int y, LPCTSTR text, int length) { return ::TextOutA(m_hDC, x, y, text, length); }
BOOL CDC::TextOut(int x, int y, const CString& text) { return TextOut(x, y, text.GetString(), text.GetLength()); }

CPoint CDC::MoveTo(int x, int y) {
  POINT old{};
  ::MoveToEx(m_hDC, x, y, &old);
  // The previous current position is returned.
  return CPoint(old);
}
BOOL CDC::LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }

void CDC::FillSolidRect(const RECT* rect, COLORREF colour) {
  // The brush exists only for this fill and is deleted right after it.
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(m_hDC, rect, brush);
  ::DeleteObject(brush);
}

CSize CDC::GetTextExtent(LPCTSTR text, int length) const {
  SIZE s{};
  ::GetTextExtentPoint32A(m_hDC, text, length, &s);
  return CSize(s.cx, s.cy);
}
CSize CDC::GetTextExtent(const CString& text) const { return GetTextExtent(text.GetString(), text.GetLength()); }

// BeginPaint is called on construction and EndPaint on destruction. The wrapper is detached
// afterwards, so the DC is released only through EndPaint.
CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  Detach();
}

// A null window gives the screen's DC, as GetDC does for a null handle.
CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }
// The DC is released for the same window it was taken from.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }
