// The editor's render window as a person uses it: mouse drags that turn, zoom and
// pan the view, the satellite keys, the function keys, bindings of other code, the
// paint that picks a level by the view's distance, the render records of the
// entities it draws, the saved entity state, and its life with the workspace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Time.h"
#include "Core/tests/LogCapture.h"
#include "Editor/EdEntityWindow.h"
#include "Editor/EdPrefs.h"
#include "Editor/MeshGenerators.h"
#include "Editor/MeshObjects.h"
#include "Editor/tests/EdTestSupport.h"
#include "Editor/tests/MeshTestSupport.h"
#include "Orb/tests/EntTestDoubles.h"
#include "TestClock.h"
#include "View/EdRenderWindow.h"
#include "View/InBindMap.h"
#include "View/InTracker.h"
#include "dinput7/ScriptedInput.h"

using namespace TRV;
using dinput7::ScriptedInput;
using win32::ScriptedUser;

namespace {

// Whether a captured line ends with `text` (the log adds its own prefix).
bool Logged(const LogCapture& log, const std::string& text) {
  for (const std::string& line : log.lines)
    if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) return true;
  return false;
}

// An entity whose state is one number; its save fails when told so.
class RStateEntity : public enttest::REntEntityDouble {
 public:
  explicit RStateEntity(int32_t v) : value(v) {}
  bool EntitySaveState(IFileWrite* file) override { return !failSave && file->FileWrite(&value, 4); }
  bool EntityLoadState(IFileRead* file) override { return file->FileRead(&value, 4); }
  int32_t value;
  bool failSave = false;
};

class RenderWindowTest : public edtest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ScriptedInput::Reset();
    TestClock::count = 0;
    TIME_SetSource(&kTestClock);
    TIME_Init();
    TIME_Reset();
    scene = MakeWorkspace("scene", "Scene");
  }
  void TearDown() override {
    EditorTest::TearDown();
    ScriptedInput::Reset();
    TIME_SetSource(nullptr);
    TIME_Init();
  }
  void Open() {
    Init();
    ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
    ScriptedUser::RunUntilIdle();
    ASSERT_NE(Render(), nullptr);
    ASSERT_NE(Render()->RenderGetTracker(), nullptr);
  }
  WEdRenderWindow* Render() { return static_cast<WEdRenderWindow*>(ED_GetRenderWindow()); }
  WEdEntityWindow* Entity() { return static_cast<WEdEntityWindow*>(ED_GetEntityWindow()); }

  // A plane of `segments` x `segments` cells made in the workspace, with `levels`
  // levels of the given details (copies of the generated level); its blueprint.
  ROrbBlueprint* MakePlane(const char* name, uint32_t segments, std::vector<float> details = {1.0f}) {
    if (!file) {
      file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
      file->OrbItemSetParent(ED_GetWorkspace());
      file->OrbItemSetName(COrbRefString("Shapes.orb"));
    }
    EXPECT_TRUE(MESH_CreatePlane(file, name, 100.0f, segments, 1));
    const meshtest::SObjectSet set = meshtest::NewestSet(file);
    TDatArray<ROrbTrianglesData::CTriLevel>& levels = set.triangles->OrbTrianglesGetData(false)->TrianglesGetLevels();
    for (uint32_t i = 0; i < details.size(); ++i) {
      if (i > 0) levels.AddItem(levels[0]);
      levels[i].LevelSetIndex(i);
      levels[i].LevelSetDetail(details[i]);
    }
    return set.blueprint;
  }
  // Shows a new entity of `blueprint` through the entity window.
  REntEntity* Show(ROrbBlueprint* blueprint) {
    Entity()->EntitySetBlueprint(blueprint);
    EXPECT_EQ(Render()->RenderGetEntity(), Entity()->EntityGetEntity());
    return Render()->RenderGetEntity();
  }
  // One editor pass of `seconds`.
  void Pass(float seconds) {
    TestClock::count += int64_t(std::lround(seconds * 1000.0f));
    TIME_Tick();
    ED_Tick();
  }
  // Has the window painted now.
  void Paint() {
    InvalidateRect(Render()->WindowGetHandle(), nullptr, FALSE);
    ScriptedUser::RunUntilIdle();
  }
  static void Key(uint8_t dik, bool down) { ScriptedInput::Key(dik, down); }

  std::string scene;
  ROrbFile* file = nullptr;  // belongs to the workspace
};

