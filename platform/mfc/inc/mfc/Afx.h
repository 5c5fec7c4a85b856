// The document/view framework in one include: strings, files and archives,
// windows, frames, views, documents, templates and the application.
#pragma once

#include "mfc/AfxCore.h"
#include "mfc/AfxFile.h"
#include "mfc/AfxGdi.h"
#include "mfc/AfxMsg.h"
#include "mfc/AfxRes.h"
#include "mfc/AfxString.h"
#include "mfc/AfxTypes.h"
#include "mfc/AfxWin.h"
