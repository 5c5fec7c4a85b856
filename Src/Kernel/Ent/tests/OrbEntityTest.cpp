// The run-time entity and its attachments: scripts and channels, vertex
// evaluation with its change signature, properties, the state record and the
// order of destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Mem.h"
#include "Core/Str.h"
#include "EntDoubles.h"
#include "EntTestSupport.h"
#include "Ent/OrbEntity.h"
#include "Ent/OrbEntityAttachment.h"
#include "Ent/OrbScriptProcess.h"
#include "Orb/BoneRotation.h"
#include "Orb/EntPropertyObject.h"
#include "Orb/OrbBoneHierarchyNode.h"
#include "Orb/OrbMaterialsMat.h"

namespace enttest {
namespace {

typedef ROrbScriptsData::CScript CScript;

// Entities are made through the class's StaticNew and cast to the concrete type, so the tests can
// reach ROrbEntity members.
ROrbEntity* NewEntity() { return static_cast<ROrbEntity*>(ROrbEntity::StaticNew()); }

// A script of `group` named `name` with one counting item per thread in `uses`
// (each reporting that vertex use), `frames` frames long.
CScript* AddScript(ROrbScripts* group, const char* name, std::vector<int32_t> uses = {0}, float frames = 30.0f) {
  CScript* s = group->OrbScriptsGetData()->ScriptsAppend(name);
  s->ScriptSetFrameCount(frames);
  for (uint32_t t = 0; t < uses.size(); ++t) {
    // Each item is added within its own ScriptEditBegin/ScriptEditEnd bracket; an empty `uses`
    // adds no items, which gives the "Empty" script used in AgentBlocks.
    s->ScriptEditBegin();
    ROrbScriptsData::SScriptItem* item = s->ScriptAddItem();
    item->ItemSetClass(AEntTestCount::StaticGetClass());
    // "Use" is the vertex use that AEntTestCount reports and "Tag" is the script's name; `thread`
    // places item t on thread t.
    item->params.ParamListFindNamed("Use")->ParamGetValue(0, false)->ValueSetInt(uses[t]);
    item->params.ParamListFindNamed("Tag")->ParamGetValue(0, false)->ValueSetText(name);
    item->thread = t;
    s->ScriptEditEnd();
  }
  return s;
}

REntNode* NewNode(const char* name) {
  auto* node = new ROrbBoneHierarchyNode();
  node->NodeSetName(name);
  return node;
}

// Points buffer over `points`, wanted.
void WantPoints(CEntVertexEval& eval, std::vector<VVec3>& points) {
  // The points buffer is flagged wanted, gets the caller's storage and no second block, and covers
  // every element of `points`.
  eval.buffers[CEntVertexEval::BUFFER_POINTS].BufferSet(CEntVertexEval::BUFFER_WANTED, points.data(), nullptr, 0,
                                                         uint32_t(points.size()), 0);
}

TEST(EntityVertexEval, ChangeSignatureSkipsAnUnchangedEntity) {
  ROrbScripts* group = NewScripts(nullptr, "G");
  AddScript(group, "Walk");
  CEntTestModel* model = new CEntTestModel(10);
  ROrbEntity* e = NewEntity();
  e->EntitySetModel(model);
  e->EntityAddScriptGroup(group, nullptr);
  IEntScriptProcess* p = e->EntityGetScriptNamed("walk")->EntScriptSpawnProcess(e);
  e->EntitySetProcess(0, p, false);

  std::vector<VVec3> points(10);
  CEntVertexEval eval;
  // With this control, EntityVertexEval compares the entity's change signature with
  // `eval.signature` and returns false without touching the buffers when they match.
  eval.control = CEntVertexEval::CONTROL_SKIP_UNCHANGED;
  WantPoints(eval, points);
  EXPECT_TRUE(e->EntityVertexEval(eval));
  EXPECT_EQ(model->evals, 1);
  // The test model writes point i with x equal to i, so the last of 10 points reads 9.
  EXPECT_FLOAT_EQ(points[9].x, 9.0f);
  EXPECT_EQ(eval.signature & 1u, 1u);
  // Overwrites the output so the check below can prove that the skipped call wrote nothing.
  points[9].x = -1.0f;
  EXPECT_FALSE(e->EntityVertexEval(eval));  // nothing changed: buffers untouched
  EXPECT_EQ(model->evals, 1);
  EXPECT_FLOAT_EQ(points[9].x, -1.0f);

  // Each change makes the next call evaluate, once.
  struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"moved", [&] { e->EntitySetCoords(VCoords3(VAxes3(), VVec3(0, 1, 0), VVec3(1, 1, 1))); }},
      {"turned", [&] { e->EntitySetCoords(VCoords3(VAxes3(VVec3(0, 1, 0), VVec3(-1, 0, 0), VVec3(0, 0, 1)),
                                                   VVec3(0, 1, 0), VVec3(1, 1, 1))); }},
      {"scaled", [&] { e->EntitySetCoords(VCoords3(VAxes3(), VVec3(0, 1, 0), VVec3(2, 1, 1))); }},
      {"frame", [&] { p->EntScriptProcessSetFrame(3.0f); }},
      {"replaced", [&] {
         // A new process of the same script at the same frame, possibly at the same
         // address: its serial differs.
         delete p;
         p = e->EntityGetScriptNamed("Walk")->EntScriptSpawnProcess(e);
         p->EntScriptProcessSetFrame(3.0f);
         e->EntitySetProcess(0, p, false);
       }},
      {"outgoing", [&] { e->EntitySetProcess(0, e->EntityGetScriptNamed("Walk")->EntScriptSpawnProcess(e), true); }},
  };
  // Running count of model evaluations; each change must add exactly one.
  int evals = model->evals;
  for (auto& c : changes) {
    c.change();
    EXPECT_TRUE(e->EntityVertexEval(eval)) << c.what;
    EXPECT_EQ(model->evals, ++evals) << c.what;
    EXPECT_FALSE(e->EntityVertexEval(eval)) << c.what;
  }
  // Without the change test every call evaluates.
  eval.control = 0;
  EXPECT_TRUE(e->EntityVertexEval(eval));
  // The processes are deleted here and both places cleared, so deleting the entity afterwards
  // cannot reach them.
  delete e->EntityGetProcess(0, true);
  delete e->EntityGetProcess(0, false);
  e->EntitySetProcess(0, nullptr, true);
  e->EntitySetProcess(0, nullptr, false);
  delete e;
  delete model;
  delete group;
}