constexpr float kQuarterTurn = 3.1415925f / 2.0f;

}  // namespace

TEST_F(RenderWindowTest, MouseDragsTurnZoomAndPanFromWhereTheyLeftOff) {
  Open();
  Show(MakePlane("Plane", 2));
  WEdRenderWindow* w = Render();
  // A pass with the buttons up first: the tracker ignores a button held since it
  // was activated.
  Pass(0.1f);
  for (int drag = 1; drag <= 2; ++drag) {
    ScriptedInput::MouseButton(0, true);
    Pass(0.1f);
    ScriptedInput::MouseMove(256, 0);
    Pass(0.1f);
    EXPECT_FLOAT_EQ(w->mRotationNow[2], kQuarterTurn * float(drag)) << "drag " << drag << ": about y";
    EXPECT_EQ(w->mRotationNow[1], 0.0f);
    EXPECT_FLOAT_EQ(w->mRotation[2], kQuarterTurn * float(drag - 1)) << "committed only when let go";
    ScriptedInput::MouseButton(0, false);
    Pass(0.1f);
    EXPECT_FLOAT_EQ(w->mRotation[2], kQuarterTurn * float(drag));
  }

  // MOUSE2 zooms one unit per pixel down; with Ctrl it pans.
  ScriptedInput::MouseButton(1, true);
  Pass(0.1f);
  ScriptedInput::MouseMove(7, 100);
  Pass(0.1f);
  ScriptedInput::MouseButton(1, false);
  Pass(0.1f);
  EXPECT_EQ(w->mPan, VVec3(0.0f, 0.0f, 100.0f));
  Key(DIK_LCONTROL, true);
  ScriptedInput::MouseButton(1, true);
  Pass(0.1f);
  ScriptedInput::MouseMove(30, -40);
  Pass(0.1f);
  EXPECT_EQ(w->mPanNow, VVec3(30.0f, -40.0f, 100.0f));
  ScriptedInput::MouseButton(1, false);
  Key(DIK_LCONTROL, false);
  Pass(0.1f);
  EXPECT_EQ(w->mPan, VVec3(30.0f, -40.0f, 100.0f));
}

TEST_F(RenderWindowTest, CtrlUpHeldOneSecondMovesTheSatelliteOutAndShowsItForTenSeconds) {
  Open();
  Show(MakePlane("Plane", 2));
  WEdRenderWindow* w = Render();
  Key(DIK_LCONTROL, true);
  Key(DIK_UP, true);
  Pass(0.1f);
  for (int i = 0; i < 10; ++i) Pass(0.1f);
  Key(DIK_UP, false);
  Key(DIK_LCONTROL, false);
  Pass(0.1f);
  EXPECT_NEAR(w->RenderGetCamera().origin.z, -1000.0f, 0.01f);
  EXPECT_EQ(w->RenderGetCamera().origin.x, 0.0f);
  EXPECT_EQ(w->RenderGetCamera().origin.y, 0.0f);

  Paint();
  EXPECT_TRUE(w->mSatelliteDrawn);
  TestClock::count += 9800;
  Paint();
  EXPECT_TRUE(w->mSatelliteDrawn) << "still within 10 seconds of the last move";
  TestClock::count += 400;
  Paint();
  EXPECT_FALSE(w->mSatelliteDrawn);
}

