// The document/view framework in one include: strings, files and archives,
// windows, frames, views, documents, templates, the application, control bars,
// control views and wrappers, and dialogs.
#pragma once

#include "mfc/AfxCmn.h"
#include "mfc/AfxCore.h"
#include "mfc/AfxDlg.h"
#include "mfc/AfxExt.h"
#include "mfc/AfxFile.h"
#include "mfc/AfxGdi.h"
#include "mfc/AfxMsg.h"
#include "mfc/AfxRes.h"
#include "mfc/AfxString.h"
#include "mfc/AfxTypes.h"
#include "mfc/AfxWin.h"
