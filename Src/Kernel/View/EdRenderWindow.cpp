#include "View/EdRenderWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Core/Log.h"
#include "Core/Profiler.h"
#include "Core/Str.h"
#include "Core/Time.h"
#include "Core/WinApp.h"
#include "Editor/EdPrefs.h"
#include "Orb/EntEntity.h"
#include "Orb/EntModel.h"
#include "View/InBindMap.h"
#include "View/InTracker.h"
#include "d3dx8/d3dx8.h"
#include "win32/Windows.h"

namespace TRV {

void RenderBindDefaults(uint32_t map);  // EdRenderCommands.cpp
void RenderRegisterCommands(WClass* windowClass);

TRV_IMPLEMENT_ABSTRACT_CLASS(WEdRenderWindowBase, WD3DUWindow, WClass)

TRV_IMPLEMENT_CLASS_RECORD(WEdRenderWindow, WEdRenderWindowBase, WClass)
TRV_IMPLEMENT_CLASS_NEW(WEdRenderWindow)
void WEdRenderWindow::StaticClassInit() {
  sClass->WindowClassSetStyle(CS_OWNDC | CS_DBLCLKS);
  // The window lives as long as the workspace: its close box only hides it.
  sClass->WindowClassRegisterCommandHandler("OnWindowClose", [](RObject* object, uint32_t, char**) {
    static_cast<WEdRenderWindow*>(object)->RenderShow(false);
    return false;
  });
  RenderRegisterCommands(sClass);
}

namespace {

// The live windows by id. The tracker holds a window's id rather than its address,
// so that a tracker that outlived its window finds nothing.
struct SWindowId {
  uint32_t id;
  WEdRenderWindow* window;
};
TDatArray<SWindowId>& LiveWindows() {
  static TDatArray<SWindowId> windows;
  return windows;
}
uint32_t sLastWindowId = 0;

}  // namespace

WEdRenderWindow* WEdRenderWindow::StaticFromId(uint32_t id) {
  if (id == 0) return nullptr;
  for (const SWindowId& w : LiveWindows())
    if (w.id == id) return w.window;
  return nullptr;
}

WEdRenderWindow::WEdRenderWindow() {
  mId = ++sLastWindowId;
  LiveWindows().AddItem({mId, this});
  RenderShow(true);
}

WEdRenderWindow::~WEdRenderWindow() {
  ReleaseDeviceObjects();
  TDatArray<SWindowId>& windows = LiveWindows();
  for (uint32_t i = 0; i < windows.GetCount(); ++i)
    if (windows[i].id == mId) {
      windows.Remove(i);
      break;
    }
}

LRESULT WEdRenderWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (mTracker) {
    if (msg == WM_SETFOCUS) mTracker->TrackerActivate();
    if (msg == WM_KILLFOCUS) mTracker->TrackerDeactivate();
  }
  // A bound key does what its binding says and nothing more: the window's default
  // handling would take Ctrl+F6 to the next window too (Ctrl+Tab and Alt+F6 still
  // go there).
  if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && RenderBindsKey(wParam, lParam)) return 0;
  return WD3DUWindow::WindowProc(hwnd, msg, wParam, lParam, callDefault);
}

bool WEdRenderWindow::RenderBindsKey(WPARAM vk, LPARAM lParam) const {
  if (mBindMap == 0 || vk < VK_F1 || vk > VK_F12) return false;
  SInEvent event{};
  event.type = IN_EVENT_PRESS;
  event.key = IN_KeyForName(STR_Va("F%d", int(vk - VK_F1) + 1));
  if (GetKeyState(VK_SHIFT) < 0) event.modifiers |= IN_MOD_SHIFT;
  if (lParam & (LPARAM(1) << 29)) event.modifiers |= IN_MOD_ALT;
  if (GetKeyState(VK_CONTROL) < 0) event.modifiers |= IN_MOD_CTRL;
  return event.key != 0 && IN_TranslateBindMap(mBindMap, &event) != nullptr;
}

bool WEdRenderWindow::D3DUWindowInit() {
  mBackgroundColor = ED_PrefGetDword("RenderWindowColor", 0);
  D3DU_Perspective(90.0f, 640.0f, 480.0f, 4.0f, 4096.0f);
  D3DU_Viewport(0.0f, 0.0f, 1.0f, 1.0f);

  SVertexStream& stream = mStreams[0];
  if (stream.buffers.IsEmpty()) stream.buffers.AddItem(nullptr);
  if (!stream.buffers[0])
    stream.buffers[0] = D3DU_CreateVertexBuffer(RENDER_VERTEX_BUFFER_SIZE, sizeof(SRenderVertex), RENDER_VERTEX_FVF,
                                                true);
  if (!mFont && D3DUWindowGetDevice() &&
      FAILED(D3DXCreateFont(D3DUWindowGetDevice(), HFONT(GetStockObject(DEFAULT_GUI_FONT)), &mFont)))
    mFont = nullptr;
  if (mTracker) return true;

  IN_Init();
  mTracker = IN_CreateTracker(GetModuleHandleA(nullptr), WindowGetHandle(), false);
  if (mTracker) {
    IN_SetCurrentTracker(mTracker);
    mTracker->TrackerSetUserData(mId);
    mTracker->TrackerAddCallback(&WEdRenderWindow::RenderInputEvent, "Default");
    mTracker->TrackerSetWindow(WindowGetHandle());
    mTracker->TrackerActivate();
  } else {
    LOG_Logf("Unable to create input tracker");
  }
  if (mBindMap == 0) {
    mBindMap = IN_MakeBindMap("RenderWindow");
    RenderBindDefaults(mBindMap);
  }
  return true;
}

