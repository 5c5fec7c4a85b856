// Shared pieces of the importers' tests: a temporary workspace with one .orb file,
// small PSK and PSA files written field by field, and the user's answers to the
// import boxes, played by the scripted user.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ChunkFileWriter.h"
#include "Core/WinBoxes.h"
#include "Core/WinResources.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbWorkspace.h"
#include "SampleObjects.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace meshport_test {

// The scratch workspace with reading of files and clearing of the tree.
class TempWorkspace : public ScratchWorkspace {
 public:
  // Reads the file `name`; null when it fails to load.
  TRV::ROrbFile* LoadFile(const char* name) {
    TRV::ROrbFile* file = AddFile(name);
    EXPECT_TRUE(mWorkspace->OrbWorkspaceBeginFileLoading());
    if (!file->OrbFileLoad()) {
      delete file;
      return nullptr;
    }
    mWorkspace->OrbWorkspaceEndFileLoading(false);
    return file;
  }
  // Destroys every item of the tree (files on disk stay).
  void Clear() {
    while (TRV::ROrbTreeItem* child = mWorkspace->TreeGetFirstChild()) delete child;
  }
};

// The objects of a file in item order, as "Type:Name".
inline std::vector<std::string> FileObjects(TRV::ROrbFile* file) {
  std::vector<std::string> names;
  for (TRV::TDatTreeIter<TRV::ROrbTreeItem> it(file); it; ++it)
    if (auto* object = TRV::ObjCast<TRV::ROrbObject>(*it))
      names.push_back(std::string(object->OrbObjGetTypeName()) + ":" + object->OrbItemGetName());
  return names;
}

// A PSK file as lists of records, written by Bytes().
struct PskFixture {
  struct Bone {
    std::string name;
    uint32_t parent;
    float quat[4];
    float pos[3];
  };
  struct Vertex {
    uint16_t point;
    float u, v;
  };
  struct Tri {
    uint16_t a, b, c;
    uint8_t material;
  };
  struct Material {
    std::string name;
    int32_t texture;
    uint32_t flags;
  };
  struct Weight {
    float weight;
    uint32_t point, bone;
  };
  std::vector<std::array<float, 3>> points;
  std::vector<Vertex> vertices;
  std::vector<Tri> triangles;
  std::vector<Material> materials;
  std::vector<Bone> bones;
  std::vector<Weight> weights;

  std::vector<uint8_t> Bytes() const {
    ChunkFileWriter w;
    w.Header("ACTRHEAD", 0);
    w.Header("PNTS0000", uint32_t(points.size()), 12);
    for (const auto& p : points) w.Point(p[0], p[1], p[2]);
    w.Header("VTXW0000", uint32_t(vertices.size()), 16);
    for (const Vertex& v : vertices) w.Vertex(v.point, v.u, v.v);
    w.Header("FACE0000", uint32_t(triangles.size()), 12);
    for (const Tri& t : triangles) w.Triangle(t.a, t.b, t.c, t.material);
    w.Header("MATT0000", uint32_t(materials.size()), 88);
    for (const Material& m : materials) w.Material(m.name, m.texture, m.flags);
    w.Header("REFSKELT", uint32_t(bones.size()), 120);
    for (const Bone& b : bones) w.Bone(b.name, b.parent, b.quat, b.pos);
    w.Header("RAWWEIGHTS", uint32_t(weights.size()), 12);
    for (const Weight& x : weights) w.Weight(x.weight, x.point, x.bone);
    return w.bytes;
  }

  // Bone i a child of bone i - 1 (bone 0 names itself), unturned, one unit along x.
  void ChainOfBones(uint32_t count) {
    bones.clear();
    for (uint32_t i = 0; i < count; ++i)
      bones.push_back({"Bone" + std::to_string(i), i ? i - 1 : 0, {0, 0, 0, 1}, {i ? 1.0f : 0.0f, 0, 0}});
  }
};

// 2 bones, 4 points, 4 vertices, 2 triangles, 2 materials, 6 weights.
inline PskFixture SmallPsk() {
  PskFixture f;
  f.points = {{0, 0, 0}, {1, 2, 3}, {0, 1, 0}, {0, 0, 1}};
  f.vertices = {{0, 0.0f, 0.0f}, {1, 0.5f, 0.0f}, {2, 0.0f, 0.5f}, {3, 1.0f, 1.0f}};
  f.triangles = {{0, 1, 2, 0}, {0, 2, 3, 1}};
  f.materials = {{"Skin", 2, 0x22}, {" Eyes ", -1, 0x00}};
  f.bones = {{" Root\t", 0, {0, 0, 0, 1}, {0, 0, 0}}, {"Spine", 0, {0, 0, 0, 1}, {0, 0, 1}}};
  f.weights = {{1.0f, 0, 0}, {0.5f, 1, 0}, {0.5f, 1, 1}, {1.0f, 2, 1}, {0.25f, 3, 0}, {0.75f, 3, 1}};
  return f;
}

