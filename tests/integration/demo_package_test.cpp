// The committed demo package and stand-in CA: made by tools/make_demo_package.py byte for byte,
// and both signatures of the package accepted by xmlsec1 as shipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_paths.h"

namespace kivano {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class DemoPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kivano-demo-package-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  int shell(const std::string& command) {
    return std::system(("cd '" + dir_.string() + "' && (" + command + ") >/dev/null 2>&1").c_str());
  }

  fs::path dir_;
};

TEST_F(DemoPackageTest, ToolRebuildsTheCommittedFilesExactly) {
  const fs::path source = test::sourceDir();
  ASSERT_EQ(
      shell("python3 '" + (source / "tools" / "make_demo_package.py").string() + "' --out-dir out"),
      0);
  for (const char* name : {"KivanoSamsung.wgt", "vd_tizen_dev_public2.crt"}) {
    EXPECT_EQ(readAll(dir_ / "out" / name), readAll(source / "assets" / name)) << name;
  }
}

TEST_F(DemoPackageTest, BothSignaturesVerifyAsShipped) {
  const fs::path source = test::sourceDir();
  const fs::path keys = source / "tools" / "demo-keys";
  ASSERT_EQ(shell("unzip -q '" + (source / "assets" / "KivanoSamsung.wgt").string() + "'"), 0);
  const std::string verify = "xmlsec1 --verify --enabled-reference-uris same-doc,remote ";
  EXPECT_EQ(
      shell(verify + "--trusted-pem '" + (keys / "standin-root.crt").string() + "' signature1.xml"),
      0);
  EXPECT_EQ(shell(verify + "--trusted-pem '" + (keys / "demo-author-ca.crt").string() +
                  "' author-signature.xml"),
            0);
  // The embedded CA certificate is the one the distributor chain names.
  EXPECT_EQ(readAll(source / "assets" / "vd_tizen_dev_public2.crt"),
            readAll(keys / "standin-ca.crt"));
  // A changed file breaks both signatures.
  std::ofstream(dir_ / "index.html", std::ios::app) << " ";
  EXPECT_NE(
      shell(verify + "--trusted-pem '" + (keys / "standin-root.crt").string() + "' signature1.xml"),
      0);
}

// The full-size package that the build makes for benchmarks and the end-to-end install: the real
// package's shape, the same bytes when made again, and both signatures accepted.
TEST_F(DemoPackageTest, FullSizePackageHasTheRealShape) {
  const fs::path source = test::sourceDir();
  const fs::path made = test::fullSizePackagePath();
  const auto size = fs::file_size(made);
  EXPECT_GT(size, 2'300'000u);
  EXPECT_LT(size, 2'500'000u);
  ASSERT_EQ(shell("python3 '" + (source / "tools" / "make_demo_package.py").string() +
                  "' --full-size --out-dir again"),
            0);
  EXPECT_EQ(readAll(dir_ / "again" / "KivanoSamsung.wgt"), readAll(made));

  ASSERT_EQ(shell("unzip -q '" + made.string() + "'"), 0);
  std::size_t entries = 0;
  for (const auto& file : fs::recursive_directory_iterator(dir_)) {
    entries +=
        file.is_regular_file() && !file.path().string().starts_with((dir_ / "again").string());
  }
  EXPECT_EQ(entries, 51u);
  // Scripts and a style sheet that compress, pictures that do not, fonts.
  EXPECT_GT(fs::file_size(dir_ / "js" / "module01.js"), 300'000u);
  EXPECT_GT(fs::file_size(dir_ / "css" / "style.css"), 200'000u);
  EXPECT_TRUE(fs::exists(dir_ / "assets" / "fonts" / "subtitle" / "poster_inter_500.ttf"));
  const fs::path keys = source / "tools" / "demo-keys";
  const std::string verify = "xmlsec1 --verify --enabled-reference-uris same-doc,remote ";
  EXPECT_EQ(
      shell(verify + "--trusted-pem '" + (keys / "standin-root.crt").string() + "' signature1.xml"),
      0);
  EXPECT_EQ(shell(verify + "--trusted-pem '" + (keys / "demo-author-ca.crt").string() +
                  "' author-signature.xml"),
            0);
}

}  // namespace
}  // namespace kivano
