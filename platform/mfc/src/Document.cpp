// Documents: the views that show them, reading, saving and closing.
#include <algorithm>
#include <cerrno>
#include <new>
#include <string>

#include "WndMaps.h"
#include "mfc/AfxDlg.h"
#include "mfc/AfxWin.h"
#include "win32/FileSave.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
  ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
  ON_COMMAND(ID_FILE_SAVE, OnFileSave)
  ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::~CDocument() {
  for (CView* v : m_viewList) v->m_pDocument = nullptr;
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR title) {
  m_strTitle = title;
  UpdateFrameCounts();
}

void CDocument::SetPathName(LPCTSTR path, BOOL addToRecent) {
  m_strPathName = path;
  CString name = m_strPathName;
  int slash = std::max(name.ReverseFind('/'), name.ReverseFind('\\'));
  SetTitle(name.Mid(slash + 1));
  if (addToRecent && AfxGetApp()) AfxGetApp()->AddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView* view) {
  if (!view || std::find(m_viewList.begin(), m_viewList.end(), view) != m_viewList.end()) return;
  m_viewList.push_back(view);
  view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view) {
  auto it = std::find(m_viewList.begin(), m_viewList.end(), view);
  if (it == m_viewList.end()) return;
  m_viewList.erase(it);
  view->m_pDocument = nullptr;
}

// A POSITION is the 1-based index of the next view.
POSITION CDocument::GetFirstViewPosition() const {
  return m_viewList.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CView* CDocument::GetNextView(POSITION& pos) const {
  size_t index = reinterpret_cast<uintptr_t>(pos) - 1;
  if (!pos || index >= m_viewList.size()) {
    pos = nullptr;
    return nullptr;
  }
  pos = index + 1 < m_viewList.size() ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(index + 2)) : nullptr;
  return m_viewList[index];
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* object) {
  // A view may change the list while it updates; walk a copy, skipping views
  // that have left meanwhile.
  std::vector<CView*> views = m_viewList;
  for (CView* v : views)
    if (v != sender && std::find(m_viewList.begin(), m_viewList.end(), v) != m_viewList.end())
      v->OnUpdate(sender, hint, object);
}

void CDocument::UpdateFrameCounts() {
  std::vector<CFrameWnd*> frames;
  for (CView* v : m_viewList) {
    CFrameWnd* f = v->GetParentFrame();
    if (f && std::find(frames.begin(), frames.end(), f) == frames.end()) frames.push_back(f);
  }
  for (CFrameWnd* f : frames) f->OnUpdateFrameTitle(TRUE);
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  // A new document is read from an empty file, so that its reader starts it as
  // it starts every file.
  CMemFile empty;
  CArchive ar(&empty, CArchive::load);
  ar.m_pDocument = this;
  try {
    Serialize(ar);
  } catch (CException* e) {
    e->Delete();
    DeleteContents();
    return FALSE;
  }
  m_strPathName.Empty();
  m_strKnownPath.Empty();
  m_known = win32::FileStamp();
  SetModifiedFlag(FALSE);
  return TRUE;
}

namespace {
void ReportFile(const char* format, LPCTSTR path) {
  CString text;
  text.Format(format, path ? path : "");
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}
}  // namespace

