/*
 * Checks the path helpers of Str.h: STR_FilePath for the folder part, STR_FileRoot for the file
 * part, STR_FileExt for the extension, and STR_FileSuggestedExt and STR_FileForcedExt for adding
 * or replacing it. Backslash and slash both separate folders, and a letter followed by a colon
 * counts as a drive. Each result is compared at once, and a null path gives null, except for
 * STR_FileExt, which gives an empty string.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Core/Str.h"

using namespace TRV;

// keepSlash keeps the folder's trailing separator. A drive with no separator, as in "C:b", gives
// "C:\\" with it and "C:\\." without it; a digit before the colon is no drive, so "1:b" has no
// folder.
TEST(StrFilePath, Cases) {
  const struct {
    const char* path;
    bool keepSlash;
    const char* folder;
  } cases[] = {
      {"C:\\a\\b.txt", true, "C:\\a\\"}, {"C:\\a\\b.txt", false, "C:\\a"}, {"C:b", false, "C:\\."},
      {"C:b", true, "C:\\"},             {"b.txt", false, ""},              {"b.txt", true, ""},
      {"/usr/lib/x.so", true, "/usr/lib/"}, {"a/b\\c", false, "a/b"},     {"\\x", false, ""},
      {"1:b", false, ""},
  };
  // The folder ends at the last separator of either kind, so "a/b\\c" gives "a/b".
  for (const auto& c : cases) EXPECT_STREQ(STR_FilePath(c.path, c.keepSlash), c.folder) << c.path;
  EXPECT_EQ(STR_FilePath(nullptr, true), nullptr);
}

// noExtension drops only the last dot and what follows it, so "a/b.c.d" gives "b.c"; a path ending
// in a separator has an empty file part.
TEST(StrFileRoot, Cases) {
  const struct {
    const char* path;
    bool noExtension;
    const char* root;
  } cases[] = {
      {"C:\\a\\b.txt", true, "b"},      {"C:\\a\\b.txt", false, "b.txt"}, {"name", false, "name"},
      {"C:x.y", true, "x"},             {"a.dir/file", true, "file"},     {"a/b.c.d", true, "b.c"},
      {"dir\\", false, ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(STR_FileRoot(c.path, c.noExtension), c.root) << c.path;
  EXPECT_EQ(STR_FileRoot(nullptr, false), nullptr);
}

// Only dots of the file part count: a dot in a folder name is not an extension.
TEST(StrFileExt, Cases) {
  const struct {
    const char* path;
    const char* ext;
  } cases[] = {
      {"a.b\\c", ""}, {"abc", ""}, {"x.orb", "orb"}, {"d.x/f.tar.gz", "gz"}, {"f.", ""}, {"C:f.t", "t"},
  };
  for (const auto& c : cases) EXPECT_STREQ(STR_FileExt(c.path), c.ext) << c.path;
  // The extension is a pointer into the given path just past its dot: for "q.tga" that is path +
  // 2.
  const char* path = "q.tga";
  EXPECT_EQ(STR_FileExt(path), path + 2);
  EXPECT_STREQ(STR_FileExt(static_cast<const char*>(nullptr)), "");
}

// Suggested adds the extension only when the file part has none; forced replaces the one it has,
// and an empty or null extension makes forced just strip it, as "file.x" to "file". The dot in
// "my.dir" belongs to a folder and is never taken as an extension.
TEST(StrFileExtensions, SuggestAndForce) {
  const struct {
    const char* path;
    const char* ext;
    const char* suggested;
    const char* forced;
  } cases[] = {
      {"file", "orb", "file.orb", "file.orb"},
      {"file.txt", "orb", "file.txt", "file.orb"},
      {"C:\\my.dir\\file", "orb", "C:\\my.dir\\file.orb", "C:\\my.dir\\file.orb"},
      {"C:\\my.dir\\file.x", "", "C:\\my.dir\\file.x", "C:\\my.dir\\file"},
      {"a.b/c.d", nullptr, "a.b/c.d", "a.b/c"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(STR_FileSuggestedExt(c.path, c.ext), c.suggested) << c.path;
    EXPECT_STREQ(STR_FileForcedExt(c.path, c.ext), c.forced) << c.path;
  }
  EXPECT_EQ(STR_FileSuggestedExt(nullptr, "x"), nullptr);
  EXPECT_EQ(STR_FileForcedExt(nullptr, "x"), nullptr);
}

// A path of any length is taken apart whole: the folder of a 259-character folder's
// listing pattern is that folder, never its parent.
TEST(StrPathBuffers, LongPathsAreTakenApartWhole) {
  for (size_t length : {258u, 259u, 260u, 261u, 400u, 5000u}) {
    // The folder is "C:\\dir\\" plus enough 'f' characters to reach the given length, around 260
    // and far past it.
    const std::string folder = "C:\\dir\\" + std::string(length - 7, 'f');
    ASSERT_EQ(folder.size(), length);
    const std::string pattern = folder + "\\*.*";
    EXPECT_EQ(STR_FilePath(pattern.c_str(), true), folder + "\\") << length;
    EXPECT_EQ(STR_FilePath(pattern.c_str(), false), folder) << length;
    // The pattern "*.*" is the file part and comes back whole, dot included.
    EXPECT_STREQ(STR_FileRoot(pattern.c_str(), false), "*.*") << length;
    EXPECT_EQ(STR_FileRoot(folder.c_str(), false), std::string(length - 7, 'f')) << length;
    EXPECT_EQ(STR_FileForcedExt(folder.c_str(), "orb"), folder + ".orb") << length;
    EXPECT_EQ(STR_FileSuggestedExt(folder.c_str(), "orb"), folder + ".orb") << length;
    const std::string file = folder + "\\a.tga";
    EXPECT_EQ(STR_FileForcedExt(file.c_str(), nullptr), folder + "\\a") << length;
    EXPECT_EQ(STR_FileSuggestedExt(file.c_str(), "orb"), file) << length;
  }
  // A long result fed back into its own function.
  const std::string deep = std::string(300, 'a') + "\\" + std::string(300, 'b') + "\\c";
  // The inner call gives 300 a's, a backslash and 300 b's; the outer one strips the b folder,
  // leaving the a's alone.
  EXPECT_EQ(STR_FilePath(STR_FilePath(deep.c_str(), false), false), std::string(300, 'a'));
  // A result fed back into its own function.
  EXPECT_STREQ(STR_FileRoot(STR_FileRoot("a\\b\\c.d", false), true), "c");
}
