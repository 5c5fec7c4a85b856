// The workspace, entity and render windows as the main window makes them: their
// showing and hiding, the entity built from a blueprint and handed to the render
// window, and the render window's frame cleared to the user's colour.
#include "EdTestSupport.h"
#include "Editor/EdEntityWindow.h"
#include "Editor/EdPrefs.h"
#include "Editor/EdWorkspaceWindow.h"
#include "Orb/OrbEntityBases.h"
#include "Orb/OrbRefString.h"
#include "Orb/OrbWorkspace.h"
#include "Orb/tests/EntTestDoubles.h"
#include "View/EdRenderWindow.h"

using namespace TRV;
using edtest::EditorTest;
using win32::ScriptedUser;

namespace {

// Count of RCountedEntity objects now alive. SetUp zeroes it so each test counts from nothing, and
// the checks after a refresh, a failed build and a workspace close read it to see that old
// entities were deleted.
int gEntitiesLive = 0;

// Test entity that only raises gEntitiesLive when made and lowers it when destroyed, so the
// editor's deletions show up as a count.
class RCountedEntity : public enttest::REntEntityDouble {
 public:
  RCountedEntity() { ++gEntitiesLive; }
  ~RCountedEntity() override { --gEntitiesLive; }
};

}  // namespace

// A blueprint whose factory makes counted entities, or none when told so.
class RShellTestBlueprint : public ROrbBlueprintBase {
  TRV_DECLARE_CLASS(RShellTestBlueprint, ROrbObjectClass)

 public:
  const char* EntityFactoryGetName() override { return "ShellTestBlueprint"; }
  // Records the params it was given, with "(null)" standing in for a null pointer so the string
  // can still be compared, then returns a new counted entity, or null while fail is set.
  REntEntity* EntityFactoryNew(const char* params) override {
    lastParams = params ? params : "(null)";
    return fail ? nullptr : new RCountedEntity;
  }
  std::string lastParams;
  // Set by a test to make the following builds yield no entity.
  bool fail = false;
};
TRV_IMPLEMENT_CLASS_RECORD(RShellTestBlueprint, ROrbBlueprintBase, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(RShellTestBlueprint)
void RShellTestBlueprint::StaticClassInit() { sClass->OrbObjClassSetTypeName("ShellTestBlueprint"); }

namespace {

class WindowShellsTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    gEntitiesLive = 0;
    scene = MakeWorkspace("scene", "Scene");
  }
  // Runs Init, opens the workspace made in SetUp, then drains queued messages so the windows
  // settle before a test looks at them. A failed ASSERT here returns only from Open, not from the
  // calling test.
  void Open() {
    Init();
    ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
    ScriptedUser::RunUntilIdle();
  }
  // These static_casts rely on the ED_ getters returning windows of these classes, which the first
  // test checks by class name.
  WEdEntityWindow* Entity() { return static_cast<WEdEntityWindow*>(ED_GetEntityWindow()); }
  WEdRenderWindow* Render() { return static_cast<WEdRenderWindow*>(ED_GetRenderWindow()); }
  WEdWorkspaceWindow* Workspace() { return static_cast<WEdWorkspaceWindow*>(ED_GetWorkspaceWindow()); }

  std::string scene;
};

}  // namespace

TEST_F(WindowShellsTest, TheWindowsAreMadeByTheirClassesAndCloseOnlyHides) {
  Open();
  EXPECT_STREQ(Workspace()->GetClass()->GetName(), "WEdWorkspaceWindow");
  EXPECT_STREQ(Entity()->GetClass()->GetName(), "WEdEntityWindow");
  EXPECT_STREQ(Render()->GetClass()->GetName(), "WEdRenderWindow");
  EXPECT_TRUE(Render()->IsA(WD3DUWindow::StaticGetClass()));
  // The bases make nothing by name.
  EXPECT_EQ(WEdWorkspaceWindowBase::StaticGetClass()->New(), nullptr);
  EXPECT_EQ(WEdEntityWindowBase::StaticGetClass()->New(), nullptr);
  EXPECT_EQ(WEdRenderWindowBase::StaticGetClass()->New(), nullptr);

  char caption[64];
  GetWindowTextA(Workspace()->WindowGetHandle(), caption, sizeof(caption));
  EXPECT_STREQ(caption, "Workspace");
  GetWindowTextA(Entity()->WindowGetHandle(), caption, sizeof(caption));
  EXPECT_STREQ(caption, "Entity");
  EXPECT_NE(GetDlgItem(Workspace()->WindowGetHandle(), 1090), nullptr);
  // Control ids the entity window must hold; each id is streamed into the failure message, so a
  // missing one is named.
  for (int id : {1098, 1099, 1100, 1101, 1102, 1103, 1104, 1174})
    EXPECT_NE(GetDlgItem(Entity()->WindowGetHandle(), id), nullptr) << id;

  // Pairs each window with a lambda that reads its own shown flag, so one loop can close all three
  // the same way.
  const struct {
    WWindow* window;
    std::function<bool()> shown;
  } windows[] = {
      {Workspace(), [this] { return Workspace()->WorkspaceIsShown(); }},
      {Entity(), [this] { return Entity()->EntityIsShown(); }},
      {Render(), [this] { return Render()->RenderIsShown(); }},
  };
  // For each window, a scripted Close turns its shown flag off and hides it, while the handle
  // stays a live window.
  for (const auto& w : windows) {
    EXPECT_TRUE(w.shown());
    ScriptedUser::Perform(w.window->WindowGetHandle(), win32::user::Close());
    EXPECT_FALSE(w.shown());
    EXPECT_TRUE(IsWindow(w.window->WindowGetHandle()));
    EXPECT_FALSE(IsWindowVisible(w.window->WindowGetHandle()));
  }
  // Enter and Escape do not close the modeless entity window.
  Entity()->EntityShow(true);
  // Both keys go to the entity window after it is shown again, and it must still be visible
  // afterwards.
  ScriptedUser::Perform(Entity()->WindowGetHandle(), win32::user::Key(VK_ESCAPE));
  ScriptedUser::Perform(Entity()->WindowGetHandle(), win32::user::Key(VK_RETURN));
  EXPECT_TRUE(IsWindowVisible(Entity()->WindowGetHandle()));
}

