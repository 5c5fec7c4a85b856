// The order in which the kernel's own classes enter the class list.
//
// Each reflective class also registers from its own static initialiser, but the
// language leaves the order of initialisers in different files open. This list runs
// before all of them (TRV_REGISTRATION_ORDER) and reaches the kernel's classes in
// their fixed order; the later initialisers find their records made. A new kernel
// class that belongs to the fixed order is added here at its place. Each call pulls
// in the class's super classes first.
#include "Core/Class.h"
#include "Core/Controls.h"
#include "Core/Dialog.h"
#include "Core/ImageList.h"
#include "Core/ListView.h"
#include "Core/LogBox.h"
#include "Core/Object.h"
#include "Core/PopupMenu.h"
#include "Core/ProfBox.h"
#include "Core/TabControl.h"
#include "Core/ToolTips.h"
#include "Core/TreeView.h"
#include "Core/WinBoxes.h"
#include "Core/Window.h"

namespace TRV {

namespace {

struct SKernelClassOrder {
  SKernelClassOrder() {
    RObject::StaticGetClass();
    RClass::StaticGetClass();
    RWinImageList::StaticGetClass();
    RWinPopupMenu::StaticGetClass();
    // The first control pulls in WWindow and WControl, the first box WDialog.
    WLabel::StaticGetClass();
    WButton::StaticGetClass();
    WCheckBox::StaticGetClass();
    WEditBox::StaticGetClass();
    WListBox::StaticGetClass();
    WComboBox::StaticGetClass();
    WListView::StaticGetClass();
    WTreeView::StaticGetClass();
    WTabControl::StaticGetClass();
    WProgressBar::StaticGetClass();
    WToolTips::StaticGetClass();
    WRichEdit::StaticGetClass();
    WWinInputBoxDialog::StaticGetClass();
    WWinSelectBoxDialog::StaticGetClass();
    WWinSelectBoxDialog::StaticGetMultiClass();
    WWinProgressBoxDialog::StaticGetClass();
    WWinTestBoxDialog::StaticGetClass();
    WLogDialogTarget::StaticGetClass();
    WProfDialog::StaticGetClass();
    // The window toolkit's records come after the controls and the built-in boxes.
    WClass::StaticGetClass();
    WWindow::StaticGetClass();
    WDialogClass::StaticGetClass();
    WDialog::StaticGetClass();
    WControl::StaticGetClass();
  }
};

TRV_REGISTRATION_ORDER SKernelClassOrder sKernelClassOrder;

}  // namespace

}  // namespace TRV
