// Modal dialogs and data exchange; list and combo helpers.
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "mfc/AfxDlg.h"

void CComboBox::GetLBText(int index, CString& text) const {
  // A negative length, as for an index with no item, empties the text. Otherwise the buffer has
  // one byte more for the terminator.
  int n = GetLBTextLen(index);
  if (n < 0) {
    text.Empty();
    return;
  }
  std::string buffer(static_cast<size_t>(n) + 1, '\0');
  GetLBText(index, buffer.data());
  text = buffer.c_str();
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create("COMBOBOX", nullptr, style, rect, parent, id);
}

void CListBox::GetText(int index, CString& text) const {
  // This uses the same length-then-text exchange as the combo box, sent as list box messages.
  int n = static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index)));
  if (n < 0) {
    text.Empty();
    return;
  }
  std::string buffer(static_cast<size_t>(n) + 1, '\0');
  SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  text = buffer.c_str();
}

// ---- Data exchange ------------------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int id) {
  HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  // A missing control id throws through Fail, so the whole exchange stops there.
  if (!control) Fail();
  return control;
}

// The exception is heap-allocated; UpdateData catches it and calls Delete on it.
void CDataExchange::Fail() { throw new CUserException; }

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    CWnd::FromHandle(control)->GetWindowText(value);
  } else {
    ::SetWindowTextA(control, value);
  }
}

namespace {

// The whole number typed into control `id`, from `least` to `most`, or the box that
// says what is wanted and the exchange's failure: text that is no number, and a
// number the member cannot hold, which must not wrap into another.
long long ReadInteger(CDataExchange* dx, HWND control, long long least, long long most) {
  CString text;
  CWnd::FromHandle(control)->GetWindowText(text);
  text.Trim();
  char* end = nullptr;
  // errno is cleared first, so an ERANGE seen below comes from this strtoll.
  errno = 0;
  const long long v = strtoll(text.GetString(), &end, 10);
  // Trim has already removed outer spaces, so " 12 " passes. For "12a", end stops at 'a' and the
  // first box is shown.
  if (text.IsEmpty() || *end) {
    AfxMessageBox("Please enter an integer.", MB_OK | MB_ICONEXCLAMATION);
    dx->Fail();
  }
  // For the UINT overload, "-1" parses to -1, which is below 0 and gets the range box. A value
  // beyond long long sets ERANGE instead.
  if (errno == ERANGE || v < least || v > most) {
    CString message;
    message.Format("Please enter an integer from %lld to %lld.", least, most);
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    dx->Fail();
  }
  return v;
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    // The range check means this cast never changes the value.
    value = static_cast<int>(ReadInteger(dx, control, INT_MIN, INT_MAX));
  } else {
    CString text;
    text.Format("%d", value);
    ::SetWindowTextA(control, text);
  }
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = static_cast<UINT>(ReadInteger(dx, control, 0, UINT_MAX));
  } else {
    CString text;
    text.Format("%u", value);
    ::SetWindowTextA(control, text);
  }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // A control already attached is left alone, so repeated exchanges do not subclass it twice.
  if (control.m_hWnd) return;
  control.SubclassWindow(dx->PrepareCtrl(id));
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = static_cast<int>(::SendMessageA(control, BM_GETCHECK, 0, 0));
  } else {
    ::SendMessageA(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
  }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    // CB_GETCURSEL gives -1 when nothing is selected, and that value is stored as is.
    index = static_cast<int>(::SendMessageA(control, CB_GETCURSEL, 0, 0));
  } else {
    ::SendMessageA(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    // LB_GETCURSEL likewise gives -1 when nothing is selected.
    index = static_cast<int>(::SendMessageA(control, LB_GETCURSEL, 0, 0));
  } else {
    ::SendMessageA(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
}

void DDX_CBString(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    CWnd::FromHandle(control)->GetWindowText(value);
  } else {
    ::SetWindowTextA(control, value);
  }
}

// ---- CDialog ----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(LPCTSTR templateName, CWnd* parent) : m_strTemplateName(templateName), m_pParentWnd(parent) {}

INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
  // Until the dialog is subclassed, every other message returns FALSE and gets the default dialog
  // handling.
  if (msg != WM_INITDIALOG) return FALSE;
  // The dialog object takes the window's messages from here on; its
  // OnInitDialog answers WM_INITDIALOG.
  auto* dialog = reinterpret_cast<CDialog*>(lParam);
  // With no object or a failed subclass, TRUE still lets the system place the focus.
  if (!dialog || !dialog->SubclassWindow(hwnd)) return TRUE;
  return dialog->OnInitDialog();
}

INT_PTR CDialog::DoModal() {
  // An empty template name means the resource is looked up by the number in m_nIDHelp.
  LPCSTR name = m_strTemplateName.IsEmpty() ? MAKEINTRESOURCEA(m_nIDHelp) : m_strTemplateName.GetString();
  HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  // With no parent given, the main window owns the dialog.
  if (!parent && AfxGetMainWnd()) parent = AfxGetMainWnd()->m_hWnd;
  // this travels as lParam and reaches AfxDlgProc with WM_INITDIALOG.
  INT_PTR result = ::DialogBoxParamA(AfxGetResourceHandle(), name, parent, AfxDlgProc, reinterpret_cast<LPARAM>(this));
  // The object is released from the destroyed handle and m_pfnSuper is reset, so a later DoModal
  // subclasses afresh.
  if (m_hWnd) Detach();
  m_pfnSuper = nullptr;
  return result;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A failed validation keeps the dialog open.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (CException* e) {
    e->Delete();
    return FALSE;
  }
  return TRUE;
}