TEST_F(RenderWindowTest, FunctionKeysSwitchOneDisplayEach) {
  LogCapture log;
  Open();
  Show(MakePlane("Plane", 2));
  WEdRenderWindow* w = Render();
  // Every switch at once, so that a row shows that its key changed only its own.
  auto state = [w] {
    const SRenderDisplaySwitches& s = ED_RenderGetSwitches();
    return std::vector<int>{w->mBones, w->mWireframe, s.pointEvalStyle, s.normalEvalStyle,
                            s.ragdollSolidVisible, s.ragdollSolidUseDepth, s.ragdollJointVisible};
  };
  const struct {
    const char* name;
    uint8_t modifier;  // DIK_ code held, 0 for none
    uint8_t key;
    int changed;       // index into state(), -1 for none
  } rows[] = {
      {"F4", 0, DIK_F4, 0},
      {"F5", 0, DIK_F5, 1},
      {"F7", 0, DIK_F7, 2},
      {"F8", 0, DIK_F8, 3},
      {"F6", 0, DIK_F6, 4},
      {"Ctrl+F6", DIK_LCONTROL, DIK_F6, 5},
      {"Shift+F6", DIK_LSHIFT, DIK_F6, 6},
      {"Alt+F6", DIK_LMENU, DIK_F6, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<int> before = state();
    if (row.modifier) Key(row.modifier, true);
    Pass(0.1f);
    ScriptedInput::Tap(row.key);
    Pass(0.1f);
    if (row.modifier) Key(row.modifier, false);
    Pass(0.1f);
    std::vector<int> expected = before;
    if (row.changed == 2) expected[2] ^= 1;
    else if (row.changed == 3) expected[3] = (expected[3] + 1) % 3;
    else if (row.changed >= 0) expected[row.changed] = !expected[row.changed];
    EXPECT_EQ(state(), expected);
  }
  const SRenderDisplaySwitches& s = ED_RenderGetSwitches();
  EXPECT_TRUE(Logged(log, "Point Evaluation Style = " + std::to_string(s.pointEvalStyle)));
  EXPECT_TRUE(Logged(log, "Normal Evaluation Style = " + std::to_string(s.normalEvalStyle)));
}

TEST_F(RenderWindowTest, BoundTextsRunAsWholeCommandLines) {
  LogCapture log;
  Open();
  Show(MakePlane("Plane", 2));
  WEdRenderWindow* w = Render();
  // An arrow's press sends its bare name, for which no command exists.
  ScriptedInput::Tap(DIK_UP);
  Pass(0.1f);
  EXPECT_TRUE(Logged(log, "\"SatelliteUp\": Unrecognized command")) << log.Text();

  // A '%' in a binding is part of the line, not a format.
  ASSERT_TRUE(IN_BindKey(w->RenderGetBindMap(), IN_KEY_F9, 0, "Toggle%sBones%n%d"));
  ScriptedInput::Tap(DIK_F9);
  Pass(0.1f);
  EXPECT_TRUE(Logged(log, "\"Toggle%sBones%n%d\": Unrecognized command")) << log.Text();
  EXPECT_FALSE(w->mBones);

  // Bindings of other code reach the light: half a second of drags is a quarter turn.
  const struct {
    const char* command;
    VVec3 direction;
  } lights[] = {
      {"LightRotateLeft", VVec3(-1, 0, 0)},
      {"LightRotateRight", VVec3(1, 0, 0)},
      {"LightRotateUp", VVec3(0, 1, 0)},
      {"LightRotateDown", VVec3(0, -1, 0)},
  };
  for (const auto& light : lights) {
    SCOPED_TRACE(light.command);
    w->mLightDirection = VVec3(0, 0, 1);
    ASSERT_TRUE(IN_BindKey(w->RenderGetBindMap(), IN_KEY_F9, 0, light.command));
    Key(DIK_F9, true);
    Pass(0.1f);
    Pass(0.25f);
    Pass(0.25f);
    Key(DIK_F9, false);
    Pass(0.1f);
    EXPECT_NEAR(w->mLightDirection.x, light.direction.x, 1e-5f);
    EXPECT_NEAR(w->mLightDirection.y, light.direction.y, 1e-5f);
    EXPECT_NEAR(w->mLightDirection.z, light.direction.z, 1e-5f);
    EXPECT_NEAR(w->mLightDirection.Length(), 1.0f, 1e-6f);
  }
}

TEST_F(RenderWindowTest, WithoutAnEntityWindowEventsGoStraightToTheBindings) {
  ASSERT_TRUE(D3DU_Init(false));
  WEdRenderWindow* w = static_cast<WEdRenderWindow*>(ED_RenderCreateWindow(10, 10, 320, 240));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(ED_GetEntityWindow(), nullptr);
  ScriptedInput::Tap(DIK_F5);
  TIME_Tick();
  w->RenderUpdate(0.1f);
  EXPECT_TRUE(w->mWireframe);
  delete w;
  EXPECT_EQ(dinput7::LiveDevices(), 0u) << "the tracker went with its window";
  D3DU_Shutdown();
}

TEST_F(RenderWindowTest, ThePaintPicksTheLevelForTheViewsDistance) {
  ED_PrefSetDword("RenderWindowColor", 0x00204060u);
  Open();
  // 1 - 320 / 4096 = 0.921875 exactly: the last level at or above it is level 2;
  // a detail a little lower would take level 3, a higher one level 1.
  Show(MakePlane("Plane", 2, {1.0f, 0.921875f, std::nextafter(0.921875f, 0.0f)}));
  WEdRenderWindow* w = Render();
  // The caption shows the level drawn after the entity's name, where a person
  // looks, and follows it from paint to paint.
  char named[256] = "";
  GetWindowTextA(w->WindowGetHandle(), named, sizeof(named));
  const std::string name = named;
  const struct {
    float zoom;
    const char* text;
    const char* caption;  // after the name
  } rows[] = {
      {0.0f, "Detail: 92 %    Level: 2/3", " - LOD level 2/3, detail 92 %"},
      {320.0f, "Detail: 100 %    Level: 1/3", " - LOD level 1/3, detail 100 %"},
      {-1000.0f, "Detail: 67 %    Level: 3/3", " - LOD level 3/3, detail 67 %"},
      {-10000.0f, "Detail: 0 %    Level: 3/3", " - LOD level 3/3, detail 0 %"},
  };
  for (const auto& row : rows) {
    w->mPanNow = VVec3(0.0f, 0.0f, row.zoom);
    Paint();
    EXPECT_NE(std::string(w->RenderGetStatsText()).find(row.text), std::string::npos)
        << row.zoom << ": " << w->RenderGetStatsText();
    char caption[512] = "";
    GetWindowTextA(w->WindowGetHandle(), caption, sizeof(caption));
    EXPECT_EQ(std::string(caption), name + row.caption) << row.zoom;
  }
  EXPECT_EQ(std::string(w->RenderGetStatsText()).rfind("LOD:", 0), 0u);
  // The frame shows the background colour.
  const d3d8::Frame* frame = d3d8::GetLastFrame(w->D3DUWindowGetDevice());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->At(frame->width / 3, frame->height / 3) & 0x00FFFFFFu, 0x00204060u);
}

