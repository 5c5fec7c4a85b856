// CSpeakerView: the document's speakers as a list, one row per speaker. The
// application builds it and keeps it current through the speaker hints, but the
// view switch never shows it, so its own editing cannot be reached.
#pragma once

#include "mfc/Afx.h"
#include "mfc/AfxCmn.h"

class CSpeaker;
class CTalkwrightDoc;

class CSpeakerView : public CListView {
  DECLARE_DYNCREATE(CSpeakerView)
 public:
  CSpeakerView() = default;
  CTalkwrightDoc* GetDocument() const;
  // The row of speaker; -1 when it has none.
  int FindRow(const CSpeaker* speaker) const;

  BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
  void OnInitialUpdate() override;
  // Hints 6 add a row (unless the speaker has one), 7 delete it, 8 refresh its
  // text and picture, 9 select and focus it. The rows keep the speakers as
  // their data; nothing here reads a speaker but these hints.
  void OnUpdate(CView* sender, LPARAM hint, CObject* object) override;

  // The speaker commands: the document's operations, which change nothing.
  void OnAddSpeaker();
  void OnDeleteSpeaker();
  void OnSpeakerProperties();
  // The document forgets the view.
  void OnDestroy();

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  CImageList m_pictures;  // bitmap 139
};
