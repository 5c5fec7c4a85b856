// The level of detail the render window draws, read on a private Xvfb where a person
// reads it: in the window's title as the X server holds it, after the entity's
// name. The blueprint is shown by a click on the entity window's Change; Quick LOD
// then gives the model more levels, and a zoom out with the right button, sent with
// XTest, moves the drawing to the last of them.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Core/Time.h"
#include "Core/WinResources.h"
#include "Editor/EdEntityWindowBase.h"
#include "Editor/EdResources.h"
#include "Editor/MeshGenerators.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbLodInfo.h"
#include "Orb/OrbWorkspace.h"
#include "StudioScreen.h"
#include "View/EdRenderWindow.h"
#include "dinput7/LiveInput.h"
#include "win32/Display.h"

// Xlib after the test framework, whose names its macros would hit.
#include <X11/extensions/XTest.h>

using namespace TRV;
using win32::ScriptedUser;
namespace user = win32::user;

namespace {

// gcc names the address sanitizer with a macro, clang with a feature.
#if defined(__SANITIZE_ADDRESS__)
#define TRVED_LOD_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRVED_LOD_ADDRESS_SANITIZER 1
#endif
#endif

class LodCaptionScreenTest : public trvedtest::StudioScreenTest {
 protected:
  void SetUp() override {
#if defined(TRVED_LOD_ADDRESS_SANITIZER)
    // The repainting render window's composition outlasts a pass there, as for the
    // other desktop input tests.
    EditorTest::SetUp();
    GTEST_SKIP() << "the desktop run is too slow under the address sanitizer";
#endif
    StudioScreenTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    scene = MakeWorkspace("scene", "Scene");
    TIME_Init();
  }
  void TearDown() override {
    dinput7::FeedFromDisplay(false);
    StudioScreenTest::TearDown();
  }
  WEdRenderWindow* Render() { return static_cast<WEdRenderWindow*>(ED_GetRenderWindow()); }
  // What the X server has sent so far becomes input, then one editor pass, and the
  // screen shows the result.
  void Pass() {
    XSync(x, False);
    win32::PumpDisplay(100);
    TIME_Tick();
    ED_Tick();
    ScriptedUser::RunUntilIdle();
    win32::FlushDisplay();
    XSync(x, False);
  }
  // The titles of the X server's viewable top-level windows.
  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return titles;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a{};
      char* name = nullptr;
      if (!XGetWindowAttributes(x, children[i], &a) || a.map_state != IsViewable) continue;
      if (XFetchName(x, children[i], &name) && name) {
        titles.push_back(name);
        XFree(name);
      }
    }
    if (children) XFree(children);
    return titles;
  }
  // The render window's title on the screen: the one naming the entity.
  std::string RenderTitle(const std::string& entity) {
    for (const std::string& title : Titles())
      if (title.rfind(entity, 0) == 0) return title;
    return "";
  }
  // The level drawn, the levels there are and the detail in percent, as the title
  // on the screen shows them after the entity's name; all 0 when it shows none.
  struct Shown {
    int level = 0, levels = 0, detail = 0;
  };
  Shown LevelShown(const std::string& entity) {
    std::smatch m;
    const std::string title = RenderTitle(entity);
    static const std::regex shown(" - LOD level ([0-9]+)/([0-9]+), detail ([0-9]+) %$");
    if (!std::regex_search(title, m, shown) || title.substr(0, title.size() - m.length(0)) != entity) return {};
    return {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])};
  }
  // The pixels of the window's title bar on the screen, as a person sees them.
  std::vector<unsigned long> TitleBar(HWND hwnd) {
    std::vector<unsigned long> pixels;
    RECT r{};
    GetWindowRect(hwnd, &r);
    POINT client{0, 0};
    ClientToScreen(hwnd, &client);
    const int width = r.right - r.left, height = client.y - r.top;
    if (width <= 0 || height <= 0) return pixels;
    XImage* image =
        XGetImage(x, DefaultRootWindow(x), r.left, r.top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < height; ++y)
      for (int i = 0; i < width; ++i) pixels.push_back(XGetPixel(image, i, y) & 0xFFFFFFu);
    XDestroyImage(image);
    return pixels;
  }
  // A person's click at the centre of control `id` of `window`.
  void ClickControl(HWND window, int id) {
    RECT r{};
    ASSERT_TRUE(GetWindowRect(GetDlgItem(window, id), &r));
    XTestFakeMotionEvent(x, -1, (r.left + r.right) / 2, (r.top + r.bottom) / 2, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    Pass();
  }

  std::string scene;
};

}  // namespace