TEST(EntityVertexEval, ReplacedBuffersAreLeftToTheAbilities) {
  ROrbScripts* group = NewScripts(nullptr, "G");
  // "Melt" has two threads reporting uses 1 and 2, and "Touch" has one thread reporting use 1;
  // only "Melt" ends up marking the points replaced, whether it is current or outgoing.
  AddScript(group, "Melt", {1, 2});
  AddScript(group, "Touch", {1});
  CEntTestModel* model = new CEntTestModel(4);
  ROrbEntity* e = NewEntity();
  e->EntitySetModel(model);
  e->EntityAddScriptGroup(group, nullptr);

  struct {
    const char* script;
    bool outgoing;
    bool replaced;
  } cases[] = {{"Melt", false, true}, {"Melt", true, true}, {"Touch", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    IEntScriptProcess* p = e->EntityGetScriptNamed(c.script)->EntScriptSpawnProcess(e);
    e->EntitySetProcess(3, p, c.outgoing);
    // Points start at 7 so the model's write (x = 3 at index 3) can be told apart from an
    // untouched buffer.
    std::vector<VVec3> points(4, VVec3(7, 7, 7));
    std::vector<VVec3> normals(4);
    CEntVertexEval eval;
    WantPoints(eval, points);
    // Wanted but without storage: not wanted.
    eval.buffers[CEntVertexEval::BUFFER_NORMALS].BufferSet(CEntVertexEval::BUFFER_WANTED, nullptr, nullptr, 0, 4, 0);
    // Wanted with a second block it lacks: not wanted.
    eval.buffers[CEntVertexEval::BUFFER_COLORS].BufferSet(
        CEntVertexEval::BUFFER_WANTED | CEntVertexEval::BUFFER_SECOND, normals.data(), nullptr, 0, 4, 0);
    EXPECT_TRUE(e->EntityVertexEval(eval));
    // The flags the model saw during evaluation: when the abilities replace the points, the model
    // must not be asked for them.
    const uint32_t atModel = model->wantedAtEval[CEntVertexEval::BUFFER_POINTS];
    const uint32_t after = eval.buffers[CEntVertexEval::BUFFER_POINTS].flags;
    EXPECT_EQ((atModel & CEntVertexEval::BUFFER_WANTED) != 0, !c.replaced);
    EXPECT_EQ((after & CEntVertexEval::BUFFER_REPLACED) != 0, c.replaced);
    EXPECT_NE(after & CEntVertexEval::BUFFER_WANTED, 0u);  // back after the call
    EXPECT_FLOAT_EQ(points[3].x, c.replaced ? 7.0f : 3.0f);
    EXPECT_EQ(eval.buffers[CEntVertexEval::BUFFER_NORMALS].flags & CEntVertexEval::BUFFER_WANTED, 0u);
    EXPECT_EQ(eval.buffers[CEntVertexEval::BUFFER_COLORS].flags & CEntVertexEval::BUFFER_WANTED, 0u);
    // The place is cleared before the process is deleted, so the entity is never left holding a
    // deleted process.
    e->EntitySetProcess(3, nullptr, c.outgoing);
    delete p;
  }
  // Counts from the model's first level; 0 once the model is gone.
  EXPECT_EQ(e->EntityGetPointCount(), 4u);
  EXPECT_EQ(e->EntityGetNormalCount(), 7u);
  EXPECT_EQ(e->EntityGetTexUVCount(1), 11u);
  // Deleting the model clears the entity's model pointer, and every count then reads 0.
  delete model;
  EXPECT_EQ(e->EntityGetModel(), nullptr);
  EXPECT_EQ(e->EntityGetPointCount(), 0u);
  EXPECT_EQ(e->EntityGetColorCount(), 0u);
  CEntVertexEval eval;
  // With no model and nothing wanted, evaluation still reports true.
  EXPECT_TRUE(e->EntityVertexEval(eval));
  delete e;
  delete group;
}

// A parent with its own group, and an attachment "head" whose child supplied a
// group of its own (registered on the parent with the child as owner).
struct AttachedScene {
  // Scripts: "Own" holds "walk" and "nohead:blink", and "ChildGroup" holds "blink" and "walk". The
  // parent registers "Own" as its own and "ChildGroup" with the child as owner.
  AttachedScene() {
    own = NewScripts(nullptr, "Own");
    childGroup = NewScripts(nullptr, "ChildGroup");
    walk = AddScript(own, "walk");
    ownNohead = AddScript(own, "nohead:blink");
    blink = AddScript(childGroup, "blink");
    AddScript(childGroup, "walk");
    parent = NewEntity();
    child = NewEntity();
    child->EntityAddScriptGroup(childGroup, nullptr);
    parent->EntityAddScriptGroup(own, nullptr);
    parent->EntityAddScriptGroup(childGroup, child);
    auto* head = static_cast<ROrbEntityAttachment*>(ROrbEntityAttachment::StaticNew());
    head->AttachmentSetName("head");
    head->AttachmentSetChildEntity(child);
    // The parent takes the attachment at slot 0; its destructor deletes it, and with it the child.
    parent->EntitySetAttachment(0, head);
  }
  ~AttachedScene() {
    delete parent;  // deletes the attachment, which deletes the child
    delete own;
    delete childGroup;
  }
  ROrbScripts *own, *childGroup;
  CScript *walk, *ownNohead, *blink;
  ROrbEntity *parent, *child;
};

TEST(EntityScripts, NamedLookUpsThroughAttachments) {
  AttachedScene s;
  // A 300-character attachment name checks that a long prefix before ':' is matched in full.
  std::string longName(300, 'L');
  auto* longOne = static_cast<ROrbEntityAttachment*>(ROrbEntityAttachment::StaticNew());
  longOne->AttachmentSetName(longName.c_str());
  ROrbEntity* other = NewEntity();
  other->EntityAddScriptGroup(s.childGroup, nullptr);
  // "ChildGroup" is registered on the parent a second time, now owned by `other`, giving three
  // group entries and 2 + 2 + 2 scripts.
  s.parent->EntityAddScriptGroup(s.childGroup, other);
  longOne->AttachmentSetChildEntity(other);
  s.parent->EntitySetAttachment(1, longOne);

  const std::string longText = longName + ":blink";
  struct {
    const char* text;
    IEntScript* want;
  } cases[] = {
      {"head:blink", s.blink},
      {"HEAD:Blink", s.blink},
      {"head:walk", s.childGroup->EntScriptGroupGetScriptNamed("walk")},  // only the child's groups
      {"nohead:blink", s.ownNohead},  // no such attachment: the whole text
      {"walk", s.walk},               // every group, in order
      {"blink", s.blink},
      {":blink", nullptr},
      {"head:", nullptr},
      {longText.c_str(), s.blink},
      {nullptr, nullptr},
  };
  // A prefix before ':' that names an attachment limits the search to groups owned by that
  // attachment's child, so "head:walk" finds the child's "walk" and not the parent's. An unknown
  // prefix makes the whole text the script name, and matching ignores case.
  for (const auto& c : cases) EXPECT_EQ(s.parent->EntityGetScriptNamed(c.text), c.want) << (c.text ? c.text : "null");

  EXPECT_EQ(s.parent->EntityGetScriptGroupCount(), 3u);
  EXPECT_EQ(s.parent->EntityGetScriptCount(), 2u + 2u + 2u);
  // Script indices run across groups in order: "Own" holds 0 and 1, so index 2 is the first script
  // of "ChildGroup", which is "blink"; 6 is past the end.
  EXPECT_EQ(s.parent->EntityGetScript(2), s.blink);
  EXPECT_EQ(s.parent->EntityGetScript(6), nullptr);
  EXPECT_EQ(s.parent->EntityGetScriptGroupEntity(s.childGroup), s.child);  // the first entry
  EXPECT_EQ(s.parent->EntityGetScriptGroupEntity(s.own), s.parent);
  // Attachment names also match regardless of case, and an attachment reports the entity it hangs
  // on.
  EXPECT_EQ(s.parent->EntityGetAttachmentNamed("HEAD")->AttachmentGetEntity(), s.parent);
  EXPECT_EQ(s.parent->EntityGetAttachment(1)->AttachmentGetIndex(), 1u);

  // A scripts object destroyed under the entity is skipped, not followed.
  delete s.own;
  s.own = nullptr;
  EXPECT_EQ(s.parent->EntityGetScriptGroup(0), nullptr);
  EXPECT_EQ(s.parent->EntityGetScriptCount(), 4u);
  EXPECT_EQ(s.parent->EntityGetScriptNamed("walk"), s.childGroup->EntScriptGroupGetScriptNamed("walk"));
}

TEST(EntityChannels, AChildsProcessLivesInTheChildsChannel) {
  AttachedScene s;
  AEntTestCount::sCounts.Reset();
  // Spawned on the parent, the child's script runs on the child that supplied it.
  IEntScriptProcess* p = s.parent->EntityGetScriptNamed("head:blink")->EntScriptSpawnProcess(s.parent);
  // The script came from a group owned by the child, so the process binds to the child even though
  // it was spawned on the parent.
  ASSERT_EQ(p->EntScriptProcessGetEntity(), s.child);
  // Setting place 2 succeeds and grows the parent's places to 3; the process is stored in the
  // child's place 2, and the parent reads it through.
  EXPECT_TRUE(s.parent->EntitySetProcess(2, p, false));
  EXPECT_EQ(s.parent->EntityGetProcessCount(), 3u);
  EXPECT_EQ(s.child->EntityGetProcess(2, false), p);
  EXPECT_EQ(s.parent->EntityGetProcess(2, false), p);
  EXPECT_EQ(s.parent->EntityGetProcess(2, true), nullptr);
  // A place past the count reads null.
  EXPECT_EQ(s.parent->EntityGetProcess(9, false), nullptr);
  // Clearing the parent's place clears the child's.
  s.parent->EntitySetProcess(2, nullptr, false);
  EXPECT_EQ(s.child->EntityGetProcess(2, false), nullptr);
  // An own process is stored in place.
  IEntScriptProcess* q = s.parent->EntityGetScriptNamed("walk")->EntScriptSpawnProcess(s.parent);
  // Setting p again routes it to the child, while q, the parent's own script, goes into the
  // parent's outgoing place and leaves the child's empty.
  s.parent->EntitySetProcess(2, p, false);
  s.parent->EntitySetProcess(2, q, true);
  EXPECT_EQ(s.parent->EntityGetProcess(2, true), q);
  EXPECT_EQ(s.child->EntityGetProcess(2, true), nullptr);
  // The entity deletes the processes it holds, the child those in its channels.
}

TEST(EntityProperties, HashCollisionsAndOwnership) {
  // Two names with the same case-blind hash.
  std::unordered_map<uint32_t, std::string> seen;
  std::string a, b;
  // Hashes "prop0", "prop1", … case-blind until two of them collide; a and b then hold the earlier
  // and the later name.
  for (uint32_t i = 0; a.empty(); ++i) {
    std::string name = "prop" + std::to_string(i);
    auto [it, added] = seen.emplace(STR_Hashi(name.c_str()), name);
    if (!added) {
      a = it->second;
      b = name;
    }
  }
  ASSERT_EQ(STR_Hashi(a.c_str()), STR_Hashi(b.c_str()));

  class RProp : public REntPropertyObject {};
  ROrbEntity* e = NewEntity();
  RProp* owned = new RProp;
  RProp* lent = new RProp;
  // These handles follow the objects: GetObject reads null once the object is deleted, which the
  // checks below rely on.
  CRefPtr ownedRef(owned), lentRef(lent);
  // With a last argument of 0 the record owns its object; with 1 it only refers to it, as the
  // destruction checks show.
  IEntProperty* pa = e->EntityAddProperty(a.c_str(), owned, 0);
  IEntProperty* pb = e->EntityAddProperty(b.c_str(), lent, 1);
  EXPECT_EQ(e->EntityFindProperty(b.c_str()), pb);
  EXPECT_EQ(e->EntityFindProperty(a.c_str()), pa);
  std::string upper = b;
  for (char& c : upper) c = char(std::toupper(c));
  // Lookup ignores case and tells the colliding names apart, so it compares names and not only the
  // hash.
  EXPECT_EQ(e->EntityFindProperty(upper.c_str()), pb);
  EXPECT_EQ(e->EntityFindProperty("absent"), nullptr);
  EXPECT_EQ(e->EntityFindProperty(nullptr), nullptr);
  EXPECT_STREQ(pb->PropertyGetName(), b.c_str());
  EXPECT_EQ(pb->PropertyGetObject(), lent);
  // Destroying a record deletes only an owned object.
  EXPECT_TRUE(pa->PropertyDestroy());
  EXPECT_EQ(ownedRef.GetObject(), nullptr);
  EXPECT_EQ(e->EntityFindProperty(a.c_str()), nullptr);
  // Deleting the entity destroys the remaining record but leaves the lent object, which the test
  // then deletes itself.
  delete e;
  EXPECT_EQ(lentRef.GetObject(), lent);
  delete lent;
}

TEST(EntityAttachment, CoordinatesAndModifiers) {
  auto* a = static_cast<ROrbEntityAttachment*>(ROrbEntityAttachment::StaticNew());
  const VCoords3 c(VAxes3(), VVec3(1, 2, 3), VVec3(1, 1, 1));
  // A fresh attachment has one coordinate set; writing index 1 fails and reading it gives
  // identity, with origin 0 and scale 1.
  EXPECT_EQ(a->AttachmentGetCoordsCount(), 1u);
  EXPECT_TRUE(a->AttachmentSetCoords(0, c));
  EXPECT_FALSE(a->AttachmentSetCoords(1, VCoords3(VAxes3(), VVec3(9, 9, 9), VVec3(1, 1, 1))));
  EXPECT_FLOAT_EQ(a->AttachmentGetCoords(0).origin.z, 3.0f);
  VCoords3 other = a->AttachmentGetCoords(1);
  EXPECT_FLOAT_EQ(other.origin.x, 0.0f);
  EXPECT_FLOAT_EQ(other.scale.y, 1.0f);
  // Initialising with null arguments fails.
  EXPECT_FALSE(a->AttachmentInit(nullptr, nullptr, 0));

  struct Shift : IEntAttachmentModifier {
    float dx;
    explicit Shift(float d) : dx(d) {}
    VCoords3 ModifierUpdateCoords(const VCoords3& in) override {
      VCoords3 out = in;
      out.origin.x = out.origin.x * 2 + dx;
      return out;
    }
  } one(1), ten(10);
  // With no modifiers the coordinates pass through, so x stays 1.
  EXPECT_FLOAT_EQ(a->AttachmentModifiersUpdateCoords(c).origin.x, 1.0f);
  EXPECT_TRUE(a->AttachmentAddModifier(&one));
  EXPECT_TRUE(a->AttachmentAddModifier(&ten));
  EXPECT_TRUE(a->AttachmentAddModifier(&one));
  // With one, ten, one the result is ((1·2+1)·2+10)·2+1 = 33, showing each modifier gets the
  // previous one's output in list order.
  EXPECT_FLOAT_EQ(a->AttachmentModifiersUpdateCoords(c).origin.x, ((1 * 2 + 1) * 2 + 10) * 2 + 1);  // in list order
  EXPECT_TRUE(a->AttachmentRemoveModifier(&one));  // every entry
  // Removing "one" drops both of its entries, leaving only ten: 1·2 + 10 = 12.
  EXPECT_FLOAT_EQ(a->AttachmentModifiersUpdateCoords(c).origin.x, 12.0f);
  // The child entity is owned; a replaced one is deleted.
  ROrbEntity* first = NewEntity();
  CRefPtr firstRef(first);
  a->AttachmentSetChildEntity(first);
  a->AttachmentSetChildEntity(NewEntity());
  // Setting a new child deletes the one it replaces.
  EXPECT_EQ(firstRef.GetObject(), nullptr);
  delete a;
}

TEST(EntityState, QuaternionBranches) {
  const float h = std::sqrt(0.5f);
  struct {
    const char* what;
    VAxes3 axes;
    float quat[4];
  } cases[] = {
      {"identity", VAxes3(), {0, 0, 0, 1}},
      {"half turn about x", VAxes3(VVec3(1, 0, 0), VVec3(0, -1, 0), VVec3(0, 0, -1)), {1, 0, 0, 0}},
      {"half turn about y", VAxes3(VVec3(-1, 0, 0), VVec3(0, 1, 0), VVec3(0, 0, -1)), {0, 1, 0, 0}},
      {"half turn about z", VAxes3(VVec3(-1, 0, 0), VVec3(0, -1, 0), VVec3(0, 0, 1)), {0, 0, 1, 0}},
      // x and y tie on the diagonal: the earlier axis takes the root.
      {"half turn about x+y", VAxes3(VVec3(0, 1, 0), VVec3(1, 0, 0), VVec3(0, 0, -1)), {h, h, 0, 0}},
      // Axes of other lengths are normalised first.
      {"scaled identity", VAxes3(VVec3(2, 0, 0), VVec3(0, 3, 0), VVec3(0, 0, 4)), {0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    float q[4];
    ORB_QuatFromAxes(c.axes, q);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], c.quat[i], 1e-6f) << c.what << " [" << i << "]";
    // Rebuilds axes from the quaternion; their first axis must match the case's first axis
    // normalised to length 1.
    VAxes3 back(q);
    VVec3 x = c.axes[0];
    x *= 1.0f / x.Length();
    EXPECT_NEAR(back[0].x, x.x, 1e-6f) << c.what;
    EXPECT_NEAR(back[0].y, x.y, 1e-6f) << c.what;
  }
}

// Little-endian bytes written by hand.
struct Record {
  std::vector<uint8_t> bytes;
  Record& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Record& F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return U32(bits);
  }
  Record& Text(const char* s) {
    // Writes every character including the terminator, so Text("") writes a single zero byte.
    do bytes.push_back(uint8_t(*s)); while (*s++);
    return *this;
  }
};