TEST_F(WindowShellsTest, TheRenderWindowClearsToTheUsersColour) {
  // Set before Open so the render window has the colour when it is made; the same value is read
  // back unchanged.
  ED_PrefSetDword("RenderWindowColor", 0x00336699u);
  Open();
  EXPECT_EQ(Render()->RenderGetBackgroundColor(), 0x00336699u);
  EXPECT_TRUE(Render()->RenderIsActive());
  InvalidateRect(Render()->WindowGetHandle(), nullptr, FALSE);
  ScriptedUser::RunUntilIdle();
  const d3d8::Frame* frame = d3d8::GetLastFrame(Render()->D3DUWindowGetDevice());
  ASSERT_NE(frame, nullptr);
  // The centre pixel is masked to its low 24 bits, so the top byte does not count, and must equal
  // the stored colour.
  EXPECT_EQ(frame->At(frame->width / 2, frame->height / 2) & 0x00FFFFFFu, 0x00336699u);
  // Each drawn frame uses up one of those asked for; then it rests.
  while (Render()->RenderGetFramesToDraw() > 0) {
    InvalidateRect(Render()->WindowGetHandle(), nullptr, FALSE);
    ScriptedUser::RunUntilIdle();
  }
  EXPECT_FALSE(Render()->RenderIsActive());
  // After the window rests, one request gives ten frames to draw.
  Render()->RenderRequestFrames();
  EXPECT_EQ(Render()->RenderGetFramesToDraw(), 10u);
}

TEST_F(WindowShellsTest, TheEntityWindowBuildsTheBlueprintsEntityForTheRenderWindow) {
  Open();
  auto* blueprint = static_cast<RShellTestBlueprint*>(RShellTestBlueprint::StaticNew());
  blueprint->OrbItemSetParent(ED_GetWorkspace());
  blueprint->OrbItemSetName(COrbRefString("Hero"));
  // Params are set before the blueprint, so the factory call made inside EntitySetBlueprint
  // receives them, as lastParams shows.
  Entity()->EntitySetParams("skin=red");

  EXPECT_TRUE(Entity()->EntitySetBlueprint(blueprint));
  EXPECT_EQ(blueprint->lastParams, "skin=red");
  REntEntity* first = Entity()->EntityGetEntity();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Entity()->EntityGetBlueprint(), blueprint);
  EXPECT_EQ(ED_GetEntity(), first);
  // The built entity is shared: the entity window, ED_GetEntity and the render window all point to
  // the same object.
  EXPECT_EQ(Render()->RenderGetEntity(), first);
  EXPECT_TRUE(Entity()->EntityTick(0.1f));

  // A refresh builds anew and the old entity goes.
  EXPECT_TRUE(Entity()->EntityRefresh());
  // One counted entity is alive: the new one was built and the old one was deleted.
  EXPECT_EQ(gEntitiesLive, 1);
  EXPECT_EQ(Render()->RenderGetEntity(), Entity()->EntityGetEntity());

  // A factory that yields nothing leaves neither entity nor blueprint.
  blueprint->fail = true;
  // A refresh still returns true when the factory yields null, but clears the entity and the
  // blueprint. With no blueprint left, a later refresh and tick both return false.
  EXPECT_TRUE(Entity()->EntityRefresh());
  EXPECT_EQ(gEntitiesLive, 0);
  EXPECT_EQ(Entity()->EntityGetEntity(), nullptr);
  EXPECT_EQ(Entity()->EntityGetBlueprint(), nullptr);
  EXPECT_EQ(Render()->RenderGetEntity(), nullptr);
  EXPECT_FALSE(Entity()->EntityRefresh());
  EXPECT_FALSE(Entity()->EntityTick(0.1f));

  // Closing the workspace deletes the entity with its window.
  blueprint->fail = false;
  Entity()->EntitySetBlueprint(blueprint);
  EXPECT_EQ(gEntitiesLive, 1);
  // Closing the workspace takes the count from one to zero.
  Main()->WorkspaceClose();
  EXPECT_EQ(gEntitiesLive, 0);
}
