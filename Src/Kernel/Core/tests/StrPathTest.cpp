#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Core/Str.h"

using namespace TRV;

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
  for (const auto& c : cases) EXPECT_STREQ(STR_FilePath(c.path, c.keepSlash), c.folder) << c.path;
  EXPECT_EQ(STR_FilePath(nullptr, true), nullptr);
}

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
  const char* path = "q.tga";
  EXPECT_EQ(STR_FileExt(path), path + 2);
  EXPECT_STREQ(STR_FileExt(static_cast<const char*>(nullptr)), "");
}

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

TEST(StrPathBuffers, LongPathsAreCutToTheBuffer) {
  std::string longPath = "C:\\dir\\" + std::string(400, 'f');
  EXPECT_STREQ(STR_FilePath(longPath.c_str(), true), "C:\\dir\\");
  EXPECT_EQ(std::strlen(STR_FileRoot(longPath.c_str(), false)), STR_PATH_SIZE - 1 - 7);
  EXPECT_EQ(std::strlen(STR_FileForcedExt(longPath.c_str(), "orb")), STR_PATH_SIZE - 1);
  EXPECT_EQ(std::strlen(STR_FileSuggestedExt(longPath.c_str(), "orb")), STR_PATH_SIZE - 1);
  std::string exact(STR_PATH_SIZE - 1, 'n');
  EXPECT_STREQ(STR_FileSuggestedExt(exact.c_str(), "orb"), exact.c_str());
  // A result fed back into its own function.
  EXPECT_STREQ(STR_FileRoot(STR_FileRoot("a\\b\\c.d", false), true), "c");
}
