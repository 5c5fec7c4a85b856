/*
 * Unit tests of the bind-map and key-name tables: naming keys and finding keys by name, shifting
 * keys, making maps, binding, translating events into command lines and finding a command's key.
 * The name tests call IN_Init themselves. The fixture's TearDown calls IN_Shutdown, which frees
 * every map, so each fixture test begins with no maps.
 */
#include "View/InBindMap.h"
#include "View/InTracker.h"

#include <gtest/gtest.h>

#include <string>

using namespace TRV;

namespace {

// Modifier bits name in a fixed order, Ctrl (4), Alt (2), Shift (1), so 7 gives "Ctrl Alt Shift".
// A lower-case letter names as its capital: 97 and 65 both give "A". Codes without a name, such as
// 0, 5, 200 or the out-of-range 300, give null even with modifiers.
TEST(InKeyNames, NameForKey) {
  IN_Init();
  struct Case {
    int32_t key;
    uint32_t modifiers;
    const char* name;  // null: none
  } cases[] = {
      {257, 4, "Ctrl MOUSE2"}, {97, 0, "A"},       {65, 0, "A"},        {59, 0, "SEMICOLON"},
      {5, 0, nullptr},         {300, 0, nullptr},  {0, 0, nullptr},     {200, 4, nullptr},
      {141, 7, "Ctrl Alt Shift F4"}, {39, 1, "Shift QUOTE"}, {96, 0, "TILDE"}, {123, 2, "Alt {"},
      {32, 0, "SPACE"},        {'1', 0, "1"},
  };
  for (const Case& c : cases) {
    const char* got = IN_NameForKey(EInKey(c.key), c.modifiers);
    if (!c.name)
      EXPECT_EQ(got, nullptr) << c.key;
    else
      EXPECT_STREQ(got, c.name) << c.key;
  }
}

TEST(InKeyNames, KeyForNameAndShiftedKeys) {
  IN_Init();
  struct Case {
    const char* name;
    int32_t key;
  } names[] = {{"a", 97}, {"A", 97}, {"f4", 141}, {"mouse2", 257}, {"Semicolon", 59},
               {"{", 123}, {"nothing", 0}, {"", 0}, {nullptr, 0}};
  // Look-up ignores case; an unknown, empty or null name gives 0.
  for (const Case& c : names) EXPECT_EQ(IN_KeyForName(c.name), c.key) << (c.name ? c.name : "null");
  struct Shift {
    int32_t key, shifted;
  } shifts[] = {{'a', 'A'}, {'z', 'Z'}, {'1', '!'}, {'2', '@'}, {'0', ')'}, {'\'', '"'},
                {'`', '~'}, {'/', '?'}, {IN_KEY_F1, IN_KEY_F1}, {300, 300}};
  // Letters, digits and punctuation shift as on a US layout. A key with no shifted form, including
  // F1 and the out-of-range 300, comes back unchanged.
  for (const Shift& s : shifts) EXPECT_EQ(IN_GetShiftedKey(EInKey(s.key)), s.shifted) << s.key;
}

SInEvent Event(uint32_t type, int32_t key, uint32_t modifiers) {
  SInEvent e{};
  e.type = type;
  e.key = EInKey(key);
  e.modifiers = modifiers;
  return e;
}

class BindMapTest : public ::testing::Test {
 protected:
  void TearDown() override { IN_Shutdown(); }
};

// Positions start at 1, so 0 means refusal. The same name in any case returns the existing
// position instead of making a second map.
TEST_F(BindMapTest, MapsAreFoundByNameInAnyCase) {
  uint32_t a = IN_MakeBindMap("RenderWindow");
  ASSERT_NE(a, 0u);
  EXPECT_EQ(IN_MakeBindMap("RenderWindow"), a);
  EXPECT_EQ(IN_MakeBindMap("renderwindow"), a);
  EXPECT_NE(IN_MakeBindMap("EntityWindow"), a);
  EXPECT_EQ(IN_MakeBindMap(nullptr), 0u);
}

TEST_F(BindMapTest, EventsTranslateToCommandLines) {
  uint32_t map = IN_MakeBindMap("RenderWindow");
  uint32_t empty = IN_MakeBindMap("Empty");
  ASSERT_TRUE(IN_BindKey(map, IN_KEY_MOUSE1, 0, "CameraRotate"));
  // Bit 8 lies outside the three modifier bits that are kept, so this binds Ctrl F (4), and the
  // Ctrl press below finds it.
  ASSERT_TRUE(IN_BindKey(map, EInKey('f'), IN_MOD_CTRL | 8, "Frame"));  // modifiers & 7
  struct Case {
    uint32_t map;
    SInEvent event;
    const char* line;
  } cases[] = {
      {map, Event(IN_EVENT_MOVE, 0, 0), "MouseMove"},
      {empty, Event(IN_EVENT_MOVE, 0, 0), "MouseMove"},
      {map, Event(IN_EVENT_PRESS, IN_KEY_MOUSE1, 0), "CameraRotate"},
      {map, Event(IN_EVENT_DRAG, IN_KEY_MOUSE1, 0), "CameraRotate_drag"},
      {map, Event(IN_EVENT_RELEASE, IN_KEY_MOUSE1, 0), "CameraRotate_release"},
      {map, Event(IN_EVENT_PRESS, IN_KEY_MOUSE1, IN_MOD_SHIFT), nullptr},
      {map, Event(IN_EVENT_PRESS, 'f', IN_MOD_CTRL), "Frame"},
      {map, Event(IN_EVENT_PRESS, 'f', 0), nullptr},
      {map, Event(5, IN_KEY_MOUSE1, 0), nullptr},
      {map, Event(IN_EVENT_PRESS, 300, 0), nullptr},
      {0, Event(IN_EVENT_MOVE, 0, 0), nullptr},
      {99, Event(IN_EVENT_MOVE, 0, 0), nullptr},
  };
  // A move translates to "MouseMove" in any existing map, even one with no bindings, but not for
  // map 0 or the unused 99. Drags and releases append "_drag" and "_release" to the bound text. An
  // unknown event type (5) or an unbound key gives null.
  for (const Case& c : cases) {
    const char* got = IN_TranslateBindMap(c.map, &c.event);
    if (!c.line)
      EXPECT_EQ(got, nullptr) << c.event.type << " " << c.event.key;
    else
      EXPECT_STREQ(got, c.line);
  }
  EXPECT_EQ(IN_TranslateBindMap(map, nullptr), nullptr);
  // A null command removes the binding, so its press translates to nothing afterwards.
  ASSERT_TRUE(IN_BindKey(map, IN_KEY_MOUSE1, 0, nullptr));  // unbinds
  SInEvent press = Event(IN_EVENT_PRESS, IN_KEY_MOUSE1, 0);
  EXPECT_EQ(IN_TranslateBindMap(map, &press), nullptr);
}

TEST_F(BindMapTest, DeTranslatePrefersTheLowerKey) {
  uint32_t map = IN_MakeBindMap("RenderWindow");
  IN_BindKey(map, IN_KEY_F5, 0, "Refresh");
  IN_BindKey(map, IN_KEY_F4, IN_MOD_CTRL, "refresh");
  EInKey key = IN_KEY_NONE;
  uint32_t modifiers = 0;
  // The match ignores case, and the lowest key wins over the order of binding: F4 was bound after
  // F5 but is the one reported, with Ctrl as 4.
  ASSERT_TRUE(IN_DeTranslateBindMap(map, "REFRESH", &key, &modifiers));
  EXPECT_EQ(key, IN_KEY_F4);
  EXPECT_EQ(modifiers, 4u);
  EXPECT_TRUE(IN_DeTranslateBindMap(map, "Refresh", nullptr, nullptr));
  EXPECT_FALSE(IN_DeTranslateBindMap(map, "Other", &key, &modifiers));
  EXPECT_FALSE(IN_DeTranslateBindMap(map, nullptr, &key, &modifiers));
  EXPECT_FALSE(IN_DeTranslateBindMap(0, "Refresh", &key, &modifiers));
}

// Limits the tables set: the translation buffer, the key range, 128 maps, and maps
// freed by shutdown.
TEST_F(BindMapTest, LimitsAreRefused) {
  uint32_t map = IN_MakeBindMap("RenderWindow");
  // A binding is a command line: with "_release" added it must still run whole.
  const std::string longest(247, 'x'), tooLong(248, 'x');
  std::string words = "w";
  for (int i = 1; i < 32; ++i) words += " w";
  // At 247 characters the released line is 255 long and is accepted; one more character is
  // refused. Likewise a line of 32 words passes and one of 33 is refused.
  ASSERT_TRUE(IN_BindKey(map, IN_KEY_F1, 0, longest.c_str()));
  EXPECT_FALSE(IN_BindKey(map, IN_KEY_F2, 0, tooLong.c_str()));
  EXPECT_TRUE(IN_BindKey(map, IN_KEY_F3, 0, words.c_str()));
  EXPECT_FALSE(IN_BindKey(map, IN_KEY_F4, 0, (words + " w").c_str()));
  SInEvent release = Event(IN_EVENT_RELEASE, IN_KEY_F1, 0);
  EXPECT_EQ(std::string(IN_TranslateBindMap(map, &release)), longest + "_release");
  for (EInKey refused : {IN_KEY_F2, IN_KEY_F4}) {
    SInEvent press = Event(IN_EVENT_PRESS, refused, 0);
    EXPECT_EQ(IN_TranslateBindMap(map, &press), nullptr) << "nothing bound";
  }
  // Keys above the last code, negative keys and map 0 are all refused.
  EXPECT_FALSE(IN_BindKey(map, EInKey(261), 0, "X"));
  EXPECT_FALSE(IN_BindKey(map, EInKey(-1), 0, "X"));
  EXPECT_FALSE(IN_BindKey(0, IN_KEY_F1, 0, "X"));

  uint32_t highest = 0, refused = 0;
  // RenderWindow already holds position 1, so 127 of these 140 names fill positions 2 to 128 and
  // the remaining 13 are refused.
  for (int i = 0; i < 140; ++i) {
    uint32_t index = IN_MakeBindMap(("Map" + std::to_string(i)).c_str());
    if (index == 0)
      ++refused;
    else
      highest = std::max(highest, index);
  }
  EXPECT_EQ(highest, 128u);
  EXPECT_GT(refused, 0u);
  EXPECT_EQ(IN_MakeBindMap("renderWINDOW"), map) << "existing maps are still found";

  // Shutdown frees every map: the old index no longer binds or translates, and the next map made
  // takes position 1 again.
  IN_Shutdown();
  EXPECT_FALSE(IN_BindKey(map, IN_KEY_F1, 0, "X")) << "a freed map";
  EXPECT_EQ(IN_TranslateBindMap(map, &release), nullptr);
  EXPECT_EQ(IN_MakeBindMap("Again"), 1u) << "the first free position is reused";
}

}  // namespace