// The user's answers to one import, queued before it runs.
struct Answers {
  // Whether the prefix box is expected (false: the import stops before it).
  bool prefixBox = true;
  // The prefix typed over the proposal; null cancels the box; "" clears it.
  const char* prefix = "";
  // A prefix typed first, which the box refuses in an OK box before asking again.
  const char* refusedPrefix = nullptr;
  // An OK box expected after the prefix (the PSA import's "Choose Scripts" notes).
  bool okBox = false;
  // Entries chosen in "Replace Objects" (0-based); `replaceBox` false when no such
  // box is expected; `cancelReplace` cancels it.
  bool replaceBox = false;
  std::vector<int> replace;
  bool cancelReplace = false;
  // Receives the entries the replace box lists, when given.
  std::vector<std::string>* replaceEntries = nullptr;
  // The answer to "Confirm Import" (IDYES or IDNO); 0 when no box is expected.
  int confirm = IDYES;

  void Queue() const {
    namespace user = win32::user;
    using win32::ScriptedUser;
    if (prefixBox && refusedPrefix) {
      const std::string text = refusedPrefix;
      ScriptedUser::Queue(user::Do([text](HWND box) { SetDlgItemTextA(box, TRV::IDC_WIN_INPUT_EDIT, text.c_str()); }),
                          user::Key(VK_RETURN), user::Answer(IDOK));
    }
    if (!prefixBox) {
      // nothing to answer
    } else if (!prefix) {
      ScriptedUser::Queue(user::Key(VK_ESCAPE));
    } else {
      const std::string text = prefix;
      ScriptedUser::Queue(user::Do([text](HWND box) { SetDlgItemTextA(box, TRV::IDC_WIN_INPUT_EDIT, text.c_str()); }),
                          user::Key(VK_RETURN));
    }
    if (okBox) ScriptedUser::Queue(user::Answer(IDOK));
    if (replaceBox) {
      if (std::vector<std::string>* entries = replaceEntries)
        ScriptedUser::Queue(user::Do([entries](HWND box) {
          HWND list = GetDlgItem(box, TRV::IDC_WIN_SELECT_LIST);
          entries->clear();
          for (LRESULT i = 0, n = SendMessageA(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
            char text[256] = "";
            SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            entries->push_back(text);
          }
        }));
      if (cancelReplace) {
        ScriptedUser::Queue(user::Click(IDCANCEL));
      } else {
        if (!replace.empty()) ScriptedUser::Queue(user::SelectMany(TRV::IDC_WIN_SELECT_LIST, replace));
        ScriptedUser::Queue(user::Click(IDOK));
      }
    }
    if (confirm) ScriptedUser::Queue(user::Answer(confirm));
  }
};

// The Select Entry box played by the test: answers given in order, each box seen
// recorded. Installed through the editor-services seam while the object lives.
class ScriptedChooser {
 public:
  struct Seen {
    std::string caption, prompt;
    TRV::RObject* current;
    TRV::ED_EntryFilter filter;
    uint32_t flags;
  };
  ScriptedChooser() {
    mTable.workspaceBox = &Box;
    mPrevious = TRV::ORB_SetEditorServices(&mTable);
    sCurrent = this;
  }
  ~ScriptedChooser() {
    TRV::ORB_SetEditorServices(mPrevious);
    sCurrent = nullptr;
  }
  ScriptedChooser(const ScriptedChooser&) = delete;
  ScriptedChooser& operator=(const ScriptedChooser&) = delete;
  // The next box confirms `entry` (null: confirmed without an entry).
  void Choose(TRV::RObject* entry) { mAnswers.push_back({true, entry}); }
  void Cancel() { mAnswers.push_back({false, nullptr}); }
  size_t Pending() const { return mAnswers.size() - mNext; }

  std::vector<Seen> seen;

 private:
  static bool Box(TRV::RObject*& result, const char* caption, TRV::ROrbTreeItem*, TRV::RObject* current,
                  TRV::ED_EntryFilter filter, uint32_t flags, const char* prompt) {
    ScriptedChooser* self = sCurrent;
    self->seen.push_back({caption, prompt, current, filter, flags});
    result = nullptr;
    if (self->mNext >= self->mAnswers.size()) {
      ADD_FAILURE() << "no answer scripted for the box " << caption;
      return false;
    }
    const auto& answer = self->mAnswers[self->mNext++];
    result = answer.second;
    return answer.first;
  }
  inline static ScriptedChooser* sCurrent = nullptr;
  TRV::SOrbEditorServices mTable;
  const TRV::SOrbEditorServices* mPrevious = nullptr;
  std::vector<std::pair<bool, TRV::RObject*>> mAnswers;
  size_t mNext = 0;
};

// The shown boxes of one kind and caption, oldest first: their texts.
inline std::vector<std::string> ShownTexts(const char* caption) {
  std::vector<std::string> texts;
  for (const win32::ShownBox& box : win32::ScriptedUser::History())
    if (box.kind == win32::ShownBox::Kind::MessageBox && box.caption == caption) texts.push_back(box.text);
  return texts;
}

}  // namespace meshport_test