std::vector<uint8_t> SaveState(ROrbEntity* e) {
  // Saves into a growable memory file and copies its contents out before closing it.
  IFileReadWrite* out = MEM_CreateMemoryFile(nullptr, 0);
  EXPECT_TRUE(e->EntitySaveState(out));
  const uint8_t* p = static_cast<const uint8_t*>(out->FileGetBuffer());
  std::vector<uint8_t> bytes(p, p + out->FileSize());
  out->FileClose();
  return bytes;
}

bool LoadState(ROrbEntity* e, std::vector<uint8_t> bytes, uint32_t* end = nullptr) {
  bytes.push_back(0xEE);  // a byte after the record, which the load must not reach
  IFileReadWrite* in = MEM_CreateMemoryFile(bytes.data(), uint32_t(bytes.size()));
  bool ok = e->EntityLoadState(in);
  // The read position after loading; the tests expect the record's own size, proving the added
  // byte was left unread.
  if (end) *end = in->FileTell();
  in->FileClose();
  return ok;
}

// An entity with nodes "Root" (index 0) and "Tip" (index 2), a gap at 1, a group with
// "Walk" (30 frames) and an agent whose state is 3 bytes.
struct StateScene {
  // `agentRead` sets how many bytes the test agent takes on load; it saves 3 bytes.
  explicit StateScene(uint32_t agentRead = 3) {
    group = NewScripts(nullptr, "G");
    AddScript(group, "Walk");
    e = NewEntity();
    e->EntityAddScriptGroup(group, nullptr);
    e->EntitySetNode(0, NewNode("Root"));
    e->EntitySetNode(2, NewNode("Tip"));
    agent = new CEntTestAgent(3, agentRead);
    e->EntitySetAgent(agent);
  }
  ~StateScene() {
    delete e;
    delete group;
  }
  ROrbScripts* group;
  ROrbEntity* e;
  CEntTestAgent* agent;
};