TEST_F(LodCaptionScreenTest, TheTitleShowsTheLevelDrawnBeforeAndAfterQuickLod) {
  Init();
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  auto* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
  file->OrbItemSetParent(ED_GetWorkspace());
  file->OrbItemSetName(COrbRefString("Shapes.orb"));
  // A floor of 128 triangles, and a level-of-detail object beside it, as a
  // file's New Object makes one.
  ASSERT_TRUE(MESH_CreatePlane(file, "Floor", 400.0f, 8, 1));
  auto* lod = static_cast<ROrbLodInfo*>(ROrbLodInfo::StaticNew());
  lod->OrbItemSetParent(file);
  lod->OrbItemSetName(COrbRefString("FloorLod"));
  lod->OrbObjInitAttributes();
  lod->OrbObjSetModified();

  // The person shows the floor: Change on the entity window, its only blueprint.
  auto* entityWindow = ObjCast<WEdEntityWindowBase>(ED_GetEntityWindow());
  ASSERT_NE(entityWindow, nullptr);
  HWND entityHwnd = entityWindow->WindowGetHandle();
  SetWindowPos(entityHwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetActiveWindow(entityHwnd);
  for (int i = 0; i < 3; ++i) Pass();
  ScriptedUser::Queue(user::Select(int(IDC_WIN_SELECT_LIST), 0), user::Click(IDOK));
  ClickControl(entityHwnd, int(IDC_ED_ENTITY_CHANGE));
  ASSERT_EQ(ScriptedUser::Pending(), 0u) << "the blueprint box did not come";
  ASSERT_NE(Render()->RenderGetEntity(), nullptr);
  for (int i = 0; i < 5; ++i) Pass();
  const Shown before = LevelShown("Floor");
  EXPECT_EQ(before.level, 1) << RenderTitle("Floor");
  EXPECT_EQ(before.levels, 1) << RenderTitle("Floor");
  EXPECT_GT(before.detail, 0) << RenderTitle("Floor");
  ShootScreen("lod-caption-before");
  const std::vector<unsigned long> barBefore = TitleBar(Render()->WindowGetHandle());
  ASSERT_FALSE(barBefore.empty());

  // Quick LOD on FloorLod: the model, Yes, two levels more.
  ScriptedUser::Queue(user::SelectTree(int(IDC_ED_ENTRY_TREE), "Scene */Shapes.orb */Model/FloorModel *"),
                      user::Click(IDOK), user::Answer(IDYES), user::Type(int(IDC_WIN_INPUT_EDIT), "2"),
                      user::Click(IDOK));
  lod->ExecuteCommandf("QuickLod");
  ASSERT_EQ(ScriptedUser::Pending(), 0u) << ScriptedUser::LastError();
  for (int i = 0; i < 5; ++i) Pass();
  const Shown after = LevelShown("Floor");
  EXPECT_EQ(after.level, 1) << RenderTitle("Floor");
  EXPECT_EQ(after.levels, 3) << RenderTitle("Floor");
  EXPECT_EQ(after.detail, before.detail) << RenderTitle("Floor");
  // The title bar on the screen drew the new title.
  EXPECT_NE(TitleBar(Render()->WindowGetHandle()), barBefore);

  // A zoom out with the right button held: the view moves away, and a level of
  // fewer triangles is drawn and shown.
  dinput7::FeedFromDisplay(true);
  HWND render = Render()->WindowGetHandle();
  RECT client{};
  GetClientRect(render, &client);
  POINT centre{client.right / 2, client.bottom / 2};
  ClientToScreen(render, &centre);
  // Upward drags move the eye away.
  for (int drag = 0; drag < 4; ++drag) {
    XTestFakeMotionEvent(x, -1, centre.x, centre.y + 150, 0);
    Pass();
    XTestFakeButtonEvent(x, 3, True, 0);
    Pass();
    for (int step = 1; step <= 10; ++step) {
      XTestFakeMotionEvent(x, -1, centre.x, centre.y + 150 - 30 * step, 0);
      Pass();
    }
    XTestFakeButtonEvent(x, 3, False, 0);
    Pass();
  }
  for (int i = 0; i < 5; ++i) Pass();
  const Shown away = LevelShown("Floor");
  EXPECT_GT(away.level, 1) << RenderTitle("Floor");
  EXPECT_EQ(away.levels, 3) << RenderTitle("Floor");
  EXPECT_LT(away.detail, before.detail) << RenderTitle("Floor");
  ShootScreen("lod-caption-zoomed-out");
}
