/*
 * Gives each document window a fixed style, captioned with its title, resizable and maximised, and
 * shows it maximised unless a command is passed.
 */
#include "childfrm.h"

IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CChildFrame, CMDIChildWnd)
END_MESSAGE_MAP()

BOOL CChildFrame::PreCreateWindow(CREATESTRUCTA& cs) {
  cs.style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | FWS_ADDTOTITLE | WS_THICKFRAME |
             WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_MAXIMIZE;
  return CMDIChildWnd::PreCreateWindow(cs);
}

// -1 is the default, meaning no command was given.
void CChildFrame::ActivateFrame(int command) { CMDIChildWnd::ActivateFrame(command == -1 ? SW_SHOWMAXIMIZED : command); }