TEST(EntityState, GoldenRecordAndRoundTrip) {
  StateScene s;
  const VAxes3 turned(VVec3(0, 1, 0), VVec3(-1, 0, 0), VVec3(0, 0, 1));
  s.e->EntityGetNode(0, false)->NodeSetCoords(VCoords3(turned, VVec3(1, 2, 3), VVec3(1, 1, 2)), false);
  s.e->EntitySetFlags(REntEntity::ENTITY_SAVE_NODES | REntEntity::ENTITY_HIDDEN);
  IEntScriptProcess* p = s.e->EntityGetScriptNamed("Walk")->EntScriptSpawnProcess(s.e);
  p->EntScriptProcessSetFrame(15.0f);
  p->EntScriptProcessSetBlend(0.75f);
  p->EntScriptProcessSetBlendTime(0.25f);
  p->EntScriptProcessSetFlags(5);
  p->EntScriptProcessAddNotify(1.5f, "step");
  s.e->EntitySetProcess(0, p, false);

  float q[4];
  ORB_QuatFromAxes(turned, q);
  Record want;
  // Header: version 2, flags 3 (ENTITY_SAVE_NODES | ENTITY_HIDDEN, as the load check below shows),
  // and 3 node places.
  want.U32(2).U32(3).U32(3);
  // Each node is written as its name, origin x, y, z, quaternion x, y, z, w and scale x, y, z.
  want.Text("Root").F32(1).F32(2).F32(3).F32(q[0]).F32(q[1]).F32(q[2]).F32(q[3]).F32(1).F32(1).F32(2);
  want.Text("");  // the missing node 1
  // "Tip" was never moved, so it saves origin 0, the identity quaternion and scale 1.
  want.Text("Tip").F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1).F32(1);
  want.U32(1);
  // One channel: script name, position 0.5 (frame 15 of 30), blend 0.75, blend time 0.25, flags 5,
  // then one notification with its time 1.5 and text.
  want.Text("Walk").F32(0.5f).F32(0.75f).F32(0.25f).U32(5).U32(1).F32(1.5f).Text("step");
  want.Text("");  // no outgoing process
  // The agent block is its size, 3, followed by the agent's own bytes.
  want.U32(3).bytes.insert(want.bytes.end(), {0, 1, 2});
  std::vector<uint8_t> saved = SaveState(s.e);
  EXPECT_EQ(saved, want.bytes);

  // Loaded into a like entity: flags, node placement, the process, the agent.
  StateScene t;
  uint32_t end = 0;
  ASSERT_TRUE(LoadState(t.e, saved, &end));
  EXPECT_EQ(end, saved.size());
  EXPECT_EQ(t.e->EntityGetFlags(), 3u);
  VCoords3 root = t.e->EntityGetNode(0, false)->NodeGetCoords(false);
  EXPECT_NEAR(root.axes[0].y, 1.0f, 1e-6f);
  EXPECT_NEAR(root.axes[1].x, -1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(root.origin.y, 2.0f);
  EXPECT_FLOAT_EQ(root.scale.z, 2.0f);
  IEntScriptProcess* r = t.e->EntityGetProcess(0, false);
  ASSERT_NE(r, nullptr);
  EXPECT_FLOAT_EQ(r->EntScriptProcessGetFrame(), 15.0f);
  EXPECT_FLOAT_EQ(r->EntScriptProcessGetBlend(), 0.75f);
  EXPECT_EQ(r->EntScriptProcessGetFlags(), 5u | 0x40u);
  ASSERT_EQ(r->EntScriptProcessGetNotifyCount(), 1u);
  EXPECT_STREQ(r->EntScriptProcessGetNotifyText(0), "step");
  EXPECT_EQ(t.agent->loaded, (std::vector<uint8_t>{0, 1, 2}));
  // Saving the loaded entity again gives a record of the same size.
  EXPECT_EQ(SaveState(t.e).size(), saved.size());
}

