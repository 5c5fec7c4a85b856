// CScriptView: the conversation as a recording script for voice actors. On
// screen it shows one entry (number, speaker, node name, sound file, long text)
// and steps through the script; printed, it lays the whole script out on
// numbered pages under a title block. The speaker combo of the toolbar picks
// one speaker's lines. Only this view prints.
#pragma once

#include <climits>
#include <vector>

#include "droppedlist.h"
#include "mfc/Afx.h"

class CNode;
class CSpeaker;
class CTalkwrightDoc;

// Command identifiers the script view handles.
enum ScriptViewCommand : UINT {
  ID_SPEAKER_COMBO = 102,
  ID_SCRIPT_PROPERTIES = 32863,
  ID_SCRIPT_NEXT = 32871,
  ID_SCRIPT_PREVIOUS = 32873,
  ID_DISPLAY_ALL = 32878,
  ID_INCLUDE_RECORDED = 32884,
};

// Every node that has an item in tree, in tree order (an item, its children,
// then its following siblings), found with an explicit stack.
class CTreeCtrl;
std::vector<CNode*> NodesInTreeOrder(const CTreeCtrl& tree);

class CScriptView : public CView {
  DECLARE_DYNCREATE(CScriptView)
 public:
  CScriptView() = default;
  // The document the view draws; the view is not in the document's list of
  // views until it is shown, so m_pDocument is set by whoever makes it.
  CTalkwrightDoc* GetDocument() const;

  // The speaker chosen in the combo; null for "None". Always one of the
  // document's current speakers.
  CSpeaker* GetCurrentSpeaker() const { return m_pSpeaker; }
  // Chooses the speaker (null: none), recomputes the entry number, redraws.
  // A speaker that is not the document's counts as none.
  void SetCurrentSpeaker(CSpeaker* speaker);
  // The node shown on screen; null when none.
  CNode* GetCurrentNode() const { return m_pNode; }
  int GetEntryNumber() const { return m_nEntry; }

  // The script sequence: the nodes of the node view's tree in tree order after
  // the document's first node, only the current speaker's when one is chosen and
  // the document does not display all speakers. Works while the node view is
  // hidden; empty without a node view.
  std::vector<CNode*> GetScriptNodes() const;
  // The node after the current one in the sequence, the first of the sequence
  // without a current node; null at the end.
  CNode* GetNextNode() const;
  // The node before the current one in tree order under the same filter (which
  // can be the document's first node); null when there is none.
  CNode* GetPreviousNode() const;
  // Walks the sequence from its first node, numbered 1, adding 1 for each later
  // node of the chosen speaker (each later node without one) until the current
  // node; when it is not met the current node becomes the first of the sequence
  // and the number 1.
  void RecomputeEntryNumber();
  // The document rebuilt its speakers (destroying the old ones): the current
  // speaker is cleared and the entry number recomputed.
  void OnSpeakersRebuilt();

  // Whether node's entry is the chosen speaker's (false without one).
  bool IsCurrentSpeakers(const CNode* node) const;

  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;
  void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) override;
  BOOL OnPreparePrinting(CPrintInfo* info) override;
  // A print job keeps the script and the page starts it finds until it ends.
  void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
  void OnEndPrinting(CDC* dc, CPrintInfo* info) override;
  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
  void OnPrint(CDC* dc, CPrintInfo* info) override;

  // Commands and their enables.
  void OnSpeakerChange();
  // The combo's list opened: the entry it opened on is kept. Closed by Escape
  // (or by the keyboard going elsewhere), the combo and the script go back to
  // that entry, whatever the arrows chose while it was open.
  void OnSpeakerListOpened();
  void OnSpeakerListCancelled();
  void OnSpeakerListDone();
  void OnNext();
  void OnPrevious();
  void OnDisplayAll();
  void OnIncludeRecorded();
  void OnScriptProperties();
  void OnUpdateSpeakerCombo(CCmdUI* cmdUI);
  void OnUpdateNext(CCmdUI* cmdUI);
  void OnUpdatePrevious(CCmdUI* cmdUI);
  void OnUpdateDisplayAll(CCmdUI* cmdUI);
  void OnUpdateIncludeRecorded(CCmdUI* cmdUI);
  void OnUpdateAlways(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }
  void OnDestroy();

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  // Where a page's layout starts: the sequence index of its first entry and the
  // speaker's entry count before it.
  struct PageStart {
    size_t index = 0;
    int count = 0;
  };
  // The emphasis and body fonts of one drawing pass.
  struct Fonts {
    CFont emphasis;  // Times New Roman 14 point bold
    CFont body;      // Times New Roman 10 point
  };

  // The sequence as the whole tree order but the speakers' sections, with the
  // index the script starts at.
  std::vector<CNode*> TreeOrder(size_t& start) const;
  bool PassesFilter(const CNode* node) const;
  // Lays out the script for page and draws that page (all of it is measured).
  void PrintPage(CDC* dc, UINT page);
  // The entry of node numbered n at the pen; returns the top reached. Text is
  // drawn only with draw, and never below clipBottom.
  int DrawEntry(CDC* dc, Fonts& fonts, const CNode* node, int n, bool record, bool draw, int clipBottom = INT_MAX);
  // One word-wrapped text at rect's top; returns its height.
  int DrawPiece(CDC* dc, const CString& text, CRect rect, bool draw, int clipBottom, UINT format = 0);
  void DrawHeader(CDC* dc, Fonts& fonts, bool record, bool draw);
  void DrawFooter(CDC* dc, Fonts& fonts, bool record, bool draw);
  void MakeFonts(CDC* dc, Fonts& fonts) const;

  CSpeaker* m_pSpeaker = nullptr;  // not owned; one of the document's speakers
  CDroppedListChoice m_speakerList;  // the speaker combo's open list
  CNode* m_pNode = nullptr;        // not owned; checked against the document before use
  int m_nEntry = 1;                // the number shown beside the current node
  UINT m_nPage = 1;                // the page being printed
  CRect m_rectPage, m_rectHeader, m_rectBody, m_rectFooter;
  CPoint m_pen;                    // left and top of the next entry
  bool m_bContinue = true;         // more pages follow
  std::vector<PageStart> m_pageStarts;  // of this print job; index 0 is page 1
  std::vector<CNode*> m_jobScript;      // the script sequence of this print job
  bool m_bInJob = false;
};
