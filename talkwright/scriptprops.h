// CScriptPropertiesDialog: the word count of one speaker's lines in the
// recording script.
#pragma once

#include <vector>

#include "mfc/Afx.h"
#include "droppedlist.h"
#include "mfc/AfxDlg.h"

class CNode;
class CScriptView;
class CSpeaker;
class CTalkwrightDoc;

// The script properties dialog (template 142, "Script Properties"): a speaker
// chosen among the document's ("None" for all) and the number of words of its
// lines in the script view's sequence. OK keeps the speaker chosen, which the
// script view then shows and prints (GetChosenSpeaker).
class CScriptPropertiesDialog : public CDialog {
 public:
  enum : UINT { IDD = 142 };
  enum : int {
    IDC_SPEAKER = 1025,     // drop-down list: "None", then the speakers
    IDC_WORD_COUNT = 1026,  // read-only edit
  };
  // Counts over script's sequence (with its speaker filter and the document's
  // display-all flag); without a script view there is no sequence to count.
  CScriptPropertiesDialog(CTalkwrightDoc* doc, CScriptView* script, CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  void OnSpeakerChanged();
  // The speakers' list opened, closed without a choice (Escape: it goes back to
  // the speaker it opened on), or closed on a choice.
  void OnSpeakerListOpened();
  void OnSpeakerListCancelled();
  void OnSpeakerListDone();
  // Keeps the speaker chosen (none for "None"), then closes.
  void OnOK() override;
  // The speaker chosen when OK closed the dialog; null for "None" or before.
  CSpeaker* GetChosenSpeaker() const { return m_chosen; }

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  void ShowWordCount();

  CTalkwrightDoc* m_doc;    // not owned
  CScriptView* m_script;    // not owned; may be null
  CComboBox m_speakers;
  CDroppedListChoice m_speakerList;  // the speakers' open list
  CSpeaker* m_chosen = nullptr;  // not owned
};

// Registers dialog template 142 (once).
void RegisterScriptPropertiesDialog();

// The words of text: maximal runs of ASCII letters, so the count does not
// depend on the process locale.
int CountWords(const CString& text);
