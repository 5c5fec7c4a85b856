// The PSA import: the boxes and their filters, the bone-frames data it writes (key
// thresholds, masks, frame records), the scripts it adds or keeps, the rest pose
// and a turn decoded on a skeleton from the PSK import, and the files and
// hierarchies it refuses before the confirmation.
#include "PsaImport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Core/tests/LogCapture.h"
#include "Ent/OrbScripts.h"
#include "ImportTestSupport.h"
#include "Orb/OrbBoneFrames.h"
#include "Orb/OrbBoneHierarchy.h"
#include "Orb/OrbBoneHierarchyNode.h"
#include "Orb/OrbModel.h"
#include "AxisConversion.h"
#include "PskImport.h"

using namespace TRV;
using namespace Meshport;
using meshport_test::Answers;
using meshport_test::ScriptedChooser;
using meshport_test::ShownTexts;
using win32::ScriptedUser;

namespace {

struct Key {
  float pos[3];
  float quat[4];
};
const Key kRest = {{0, 0, 0}, {0, 0, 0, 1}};

// A PSA file: bone records, animations, keys.
struct PsaFixture {
  struct Anim {
    std::string name;
    uint32_t bones;
    float rate;
    uint32_t first, frames;
  };
  uint32_t boneRecords = 3;
  std::vector<Anim> anims;
  std::vector<Key> keys;

  // Appends an animation whose key of bone b in frame f is key(f, b), its frames
  // after the keys so far.
  void Add(const std::string& name, uint32_t bones, uint32_t frames,
           const std::function<Key(uint32_t, uint32_t)>& key = [](uint32_t, uint32_t) { return kRest; },
           float rate = 30.0f) {
    const uint32_t first = bones ? uint32_t((keys.size() + bones - 1) / bones) : 0;
    if (bones) keys.resize(size_t(first) * bones, kRest);
    for (uint32_t f = 0; f < frames; ++f)
      for (uint32_t b = 0; b < bones; ++b) keys.push_back(key(f, b));
    anims.push_back({name, bones, rate, first, frames});
  }
  std::vector<uint8_t> Bytes() const {
    meshport_test::ChunkFileWriter w;
    w.Header("ANIMHEAD", 0);
    w.Header("BONENAMES", boneRecords, 120);
    for (uint32_t i = 0; i < boneRecords; ++i) w.Bone("B" + std::to_string(i), 0, kRest.quat, kRest.pos);
    w.Header("ANIMINFO", uint32_t(anims.size()), 168);
    for (const Anim& a : anims) w.AnimInfo(a.name, a.bones, a.rate, a.first, a.frames);
    w.Header("ANIMKEYS", uint32_t(keys.size()), 32);
    for (const Key& k : keys) w.Key(k.pos, k.quat);
    return w.bytes;
  }
};

using meshport_test::ChainHierarchy;

class PsaImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedUser::Reset();
    file = ws.AddFile("Anim.orb");
  }
  // An empty file and screen for the next row of a table.
  void StartAgain() {
    ws.Clear();
    file = ws.AddFile("Anim.orb");
    ScriptedUser::Reset();
    log.Clear();
  }
  void TearDown() override {
    EXPECT_EQ(ScriptedUser::Pending(), 0u) << "a scripted answer was not asked for";
    EXPECT_EQ(chooser.Pending(), 0u) << "a chosen entry was not asked for";
    ws.Clear();
    ScriptedUser::Reset();
  }

  bool Import(const PsaFixture& psa, const Answers& answers, const char* name = "Hero.psa",
              const char* ability = kApplyBoneFramesClassName) {
    const std::string path = ws.WriteFile(name, psa.Bytes());
    answers.Queue();
    return CreateFromPSA(path.c_str(), file, ability);
  }
  ROrbBoneFramesData* Frames(const char* name) {
    auto* frames = static_cast<ROrbBoneFrames*>(FindObjectInFile(file, name, ROrbBoneFrames::StaticGetClass()));
    return frames ? frames->BoneFramesGetData(false) : nullptr;
  }
  ROrbScriptsData* NewScripts(const char* name) {
    auto* scripts = ImportNew<ROrbScripts>(file, name);
    return scripts->OrbScriptsGetData(false);
  }

  LogCapture log;
  meshport_test::TempWorkspace ws;
  ScriptedChooser chooser;
  ROrbFile* file = nullptr;
};

std::string Confirmation(int add, int replace, int keep) {
  return "The following objects will be added, replaced, or kept as existing:\n\n\tAdd: " + std::to_string(add) +
         " animations\n\tReplace: " + std::to_string(replace) + " animations\n\tKeep: " + std::to_string(keep) +
         " animations\n\nAre you sure you wish to continue?";
}
// `confirmation` with the lines naming animations left out before its question.
std::string WithLeftOut(std::string confirmation, const std::string& lines) {
  confirmation.insert(confirmation.find("\n\nAre you sure") + 1, lines);
  return confirmation;
}

RObject* ParamObject(ROrbScriptsData::SScriptItem* item, const char* name) {
  AClass::IParam* param = item->params.ParamListFindNamed(name);
  AClass::IParamValue* value = param ? param->ParamGetValue(0, false) : nullptr;
  return value ? value->ValueGetObject() : nullptr;
}
float ParamFloat(ROrbScriptsData::SScriptItem* item, const char* name) {
  AClass::IParam* param = item->params.ParamListFindNamed(name);
  AClass::IParamValue* value = param ? param->ParamGetValue(0, false) : nullptr;
  return value ? value->ValueGetFloat() : -1.0f;
}

