// A drop-down list whose choice Escape takes back. While its list is open the
// arrows light an entry, and the combo takes it at once, so that its owner shows
// what it would choose; closed without a choice (Escape, or the keyboard gone
// elsewhere) the combo goes back to the entry the list opened on. Its owner
// hands it the combo's CBN_DROPDOWN, CBN_SELENDCANCEL and CBN_SELENDOK.
#pragma once

#include "mfc/Afx.h"

class CDroppedListChoice {
 public:
  // The list opened (CBN_DROPDOWN): its entry of now is kept.
  void Opened(HWND combo) {
    m_open = true;
    m_entry = combo ? static_cast<int>(::SendMessageA(combo, CB_GETCURSEL, 0, 0)) : CB_ERR;
  }
  // The list closed without a choice (CBN_SELENDCANCEL): the combo goes back to
  // the entry it opened on. True when it did, and its owner is to show that
  // entry again.
  bool Cancelled(HWND combo) {
    const bool open = m_open;
    m_open = false;
    if (!open || !combo || static_cast<int>(::SendMessageA(combo, CB_GETCURSEL, 0, 0)) == m_entry) return false;
    ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(m_entry), 0);
    return true;
  }
  // The entry lit was chosen (CBN_SELENDOK).
  void Chosen() { m_open = false; }

 private:
  bool m_open = false;
  int m_entry = CB_ERR;  // the entry the open list opened on
};