TEST(EntityState, NodesOnlyWithTheirFlagAndVersionOne) {
  StateScene s;
  s.e->EntitySetFlags(REntEntity::ENTITY_HIDDEN);
  std::vector<uint8_t> saved = SaveState(s.e);
  Record head;
  // With only ENTITY_HIDDEN set the flags word is 1, and the node count is 0 although the entity
  // has nodes; only the first four words are compared.
  head.U32(2).U32(1).U32(0).U32(0).U32(3);
  ASSERT_GE(saved.size(), 16u);
  EXPECT_TRUE(std::equal(head.bytes.begin(), head.bytes.begin() + 16, saved.begin()));

  // A version 1 record: no flags, no nodes; the entity keeps both.
  s.e->EntitySetFlags(2);
  s.e->EntityGetNode(2, false)->NodeSetCoords(VCoords3(VAxes3(), VVec3(5, 5, 5), VVec3(1, 1, 1)), false);
  Record v1;
  // Version 1 has no flags and no nodes: one channel whose "Walk" sits at position 0.25 with blend
  // 1, blend time 0, flags 1 and no notifications, then an outgoing "nosuchscript", and finally an
  // empty agent block.
  v1.U32(1).U32(1).Text("Walk").F32(0.25f).F32(1).F32(0).U32(1).U32(0).Text("nosuchscript").F32(0).F32(0).F32(0)
      .U32(0).U32(0).U32(0);
  ASSERT_TRUE(LoadState(s.e, v1.bytes));
  EXPECT_EQ(s.e->EntityGetFlags(), 2u);
  EXPECT_FLOAT_EQ(s.e->EntityGetNode(2, false)->NodeGetCoords(false).origin.x, 5.0f);
  ASSERT_NE(s.e->EntityGetProcess(0, false), nullptr);
  // Position 0.25 of a 30-frame script gives frame 7.5.
  EXPECT_FLOAT_EQ(s.e->EntityGetProcess(0, false)->EntScriptProcessGetFrame(), 7.5f);
  EXPECT_EQ(s.e->EntityGetProcess(0, true), nullptr);  // an unknown script leaves the place empty
}