TEST_F(RenderWindowTest, AFailedSceneKeepsTheRequestedFrame) {
  LogCapture log;
  Open();
  Show(MakePlane("Plane", 2));
  WEdRenderWindow* w = Render();
  Paint();
  const uint32_t frames = w->RenderGetFramesToDraw();
  ASSERT_GT(frames, 0u);
  d3d8::FailCall("BeginScene", d3d8::kAny, 1);
  EXPECT_FALSE(w->D3DUWindowRender());
  EXPECT_EQ(w->RenderGetFramesToDraw(), frames);
  EXPECT_TRUE(w->D3DUWindowRender());
  EXPECT_EQ(w->RenderGetFramesToDraw(), frames - 1);
  EXPECT_FALSE(Logged(log, "DEBUG: BuildVertexBuffer failed")) << log.Text();
}

TEST_F(RenderWindowTest, RequestedFramesKeepAWindowWithoutEntityActiveForTenPasses) {
  ED_PrefSetDword("RenderWindowColor", 0x00102030u);
  Open();
  WEdRenderWindow* w = Render();
  while (w->RenderGetFramesToDraw() > 0) Paint();
  w->RenderRequestFrames();
  for (int pass = 0; pass < 10; ++pass) {
    ASSERT_TRUE(w->RenderIsActive()) << pass;
    Pass(0.1f);
    ScriptedUser::RunUntilIdle();
    const d3d8::Frame* frame = d3d8::GetLastFrame(w->D3DUWindowGetDevice());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->At(5, 5) & 0x00FFFFFFu, 0x00102030u);
  }
  EXPECT_FALSE(w->RenderIsActive());
}