TEST_F(PsaImportTest, AnimationsAndTheirScripts) {
  ROrbBoneHierarchy* hierarchy = ChainHierarchy(file, "Skeleton", 3);
  ROrbScriptsData* scripts = NewScripts("Moves");
  ROrbScripts* group = scripts->ScriptsGetOwner();
  group->OrbObjClearModified();
  PsaFixture psa;
  psa.Add("Walk", 3, 4, [](uint32_t, uint32_t) { return kRest; }, 24.0f);
  psa.Add("Run", 3, 2);
  chooser.Choose(hierarchy);
  chooser.Choose(group);
  Answers answers;
  answers.prefix = "";
  ASSERT_TRUE(Import(psa, answers));

  ASSERT_EQ(chooser.seen.size(), 2u);
  EXPECT_EQ(chooser.seen[0].caption, "Choose Hierarchy");
  EXPECT_EQ(chooser.seen[0].prompt, "Please select the Bone Hierarchy object that the animations are based on:");
  EXPECT_EQ(chooser.seen[0].current, hierarchy);
  EXPECT_EQ(chooser.seen[0].flags, 8u);
  EXPECT_EQ(chooser.seen[1].caption, "Choose Scripts");
  EXPECT_EQ(chooser.seen[1].current, group);
  EXPECT_EQ(chooser.seen[1].flags, 24u);
  EXPECT_EQ(ShownTexts("Confirm Import"), std::vector<std::string>{Confirmation(2, 0, 0)});

  const char* const names[] = {"Walk", "Run"};
  const float frames[] = {4.0f, 2.0f}, rates[] = {24.0f, 30.0f};
  ASSERT_EQ(scripts->ScriptsGetCount(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(names[i]);
    const std::string objectName = std::string("Hero") + names[i];
    ROrbObject* animation = FindObjectInFile(file, objectName.c_str(), ROrbBoneFrames::StaticGetClass());
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->OrbObjGetAttributes()->AttrTableGetObjectNamed("BoneHierarchy", 0, nullptr), hierarchy);
    EXPECT_EQ(animation->OrbObjGetAttributes()->AttrTableGetFloatNamed("PlayRate", 0, 0.0f), rates[i]);
    ROrbScriptsData::CScript* script = scripts->ScriptsGet(i);
    EXPECT_STREQ(script->EntScriptGetName(), names[i]);
    EXPECT_EQ(script->EntScriptGetFrameRate(), rates[i]);
    EXPECT_EQ(script->EntScriptGetFrameCount(), frames[i]);
    EXPECT_NE(script->EntScriptGetAttributes(), nullptr);
    ASSERT_EQ(script->ScriptGetItemCount(), 1u);
    ROrbScriptsData::SScriptItem* item = script->ScriptGetItem(0);
    EXPECT_STREQ(*item->className, "ApplyBoneFrames");
    EXPECT_EQ(item->abilityClass, RClass::StaticGetClassNamed(kApplyBoneFramesClassName));
    EXPECT_EQ(item->startFrame, 0.0f);
    EXPECT_EQ(item->flags, 0u);
    EXPECT_EQ(ParamObject(item, "BoneFrames"), animation);
    EXPECT_EQ(ParamFloat(item, "RateMultiplier"), 1.0f);
    EXPECT_EQ(script->ScriptGetThreadCount(), 1u);
  }
  EXPECT_TRUE(group->OrbItemGetModified()) << "new scripts must reach the next save";
}

// A new animation whose scripts object has a script of its name already gets no
// second one (it would never be found by its name): the confirmation says so, and
// the other animations get theirs.
TEST_F(PsaImportTest, NoSecondScriptOfANameIsAdded) {
  ROrbBoneHierarchy* hierarchy = ChainHierarchy(file, "Skeleton", 3);
  ROrbScriptsData* scripts = NewScripts("Moves");
  scripts->ScriptsAppend("walk");
  PsaFixture psa;
  psa.Add("Walk", 3, 2);
  psa.Add("Run", 3, 2);
  chooser.Choose(hierarchy);
  chooser.Choose(scripts->ScriptsGetOwner());
  ASSERT_TRUE(Import(psa, Answers()));
  EXPECT_EQ(ShownTexts("Confirm Import"),
            std::vector<std::string>{WithLeftOut(
                Confirmation(2, 0, 0),
                "\tNo script added: 1 new animations whose scripts object has a script of their name already (Walk)\n")});
  ASSERT_EQ(scripts->ScriptsGetCount(), 2u);
  EXPECT_STREQ(scripts->ScriptsGet(0)->EntScriptGetName(), "walk");
  EXPECT_EQ(scripts->ScriptsGet(0)->ScriptGetItemCount(), 0u) << "the script there is left as it was";
  EXPECT_STREQ(scripts->ScriptsGet(1)->EntScriptGetName(), "Run");
  EXPECT_NE(Frames("HeroWalk"), nullptr);
  EXPECT_NE(Frames("HeroRun"), nullptr);
}

TEST_F(PsaImportTest, TheBoxesOfferMatchingHierarchiesAndScriptsObjects) {
  ROrbBoneHierarchy* four = ChainHierarchy(file, "Four", 4);
  ROrbBoneHierarchy* three = ChainHierarchy(file, "Three", 3);
  ROrbScriptsData* scripts = NewScripts("Moves");
  PsaFixture psa;  // 3 bone records
  psa.Add("Walk", 3, 2);
  chooser.Choose(three);
  chooser.Choose(nullptr);  // no scripts object: no scripts
  ASSERT_TRUE(Import(psa, Answers()));
  ASSERT_EQ(chooser.seen.size(), 2u);
  EXPECT_EQ(chooser.seen[0].current, four) << "the first hierarchy of the file is proposed";
  ED_EntryFilter hierarchies = chooser.seen[0].filter, scriptsObjects = chooser.seen[1].filter;
  EXPECT_TRUE(hierarchies(three));
  EXPECT_FALSE(hierarchies(four));
  EXPECT_FALSE(hierarchies(scripts->ScriptsGetOwner()));
  EXPECT_TRUE(scriptsObjects(scripts->ScriptsGetOwner()));
  EXPECT_FALSE(scriptsObjects(three));
  EXPECT_EQ(ShownTexts("Confirm Import"), std::vector<std::string>{Confirmation(1, 0, 0)});
  EXPECT_EQ(file->TreeGetChildCount(), 4u);
}