TEST(EntityState, AgentBlocks) {
  // The agent reads 3 of a 10-byte block: the stream still ends up after the block,
  // and an agent that would read 100 sees only its 10.
  for (uint32_t agentRead : {3u, 100u}) {
    StateScene s(agentRead);
    Record r;
    // Version 2, flags 0, no nodes, no channels, and a 10-byte agent block.
    r.U32(2).U32(0).U32(0).U32(0).U32(10);
    for (uint8_t i = 0; i < 10; ++i) r.bytes.push_back(i);
    uint32_t end = 0;
    ASSERT_TRUE(LoadState(s.e, r.bytes, &end));
    EXPECT_EQ(end, r.bytes.size());
    EXPECT_EQ(s.agent->loadSize, 10u);
    EXPECT_EQ(s.agent->loaded.size(), std::min<size_t>(agentRead, 10));
  }
  // A frame count of 0 saves position 0.
  StateScene s;
  CScript* empty = AddScript(s.group, "Empty", {}, 0.0f);
  IEntScriptProcess* p = empty->EntScriptSpawnProcess(s.e);
  s.e->EntitySetProcess(0, p, false);
  p->EntScriptProcessSetFrame(4.0f);
  std::vector<uint8_t> saved = SaveState(s.e);
  Record want;
  want.U32(2).U32(0).U32(0).U32(1).Text("Empty").F32(0.0f);
  // Only the record's head is compared: version, flags, no nodes, one channel, then "Empty" at
  // position 0 although frame 4 was set.
  EXPECT_TRUE(std::equal(want.bytes.begin(), want.bytes.end(), saved.begin()));
}