void CDocument::ReportSaveLoadException(LPCTSTR path, CException* e, BOOL saving, UINT) {
  // Whoever threw a CUserException has told the user already.
  if (dynamic_cast<CUserException*>(e)) return;
  auto* file = dynamic_cast<CFileException*>(e);
  // The person said No to replacing another program's change: nothing to add.
  if (saving && file && file->m_lOsError == ECANCELED) return;
  // A save never replaces a link nor writes through one: the box says so, naming it.
  if (saving && file && file->m_lOsError == ELOOP) {
    ReportFile("\"%s\" is a link: it was not written, and the file it names is left as it is.", path);
    return;
  }
  // Memory that ran out says nothing about the file: the box does not blame it.
  if (dynamic_cast<CMemoryException*>(e)) {
    ReportFile(saving ? "Cannot save %s: out of memory. The file on disk is left as it was."
                      : "Cannot open %s: out of memory.",
               path);
    return;
  }
  // A save that failed for a reason of its own names it; one the system refused
  // says why in the save helper's words ("the disk is full", "it is read-only").
  if (saving && file && (!file->m_strReason.IsEmpty() || file->m_lOsError > 0)) {
    const std::string why = !file->m_strReason.IsEmpty()
                                ? std::string(file->m_strReason.GetString())
                                : win32::WhyNotWritten(path ? path : "", int(file->m_lOsError));
    CString text;
    text.Format("Cannot save %s: %s.", path ? path : "", why.c_str());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // A file that would not open says why: not there, a folder, unreadable.
  if (!saving && file && file->m_lOsError > 0) {
    CString text;
    text.Format("Cannot open %s: %s.", path ? path : "", WhyNotOpened(path, int(file->m_lOsError)).c_str());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  ReportFile(saving ? "Cannot save %s." : "Cannot open %s.", path);
}

BOOL CDocument::OnOpenDocument(LPCTSTR path) {
  // Taken before the file is read: a change made while it is read makes the next
  // save ask, never pass unseen.
  const win32::FileStamp stamp = path ? win32::FileStamp::Of(path) : win32::FileStamp();
  CFile file;
  CFileException error;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) {
    ReportSaveLoadException(path, &error, FALSE, 0);
    return FALSE;
  }
  DeleteContents();
  SetModifiedFlag(TRUE);
  CArchive ar(&file, CArchive::load);
  ar.m_pDocument = this;
  try {
    Serialize(ar);
    ar.Close();
    file.Close();
  } catch (CException* e) {
    file.Abort();
    DeleteContents();
    ReportSaveLoadException(path, e, FALSE, 0);
    e->Delete();
    return FALSE;
  } catch (const std::bad_alloc&) {
    // A file too large for the memory there is: what was read is let go first.
    file.Abort();
    DeleteContents();
    CMemoryException memory;
    ReportSaveLoadException(path, &memory, FALSE, 0);
    return FALSE;
  }
  m_strKnownPath = path;
  m_known = stamp;
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR path) {
  // The document's own file is known as it read or last wrote it; a name chosen
  // in the Save As box as that box was told; any other name as one where none is.
  const bool own = path && !m_bSavingChosenName && !m_strKnownPath.IsEmpty() &&
                   AfxFullPath(m_strKnownPath) == AfxFullPath(path);
  CSafeSaveFile file;
  CFileException error;
  if (!file.OpenKnown(path, own ? m_known : win32::FileStamp(), &error)) {
    ReportSaveLoadException(error.m_strFileName.IsEmpty() ? path : error.m_strFileName.GetString(), &error, TRUE, 0);
    return FALSE;
  }
  const CString saved = file.GetFilePath();
  CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
  ar.m_pDocument = this;
  try {
    Serialize(ar);
    ar.Close();
    file.Commit();
  } catch (CException* e) {
    file.Abort();
    ReportSaveLoadException(path, e, TRUE, 0);
    e->Delete();
    return FALSE;
  } catch (const std::bad_alloc&) {
    file.Abort();
    CMemoryException memory;
    ReportSaveLoadException(path, &memory, TRUE, 0);
    return FALSE;
  }
  m_strSavedPath = saved;
  m_strKnownPath = saved;
  m_known = file.Written();
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::OnCloseDocument() {
  BOOL autoDelete = m_bAutoDelete;
  m_bAutoDelete = FALSE;  // not while the frames go
  std::vector<CFrameWnd*> frames;
  for (CView* v : m_viewList) {
    CFrameWnd* f = v->GetParentFrame();
    if (f && std::find(frames.begin(), frames.end(), f) == frames.end()) frames.push_back(f);
  }
  for (CFrameWnd* f : frames) {
    PreCloseFrame(f);
    f->DestroyWindow();
  }
  m_bAutoDelete = autoDelete;
  DeleteContents();
  if (m_bAutoDelete) delete this;
}

BOOL CDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
  CString prompt;
  prompt.Format("Save changes to %s?", name.GetString());
  switch (AfxMessageBox(prompt, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL: return FALSE;
    case IDYES: return DoFileSave();
    default: return TRUE;
  }
}

BOOL CDocument::CanCloseFrame(CFrameWnd* frame) {
  // Only the last frame of a document asks to save it.
  for (CView* v : m_viewList)
    if (v->GetParentFrame() != frame) return TRUE;
  return SaveModified();
}

BOOL CDocument::DoFileSave() { return DoSave(m_strPathName.IsEmpty() ? nullptr : m_strPathName.GetString()); }

BOOL CDocument::DoSave(LPCTSTR path, BOOL replace) {
  CString name = path ? path : "";
  if (name.IsEmpty()) {
    name = m_strPathName;
    if (name.IsEmpty()) {
      name = m_strTitle;
      const CString ext = afx::FilterExtension(m_pDocTemplate);
      if (!ext.IsEmpty() && name.Find('.') < 0) name += ext;
    }
    CWinApp* app = AfxGetApp();
    // The box's question before it replaces the document's own file says whether
    // another program changed it since.
    win32::KnownFileForSaveBox known(m_strKnownPath.Std(), m_known);
    if (!app || !app->DoPromptFileName(name, "Save As", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, FALSE, m_pDocTemplate))
      return FALSE;
    m_bSavingChosenName = true;
  }
  m_strSavedPath.Empty();
  const BOOL saved = OnSaveDocument(name);
  m_bSavingChosenName = false;
  if (!saved) return FALSE;
  // The file written is the one the document names from now on: a name the
  // folder held in other letters is taken as the disk spells it.
  if (replace) SetPathName(m_strSavedPath.IsEmpty() ? name : m_strSavedPath);
  return TRUE;
}

BOOL CDocument::OnCmdMsg(UINT id, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) {
  if (CCmdTarget::OnCmdMsg(id, nCode, pExtra, handlerInfo)) return TRUE;
  return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(id, nCode, pExtra, handlerInfo);
}

void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  OnCloseDocument();
}

void CDocument::OnFileSave() { DoFileSave(); }

void CDocument::OnFileSaveAs() { DoSave(nullptr); }