void WEdRenderWindow::ReleaseDeviceObjects() {
  if (mTracker) {
    mBindMap = 0;
    mTracker->TrackerDeactivate();
    IN_DestroyTracker(mTracker);
    mTracker = nullptr;
    IN_Shutdown();
  }
  if (IDirect3DDevice8* device = D3DUWindowGetDevice()) {
    for (uint32_t handle : mVertexShaders) device->DeleteVertexShader(handle);
    for (uint32_t handle : mPixelShaders) device->DeletePixelShader(handle);
  }
  mVertexShaders.Clear();
  mVertexShaderNames.Clear();
  mPixelShaders.Clear();
  mPixelShaderNames.Clear();
  if (mFont) mFont->Release();
  mFont = nullptr;
  for (CRenderEntity* record : mRecords) delete record;
  mRecords.Clear();
  for (SVertexStream& stream : mStreams) {
    for (ID3DUVertexBuffer* buffer : stream.buffers)
      if (buffer) buffer->VertexBufferDestroy();
    stream.buffers.Clear();
  }
}

bool WEdRenderWindow::D3DUWindowShutdown() {
  ReleaseDeviceObjects();
  return true;
}

bool WEdRenderWindow::D3DUWindowRender() {
  const uint32_t c = mBackgroundColor;
  const CD3DUColor colour(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
                          float(c >> 24) / 255.0f);
  D3DU_Clear(true, colour, true, 1.0f, false, 0);
  if (REntEntity* entity = RenderGetEntity()) {
    IDirect3DDevice8* device = D3DUWindowGetDevice();
    if (!device || FAILED(device->BeginScene())) return false;
    {
      CProfScope frame("D3DUEventRender");
      CRenderEntity* record = RenderFindEntity(entity);
      IEntModel* model = record && record->RenderGetEntity() ? entity->EntityGetModel() : nullptr;
      if (model) {
        const float start = TIME_GetTimeRaw();
        uint32_t triangles = 0;
        const VVec3 eye(mPanNow.x, mPanNow.y, mPanNow.z - 320.0f);
        float detail = 1.0f - eye.Length() / 4096.0f;
        if (detail < 0.0f) detail = 0.0f;
        IEntModelLevel* level = model->ModelGetLevelForDetail(detail);
        const uint32_t levelIndex = level ? level->LevelGetIndex() : 0;
        SVertexStream& stream = mStreams[mStreamIndex];
        bool built = false;
        {
          CProfScope scope("BuildVertexBuffer");
          built = record->BuildVertexBuffer(levelIndex, stream);
          if (!built && !*record->RenderGetNotDrawnReason()) LOG_Logf("DEBUG: BuildVertexBuffer failed");
        }
        // A model the window cannot draw says why where the person looks: in the
        // window's caption and its statistics line, instead of a black frame alone.
        if (!built && *record->RenderGetNotDrawnReason()) {
          RenderShowNotDrawn(record->RenderGetNotDrawnReason());
          device->EndScene();
          if (mFramesToDraw > 0) --mFramesToDraw;
          return true;
        }
        {
          CProfScope scope("DrawEntity");
          if (!DrawEntity(record, levelIndex, stream, VCoords3(), mWireframe, &triangles))
            LOG_Logf("DEBUG: DrawEntity failed");
        }
        mStreamIndex = (mStreamIndex + 1) % 1;

        const float milliseconds = (TIME_GetTimeRaw() - start) * 1000.0f;
        const double rate = double(triangles) / double(milliseconds > 0.001f ? milliseconds : 0.001f);
        const int32_t shownRate = rate < 2147483647.0 ? int32_t(rate) : 2147483647;
        char text[256];
        std::snprintf(text, sizeof(text), "LOD:    Detail: %d %%    Level: %d/%d    Efficiency: %s (%d)",
                      int(detail * 100.0f), int(levelIndex + 1), int(model->ModelGetLevelCount()),
                      shownRate >= 1000 ? "GOOD" : "BAD", int(shownRate));
        mStatsText = text;
        // The level drawn is what a person tuning levels of detail looks for, so
        // the caption shows it beside the entity's name; the efficiency, a timing
        // that changes every frame, stays in the statistics line.
        char levelText[96];
        std::snprintf(levelText, sizeof(levelText), " - LOD level %d/%d, detail %d %%", int(levelIndex + 1),
                      int(model->ModelGetLevelCount()), int(detail * 100.0f));
        RenderSetCaptionTail(levelText);
      }
      mSatelliteDrawn = TIME_GetTimeRaw() - 10.0f < mSatelliteTime;
      if (mSatelliteDrawn) RenderDrawSatellite(mSatellite);
    }
    device->EndScene();
  }
  if (mFramesToDraw > 0) --mFramesToDraw;
  return true;
}