TEST(EntityState, DamagedRecordsFail) {
  struct {
    const char* what;
    Record record;
  } cases[] = {
      {"no version", Record()},
      {"version 3", Record().U32(3)},
      {"node count past the end", Record().U32(2).U32(2).U32(0x7FFFFFFF)},
      {"node name past the end", Record().U32(2).U32(2).U32(1)},
      {"channel count past the end", Record().U32(2).U32(0).U32(0).U32(0xFFFFFFFF)},
      {"script name past the end", Record().U32(2).U32(0).U32(0).U32(1).U32(0x41414141)},
      {"notifications past the end",
       Record().U32(2).U32(0).U32(0).U32(1).Text("Walk").F32(0).F32(1).F32(0).U32(1).U32(0x10000000)},
      {"agent block past the end", Record().U32(2).U32(0).U32(0).U32(0).U32(0x1000)},
  };
  for (auto& c : cases) {
    StateScene s;
    // Every case must fail; a count or length running past the data is rejected, not followed.
    EXPECT_FALSE(LoadState(s.e, c.record.bytes)) << c.what;
  }
  ROrbEntity* e = NewEntity();
  // A null file fails both load and save.
  EXPECT_FALSE(e->EntityLoadState(nullptr));
  EXPECT_FALSE(e->EntitySaveState(nullptr));
  delete e;
}

