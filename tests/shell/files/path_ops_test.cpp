/*
 * Tables of paths and exact expected strings pin down normalising, joining, resolving and
 * splitting. Everything is compared as text, so a kept or dropped trailing slash matters.
 */
#include "shell/files/path_ops.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lumaquill::shell {
namespace {

TEST(PathOpsTest, NormalizeAndJoin) {
  struct Case {
    const char* in;
    const char* out;
  } normalize[] = {
      {"", "."},
      {"/", "/"},
      {"//a//b/", "/a/b/"},
      {"/a/./b/../c", "/a/c"},
      {"/../a", "/a"},
      {"a/../..", ".."},
      {"../a/b/..", "../a"},
      {"a/..", "."},
      {"./a/", "a/"},
      {"/a/b/../../..", "/"},
  };
  // A ".." cancels the part before it, is dropped at the root, and is kept when a relative path
  // has nothing left to cancel, so "a/../.." ends as "..".
  for (const Case& c : normalize) EXPECT_EQ(normalize_path(c.in), c.out) << c.in;

  EXPECT_EQ(join_paths({"/data/app", "backgrounds", "a.png"}), "/data/app/backgrounds/a.png");
  EXPECT_EQ(join_paths({"/data/app/", "", "../x"}), "/data/x");
  EXPECT_EQ(join_paths({"a", "/b"}), "a/b");  // a later root does not restart
  EXPECT_EQ(join_paths({}), ".");
  // "/c" discards "/a" and "b", and the slash after "d" goes, though normalize_path would keep it.
  EXPECT_EQ(resolve_paths({"/a", "b", "/c", "d/"}), "/c/d");  // it does for resolve
  EXPECT_EQ(resolve_paths({"x"}), (std::filesystem::current_path() / "x").string());
}

TEST(PathOpsTest, Parts) {
  struct Case {
    const char* path;
    const char* dir;
    const char* base;
    const char* ext;
  } cases[] = {
      {"/a/b/shot.png", "/a/b", "shot.png", ".png"},
      {"/a/b/", "/a", "b", ""},
      {"/a", "/", "a", ""},
      {"/", "/", "", ""},
      {"a", ".", "a", ""},
      {"", ".", "", ""},
      {"/a/.bashrc", "/a", ".bashrc", ""},
      {"/a/v.tar.gz", "/a", "v.tar.gz", ".gz"},
      {"/a/name.", "/a", "name.", "."},
      {"/a/..", "/a", "..", ""},
  };
  // A dot in first place does not start an extension, so ".bashrc" has none, while "name." has
  // ".".
  for (const Case& c : cases) {
    EXPECT_EQ(dirname_of(c.path), c.dir) << c.path;
    EXPECT_EQ(basename_of(c.path), c.base) << c.path;
    EXPECT_EQ(extname_of(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(basename_of("/a/clip.mp4", ".mp4"), "clip");
  EXPECT_EQ(basename_of("/a/.mp4", ".mp4"), ".mp4");  // never to nothing
  EXPECT_EQ(basename_of("/a/clip.mp4", ".png"), "clip.mp4");
}

}  // namespace
}  // namespace lumaquill::shell