TEST_F(RenderWindowTest, EntityStateIsSavedOnceForTheProcess) {
  Open();
  WEdRenderWindow* w = Render();
  RStateEntity a(5), b(1);
  w->RenderSetEntity(nullptr);
  w->ExecuteCommandf("SaveEntityState");  // no entity: nothing stays saved
  w->RenderSetEntity(&a);
  w->ExecuteCommandf("LoadEntityState");
  EXPECT_EQ(a.value, 5) << "nothing saved";
  w->ExecuteCommandf("SaveEntityState");
  a.value = 9;
  w->ExecuteCommandf("LoadEntityState");
  EXPECT_EQ(a.value, 5);
  w->RenderSetEntity(&b);
  w->ExecuteCommandf("LoadEntityState");
  EXPECT_EQ(b.value, 5) << "into another entity";
  w->RenderSetEntity(nullptr);
  w->ExecuteCommandf("LoadEntityState");  // no entity: nothing
  // A failed save leaves nothing saved.
  b.failSave = true;
  w->RenderSetEntity(&b);
  w->ExecuteCommandf("SaveEntityState");
  w->RenderSetEntity(&a);
  a.value = 7;
  w->ExecuteCommandf("LoadEntityState");
  EXPECT_EQ(a.value, 7);
  w->RenderSetEntity(nullptr);
}

TEST_F(RenderWindowTest, RecordsGetAnIndexBufferPerSoundLevel) {
  LogCapture log;
  Open();
  ROrbBlueprint* blueprint = MakePlane("Plane", 2, {1.0f, 0.5f, 0.25f});
  // Level 1 names a vertex one past its last.
  const meshtest::SObjectSet set = meshtest::NewestSet(file);
  ROrbTrianglesData::CTriLevel* damaged = set.triangles->OrbTrianglesGetLevel(1);
  damaged->LevelGetIndexArray()[2] = uint16_t(damaged->LevelGetVertexCount());
  REntEntity* entity = Show(blueprint);
  log.Clear();
  CRenderEntity* record = Render()->RenderFindEntity(entity);
  ASSERT_EQ(record->indexBuffers.GetCount(), 3u);
  EXPECT_NE(record->indexBuffers[0], nullptr);
  EXPECT_EQ(record->indexBuffers[1], nullptr);
  EXPECT_NE(record->indexBuffers[2], nullptr);
  EXPECT_EQ(log.lines, std::vector<std::string>{"[Log] DEBUG: Prims at level 1 has out-of-bounds indices"});
}

// A level claiming more points or normals than 16-bit indices name (counts a
// damaged block could give, were its load not to refuse them) is painted without
// a crash: its fill is refused and said once, and the window goes on painting.
TEST_F(RenderWindowTest, ALevelWithCountsNoIndexReachesIsNeverFilled) {
  struct Case {
    const char* what;
    uint32_t points, normals;
  } cases[] = {
      {"point count 0xFFFFFFFF", 0xFFFFFFFFu, 9},
      {"normal count 0xFFFFFFFF", 9, 0xFFFFFFFFu},
      {"point count 0x20000000", 0x20000000u, 9},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ROrbBlueprint* blueprint = MakePlane(("Damaged" + std::to_string(&c - cases)).c_str(), 2);
    ROrbTrianglesData::CTriLevel* level = meshtest::NewestSet(file).triangles->OrbTrianglesGetLevel(0);
    ASSERT_NE(level, nullptr);
    level->LevelSetPointCount(c.points);
    level->LevelSetNormalCount(c.normals);
    LogCapture log;
    Show(blueprint);
    Paint();
    Paint();
    EXPECT_TRUE(Logged(log, "DEBUG: BuildVertexBuffer failed")) << log.Text();
    size_t said = 0;
    for (const std::string& line : log.lines) said += line.find("more than 16-bit indices name") != std::string::npos;
    EXPECT_EQ(said, 1u) << log.Text();
  }
}

