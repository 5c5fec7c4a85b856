#include "view.h"

IMPLEMENT_DYNCREATE(CNodeView, CView)
