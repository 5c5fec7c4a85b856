// Everything of our Win32 layer that a program uses, in one include.
#pragma once

#include "win32/WinTypes.h"
#include "win32/ErrHandlingApi.h"
#include "win32/WinUser.h"
#include "win32/WinGdi.h"
#include "win32/CommCtrl.h"
#include "win32/CommDlg.h"
#include "win32/RichEdit.h"
#include "win32/ObjBase.h"
#include "win32/ShlObj.h"
#include "win32/LibLoaderApi.h"
#include "win32/Resources.h"
#include "win32/StringTable.h"
#include "win32/Accelerators.h"
#include "win32/DebugApi.h"
#include "win32/MMSystem.h"
#include "win32/Display.h"