// Parts that write their name into one list when they go.
std::vector<std::string>* gGone = nullptr;
// The exit count of AEntTestCount when the first node is destroyed, or -1 until then.
int gExitsWhenNodesWent = -1;
struct LoggedNode : ROrbBoneHierarchyNode {
  ~LoggedNode() override {
    gGone->push_back("node");
    if (gExitsWhenNodesWent < 0) gExitsWhenNodesWent = AEntTestCount::sCounts.exits;
  }
};
struct LoggedMaterial : ROrbMaterialsMat {
  ~LoggedMaterial() override { gGone->push_back("material"); }
};
struct LoggedAttachment : ROrbEntityAttachment {
  ~LoggedAttachment() override { gGone->push_back("attachment"); }
};
struct LoggedProperty : REntPropertyObject {
  ~LoggedProperty() override { gGone->push_back("property"); }
};

TEST(EntityLife, DestructionOrder) {
  std::vector<std::string> gone;
  gGone = &gone;
  gExitsWhenNodesWent = -1;  // a run of its own, as when the test is repeated
  ROrbScripts* group = NewScripts(nullptr, "G");
  AddScript(group, "Walk");
  ROrbEntity* e = NewEntity();
  e->EntityAddScriptGroup(group, nullptr);
  e->EntityAddProperty("P", new LoggedProperty, 0);
  // The test agent writes "agent" into the same list when it is destroyed.
  e->EntitySetAgent(new CEntTestAgent(0, 0, &gone));
  e->EntitySetAttachment(0, new LoggedAttachment);
  e->EntitySetMaterial(0, new LoggedMaterial);
  LoggedNode* root = new LoggedNode;
  LoggedNode* leaf = new LoggedNode;
  // Leaf is parented to root, so both nodes of a small tree are held by the entity.
  leaf->TreeSetParent(root);
  e->EntitySetNode(0, root);
  e->EntitySetNode(1, leaf);
  // The counts are reset after setup, so only the two processes below add exits.
  AEntTestCount::sCounts.Reset();
  e->EntitySetProcess(0, e->EntityGetScriptNamed("Walk")->EntScriptSpawnProcess(e), false);
  e->EntitySetProcess(0, e->EntityGetScriptNamed("Walk")->EntScriptSpawnProcess(e), true);
  delete e;
  // Both processes' abilities exited before anything else went.
  EXPECT_EQ(gExitsWhenNodesWent, 2);
  // Nodes go first, then the material, the attachment, the agent and finally the property.
  std::vector<std::string> want = {"node", "node", "material", "attachment", "agent", "property"};
  EXPECT_EQ(gone, want);
  gGone = nullptr;
  delete group;
}

}  // namespace
}  // namespace enttest