// Which animations are added, replaced or kept, and what the boxes show.
TEST_F(PsaImportTest, ExistingAnimationsAreKeptOrReplaced) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, RClass*>> existing;
    std::vector<int> chosen;
    std::vector<std::string> entries;
    std::string confirmation;
    // HeroWalk, HeroRun: 1 still the bone frames made before, 0 a new one, -1 none
    // (an object of another type has the name, which no animation takes beside it).
    std::vector<int> sameObject;
  } cases[] = {
      {"names ignore case, classes must match",
       {{"herowalk", ROrbBoneFrames::StaticGetClass()}, {"HeroRun", ROrbModel::StaticGetClass()}},
       {},
       {"HeroWalk"},
       WithLeftOut(Confirmation(0, 0, 1),
                   "\tLeft out: 1 animations of names objects of another type have in the file (Run)\n"),
       {1, -1}},
      {"the second of two chosen",
       {{"HeroWalk", ROrbBoneFrames::StaticGetClass()}, {"HeroRun", ROrbBoneFrames::StaticGetClass()}},
       {1},
       {"HeroWalk", "HeroRun"},
       Confirmation(0, 1, 1),
       {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    ROrbBoneHierarchy* hierarchy = ChainHierarchy(file, "Skeleton", 3);
    std::vector<ROrbObject*> before;
    for (auto [name, objectClass] : c.existing) before.push_back(ImportNewObject(objectClass, file, name));
    PsaFixture psa;
    psa.Add("Walk", 3, 2);
    psa.Add("Run", 3, 2);
    chooser.Choose(hierarchy);
    chooser.Choose(nullptr);
    std::vector<std::string> entries;
    Answers answers;
    answers.replaceBox = true;
    answers.replace = c.chosen;
    answers.replaceEntries = &entries;
    ASSERT_TRUE(Import(psa, answers));
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(ShownTexts("Confirm Import"), std::vector<std::string>{c.confirmation});
    const char* names[] = {"HeroWalk", "HeroRun"};
    for (int i = 0; i < 2; ++i) {
      ROrbObject* now = FindObjectInFile(file, names[i], ROrbBoneFrames::StaticGetClass());
      if (c.sameObject[i] < 0) {
        EXPECT_EQ(now, nullptr) << names[i];
        continue;
      }
      ASSERT_NE(now, nullptr) << names[i];
      EXPECT_EQ(now == before[i], c.sameObject[i] == 1) << names[i];
    }
  }
}

// Keys kept against frame 0: a translation beyond a squared distance of 0.000001,
// a rotation with a component more than 0.001 away; masks with one bit per bone,
// frame records with running totals and their counts in the first word.
TEST_F(PsaImportTest, KeysAreKeptWhereTheyChange) {
  ROrbBoneHierarchy* hierarchy = ChainHierarchy(file, "Skeleton", 9);
  PsaFixture psa;
  psa.boneRecords = 9;
  psa.Add("NoBones", 0, 2);  // frame records only
  psa.Add("Keys", 9, 4, [](uint32_t f, uint32_t b) {
    Key k = kRest;
    if (f == 1 && b == 0) k.pos[0] = k.pos[1] = k.pos[2] = 0.0005f;  // squared distance 0.00000075
    if (f == 1 && b == 8) k.pos[0] = 0.002f;
    if (f == 2 && b == 1) k.quat[0] = k.quat[1] = k.quat[2] = k.quat[3] = 1.0f - 0.0005f;
    if (f == 2 && b == 1) k.quat[0] = k.quat[1] = k.quat[2] = 0.0005f;
    if (f == 3 && b == 8) k.quat[2] = 0.002f;
    return k;
  });
  chooser.Choose(hierarchy);
  chooser.Choose(nullptr);
  ASSERT_TRUE(Import(psa, Answers()));
  // An animation without bones has nothing to play, and is named, not made.
  EXPECT_EQ(ShownTexts("Confirm Import"),
            std::vector<std::string>{
                WithLeftOut(Confirmation(1, 0, 0), "\tLeft out: 1 animations without bones (NoBones)\n")});
  EXPECT_EQ(Frames("HeroNoBones"), nullptr);

  ROrbBoneFramesData* data = Frames("HeroKeys");
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->BoneFramesGetMaskBytes(), 2u);
  EXPECT_STREQ(*data->BoneFramesGetBoneNames()[8], "Node8");
  struct Row {
    uint8_t translate[2], rotate[2];
    uint32_t counts, firstTranslation, firstRotation;
  } rows[] = {
      {{0xFF, 0x01}, {0xFF, 0x01}, 9 | 9 << 8, 0, 0},  // frame 0 keeps every bone
      {{0x00, 0x01}, {0x00, 0x00}, 1, 9, 9},           // bone 8 moved 0.002; bone 0 0.0005 is not kept
      {{0x00, 0x00}, {0x00, 0x00}, 0, 10, 9},          // rotation changes of 0.0005 are not kept
      {{0x00, 0x00}, {0x00, 0x01}, 1 << 8, 10, 9},     // bone 8 turned by 0.002
  };
  ASSERT_EQ(data->BoneFramesGetFrames().GetCount(), 4u);
  for (uint32_t f = 0; f < 4; ++f) {
    SCOPED_TRACE(f);
    for (uint32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(data->BoneFramesGetTranslateMask()[f * 2 + i], rows[f].translate[i]);
      EXPECT_EQ(data->BoneFramesGetRotateMask()[f * 2 + i], rows[f].rotate[i]);
      EXPECT_EQ(data->BoneFramesGetScaleMask()[f * 2 + i], 0);
    }
    const ROrbBoneFramesData::SFrame& record = data->BoneFramesGetFrames()[f];
    EXPECT_EQ(record.reserved, rows[f].counts);
    EXPECT_EQ(record.firstTranslation, rows[f].firstTranslation);
    EXPECT_EQ(record.firstRotation, rows[f].firstRotation);
    EXPECT_EQ(record.firstScale, 0u);
  }
  EXPECT_EQ(data->BoneFramesGetTranslations().GetCount(), 10u);
  EXPECT_EQ(data->BoneFramesGetRotations().GetCount(), 10u * 5);
  EXPECT_TRUE(data->BoneFramesGetScales().IsEmpty());

}

// A scripts object whose file may not be changed (as when source control holds it),
// or whose data cannot be read (as when its stored block is damaged).
class CLockedScripts : public ROrbScripts {
 public:
  bool OrbObjRequestModify() override { return false; }
};
class CUnreadableScripts : public ROrbScripts {
 public:
  ROrbObjectData* OrbObjGetData(bool loadedOnly) override {
    return readable ? ROrbScripts::OrbObjGetData(loadedOnly) : nullptr;
  }
  bool readable = true;
};

