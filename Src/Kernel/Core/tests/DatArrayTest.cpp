/*
 * Tests the growable array and string containers: how capacity grows and shrinks, how removal
 * shifts the tail, how elements with constructors and destructors are built and destroyed with
 * their slots, and how strings treat empty, self-referencing and long formatted texts. Tracked
 * counts live instances so that each test can check that every slot's object is built and
 * destroyed exactly once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/DatArray.h"
#include "Core/DatString.h"

using namespace TRV;

// The capacities fit a rule in which a needed count n grows the block to n + n/4 + 32: 1 gives 33,
// 34 gives 74, 75 gives 125.
TEST(DatArray, GrowthFollowsTheMarginRule) {
  TDatArray<uint32_t> array;
  EXPECT_EQ(array.GetData(), nullptr);
  std::vector<uint32_t> capacities;
  for (uint32_t i = 0; i < 100; ++i) {
    EXPECT_EQ(array.AddItem(i), i);
    if (capacities.empty() || capacities.back() != array.GetCapacity()) capacities.push_back(array.GetCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<uint32_t>{33, 74, 125}));
  EXPECT_EQ(array.GetElementSize(), 4u);
  for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(array[i], i);

  // Add(n) appends n default slots and returns the index of the first, so Add(0) adds nothing and
  // returns the count.
  EXPECT_EQ(array.Add(0), 100u);
  EXPECT_EQ(array.GetCount(), 100u);
  EXPECT_EQ(array.GetCapacity(), 125u);
  EXPECT_EQ(array.Add(30), 100u);  // 130 > 125: 130 + 32 + 32
  EXPECT_EQ(array.GetCapacity(), 194u);
}

TEST(DatArray, RemoveMovesTheTailAndKeepsTheCapacity) {
  TDatArray<int> array;
  for (int i = 0; i < 10; ++i) array.AddItem(i);
  // Remove takes a start and a count; a count of 0 removes nothing, and removing never lowers the
  // capacity.
  array.Remove(3, 0);
  EXPECT_EQ(array.GetCount(), 10u);
  array.Remove(2, 3);
  EXPECT_EQ(array.GetCount(), 7u);
  EXPECT_EQ(array.GetCapacity(), 33u);
  const int expected[] = {0, 1, 5, 6, 7, 8, 9};
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(array[i], expected[i]);
  array.Remove(5, 2);  // the last two: nothing moves
  EXPECT_EQ(array.GetCount(), 5u);
  // From index 3, a count of 100 is cut to the two elements that exist.
  array.Remove(3, 100);  // cut at the count
  EXPECT_EQ(array.GetCount(), 3u);
  array.Remove(7, 1);  // past the end: nothing
  EXPECT_EQ(array.GetCount(), 3u);
}

TEST(DatArray, RemoveItemTakesEveryEqualElement) {
  TDatArray<int> array;
  for (int v : {4, 1, 4, 4, 2, 4}) array.AddItem(v);
  // RemoveItem returns how many equal elements it removed.
  EXPECT_EQ(array.RemoveItem(4), 4u);
  ASSERT_EQ(array.GetCount(), 2u);
  EXPECT_EQ(array[0], 1);
  EXPECT_EQ(array[1], 2);
  EXPECT_EQ(array.RemoveItem(9), 0u);
  // The value may be an element of the array itself.
  array.AddItem(1);
  // array[0] is 1 and is passed by reference; both 1s still go even though removing the first puts
  // 2 into array[0].
  EXPECT_EQ(array.RemoveItem(array[0]), 2u);
  ASSERT_EQ(array.GetCount(), 1u);
  EXPECT_EQ(array[0], 2);
}

TEST(DatArray, FindAndAddUnique) {
  TDatArray<int> array;
  EXPECT_EQ(array.FindItem(3), TDatArray<int>::NotFound);
  // AddUnique returns the index of an equal element if there is one, and only appends otherwise.
  EXPECT_EQ(array.AddUnique(3), 0u);
  EXPECT_EQ(array.AddUnique(5), 1u);
  EXPECT_EQ(array.AddUnique(3), 0u);
  EXPECT_EQ(array.GetCount(), 2u);
  EXPECT_EQ(array.FindItem(5), 1u);
}

TEST(DatArray, ExactSizing) {
  TDatArray<int> array;
  // SetCount sizes the block exactly, up or down.
  array.SetCount(5);
  EXPECT_EQ(array.GetCount(), 5u);
  EXPECT_EQ(array.GetCapacity(), 5u);
  for (int i = 0; i < 5; ++i) array[i] = i * 10;
  array.SetCount(3);
  EXPECT_EQ(array.GetCapacity(), 3u);
  EXPECT_EQ(array[2], 20);
  array.AddItem(7);
  // A full block of 4 grows by the rule to 4 + 1 + 32 = 37; Compact trims it back to the count.
  EXPECT_EQ(array.GetCapacity(), 4u + 1 + 32);
  array.Compact();
  EXPECT_EQ(array.GetCapacity(), 4u);
  EXPECT_EQ(array[3], 7);
  // A count of 0 frees the block; Clear does too and zeroes the capacity.
  array.SetCount(0);
  EXPECT_EQ(array.GetData(), nullptr);
  array.AddZeroed(3);
  EXPECT_EQ(array[0] | array[1] | array[2], 0);
  array.Clear();
  EXPECT_EQ(array.GetData(), nullptr);
  EXPECT_EQ(array.GetCapacity(), 0u);
  TDatArray<int> sized(6);
  EXPECT_EQ(sized.GetCount(), 6u);
  EXPECT_EQ(sized.GetCapacity(), 6u);
}

TEST(DatArray, RawRecordsWithARunTimeElementSize) {
  TDatArray<uint8_t> records;
  // Realloc(12) gives the byte array a 12-byte element size, so indexing steps 12 bytes and byte
  // counts must be whole records: 30 is refused and 36 makes 3.
  records.Realloc(12);
  EXPECT_EQ(records.GetElementSize(), 12u);
  EXPECT_FALSE(records.SetByteCount(30));
  ASSERT_TRUE(records.SetByteCount(36));
  EXPECT_EQ(records.GetCount(), 3u);
  EXPECT_EQ(&records[2], records.GetData() + 24);
  std::memset(records.GetData(), 0x5A, 36);
  // The copy keeps the element size as well as the bytes.
  TDatArray<uint8_t> copy(records);
  EXPECT_EQ(copy.GetElementSize(), 12u);
  ASSERT_EQ(copy.GetCount(), 3u);
  EXPECT_EQ(copy[2], 0x5A);
  EXPECT_EQ(0, std::memcmp(copy.GetData(), records.GetData(), 36));
}

namespace {

// Counts live instances, so that leaks and double destruction show.
struct Tracked {
  static int live;
  int value;
  Tracked() : value(-1) { ++live; }
  explicit Tracked(int v) : value(v) { ++live; }
  Tracked(const Tracked& other) : value(other.value) { ++live; }
  Tracked(Tracked&& other) noexcept : value(other.value) { ++live; }
  Tracked& operator=(const Tracked&) = default;
  Tracked& operator=(Tracked&&) = default;
  ~Tracked() {
    --live;
    // Overwriting the value on destruction makes a read of a destroyed element show -999.
    value = -999;
  }
  bool operator==(const Tracked& other) const { return value == other.value; }
};
int Tracked::live = 0;

}  // namespace

TEST(DatArray, ElementsWithConstructorsLiveAndDieWithTheirSlots) {
  Tracked::live = 0;
  {
    TDatArray<Tracked> array;
    // Add default-constructs its slots, each with value -1.
    EXPECT_EQ(array.Add(3), 0u);
    EXPECT_EQ(Tracked::live, 3);
    EXPECT_EQ(array[1].value, -1);
    for (int i = 0; i < 50; ++i) array.AddItem(Tracked(i));  // moves the block twice
    EXPECT_EQ(Tracked::live, 53);
    EXPECT_EQ(array[52].value, 49);
    // Removing the three default elements destroys them, so the first left is Tracked(0).
    array.Remove(0, 3);
    EXPECT_EQ(Tracked::live, 50);
    EXPECT_EQ(array[0].value, 0);
    // The removed element is one of the 50 others; 7 is matched by value, not by address.
    EXPECT_EQ(array.RemoveItem(Tracked(7)), 1u);
    EXPECT_EQ(Tracked::live, 49);
    // Shrinking to 10 destroys 39 elements; growing to 12 default-constructs two more.
    array.SetCount(10);
    EXPECT_EQ(Tracked::live, 10);
    array.SetCount(12);
    EXPECT_EQ(Tracked::live, 12);
    EXPECT_EQ(array[11].value, -1);
    // After SetCount(12) the block is exactly full, so this append reallocates while its argument
    // still refers into the old block; the copy must read 0, not -999.
    array.AddItem(array[0]);  // an element of the array itself
    EXPECT_EQ(array[12].value, 0);
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST(DatArray, AssignmentDestroysTheOldElementsFirst) {
  Tracked::live = 0;
  {
    TDatArray<Tracked> a, b;
    for (int i = 0; i < 5; ++i) a.AddItem(Tracked(i));
    for (int i = 0; i < 2; ++i) b.AddItem(Tracked(100 + i));
    EXPECT_EQ(Tracked::live, 7);
    // Assignment destroys a's five and copies b's two into an exactly sized block: 7 - 5 + 2 = 4
    // live.
    a = b;
    EXPECT_EQ(Tracked::live, 4);
    ASSERT_EQ(a.GetCount(), 2u);
    EXPECT_EQ(a.GetCapacity(), 2u);
    EXPECT_EQ(a[1].value, 101);
    // Assigning to itself must leave the elements in place.
    a = a;
    EXPECT_EQ(a[0].value, 100);
    // Assigning an empty array frees a's block, leaving only b's two alive.
    a = TDatArray<Tracked>();
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(Tracked::live, 2);
    TDatArray<Tracked> c(b);
    EXPECT_EQ(c.GetCapacity(), 2u);
    EXPECT_EQ(Tracked::live, 4);
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST(DatArray, ArraysOfStringsCopyDeeply) {
  TDatArray<CDatString> names;
  for (int i = 0; i < 40; ++i) names.AddDefault(1);
  names[0] = "zero";
  names[39].Setf("n%d", 39);
  TDatArray<CDatString> copy;
  copy = names;
  names[0] = "changed";
  EXPECT_STREQ(*copy[0], "zero");
  EXPECT_STREQ(*copy[39], "n39");
  EXPECT_STREQ(*copy[1], "");
  // 38 of the 40 were left at their default, and each equals a default string.
  EXPECT_EQ(copy.RemoveItem(CDatString()), 38u);
  EXPECT_EQ(copy.GetCount(), 2u);
}

TEST(DatString, EmptyHoldsNoBlock) {
  const char* cases[] = {"", nullptr};
  for (const char* text : cases) {
    CDatString s("abc");
    // Both an empty text and null release the block, yet *s still gives an empty C string.
    s.Set(text);
    EXPECT_EQ(s.GetData(), nullptr);
    EXPECT_EQ(s.GetLength(), 0u);
    EXPECT_STREQ(*s, "");
  }
  CDatString empty(nullptr);
  EXPECT_EQ(empty.GetCount(), 0u);
}

TEST(DatString, SetSizesExactlyAndAppendGrows) {
  CDatString s;
  // The first append sizes exactly: five characters and a terminator make 6.
  s.Append("hello");
  EXPECT_EQ(s.GetCount(), 6u);
  EXPECT_EQ(s.GetCapacity(), 6u);
  s.Append(", world");
  EXPECT_STREQ(*s, "hello, world");
  EXPECT_EQ(s.GetLength(), 12u);
  // The second append needs 13 and grows by the array rule: 13 + 13/4 + 32 = 48.
  EXPECT_EQ(s.GetCapacity(), 13u + 13 / 4 + 32);
  s.Append(nullptr);
  s.Append("");
  EXPECT_EQ(s.GetLength(), 12u);
  // Set sizes exactly again, shrinking to 2 for "x" and its terminator.
  s.Set("x");
  EXPECT_EQ(s.GetCapacity(), 2u);
  // Texts from inside the string itself.
  s = "abcdef";
  // The text starts inside the string's own block, which Set replaces, yet "cdef" comes out whole.
  s.Set(*s + 2);
  EXPECT_STREQ(*s, "cdef");
  s.Append(*s);
  EXPECT_STREQ(*s, "cdefcdef");
}

TEST(DatString, FormattingAndConcatenation) {
  CDatString s;
  s.Setf("%s_%d", "Item", 4);
  s.Appendf(" [%03u]", 7u);
  EXPECT_STREQ(*s, "Item_4 [007]");
  // The string's own text is an argument to its own Setf.
  s.Setf("%s!", *s);
  EXPECT_STREQ(*s, "Item_4 [007]!");
  CDatString a("left"), b("right");
  EXPECT_STREQ(*(a + b), "leftright");
  EXPECT_STREQ(*(a + "+"), "left+");
  EXPECT_STREQ(*(a + nullptr), "left");
  EXPECT_STREQ(*(CDatString() + CDatString()), "");
  EXPECT_TRUE(a == "left");
  EXPECT_FALSE(a == b);
  CDatString moved(std::move(a));
  EXPECT_STREQ(*moved, "left");
  // The moved-from string reads as empty.
  EXPECT_STREQ(*a, "");
}

// Formatted text is kept whole at any length, around the sizes a fixed buffer
// would have cut it at.
TEST(DatString, FormattedTextIsKeptWhole) {
  // Lengths just below, at and above 4096, and one far beyond, all of which must come back whole.
  for (const size_t length : {size_t(4095), size_t(4096), size_t(4097), size_t(10000)}) {
    SCOPED_TRACE(length);
    const std::string text(length, 'x');
    CDatString s;
    s.Setf("<%s>", text.c_str());
    EXPECT_EQ(size_t(s.GetLength()), length + 2);
    EXPECT_EQ(std::string(*s), "<" + text + ">");
    s.Appendf("%s|", text.c_str());
    EXPECT_EQ(std::string(*s), "<" + text + ">" + text + "|");
  }
}