TEST_F(RenderWindowTest, TheLargestPlanesLevelGetsItsWholeIndexBufferAndFills) {
  LogCapture log;
  Open();
  REntEntity* entity = Show(MakePlane("Big", 128));
  d3d8::StartCallLog();
  Paint();
  CRenderEntity* record = Render()->RenderFindEntity(entity);
  ASSERT_EQ(record->indexBuffers.GetCount(), 1u);
  IDirect3DIndexBuffer8* buffer = record->indexBuffers[0];
  ASSERT_NE(buffer, nullptr) << log.Text();
  IEntModelPrims* prims = entity->EntityGetModel()->ModelGetLevel(0)->LevelGetPrims();
  ASSERT_EQ(prims->PrimsGetIndexCount(), 98304u);
  D3DINDEXBUFFER_DESC desc{};
  ASSERT_EQ(buffer->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Size, 2u * 98304u);
  BYTE* data = nullptr;
  ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(std::memcmp(data, prims->PrimsGetIndices(), 2 * 98304), 0);
  buffer->Unlock();
  EXPECT_FALSE(Logged(log, "not filled"));
  EXPECT_FALSE(Logged(log, "DEBUG: BuildVertexBuffer failed")) << log.Text();
  // The paint filled all 16,641 vertices.
  bool locked = false;
  for (const std::string& line : d3d8::CallLogLines())
    locked = locked || line.rfind("VertexBuffer::Lock(0, " + std::to_string(16641 * 72) + ",", 0) == 0;
  EXPECT_TRUE(locked) << ::testing::PrintToString(d3d8::CallLogLines());
}

TEST_F(RenderWindowTest, ADestroyedEntitysRecordStaysUntilTheNextEntityIsSet) {
  Open();
  ROrbBlueprint* blueprint = MakePlane("Plane", 2);
  REntEntity* first = blueprint->EntityFactoryNew(nullptr);
  REntEntity* second = blueprint->EntityFactoryNew(nullptr);
  WEdRenderWindow* w = Render();
  w->RenderSetEntity(first);
  CRenderEntity* a = w->RenderFindEntity(first);
  CRenderEntity* b = w->RenderFindEntity(second);
  EXPECT_EQ(w->RenderFindEntity(first), a);
  delete first;
  EXPECT_EQ(w->RenderGetRecordCount(), 2u);
  EXPECT_EQ(a->RenderGetEntity(), nullptr);
  EXPECT_EQ(w->RenderFindEntity(second), b) << "the dead record is skipped";
  EXPECT_EQ(w->RenderFindEntity(nullptr), a) << "null finds the dead record";
  EXPECT_EQ(w->RenderGetEntity(), nullptr);
  w->RenderSetEntity(second);
  EXPECT_EQ(w->RenderGetRecordCount(), 0u);
  w->RenderSetEntity(nullptr);
  delete second;
}

TEST_F(RenderWindowTest, AnEntityThatCannotBeDrawnKeepsOneRecord) {
  Open();
  WEdRenderWindow* w = Render();
  RStateEntity modelless(0);
  w->RenderSetEntity(&modelless);
  for (int frame = 0; frame < 3; ++frame) Paint();
  EXPECT_EQ(w->RenderGetRecordCount(), 1u);
  EXPECT_EQ(w->RenderFindEntity(&modelless)->RenderGetEntity(), nullptr);
  w->RenderSetEntity(nullptr);
}

