#include "platform/mapped_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/scoped_test_folder_testlib.h"

namespace vz {
namespace {

// What the writer puts into its mapping, a reader's mapping of the same file
// shows at once, also after the reader mapped it; a file made anew at the
// path takes the old one's place without touching a reader of the old one.
TEST(MappedFileTest, WritesReachEveryMappingAndANewFileTakesThePathNotTheOldMapping) {
  ScopedTestFolder folder;
  const std::string path = folder.path() + "/shared.bin";
  std::string why;
  auto writer = MappedFile::Create(path, 4096, 0600, &why);
  ASSERT_NE(writer, nullptr) << why;
  EXPECT_EQ(writer->size(), 4096u);
  auto reader = MappedFile::OpenForReading(path, &why);
  ASSERT_NE(reader, nullptr) << why;
  ASSERT_EQ(reader->size(), 4096u);
  EXPECT_EQ(reader->data()[100], 0);
  std::memcpy(writer->data() + 100, "seen", 4);
  EXPECT_EQ(std::memcmp(reader->data() + 100, "seen", 4), 0);
  EXPECT_TRUE(reader->IsFileAt(path));

  auto next = MappedFile::Create(path, 8192, 0600, &why);
  ASSERT_NE(next, nullptr) << why;
  EXPECT_FALSE(reader->IsFileAt(path));
  EXPECT_TRUE(next->IsFileAt(path));
  EXPECT_EQ(std::memcmp(reader->data() + 100, "seen", 4), 0) << "the old mapping stays readable";
  auto again = MappedFile::OpenForReading(path, &why);
  ASSERT_NE(again, nullptr) << why;
  EXPECT_EQ(again->size(), 8192u);
}

TEST(MappedFileTest, NothingToMapIsRefusedWithAReason) {
  ScopedTestFolder folder;
  std::string why;
  EXPECT_EQ(MappedFile::OpenForReading(folder.path() + "/missing", &why), nullptr);
  EXPECT_NE(why.find("missing"), std::string::npos) << why;
  const std::string empty = folder.path() + "/empty";
  std::FILE* file = std::fopen(empty.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_EQ(MappedFile::OpenForReading(empty, &why), nullptr);
  EXPECT_EQ(MappedFile::OpenForReading(folder.path(), &why), nullptr) << "a folder";
  EXPECT_EQ(MappedFile::Create(folder.path() + "/none", 0, 0600, &why), nullptr);
  EXPECT_EQ(MappedFile::Create(folder.path() + "/no/such/folder/file", 16, 0600, &why), nullptr);
}

}  // namespace
}  // namespace vz