// The script notes do not stop the import; no scripts are made.
TEST_F(PsaImportTest, ScriptsAreNotMadeWhenTheyCannotBe) {
  struct Case {
    const char* name;
    const char* ability;
    bool noUpdate;
    enum { PLAIN, LOCKED, UNREADABLE } kind;
    const char* note;
  } cases[] = {
      {"no ability class", "ANoSuchBoneFrames", false, Case::PLAIN,
       "Unable to generate scripts; could not find ApplyBoneFrames ability class"},
      {"PSANoUpdate", kApplyBoneFramesClassName, true, Case::PLAIN,
       "Scripts object has PSANoUpdate attribute, and will not be updated"},
      {"a scripts object that may not change", kApplyBoneFramesClassName, false, Case::LOCKED,
       "Scripts object Moves may not be changed (its file is not checked out), and will not be updated"},
      {"a scripts object that cannot be read", kApplyBoneFramesClassName, false, Case::UNREADABLE,
       "Scripts object Moves cannot be read, and will not be updated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    ROrbBoneHierarchy* hierarchy = ChainHierarchy(file, "Skeleton", 3);
    ROrbScriptsData* scripts = nullptr;
    CUnreadableScripts* unreadable = nullptr;
    if (c.kind != Case::PLAIN) {
      ROrbScripts* made = c.kind == Case::LOCKED ? static_cast<ROrbScripts*>(new CLockedScripts)
                                                 : (unreadable = new CUnreadableScripts);
      made->OrbItemSetParent(file);
      made->OrbItemSetName(COrbRefString("Moves"));
      made->OrbObjInitAttributes();
      scripts = made->OrbScriptsGetData(false);
    } else {
      scripts = NewScripts("Moves");
    }
    ASSERT_NE(scripts, nullptr);
    if (unreadable) unreadable->readable = false;
    if (c.noUpdate) scripts->ScriptsGetOwner()->OrbObjGetAttributes()->AttrTableSetIntNamed("PSANoUpdate", 0, 1);
    PsaFixture psa;
    psa.Add("Walk", 3, 2);
    chooser.Choose(hierarchy);
    chooser.Choose(scripts->ScriptsGetOwner());
    Answers answers;
    answers.okBox = true;
    ASSERT_TRUE(Import(psa, answers, "Hero.psa", c.ability));
    EXPECT_EQ(ShownTexts("Choose Scripts"), std::vector<std::string>{c.note});
    EXPECT_NE(Frames("HeroWalk"), nullptr);
    EXPECT_EQ(scripts->ScriptsGetCount(), 0u);
  }
}

// A hierarchy or scripts object whose stored block was refused holds nothing of
// its file: animations are not built on the one, scripts are not added to the
// other, and the refusal is said by name.
TEST_F(PsaImportTest, NothingIsBuiltOnAnObjectWhoseBlockWasRefused) {
  const struct {
    const char* name;
    const char* refused;  // the object whose entry is made to hold a block no type reads
  } cases[] = {{"a refused hierarchy", "Skeleton"}, {"a refused scripts object", "Moves"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new file each time: the one the case before damaged goes first.
    std::remove((ws.root + "/Anim.orb").c_str());
    StartAgain();
    ChainHierarchy(file, "Skeleton", 3);
    NewScripts("Moves")->ScriptsAppend("Idle", nullptr);
    ASSERT_TRUE(file->OrbFileSave());
    std::vector<uint8_t> bytes;
    {
      std::ifstream in(ws.root + "/Anim.orb", std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The entries (64 bytes: name index at 0, version at 8) after the header's
    // string table (offset 0x14) and object table (offset 0x1C, count 0x18).
    const auto u32 = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24); };
    const auto text = [&](uint32_t index) {
      size_t at = u32(0x14);
      while (index-- > 0) at += std::strlen(reinterpret_cast<const char*>(&bytes[at])) + 1;
      return std::string(reinterpret_cast<const char*>(&bytes[at]));
    };
    bool patched = false;
    for (uint32_t i = 0; i < u32(0x18); ++i) {
      const size_t entry = u32(0x1C) + 64 * size_t(i);
      if (text(u32(entry)) != c.refused) continue;
      bytes[entry + 8] = bytes[entry + 9] = 0xFF;
      patched = true;
    }
    ASSERT_TRUE(patched);
    ws.WriteFile("Anim.orb", bytes);
    ws.Clear();
    file = ws.LoadFile("Anim.orb");
    ASSERT_NE(file, nullptr);
    auto* hierarchy = ObjCast<ROrbBoneHierarchy>(FindObjectInFile(file, "Skeleton", ROrbBoneHierarchy::StaticGetClass()));
    auto* scripts = ObjCast<ROrbScripts>(FindObjectInFile(file, "Moves", ROrbScripts::StaticGetClass()));
    ASSERT_TRUE(hierarchy && scripts);
    ROrbObject* refused = std::string(c.refused) == "Skeleton" ? static_cast<ROrbObject*>(hierarchy) : scripts;
    const std::string refusal = *refused->OrbObjGetDataRefusal();
    ASSERT_NE(refusal, "");
    PsaFixture psa;
    psa.Add("Walk", 3, 2);
    chooser.Choose(hierarchy);
    Answers answers;
    if (refused == hierarchy) {
      answers.confirm = 0;
      EXPECT_FALSE(Import(psa, answers));
      EXPECT_NE(log.Text().find(refusal + "; nothing is imported"), std::string::npos) << log.Text();
      EXPECT_EQ(meshport_test::FileObjects(file),
                (std::vector<std::string>{"OrbBoneHierarchy:Skeleton", "OrbScripts:Moves"}));
      continue;
    }
    chooser.Choose(scripts);
    answers.okBox = true;
    ASSERT_TRUE(Import(psa, answers));
    EXPECT_EQ(ShownTexts("Choose Scripts"), std::vector<std::string>{refusal + "; it will not be updated"});
    EXPECT_NE(Frames("HeroWalk"), nullptr);
    EXPECT_FALSE(scripts->OrbItemGetModified());
  }
}

// A replaced animation hands its scripts to the new object and gets no new one.
TEST_F(PsaImportTest, AReplacedAnimationKeepsItsScripts) {
  ROrbBoneHierarchy* hierarchy = ChainHierarchy(file, "Skeleton", 3);
  ROrbScriptsData* scripts = NewScripts("Moves");
  ROrbObject* old = ImportNew<ROrbBoneFrames>(file, "HeroWalk");
  ROrbScriptsData::CScript* walk = scripts->ScriptsAppend("Walk");
  ROrbScriptsData::SScriptItem* item = walk->ScriptAddItem();
  item->ItemSetClass(ObjCast<AClass>(RClass::StaticGetClassNamed(kApplyBoneFramesClassName)));
  item->params.ParamListFindNamed("BoneFrames")->ParamGetValue(0, true)->ValueSetObject(old);
  PsaFixture psa;
  psa.Add("Walk", 3, 2);
  chooser.Choose(hierarchy);
  chooser.Choose(scripts->ScriptsGetOwner());
  Answers answers;
  answers.replaceBox = true;
  answers.replace = {0};
  ASSERT_TRUE(Import(psa, answers));
  ROrbObject* now = FindObjectInFile(file, "HeroWalk", ROrbBoneFrames::StaticGetClass());
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now, old);
  EXPECT_EQ(scripts->ScriptsGetCount(), 1u);
  EXPECT_EQ(ParamObject(item, "BoneFrames"), now);
}

bool NearFrame(const VCoords3& c, const VAxes3& axes, const VVec3& origin, float eps) {
  auto near = [eps](const VVec3& a, const VVec3& b) {
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
  };
  return near(c.axes.x, axes.x) && near(c.axes.y, axes.y) && near(c.axes.z, axes.z) && near(c.origin, origin);
}

// On a skeleton from the PSK import: frame 0 in the rest pose stores no change, a
// quarter turn of bone 1 about the file's z decodes to the same turn in studio
// axes; both survive a save and reload, with the script that plays them.
TEST_F(PsaImportTest, RestPoseAndATurnOnAnImportedSkeleton) {
  meshport_test::PskFixture mesh = meshport_test::SmallPsk();
  mesh.ChainOfBones(3);
  mesh.weights.clear();
  Answers meshAnswers;
  meshAnswers.prefix = "Hero";
  const std::string meshPath = ws.WriteFile("Hero.psk", mesh.Bytes());
  meshAnswers.Queue();
  ASSERT_TRUE(CreateFromPSK(meshPath.c_str(), file));
  auto* hierarchy = FindObjectInFile(file, "HeroHierarchy", ROrbBoneHierarchy::StaticGetClass());
  auto* group = FindObjectInFile(file, "HeroScripts", ROrbScripts::StaticGetClass());
  ASSERT_TRUE(hierarchy && group);

  const float s = std::sqrt(0.5f);
  PsaFixture psa;
  psa.Add("Turn", 3, 2, [s](uint32_t f, uint32_t b) {
    Key k = {{b ? 1.0f : 0.0f, 0, 0}, {0, 0, 0, 1}};
    if (f == 1 && b == 1) k = {{1, 0, 0}, {0, 0, s, s}};
    return k;
  });
  chooser.Choose(hierarchy);
  chooser.Choose(group);
  ScriptedUser::Reset();
  ASSERT_TRUE(Import(psa, Answers()));

  const VAxes3 identity;
  const VAxes3 turned(VVec3(0, 0, 1), VVec3(0, 1, 0), VVec3(-1, 0, 0));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "reloaded" : "imported");
    ROrbBoneFramesData* data = Frames("HeroTurn");
    ASSERT_NE(data, nullptr);
    VCoords3 bones[3];
    ASSERT_TRUE(data->BoneFramesDecode(0, bones, 3));
    for (int b = 0; b < 3; ++b) EXPECT_TRUE(NearFrame(bones[b], identity, VVec3(0, 0, 0), 1e-3f)) << "bone " << b;
    EXPECT_EQ(data->BoneFramesGetFrames()[1].reserved, 1u << 8) << "frame 1 keeps bone 1's rotation only";
    ASSERT_TRUE(data->BoneFramesDecode(1, bones, 3));
    EXPECT_TRUE(NearFrame(bones[1], turned, VVec3(0, 0, 0), 2e-3f))
        << bones[1].axes.x.x << " " << bones[1].axes.x.y << " " << bones[1].axes.x.z;
    EXPECT_TRUE(NearFrame(bones[2], identity, VVec3(0, 0, 0), 1e-6f));
    auto* scripts = static_cast<ROrbScripts*>(FindObjectInFile(file, "HeroScripts", ROrbScripts::StaticGetClass()));
    ASSERT_EQ(scripts->OrbScriptsGetData()->ScriptsGetCount(), 1u);
    EXPECT_EQ(ParamObject(scripts->OrbScriptsGetData()->ScriptsGet(0)->ScriptGetItem(0), "BoneFrames"),
              FindObjectInFile(file, "HeroTurn", ROrbBoneFrames::StaticGetClass()));
    if (pass == 0) {
      ASSERT_TRUE(file->OrbFileSave());
      ws.Clear();
      file = ws.LoadFile("Anim.orb");
      ASSERT_NE(file, nullptr);
    }
  }
}

