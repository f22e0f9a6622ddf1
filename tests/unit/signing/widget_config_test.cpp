/*
 * Tests reading required_version from the tizen:application element, first from config text and
 * then from a package's config.xml. The table runs each text through requiredVersionOfConfig and
 * pins what must not be mistaken for the attribute: comments, longer element names, similar
 * attribute names and the same attribute on other elements. A missing element or attribute and
 * unterminated text have to give an error.
 */
#include "signing/widget_config.h"

#include <gtest/gtest.h>

#include "signing/zip_archive.h"

namespace kivano {
namespace {

TEST(WidgetConfig, TheRequiredVersionOfTheApplicationElement) {
  // Where a decoy stands before the real attribute, it carries a different version, such as 2.3
  // against 7.0, so a wrong pick shows in the compared value.
  struct Case {
    const char* name;
    std::string xml;
    std::string version;  // empty: an error
  } cases[] = {
      {"as the package has it",
       R"(<widget xmlns:tizen="http://tizen.org/ns/widgets">)"
       R"(<tizen:application id="KivanoSgTV.KivanoSamsung" package="KivanoSgTV" )"
       R"(required_version="5.0"/></widget>)",
       "5.0"},
      {"another version, single quotes, blanks around =",
       "<tizen:application\n  required_version = '6.5' id='x'></tizen:application>", "6.5"},
      {"a commented-out element is not read",
       R"(<!-- <tizen:application required_version="2.3"/> -->)"
       R"(<tizen:application required_version="7.0"/>)",
       "7.0"},
      {"another element of a longer name is not it",
       R"(<tizen:applications required_version="2.3"/><tizen:application required_version="8.0"/>)",
       "8.0"},
      {"an attribute of a similar name is not it",
       R"(<tizen:application min_required_version="2.3" required_version="9.0"/>)", "9.0"},
      {"no attribute", R"(<tizen:application id="x"/><tizen:profile required_version="5"/>)", ""},
      {"no element", R"(<widget required_version="5.0"/>)", ""},
      {"a value without its closing quote", R"(<tizen:application required_version="5.0/>)", ""},
      {"a comment never closed", R"(<!-- <tizen:application required_version="5.0"/>)", ""},
  };
  for (const auto& c : cases) {
    auto version = requiredVersionOfConfig(c.xml);
    if (c.version.empty()) {
      EXPECT_FALSE(version) << c.name;
    } else {
      ASSERT_TRUE(version) << c.name << ": " << version.error().message;
      EXPECT_EQ(version.value(), c.version) << c.name;
    }
  }
}

TEST(WidgetConfig, ReadFromThePackagesTopLevelConfig) {
  auto package = [](std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
    ZipWriter writer;
    for (auto [name, content] : entries) EXPECT_TRUE(writer.add(name, content));
    // finish() is called on an rvalue, so the writer is done with afterwards. value() is taken
    // unchecked, so the entries given must form a valid archive.
    return std::move(writer).finish().value();
  };
  // css/config.xml comes first and holds 2.3, so matching only the end of the path would give 2.3
  // instead of 5.0.
  const auto found = requiredVersionOfPackage(
      package({{"css/config.xml", R"(<tizen:application required_version="2.3"/>)"},
               {"config.xml", R"(<tizen:application required_version="5.0"/>)"}}));
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_EQ(found.value(), "5.0");
  // A package without config.xml and bytes that are no archive both have to give an error, not an
  // empty version.
  EXPECT_FALSE(requiredVersionOfPackage(package({{"index.html", "<p>"}})));
  EXPECT_FALSE(requiredVersionOfPackage("no zip"));
}

}  // namespace
}  // namespace kivano
