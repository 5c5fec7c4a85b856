// Views: a document's window inside a frame.
#include "mfc/AfxWin.h"

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
  ON_WM_PAINT()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CView::~CView() {
  // Unregisters from its document so the document keeps no pointer to a destroyed view.
  if (m_pDocument) m_pDocument->RemoveView(this);
}

BOOL CView::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                   CCreateContext* context) {
  if (!CWnd::Create(className, windowName, style, rect, parent, id, context)) return FALSE;
  // Joins the context's document only after the window exists, so a failed create leaves the
  // document untouched.
  if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
  return TRUE;
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

// Repaints, unless this view sent the change itself.
void CView::OnUpdate(CView* sender, LPARAM, CObject*) {
  if (sender != this) Invalidate(TRUE);
}

void CView::OnActivateView(BOOL activate, CView* activateView, CView*) {
  if (activate && activateView == this && m_hWnd && ::GetFocus() != m_hWnd) SetFocus();
}


void CView::OnPaint() {
  CPaintDC dc(this);
  // Prepares the DC before drawing so OnDraw sees its mapping.
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

void CView::OnDestroy() {
  CFrameWnd* frame = GetParentFrame();
  // Clears the frame's active view first, so the frame keeps no pointer to this view.
  if (frame && frame->GetActiveView() == this) frame->SetActiveView(nullptr, FALSE);
  Default();
}

// Views must be heap objects: this runs after WM_NCDESTROY.
void CView::PostNcDestroy() { delete this; }

BOOL CView::OnCmdMsg(UINT id, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) {
  if (CWnd::OnCmdMsg(id, nCode, pExtra, handlerInfo)) return TRUE;
  // Commands the window leaves unhandled go to the document next.
  return m_pDocument && m_pDocument->OnCmdMsg(id, nCode, pExtra, handlerInfo);
}