TEST_F(RenderWindowTest, LifeCycleKeepsOneTrackerForOneWindow) {
  Open();
  WEdRenderWindow* w = Render();
  HWND hwnd = w->WindowGetHandle();
  // The close box hides; showing brings it back.
  ScriptedUser::Perform(hwnd, win32::user::Close());
  EXPECT_FALSE(IsWindowVisible(hwnd));
  w->RenderShow(true);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(w->RenderIsShown());

  // Minimising drops the tracker and bind map; restoring makes them again.
  ShowWindow(hwnd, SW_MINIMIZE);
  ScriptedUser::RunUntilIdle();
  EXPECT_EQ(w->RenderGetTracker(), nullptr);
  EXPECT_EQ(w->RenderGetBindMap(), 0u);
  ShowWindow(hwnd, SW_RESTORE);
  ScriptedUser::RunUntilIdle();
  EXPECT_NE(w->RenderGetTracker(), nullptr);
  EXPECT_NE(w->RenderGetBindMap(), 0u);
  EXPECT_NE(w->RenderGetStream().StreamGetBuffer(), nullptr);
  Show(MakePlane("Plane", 2));
  ScriptedInput::Tap(DIK_F5);
  Pass(0.1f);
  EXPECT_TRUE(w->mWireframe) << "the bindings answer after the restore";

  // A lost device draws nothing; once back, its reset makes the buffer, tracker
  // and records again and the entity is drawn with a new index buffer.
  Paint();
  ASSERT_EQ(w->RenderGetRecordCount(), 1u);
  w->RenderRequestFrames();
  const uint32_t frames = w->RenderGetFramesToDraw();
  d3d8::LoseDevice(w->D3DUWindowGetDevice());
  Paint();
  EXPECT_EQ(w->RenderGetFramesToDraw(), frames);
  d3d8::RestoreDevice(w->D3DUWindowGetDevice());
  Paint();
  EXPECT_NE(w->RenderGetTracker(), nullptr);
  EXPECT_NE(w->RenderGetStream().StreamGetBuffer(), nullptr);
  ASSERT_EQ(w->RenderGetRecordCount(), 1u);
  EXPECT_NE(w->RenderGetRecord(0)->indexBuffers[0], nullptr);

  // Reopening the workspace leaves one tracker polling: F5 toggles once.
  Main()->WorkspaceClose();
  EXPECT_EQ(dinput7::LiveDevices(), 0u) << "the tracker went with its window";
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  ScriptedUser::RunUntilIdle();
  EXPECT_EQ(dinput7::LiveDevices(), 2u) << "one keyboard and one mouse";
  file = nullptr;
  Show(MakePlane("Plane", 2));
  ScriptedInput::Tap(DIK_F5);
  Pass(0.1f);
  EXPECT_TRUE(Render()->mWireframe);
}

// A detail level that uses more vertices than the model's vertices object holds (its
// triangles and vertices disagree: a count damaged in a file whose digest was taken
// anew, or objects made for different models) is not drawn either, and the window
// says why where the person looks, as it does for a model too large; with the
// count mended the model is drawn and the caption is the name and the level drawn.
TEST_F(RenderWindowTest, ALevelOfMoreVerticesThanTheModelHasSaysWhyItIsNotDrawn) {
  LogCapture log;
  Open();
  ROrbBlueprint* blueprint = MakePlane("Sheet", 2);  // nine vertices
  ROrbTrianglesData::CTriLevel* level = meshtest::NewestSet(file).triangles->OrbTrianglesGetLevel(0);
  ASSERT_NE(level, nullptr);
  const uint32_t sound = level->LevelGetVertexCount();
  ASSERT_EQ(sound, 9u);
  char named[256] = "";  // the caption before the window drew
  Show(blueprint);
  GetWindowTextA(Render()->WindowGetHandle(), named, sizeof(named));
  Paint();
  const std::string base = named;
  const struct {
    uint32_t vertices;
    std::string said;  // "" when drawn
  } rows[] = {
      {65536, "Not drawn: detail level 0 uses 65536 vertices, the model's vertices object has 9"},
      {32769, "Not drawn: detail level 0 uses 32769 vertices, the model's vertices object has 9"},
      {10, "Not drawn: detail level 0 uses 10 vertices, the model's vertices object has 9"},
      {sound, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.vertices);
    level->LevelSetVertexCount(row.vertices);
    for (int paint = 0; paint < 3; ++paint) Paint();
    const std::string stats = Render()->RenderGetStatsText();
    char caption[512] = "";
    GetWindowTextA(Render()->WindowGetHandle(), caption, sizeof(caption));
    if (row.said.empty()) {
      EXPECT_EQ(stats.rfind("LOD:", 0), 0u) << stats;
      EXPECT_EQ(std::string(caption).rfind(base + " - LOD level 1/1, detail ", 0), 0u) << caption;
    } else {
      EXPECT_EQ(stats, row.said);
      EXPECT_EQ(std::string(caption), base + " - " + row.said);
    }
  }
  EXPECT_FALSE(Logged(log, "DEBUG: BuildVertexBuffer failed")) << log.Text();
}