// An animation's bone frames worked out the plain way: every bone composed with each
// of its ancestors, then taken relative to its parent and to its node's rest frame.
struct SPlainFrames {
  std::vector<uint8_t> translateMask, rotateMask;
  std::vector<uint32_t> records;  // per frame: counts word, first translation, first rotation, first scale
  std::vector<VVec3> translations;
  std::vector<uint8_t> rotations;
};

SPlainFrames PlainFrames(const SPsaFile& psa, const SPsaAnimInfo& anim, ROrbBoneHierarchy* hierarchy) {
  const uint32_t n = anim.boneCount, maskBytes = n ? (n - 1) / 8 + 1 : 0;
  std::vector<ROrbBoneHierarchyNode*> node(n);
  std::vector<int64_t> parent(n, -1);
  for (uint32_t b = 0; b < n; ++b) {
    node[b] = hierarchy->HierGetData(false)->HierGetNode(b);
    REntNode* up = node[b] ? node[b]->TreeGetParent() : nullptr;
    if (up && up->NodeGetIndex() < n) parent[b] = up->NodeGetIndex();
  }
  SPlainFrames r;
  r.translateMask.assign(size_t(anim.frameCount) * maskBytes, 0);
  r.rotateMask = r.translateMask;
  auto key = [&](uint32_t f, uint32_t b) -> const SPsaKey& { return psa.keys[(anim.firstFrame + f) * n + b]; };
  for (uint32_t f = 0; f < anim.frameCount; ++f) {
    std::vector<VCoords3> local(n), studio(n);
    for (uint32_t b = 0; b < n; ++b) {
      VAxes3 axes = AxesFromQuat(key(f, b).quat);
      if (b == 0) axes = VAxes3(VVec3(axes.x.x, axes.y.x, axes.z.x), VVec3(axes.x.y, axes.y.y, axes.z.y),
                                VVec3(axes.x.z, axes.y.z, axes.z.z));
      const float* pos = key(f, b).position;
      local[b] = VCoords3(axes, VVec3(pos[0], pos[1], pos[2]), VVec3(1, 1, 1));
    }
    for (uint32_t b = 0; b < n; ++b) {
      VCoords3 g = local[b];
      for (int64_t p = parent[b]; p >= 0; p = parent[size_t(p)]) g = ComposeCoords(g, local[size_t(p)]);
      studio[b] = UnrealToStudioCoords(ComposeCoords(g, UnrealToStudioAxes()));
    }
    uint32_t kept[2] = {0, 0};
    r.records.insert(r.records.end(), {0, uint32_t(r.translations.size()), uint32_t(r.rotations.size() / 5), 0});
    for (uint32_t b = 0; b < n; ++b) {
      VCoords3 delta = parent[b] < 0 ? studio[b] : RelativeCoords(studio[b], studio[size_t(parent[b])]);
      if (node[b]) delta = RelativeCoords(delta, node[b]->NodeGetCoords(false));
      const SPsaKey &k = key(f, b), &k0 = key(0, b);
      const float dx = k.position[0] - k0.position[0], dy = k.position[1] - k0.position[1],
                  dz = k.position[2] - k0.position[2];
      if (f == 0 || dx * dx + dy * dy + dz * dz > 0.000001f) {
        r.translations.push_back(delta.origin);
        r.translateMask[f * maskBytes + b / 8] |= uint8_t(1u << (b % 8));
        ++kept[0];
      }
      bool turned = f == 0;
      for (int i = 0; i < 4; ++i) turned = turned || !(std::fabs(k.quat[i] - k0.quat[i]) <= 0.001f);
      if (turned) {
        float q[4];
        uint8_t packed[5];
        QuatFromAxes(delta.axes, q);
        PackQuat5(q, packed);
        r.rotations.insert(r.rotations.end(), packed, packed + 5);
        r.rotateMask[f * maskBytes + b / 8] |= uint8_t(1u << (b % 8));
        ++kept[1];
      }
    }
    r.records[size_t(f) * 4] = kept[0] | kept[1] << 8;
  }
  return r;
}

