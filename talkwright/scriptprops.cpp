/*
 * Builds the Script Properties dialog from an in-memory template and shows how many words the
 * chosen speaker speaks in the script view's sequence. OnInitDialog fills the combo with a "None"
 * row carrying null data, then one row per document speaker carrying its pointer, and preselects
 * the script view's current speaker. Each selection change, and a cancelled drop-down, recounts
 * through ShowWordCount, which walks GetScriptNodes and sums CountWords over the matching nodes.
 * OnOK turns the selection back into a speaker pointer that the caller reads afterwards.
 */
#include "scriptprops.h"

#include "doc.h"
#include "script.h"
#include "win32/Resources.h"

void RegisterScriptPropertiesDialog() {
  // The constructor calls this for every dialog, so the static flag limits registration to once
  // per process.
  static bool done = false;
  if (done) return;
  done = true;
  using namespace win32::dlg;
  using D = CScriptPropertiesDialog;
  win32::DialogTemplate d;
  d.caption = "Script Properties";
  d.style |= DS_CENTER;
  d.cx = 200;
  d.cy = 80;
  d.items = {
      LText("Current &Speaker:", IDC_STATIC, 7, 9, 60, 8),
      ComboBox(D::IDC_SPEAKER, 70, 7, 123, 100, CBS_DROPDOWNLIST | WS_VSCROLL),
      LText("Word count:", IDC_STATIC, 7, 29, 60, 8),
      EditText(D::IDC_WORD_COUNT, 70, 27, 60, 12, ES_READONLY),
      DefPushButton("OK", IDOK, 143, 59, 50, 14),
  };
  win32::RegisterDialogTemplate(nullptr, D::IDD, d);
}

int CountWords(const CString& text) {
  int words = 0;
  bool inWord = false;
  // Only ASCII letters extend a word, so "It's a dog" counts 4 (It, s, a, dog) and "ab1cd" counts
  // 2, since the apostrophe and the digit each end a run.
  for (char c : text.Std()) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter && !inWord) ++words;
    inWord = letter;
  }
  return words;
}

BEGIN_MESSAGE_MAP(CScriptPropertiesDialog, CDialog)
  ON_CBN_SELCHANGE(IDC_SPEAKER, OnSpeakerChanged)
  ON_CONTROL(CBN_DROPDOWN, IDC_SPEAKER, OnSpeakerListOpened)
  ON_CONTROL(CBN_SELENDCANCEL, IDC_SPEAKER, OnSpeakerListCancelled)
  ON_CONTROL(CBN_SELENDOK, IDC_SPEAKER, OnSpeakerListDone)
END_MESSAGE_MAP()

CScriptPropertiesDialog::CScriptPropertiesDialog(CTalkwrightDoc* doc, CScriptView* script, CWnd* parent)
    : CDialog(IDD, parent), m_doc(doc), m_script(script) {
  RegisterScriptPropertiesDialog();
}

BOOL CScriptPropertiesDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_speakers.SubclassDlgItem(IDC_SPEAKER, this);
  // The null data on "None" reaches ShowWordCount, where it counts every node, and OnOK, where it
  // yields no speaker.
  m_speakers.SetItemDataPtr(m_speakers.AddString("None"), nullptr);
  CSpeaker* current = m_script ? m_script->GetCurrentSpeaker() : nullptr;
  // Stays 0, "None", when there is no current speaker or it is not among the document's speakers.
  int chosen = 0;
  for (int i = 0; i < m_doc->GetSpeakerCount(); ++i) {
    CSpeaker* speaker = m_doc->GetSpeaker(i);
    int at = m_speakers.AddString(speaker->GetName());
    m_speakers.SetItemDataPtr(at, speaker);
    if (speaker == current) chosen = at;
  }
  m_speakers.SetCurSel(chosen);
  ShowWordCount();
  return TRUE;
}

void CScriptPropertiesDialog::OnSpeakerChanged() { ShowWordCount(); }

// Opened records the combo's state so that a later Cancelled can act on it; Chosen ends that
// record on a real choice.
void CScriptPropertiesDialog::OnSpeakerListOpened() { m_speakerList.Opened(m_speakers.m_hWnd); }

void CScriptPropertiesDialog::OnSpeakerListCancelled() {
  if (m_speakerList.Cancelled(m_speakers.m_hWnd)) ShowWordCount();
}

void CScriptPropertiesDialog::OnSpeakerListDone() { m_speakerList.Chosen(); }

void CScriptPropertiesDialog::OnOK() {
  const int chosen = m_speakers.GetCurSel();
  // A selection of -1 yields null, the same as "None".
  m_chosen = chosen < 0 ? nullptr : static_cast<CSpeaker*>(m_speakers.GetItemDataPtr(chosen));
  CDialog::OnOK();
}

void CScriptPropertiesDialog::ShowWordCount() {
  CWnd* count = GetDlgItem(IDC_WORD_COUNT);
  int chosen = m_speakers.GetCurSel();
  // With nothing selected the field is left blank rather than showing 0.
  if (chosen < 0) {
    count->SetWindowText("");
    return;
  }
  const auto* speaker = static_cast<const CSpeaker*>(m_speakers.GetItemDataPtr(chosen));
  int words = 0;
  // Without a script view the count stays 0. Otherwise, with "None" every node in the sequence
  // counts; with a speaker only nodes whose Speaker text SameName matches, e.g. two nodes "Welcome
  // back." and "Bye" give 3.
  if (m_script)
    for (const CNode* node : m_script->GetScriptNodes())
      if (!speaker || conversationfile::SameName(node->GetSpeaker().Std(), speaker->GetName().Std())) words += CountWords(node->GetText());
  CString text;
  text.Format("%d", words);
  count->SetWindowText(text);
}