void WEdRenderWindow::RenderShowNotDrawn(const char* reason) {
  if (*reason) mStatsText = reason;
  RenderSetCaptionTail(*reason ? std::string(" - ") + reason : std::string());
}

void WEdRenderWindow::RenderSetCaptionTail(const std::string& tail) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd || (tail.empty() && mCaptionTail.empty())) return;
  // The caption names the entity (the entity window sets it); the tail follows it:
  // why the entity is not drawn, or the level of detail drawn.
  std::string caption(size_t(std::max(GetWindowTextLengthA(hwnd), 0)), '\0');
  caption.resize(size_t(std::max(GetWindowTextA(hwnd, caption.data(), int(caption.size() + 1)), 0)));
  std::string base = caption;
  if (!mCaptionTail.empty() && base.size() >= mCaptionTail.size() &&
      base.compare(base.size() - mCaptionTail.size(), mCaptionTail.size(), mCaptionTail) == 0)
    base.resize(base.size() - mCaptionTail.size());
  mCaptionTail = tail;
  if (base + tail != caption) SetWindowTextA(hwnd, (base + tail).c_str());
}

CRenderEntity* WEdRenderWindow::RenderFindEntity(REntEntity* entity) {
  // An entity that cannot be drawn keeps the record that refused it: a new record
  // per frame would grow without end.
  for (CRenderEntity* record : mRecords)
    if (record->RenderGetEntity() == entity || (entity && record->refused.GetObject() == entity)) return record;
  // Records are held by address, so that a record found here stays valid while
  // drawing an attachment adds another.
  CRenderEntity* record = new CRenderEntity;
  mRecords.AddItem(record);
  record->RenderSetup(entity, D3DUWindowGetDevice());
  return record;
}

void WEdRenderWindow::RenderSetEntity(RObject* entity) {
  for (CRenderEntity* record : mRecords) delete record;
  mRecords.Clear();
  mEntity.Set(entity);
  // What was said of the entity before goes with it.
  RenderShowNotDrawn("");
}

REntEntity* WEdRenderWindow::RenderGetEntity() { return ObjCast<REntEntity>(mEntity.GetObject()); }

void WEdRenderWindow::RenderShow(bool show) {
  if (HWND hwnd = WindowGetHandle()) {
    if (show) {
      ShowWindow(hwnd, SW_SHOWNORMAL);
      EnableWindow(hwnd, TRUE);
    } else {
      EnableWindow(hwnd, FALSE);
      ShowWindow(hwnd, SW_HIDE);
    }
  }
  mShown = show;
}

bool WEdRenderWindow::RenderIsActive() { return mShown && (RenderGetEntity() || mFramesToDraw > 0); }

void WEdRenderWindow::RenderUpdate(float dt) {
  if (!mTracker) return;
  mFrameTime = dt;
  IN_ProcessAll();
}

WEdRenderWindowBase* ED_RenderCreateWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  constexpr uint32_t kStyle = WS_OVERLAPPEDWINDOW, kExStyle = WS_EX_TOOLWINDOW;
  // The window is made at an outer position, while the layout keeps the client
  // area's: without the frame taken off, the window would creep by its frame each
  // time a workspace opens.
  if (x != WWindow::kDefault && y != WWindow::kDefault) {
    RECT rect = {LONG(int32_t(x)), LONG(int32_t(y)), LONG(int32_t(x)) + LONG(width), LONG(int32_t(y)) + LONG(height)};
    if (AdjustWindowRectEx(&rect, kStyle, FALSE, kExStyle)) {
      x = uint32_t(int32_t(rect.left));
      y = uint32_t(int32_t(rect.top));
    }
  }
  WD3DUWindow* window = D3DU_CreateWindow(WEdRenderWindow::StaticGetClass(), 0, WIN_GetMainWindow(), x, y, width,
                                          height, 16, "(No Entity)", kStyle, kExStyle, false);
  WEdRenderWindowBase* render = ObjCast<WEdRenderWindowBase>(window);
  if (window && !render) delete window;
  return render;
}

}  // namespace TRV