// A model of more vertices than the window's one buffer holds is not drawn, and the
// window says why: in its statistics line and after the name in its caption,
// without a log line at every paint. A model that fits is drawn and the caption
// is the name and the level drawn again.
TEST_F(RenderWindowTest, AModelOfMoreVerticesThanTheBufferSaysWhyItIsNotDrawn) {
  LogCapture log;
  Open();
  file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
  file->OrbItemSetParent(ED_GetWorkspace());
  file->OrbItemSetName(COrbRefString("Sheets.orb"));
  // A flat sheet of side x side points, one vertex each.
  const auto sheet = [this](const char* name, uint32_t side) {
    std::vector<VVec3> points;
    std::vector<uint16_t> vertexPoints, vertexUVs, triangles;
    for (uint32_t y = 0; y < side; ++y)
      for (uint32_t x = 0; x < side; ++x) {
        points.push_back(VVec3(float(x), 0.0f, float(y)));
        vertexPoints.push_back(uint16_t(points.size() - 1));
        vertexUVs.push_back(0);
      }
    for (uint32_t y = 0; y + 1 < side; ++y)
      for (uint32_t x = 0; x + 1 < side; ++x) {
        const uint16_t a = uint16_t(y * side + x), b = uint16_t(a + 1), c = uint16_t(a + side), d = uint16_t(c + 1);
        for (const uint16_t v : {a, c, b, b, c, d}) triangles.push_back(v);
      }
    const VVec2 uv(0.0f, 0.0f);
    EXPECT_TRUE(CreateMeshObjects(file, name, uint32_t(points.size()), points.data(), nullptr, 1, &uv,
                                  uint32_t(vertexPoints.size()), vertexPoints.data(), vertexUVs.data(),
                                  uint32_t(triangles.size() / 3), triangles.data()));
    return meshtest::NewestSet(file).blueprint;
  };
  const std::string reason = "Not drawn: the model has 40000 vertices, more than the 32768 the render window can draw";
  char named[256] = "";  // the caption the entity window gave
  GetWindowTextA(Render()->WindowGetHandle(), named, sizeof(named));
  const std::string base = named;
  const struct {
    const char* name;
    uint32_t side;
    std::string stats;    // how the statistics line starts
    std::string caption;  // the render window's caption
  } rows[] = {
      {"Big", 200, reason, base + " - " + reason},
      {"Small", 4, "LOD:", base + " - LOD level 1/1, detail "},
      {"Big", 200, reason, base + " - " + reason},  // shown again: said again, once
  };
  ROrbBlueprint* big = sheet("Big", 200);
  ROrbBlueprint* small = sheet("Small", 4);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Show(row.side == 200 ? big : small);
    for (int paint = 0; paint < 3; ++paint) Paint();
    EXPECT_EQ(std::string(Render()->RenderGetStatsText()).rfind(row.stats, 0), 0u) << Render()->RenderGetStatsText();
    char caption[512] = "";
    GetWindowTextA(Render()->WindowGetHandle(), caption, sizeof(caption));
    // A drawn model's caption goes on with the detail, which follows the view.
    if (row.side == 200)
      EXPECT_EQ(std::string(caption), row.caption);
    else
      EXPECT_EQ(std::string(caption).rfind(row.caption, 0), 0u) << caption;
  }
  EXPECT_FALSE(Logged(log, "DEBUG: BuildVertexBuffer failed")) << log.Text();
}
