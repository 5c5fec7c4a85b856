/*
 * Shows the document's speakers as a sorted single-selection list, each row holding its CSpeaker
 * pointer as item data. Rows change only through OnUpdate hints, which locate a speaker's row with
 * FindRow. The commands pass straight to the document, and destroying the view makes the document
 * forget it.
 */
#include "speakerview.h"

#include "doc.h"
#include "resources.h"

IMPLEMENT_DYNCREATE(CSpeakerView, CListView)

BEGIN_MESSAGE_MAP(CSpeakerView, CListView)
  ON_COMMAND(ID_SPEAKER_ADD, OnAddSpeaker)
  ON_COMMAND(ID_SPEAKER_DELETE, OnDeleteSpeaker)
  ON_COMMAND(ID_SPEAKER_PROPERTIES, OnSpeakerProperties)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CTalkwrightDoc* CSpeakerView::GetDocument() const { return static_cast<CTalkwrightDoc*>(m_pDocument); }

BOOL CSpeakerView::PreCreateWindow(CREATESTRUCTA& cs) {
  // Because of LVS_SORTASCENDING a row may not stay at the index it was inserted at, which is why
  // rows are found by their data and not by position.
  cs.style |= LVS_LIST | LVS_SINGLESEL | LVS_SORTASCENDING;
  return CListView::PreCreateWindow(cs);
}

void CSpeakerView::OnInitialUpdate() {
  // The image list is created only once, so a repeated initial update keeps the existing pictures.
  if (!m_pictures.GetSafeHandle() && m_pictures.Create(IDB_SPEAKER_PICTURES, 15, 0, CLR_NONE))
    GetListCtrl().SetImageList(&m_pictures, LVSIL_SMALL);
  CListView::OnInitialUpdate();
}

int CSpeakerView::FindRow(const CSpeaker* speaker) const {
  const CListCtrl& list = GetListCtrl();
  for (int i = 0; i < list.GetItemCount(); ++i)
    if (reinterpret_cast<const CSpeaker*>(list.GetItemData(i)) == speaker) return i;
  return -1;
}

void CSpeakerView::OnUpdate(CView*, LPARAM hint, CObject* object) {
  auto* speaker = dynamic_cast<CSpeaker*>(object);
  // Hints without a CSpeaker object are ignored.
  if (!speaker) return;
  CListCtrl& list = GetListCtrl();
  int row = FindRow(speaker);
  switch (hint) {
    case kHintAddSpeaker:
      // A speaker that already has a row is not added a second time.
      if (row < 0)
        list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, list.GetItemCount(), speaker->GetName(), 0, 0, 0,
                        reinterpret_cast<LPARAM>(speaker));
      break;
    case kHintRemoveSpeaker:
      if (row >= 0) list.DeleteItem(row);
      break;
    case kHintRefreshSpeaker:
      // The refresh rewrites the label from the current name and resets the picture to image 0.
      if (row >= 0) list.SetItem(row, 0, LVIF_TEXT | LVIF_IMAGE, speaker->GetName(), 0, 0, 0, 0);
      break;
    case kHintSelectSpeaker:
      if (row >= 0) list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      break;
    default:
      break;
  }
}

void CSpeakerView::OnDestroy() {
  // The document is told first, while the window still exists; without a document nothing is told.
  if (GetDocument()) GetDocument()->ForgetView(this);
  CListView::OnDestroy();
}

void CSpeakerView::OnAddSpeaker() { GetDocument()->AddSpeaker(); }
void CSpeakerView::OnDeleteSpeaker() { GetDocument()->DeleteSpeaker(); }
void CSpeakerView::OnSpeakerProperties() { GetDocument()->EditSpeakerProperties(); }
