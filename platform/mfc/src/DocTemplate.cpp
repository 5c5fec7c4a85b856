// Document templates: which document, frame and view classes belong together,
// and making new and opened documents with their frames.
#include <algorithm>

#include "WndMaps.h"
#include "mfc/AfxWin.h"

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT id, CRuntimeClass* docClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass)
    : m_nIDResource(id), m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass) {}

CDocTemplate::~CDocTemplate() {
  // The loop walks a copy and clears each document's back pointer, so a later document destructor
  // does not call RemoveDocument on this freed template.
  for (CDocument* d : std::vector<CDocument*>(m_docList)) d->m_pDocTemplate = nullptr;
  // The template owns the shared menu and accelerator table; frames only borrow them.
  if (m_hMenuShared) ::DestroyMenu(m_hMenuShared);
  if (m_hAccelTable) ::DestroyAcceleratorTable(m_hAccelTable);
}

void CDocTemplate::LoadTemplate() {
  // The strings, menu and accelerators all share m_nIDResource, and each is loaded only if it is
  // still missing.
  if (m_strDocStrings.IsEmpty()) m_strDocStrings.LoadString(m_nIDResource);
  HINSTANCE instance = AfxGetResourceHandle();
  if (!m_hMenuShared) m_hMenuShared = ::LoadMenuA(instance, MAKEINTRESOURCEA(m_nIDResource));
  if (!m_hAccelTable) m_hAccelTable = ::LoadAcceleratorsA(instance, MAKEINTRESOURCEA(m_nIDResource));
}

// Fields are separated by '\n'. For "A\nB\nC" and index 2, start moves to 2 and then to 4, no
// newline follows, and text becomes "C". A missing or empty field returns FALSE.
BOOL CDocTemplate::GetDocString(CString& text, DocStringIndex index) const {
  int start = 0;
  for (int i = 0; i < index; ++i) {
    int newline = m_strDocStrings.Find('\n', start);
    if (newline < 0) {
      text.Empty();
      return FALSE;
    }
    start = newline + 1;
  }
  int end = m_strDocStrings.Find('\n', start);
  text = end < 0 ? m_strDocStrings.Mid(start) : m_strDocStrings.Mid(start, end - start);
  return !text.IsEmpty();
}

POSITION CDocTemplate::GetFirstDocPosition() const {
  // A POSITION is the 1-based index of the next document; null means the end.
  return m_docList.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CDocument* CDocTemplate::GetNextDoc(POSITION& pos) const {
  size_t index = reinterpret_cast<uintptr_t>(pos) - 1;
  if (!pos || index >= m_docList.size()) {
    pos = nullptr;
    return nullptr;
  }
  // With two documents, pos 1 returns the first and becomes 2, then pos 2 returns the second and
  // becomes null.
  pos = index + 1 < m_docList.size() ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(index + 2)) : nullptr;
  return m_docList[index];
}

void CDocTemplate::AddDocument(CDocument* doc) {
  m_docList.push_back(doc);
  doc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* doc) {
  m_docList.erase(std::remove(m_docList.begin(), m_docList.end(), doc), m_docList.end());
  // The back pointer is cleared only if it still names this template.
  if (doc->m_pDocTemplate == this) doc->m_pDocTemplate = nullptr;
}