// Random animations on random skeletons (rest frames turned, moved and scaled; some
// parents outside the animation's bones) store exactly what the plain working gives.
TEST_F(PsaImportTest, RandomAnimationsStoreThePlainFrames) {
  std::mt19937 rng(58);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const uint32_t kNodes = 20;
  ROrbBoneHierarchy* hierarchy = ChainHierarchy(file, "Skeleton", kNodes);
  for (uint32_t i = 0; i < kNodes; ++i) {
    auto* node = static_cast<ROrbBoneHierarchyNode*>(hierarchy->HierGetNode(i));
    float q[4] = {unit(rng), unit(rng), unit(rng), unit(rng)};
    const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (float& c : q) c /= len;
    const VVec3 scale = i % 3 ? VVec3(1, 1, 1) : VVec3(1.5f + unit(rng), 1.0f, 0.75f);
    node->NodeSetCoords(VCoords3(AxesFromQuat(q), VVec3(4 * unit(rng), 4 * unit(rng), 4 * unit(rng)), scale), false);
    // Parents before children, but for nodes 3 and 10, whose parent is one of the
    // last three, whose parents are among the first three (no cycle).
    const uint32_t up = i >= kNodes - 3 ? rng() % 3 : i % 7 == 3 ? kNodes - 1 - rng() % 3 : i ? rng() % i : 0;
    node->TreeSetParent(i && up != i ? hierarchy->HierGetNode(up) : nullptr, false);
  }
  PsaFixture psa;
  psa.boneRecords = kNodes;
  // Every animation moves the whole skeleton (one of another bone count is left
  // out); they differ in their keys.
  const uint32_t bones[] = {kNodes, kNodes, kNodes, kNodes};
  for (uint32_t a = 0; a < 4; ++a)
    psa.Add("Anim" + std::to_string(a), bones[a], 12, [&](uint32_t f, uint32_t b) {
      Key k = {{3 * unit(rng), 3 * unit(rng), 3 * unit(rng)}, {unit(rng), unit(rng), unit(rng), unit(rng)}};
      if (f > 0 && (b + a) % 3 == 0) k = psa.keys[psa.keys.size() - size_t(f) * bones[a]];  // frame 0's key
      if (f > 0 && (b + a) % 3 == 1) std::memcpy(k.pos, psa.keys[psa.keys.size() - size_t(f) * bones[a]].pos, 12);
      return k;
    });
  chooser.Choose(hierarchy);
  chooser.Choose(nullptr);
  ASSERT_TRUE(Import(psa, Answers()));
  SPsaFile read;  // the keys in studio axes, as the import takes them
  ASSERT_TRUE(PsaFileRead(ws.WriteFile("Copy.psa", psa.Bytes()).c_str(), read));
  ASSERT_EQ(read.animations.GetCount(), 4u);
  for (const SPsaAnimInfo& anim : read.animations) {
    SCOPED_TRACE(anim.firstFrame);
    const SPlainFrames want = PlainFrames(read, anim, hierarchy);
    ROrbBoneFramesData* data = Frames(("Hero" + ChunkName(anim.name)).c_str());
    ASSERT_NE(data, nullptr);
    auto bytes = [](const auto& array) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(array.GetData());
      return std::vector<uint8_t>(p, p + size_t(array.GetCount()) * sizeof(*array.GetData()));
    };
    auto wantBytes = [](const auto& v) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(v.data());
      return std::vector<uint8_t>(p, p + v.size() * sizeof(v[0]));
    };
    EXPECT_EQ(bytes(data->BoneFramesGetTranslations()), wantBytes(want.translations));
    EXPECT_EQ(bytes(data->BoneFramesGetRotations()), want.rotations);
    EXPECT_EQ(bytes(data->BoneFramesGetTranslateMask()), want.translateMask);
    EXPECT_EQ(bytes(data->BoneFramesGetRotateMask()), want.rotateMask);
    EXPECT_EQ(bytes(data->BoneFramesGetFrames()), wantBytes(want.records));
    if (anim.boneCount == 1) continue;
    EXPECT_GT(want.translations.size(), anim.boneCount) << "later frames keep some keys";
    EXPECT_LT(want.rotations.size(), size_t(anim.frameCount) * anim.boneCount * 5) << "and leave some out";
  }
}

