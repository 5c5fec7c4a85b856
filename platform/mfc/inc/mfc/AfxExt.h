// Toolbars and the status bar.
//
// A toolbar resource (registered in code with RegisterToolBarResource) lists a
// bar's command ids, 0 for a separator; its buttons' images come from the bitmap
// resource of the same id, one image of 16 x 15 pixels per button. Every button
// is a child button window carrying its command id, so a click is WM_COMMAND
// from that id, passed on to the frame that owns the bar.
#pragma once

#include <vector>

#include "mfc/AfxWin.h"

#define TBBS_BUTTON 0x0000
#define TBBS_SEPARATOR 0x0001
#define TBBS_CHECKBOX 0x0002
#define TBBS_CHECKED 0x0100
#define TBBS_DISABLED 0x0400
#define TBSTYLE_FLAT 0x0800
#define TBSTYLE_TRANSPARENT 0x8000
#define CBRS_ALL 0x0040FFFFL

namespace mfc {
// Registers toolbar resource id of the module (null: the program's).
void RegisterToolBarResource(HMODULE module, UINT id, std::vector<UINT> buttons);
}  // namespace mfc

class CToolBar;

// The toolbar seen as its control.
class CToolBarCtrl {
 public:
  explicit CToolBarCtrl(CToolBar* bar) : m_pBar(bar) {}
  BOOL CheckButton(int id, BOOL check = TRUE);
  BOOL EnableButton(int id, BOOL enable = TRUE);
  BOOL IsButtonChecked(int id) const;
  BOOL IsButtonEnabled(int id) const;
  int GetButtonCount() const;

 private:
  CToolBar* m_pBar;
};

class CToolBar : public CControlBar {
  DECLARE_DYNAMIC(CToolBar)
 public:
  static constexpr int kImageWidth = 16;
  static constexpr int kImageHeight = 15;
  static constexpr int kButtonWidth = 23;
  static constexpr int kButtonHeight = 22;
  static constexpr int kSeparatorWidth = 8;

  CToolBar();
  ~CToolBar() override;
  using CWnd::Create;
  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
  BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = TBSTYLE_FLAT, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                CRect borders = CRect(0, 0, 0, 0), UINT id = AFX_IDW_TOOLBAR);
  // The bitmap and buttons of toolbar resource id; FALSE when there is none.
  BOOL LoadToolBar(UINT id);
  BOOL LoadBitmap(UINT id);
  // The bar's entries: command ids, ID_SEPARATOR for separators. Buttons take
  // the bitmap's images in order.
  BOOL SetButtons(const UINT* ids, int count);
  // A separator of width pixels (style TBBS_SEPARATOR) holds the place of a child
  // window; a button takes id and style.
  void SetButtonInfo(int index, UINT id, UINT style, int imageOrWidth);
  void GetButtonInfo(int index, UINT& id, UINT& style, int& imageOrWidth) const;
  UINT GetButtonStyle(int index) const;
  void SetButtonStyle(int index, UINT style);
  // The entry's rectangle in the bar's client area.
  void GetItemRect(int index, LPRECT rect) const;
  int GetCount() const { return static_cast<int>(m_items.size()); }
  UINT GetItemID(int index) const;
  int CommandToIndex(UINT id) const;
  HWND GetButtonWindow(int index) const;
  CToolBarCtrl& GetToolBarCtrl() { return m_ctrl; }
  // Checks or clears the button of command id.
  BOOL CheckButton(UINT id, BOOL check = TRUE);

  CSize CalcFixedLayout(BOOL stretch, BOOL horizontal) override;
  void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  // The mouse is over the button of command id: the frame's status bar shows the
  // command's prompt.
  void OnButtonHover(UINT id);
  void OnPaint();

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  struct Item {
    UINT id = 0;
    UINT style = TBBS_BUTTON;
    int image = 0;  // buttons: image index; separators: width
    HWND button = nullptr;
    HBITMAP picture = nullptr;
  };
  void Layout();
  void RemoveButtons();
  void MakeButton(Item& item);
  void MakeToolTips();
  std::vector<Item> m_items;
  HBITMAP m_hBitmap = nullptr;
  HWND m_hToolTip = nullptr;
  CToolBarCtrl m_ctrl;
  friend class CToolBarCtrl;
};

class CStatusBar : public CControlBar {
  DECLARE_DYNAMIC(CStatusBar)
 public:
  ~CStatusBar() override;
  using CWnd::Create;
  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
  BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = 0, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT id = AFX_IDW_STATUS_BAR) {
    return Create(parent, style, id);
  }
  // The panes: ID_SEPARATOR is the message pane; other ids are indicators whose
  // text is their string ("CAP", "NUM", "SCRL" when the string table has none).
  BOOL SetIndicators(const UINT* ids, int count);
  BOOL SetPaneText(int index, LPCTSTR text, BOOL update = TRUE);
  CString GetPaneText(int index) const;
  void GetPaneText(int index, CString& text) const { text = GetPaneText(index); }
  UINT GetItemID(int index) const;
  int CommandToIndex(UINT id) const;
  int GetCount() const { return static_cast<int>(m_panes.size()); }
  // The indicator's own text, shown while it is enabled.
  CString GetIndicatorText(int index) const;

  CSize CalcFixedLayout(BOOL stretch, BOOL horizontal) override;
  void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
  void OnPaint();
  LRESULT OnSetText(WPARAM wParam, LPARAM lParam);

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  struct Pane {
    UINT id = 0;
    CString indicator;  // the indicator's text
    CString text;       // shown
  };
  std::vector<Pane> m_panes;
};