CDocument* CDocTemplate::CreateNewDocument() {
  CObject* object = m_pDocClass ? m_pDocClass->CreateObject() : nullptr;
  if (!object) return nullptr;
  // An object of the wrong class is deleted, so the caller never sees it.
  if (!object->IsKindOf(RUNTIME_CLASS(CDocument))) {
    delete object;
    return nullptr;
  }
  auto* doc = static_cast<CDocument*>(object);
  AddDocument(doc);
  return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other) {
  // The context passed to LoadFrame names the document, the view class and this template.
  CCreateContext context;
  context.m_pCurrentFrame = other;
  context.m_pCurrentDoc = doc;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pNewDocTemplate = this;
  CObject* object = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
  if (!object) return nullptr;
  if (!object->IsKindOf(RUNTIME_CLASS(CFrameWnd))) {
    delete object;
    return nullptr;
  }
  auto* frame = static_cast<CFrameWnd*>(object);
  // Only an MDI child takes the template's shared menu.
  if (frame->IsKindOf(RUNTIME_CLASS(CMDIChildWnd))) static_cast<CMDIChildWnd*>(frame)->m_hMenuShared = m_hMenuShared;
  if (m_hAccelTable) frame->m_hAccelTable = m_hAccelTable;
  if (!frame->LoadFrame(m_nIDResource, WS_CHILD | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, AfxGetMainWnd(), &context)) {
    // A frame whose window never came is deleted here; one that came and went has
    // deleted itself.
    if (!afx::LastCreateAttached()) delete frame;
    return nullptr;
  }
  frame->m_hAccelTable = m_hAccelTable;  // shared with the template, not the frame's own
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible) {
  frame->InitialUpdateFrame(doc, makeVisible);
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCTSTR path, CDocument*& match) {
  match = nullptr;
  // An open document is found by its file's full name, however either path names it.
  const CString full = AfxFullPath(path);
  for (CDocument* d : m_docList)
    if (!d->GetPathName().IsEmpty() && AfxFullPath(d->GetPathName()) == full) {
      match = d;
      return yesAlreadyOpen;
    }
  CString ext;
  if (GetDocString(ext, filterExt) && !ext.IsEmpty()) {
    CString p = path;
    // With filterExt ".txt", "Notes.TXT" matches because the comparison ignores case.
    if (p.GetLength() >= ext.GetLength() && p.Right(ext.GetLength()).CompareNoCase(ext) == 0) return yesAttemptNative;
  }
  return yesAttemptForeign;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
  // The loop walks a copy because OnCloseDocument may delete the document, which removes it from
  // m_docList.
  for (CDocument* d : std::vector<CDocument*>(m_docList)) d->OnCloseDocument();
}

BOOL CDocTemplate::SaveAllModified() {
  for (CDocument* d : std::vector<CDocument*>(m_docList))
    if (!d->SaveModified()) return FALSE;
  return TRUE;
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* doc) {
  CString name;
  if (!GetDocString(name, docName)) name = "Untitled";
  CString title;
  // With count 0 and no docName, the title becomes "Untitled1". The count rises only after
  // OnNewDocument succeeds.
  title.Format("%s%u", name.GetString(), m_nUntitledCount + 1);
  doc->SetTitle(title);
}

CDocument* CMultiDocTemplate::OpenDocumentFile(LPCTSTR path, BOOL makeVisible) {
  CDocument* doc = CreateNewDocument();
  if (!doc) {
    AfxMessageBox("Failed to create empty document.");
    return nullptr;
  }
  BOOL autoDelete = doc->m_bAutoDelete;
  doc->m_bAutoDelete = FALSE;  // a failing frame must not take the document
  CFrameWnd* frame = CreateNewFrame(doc, nullptr);
  doc->m_bAutoDelete = autoDelete;
  if (!frame) {
    AfxMessageBox("Failed to create empty document.");
    // Deleting the document runs its destructor, which removes it from this template's list.
    delete doc;
    return nullptr;
  }
  if (!path) {
    SetDefaultTitle(doc);
    if (!doc->OnNewDocument()) {
      // The frame goes before the document it shows.
      frame->DestroyWindow();
      delete doc;
      return nullptr;
    }
    ++m_nUntitledCount;
  } else {
    // The failure box runs a message loop: the main window may close meanwhile
    // and take the frame and the document with it. Only what is still there is
    // destroyed here.
    HWND frameWindow = frame->m_hWnd;
    if (!doc->OnOpenDocument(path)) {
      // The window is destroyed only if it still exists and still belongs to this frame object.
      if (frameWindow && ::IsWindow(frameWindow) && CWnd::FromHandlePermanent(frameWindow) == frame)
        frame->DestroyWindow();
      if (std::find(m_docList.begin(), m_docList.end(), doc) != m_docList.end()) delete doc;
      return nullptr;
    }
    // SetPathName also sets the title from the last part of the path.
    doc->SetPathName(path);
  }
  InitialUpdateFrame(frame, doc, makeVisible);
  return doc;
}