// Files and hierarchies refused before the confirmation, and an animation left out.
TEST_F(PsaImportTest, RefusesWhatItCannotImport) {
  struct Case {
    const char* name;
    std::function<void(PsaFixture&)> make;
    bool cycle;             // the chosen hierarchy's nodes form a cycle
    int boxes;              // 0: none, 1: up to the hierarchy box, 2: all
    bool result;
    const char* warning;
    std::vector<const char*> made;
  } cases[] = {
      {"keys beyond the key chunk",
       [](PsaFixture& p) {
         p.Add("Walk", 3, 2);
         p.anims[0].frames = 3;
       },
       false, 0, false, "animation Walk reaches key 9 of only 6 keys", {}},
      {"a hierarchy cycle", [](PsaFixture& p) { p.Add("Walk", 3, 2); }, true, 1, false,
       "hierarchy Skeleton has a circular chain of parents", {}},
      {"256 bones left out",
       [](PsaFixture& p) {
         p.Add("Big", 256, 1);
         p.Add("Walk", 3, 2);
       },
       false, 2, true, "animation Big has 256 bones; at most 255 can be imported, it is left out", {"HeroWalk"}},
      // Eleven animations on one range of 100,000 keys (a 3 MB file) would build
      // from 1.1 million keys.
      {"animations sharing keys past the limit",
       [](PsaFixture& p) {
         p.boneRecords = 1;
         p.Add("Walk", 1, 100000);
         for (int k = 0; k < 10; ++k) {
           p.anims.push_back(p.anims[0]);
           p.anims.back().name = "Walk" + std::to_string(k);
         }
       },
       false, 0, false,
       "Hero.psa: the animations build from 1100000 keys together, more than the 1048576 allowed for a file of "
       "100000 keys; nothing is imported",
       {}},
      // Sharing within the limit imports.
      {"animations sharing keys within the limit",
       [](PsaFixture& p) {
         p.Add("Walk", 3, 2);
         p.anims.push_back(p.anims[0]);
         p.anims[1].name = "Run";
       },
       false, 2, true, nullptr, {"HeroWalk", "HeroRun"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    ROrbBoneHierarchy* hierarchy = ChainHierarchy(file, "Skeleton", 3);
    if (c.cycle) hierarchy->HierGetNode(0)->TreeSetParent(hierarchy->HierGetNode(2), false);
    PsaFixture psa;
    c.make(psa);
    if (c.boxes >= 1) chooser.Choose(hierarchy);
    if (c.boxes >= 2) chooser.Choose(nullptr);
    Answers answers;
    answers.prefixBox = c.boxes >= 1;
    answers.confirm = c.boxes >= 2 ? IDYES : 0;
    EXPECT_EQ(Import(psa, answers), c.result);
    if (c.warning) EXPECT_NE(log.Text().find(c.warning), std::string::npos) << log.Text();
    std::vector<std::string> expected = {"OrbBoneHierarchy:Skeleton"};
    for (const char* name : c.made) expected.push_back(std::string("OrbBoneFrames:") + name);
    EXPECT_EQ(meshport_test::FileObjects(file), expected);
    if (c.cycle) hierarchy->HierGetNode(0)->TreeSetParent(nullptr, false);
  }
}

// One bone limit for the mesh and its animations: a skeleton the PSK import takes,
// the PSA import animates; one past it both refuse before any box, naming the
// limit, with nothing changed.
TEST_F(PsaImportTest, ASkeletonImportsAsAMeshExactlyWhenItsAnimationsDo) {
  struct Case {
    uint32_t bones;
    const char* refusal;  // null: imported
  } cases[] = {
      {255, nullptr},
      {256, "the bones chunk holds 256 records; at most 255 can be imported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bones) + " bones");
    StartAgain();
    ImportTakeRefusal();
    meshport_test::PskFixture mesh = meshport_test::SmallPsk();
    mesh.ChainOfBones(c.bones);
    mesh.weights.clear();
    Answers meshAnswers;
    meshAnswers.prefix = "Hero";
    if (c.refusal) meshAnswers.prefixBox = false, meshAnswers.confirm = 0;
    meshAnswers.Queue();
    EXPECT_EQ(CreateFromPSK(ws.WriteFile("Hero.psk", mesh.Bytes()).c_str(), file), !c.refusal);
    ROrbObject* hierarchy = FindObjectInFile(file, "HeroHierarchy", ROrbBoneHierarchy::StaticGetClass());
    if (c.refusal) {
      EXPECT_NE(ImportTakeRefusal().find(c.refusal), std::string::npos);
      EXPECT_EQ(file->TreeGetChildCount(), 0u);
      hierarchy = ChainHierarchy(file, "Skeleton", c.bones);  // the same skeleton made another way
    }
    ASSERT_NE(hierarchy, nullptr);

    PsaFixture psa;
    psa.boneRecords = c.bones;
    psa.Add("Walk", c.bones, 2, [](uint32_t f, uint32_t b) {
      Key k = kRest;
      k.pos[0] = float(f + b);
      return k;
    });
    const uint32_t before = file->TreeGetChildCount();
    if (!c.refusal) {
      chooser.Choose(hierarchy);
      chooser.Choose(nullptr);
    }
    Answers answers;
    if (c.refusal) answers.prefixBox = false, answers.confirm = 0;
    ScriptedUser::Reset();
    EXPECT_EQ(Import(psa, answers), !c.refusal);
    if (c.refusal) {
      EXPECT_NE(ImportTakeRefusal().find(c.refusal), std::string::npos);
      EXPECT_EQ(file->TreeGetChildCount(), before);
      EXPECT_TRUE(ShownTexts("Confirm Import").empty());
      continue;
    }
    EXPECT_EQ(ShownTexts("Confirm Import"), std::vector<std::string>{Confirmation(1, 0, 0)});
    ROrbBoneFramesData* data = Frames("HeroWalk");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->BoneFramesGetFrames().GetCount(), 2u);
    // The first frame keeps a translation and a rotation of every bone, and counts them.
    EXPECT_EQ(data->BoneFramesGetFrames()[0].reserved, c.bones | c.bones << 8);
    EXPECT_EQ(data->BoneFramesGetFrames()[1].reserved, c.bones);
    EXPECT_EQ(data->BoneFramesGetTranslations().GetCount(), 2 * c.bones);
  }
}

// Animations left out for their bones are named in the confirmation; a file whose
// every animation is left out is refused before any box.
TEST_F(PsaImportTest, AnimationsLeftOutAreNamedInTheConfirmation) {
  struct Case {
    const char* name;
    int big;  // animations of 256 bones, named Big0, Big1, ...
    bool walk;
    const char* leftOutLine;  // null: refused
  } cases[] = {
      {"one left out", 1, true, "\tLeft out: 1 animations of more than 255 bones (Big0)\n"},
      {"ten left out", 10, true,
       "\tLeft out: 10 animations of more than 255 bones (Big0, Big1, Big2, Big3, Big4, Big5, Big6, Big7, and 2 "
       "more)\n"},
      {"every one left out", 2, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAgain();
    ImportTakeRefusal();
    ROrbBoneHierarchy* hierarchy = ChainHierarchy(file, "Skeleton", 3);
    PsaFixture psa;
    for (int i = 0; i < c.big; ++i) psa.Add("Big" + std::to_string(i), 256, 1);
    if (c.walk) psa.Add("Walk", 3, 2);
    Answers answers;
    if (c.leftOutLine) {
      chooser.Choose(hierarchy);
      chooser.Choose(nullptr);
    } else {
      answers.prefixBox = false;
      answers.confirm = 0;
    }
    EXPECT_EQ(Import(psa, answers), c.leftOutLine != nullptr);
    std::vector<std::string> expected = {"OrbBoneHierarchy:Skeleton"};
    if (!c.leftOutLine) {
      EXPECT_NE(ImportTakeRefusal().find("every animation has more than the 255 bones an animation can have; "
                                         "nothing is imported"),
                std::string::npos);
      EXPECT_EQ(meshport_test::FileObjects(file), expected);
      continue;
    }
    std::string want = Confirmation(1, 0, 0);
    want.insert(want.find("\n\nAre you sure") + 1, c.leftOutLine);
    EXPECT_EQ(ShownTexts("Confirm Import"), std::vector<std::string>{want});
    expected.push_back("OrbBoneFrames:HeroWalk");
    EXPECT_EQ(meshport_test::FileObjects(file), expected);
  }
}

// Animations whose counts disagree with the skeleton, or which would give a second
// object of one name, are never made: each is named in "Confirm Import" with why,
// and a file of nothing else is refused before any box. No import leaves two
// objects of one name in the file.
TEST_F(PsaImportTest, AnimationsThatDisagreeWithTheSkeletonOrRepeatANameAreLeftOutByName) {
  struct Anim {
    const char* name;
    uint32_t bones, frames;
  };
  struct Case {
    const char* what;
    std::vector<Anim> anims;
    const char* leftOutLines;  // in the confirmation; null: the file is refused
    const char* refusal;       // the reason of a refused file
    std::vector<const char*> made;
  } cases[] = {
      {"one bone against two", {{"Walk", 2, 3}, {"Short", 1, 3}},
       "\tLeft out: 1 animations whose bone count is not the skeleton's 2 (Short)\n", nullptr, {"HWalk"}},
      {"five bones against two", {{"Long", 5, 3}, {"Walk", 2, 3}},
       "\tLeft out: 1 animations whose bone count is not the skeleton's 2 (Long)\n", nullptr, {"HWalk"}},
      {"no bones", {{"Walk", 2, 3}, {"Still", 0, 3}}, "\tLeft out: 1 animations without bones (Still)\n", nullptr,
       {"HWalk"}},
      {"no frames", {{"Walk", 2, 3}, {"Blink", 2, 0}}, "\tLeft out: 1 animations without frames (Blink)\n", nullptr,
       {"HWalk"}},
      {"two animations of one name", {{"Walk", 2, 3}, {"Run", 2, 2}, {"walk", 2, 2}},
       "\tLeft out: 1 animations of the name of an animation before them (walk)\n", nullptr, {"HWalk", "HRun"}},
      {"a name no object may have", {{"Walk", 2, 3}, {"Left/Right", 2, 2}},
       "\tLeft out: 1 animations of names no object may have (Left/Right)\n", nullptr, {"HWalk"}},
      {"several reasons, each on its line", {{"Walk", 2, 3}, {"Short", 1, 3}, {"Blink", 2, 0}, {"WALK", 2, 1}},
       "\tLeft out: 1 animations whose bone count is not the skeleton's 2 (Short)\n"
       "\tLeft out: 1 animations without frames (Blink)\n"
       "\tLeft out: 1 animations of the name of an animation before them (WALK)\n",
       nullptr, {"HWalk"}},
      {"nothing but disagreeing animations", {{"Short", 1, 3}, {"Blink", 2, 0}}, nullptr,
       "no animation of the file can be imported (1 whose bone count is not the skeleton's 2, 1 without frames); "
       "nothing is imported",
       {}},
      {"no animations at all", {}, nullptr, "the file holds no animations; nothing is imported", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartAgain();
    ImportTakeRefusal();
    ROrbBoneHierarchy* hierarchy = ChainHierarchy(file, "Skeleton", 2);
    PsaFixture psa;
    psa.boneRecords = 2;
    for (const Anim& a : c.anims) psa.Add(a.name, a.bones, a.frames);
    Answers answers;
    answers.prefix = "H";
    if (c.leftOutLines) {
      chooser.Choose(hierarchy);
      chooser.Choose(nullptr);
    } else {
      answers.prefixBox = false;
      answers.confirm = 0;
    }
    EXPECT_EQ(Import(psa, answers), c.leftOutLines != nullptr);
    std::vector<std::string> expected = {"OrbBoneHierarchy:Skeleton"};
    for (const char* name : c.made) expected.push_back(std::string("OrbBoneFrames:") + name);
    EXPECT_EQ(meshport_test::FileObjects(file), expected);
    if (!c.leftOutLines) {
      EXPECT_NE(ImportTakeRefusal().find(c.refusal), std::string::npos);
      EXPECT_TRUE(ShownTexts("Confirm Import").empty());
      continue;
    }
    EXPECT_EQ(ShownTexts("Confirm Import"),
              std::vector<std::string>{WithLeftOut(Confirmation(int(c.made.size()), 0, 0), c.leftOutLines)});
  }
}

// The ways out before the build; a cancelled prefix box is not one of them.
TEST_F(PsaImportTest, StopsWhenAChoiceIsCancelled) {
  ROrbBoneHierarchy* hierarchy = ChainHierarchy(file, "Skeleton", 3);
  ImportNew<ROrbBoneFrames>(file, "HeroWalk");
  PsaFixture psa;
  psa.Add("Walk", 3, 2);
  psa.Add("Run", 3, 2);

  Answers noHierarchy, cancelReplace, answerNo;
  noHierarchy.confirm = 0;
  cancelReplace.replaceBox = answerNo.replaceBox = true;
  cancelReplace.cancelReplace = true;
  cancelReplace.confirm = 0;
  answerNo.confirm = IDNO;
  for (const Answers* answers : {&noHierarchy, &cancelReplace, &answerNo}) {
    if (answers == &noHierarchy) {
      chooser.Cancel();
    } else {
      chooser.Choose(hierarchy);
      chooser.Choose(nullptr);
    }
    EXPECT_FALSE(Import(psa, *answers));
    EXPECT_EQ(file->TreeGetChildCount(), 2u);
  }

  chooser.Choose(hierarchy);
  chooser.Choose(nullptr);
  Answers cancelPrefix;
  cancelPrefix.prefix = nullptr;  // keeps the default, Hero
  cancelPrefix.replaceBox = true;
  EXPECT_TRUE(Import(psa, cancelPrefix));
  EXPECT_NE(Frames("HeroRun"), nullptr);
}

}  // namespace
