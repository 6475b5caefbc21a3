#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>

#include "support/cli.h"
#include "support/text_compare.h"

namespace {

using zem_test::shell_quoted;

// `cmake --install` of this build into a fresh prefix: the program, its
// manual page, the examples and the README's pictures land where a user
// looks for them, and the installed program runs from there.
TEST(Install, ProgramManualPageExamplesAndPictures) {
    zem_test::TempDir prefix;
    const zem_test::CliRun install = zem_test::run_in(
        prefix, shell_quoted(ZEM_CMAKE_COMMAND) + " --install " + shell_quoted(ZEM_BUILD_DIR) + " --prefix .");
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    for (const char* file :
         {"bin/zem_rd", "share/man/man1/zem_rd.1", "share/doc/zem-rd/README.md", "share/doc/zem-rd/examples/scene.zem",
          "share/doc/zem-rd/examples/scene.pov", "share/doc/zem-rd/examples/scene-3.7.pov"}) {
        EXPECT_TRUE(prefix.exists(file)) << file;
    }

    // Every file the installed README links (its pictures) is installed at
    // the path the link names, so that a viewer of the installed README shows
    // them; links to its own headings are not files.
    const std::string readme = zem_test::read_file(prefix.file("share/doc/zem-rd/README.md"));
    const std::regex link(R"(\]\(([^)#][^)]*)\))");
    int linked = 0;
    for (auto match = std::sregex_iterator(readme.begin(), readme.end(), link); match != std::sregex_iterator();
         ++match) {
        const std::string link_text = (*match)[1].str();
        const std::string target = link_text.substr(0, link_text.find('#'));  // a heading of another page
        EXPECT_TRUE(prefix.exists("share/doc/zem-rd/" + target)) << "the README links " << link_text;
        ++linked;
    }
    EXPECT_GT(linked, 0) << "the installed README links no file";
    for (const char* picture : {"scene", "materials", "shapes"}) {
        const std::string file = "share/doc/zem-rd/docs/" + std::string(picture) + ".png";
        EXPECT_EQ(zem_test::read_file(prefix.file(file)).substr(0, 4), "\x89PNG") << file;
    }

    const zem_test::CliRun version = zem_test::run_in(prefix, "bin/zem_rd --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_TEXT(version.out, "zem_rd " ZEM_RD_VERSION "\n");
    const zem_test::CliRun scene = zem_test::run_in(prefix, "bin/zem_rd share/doc/zem-rd/examples/scene.zem");
    EXPECT_EQ(scene.status, 0);
    EXPECT_TEXT(scene.out, zem_test::read_file(prefix.file("share/doc/zem-rd/examples/scene.pov")));
}

// The manual page formats without a single warning and has the sections a
// reader expects of it.
TEST(Install, ManualPageFormatsCleanly) {
    if (std::system("command -v groff >/dev/null 2>&1") != 0) {
        if (zem_test::running_in_ci()) FAIL() << "groff is not installed; .ci/run installs it";
        GTEST_SKIP() << "groff is not installed (Debian: groff-base)";
    }
    zem_test::TempDir dir;
    const std::string page = shell_quoted(std::string(ZEM_SOURCE_DIR) + "/man/zem_rd.1");
    const zem_test::CliRun lint = zem_test::run_in(dir, "groff -man -Tutf8 -ww -z " + page);
    EXPECT_EQ(lint.status, 0);
    EXPECT_TEXT(lint.err, "");
    const zem_test::CliRun text = zem_test::run_in(dir, "groff -man -Tascii -P-cbou " + page);
    EXPECT_EQ(text.status, 0);
    for (const char* heading : {"\nNAME\n       zem_rd - ", "\nSYNOPSIS\n", "\nDESCRIPTION\n", "\nOPTIONS\n",
                                "\nEXIT STATUS\n", "\nFILES\n       zem.log\n", "\nEXAMPLES\n"}) {
        EXPECT_NE(text.out.find(heading), std::string::npos) << heading;
    }
}

// Every option that --help names is in the manual page and the README too,
// so that the three cannot drift apart as options are added.
TEST(Install, HelpManualPageAndReadmeNameTheSameOptions) {
    zem_test::TempDir dir;
    const zem_test::CliRun help = zem_test::run_zem_rd(dir, {"--help"});
    ASSERT_EQ(help.status, 0);
    const std::string page = zem_test::read_file(std::string(ZEM_SOURCE_DIR) + "/man/zem_rd.1");
    const std::string readme = zem_test::read_file(std::string(ZEM_SOURCE_DIR) + "/README.md");
    // The manual page writes each '-' of an option as "\-".
    std::string page_text;
    for (std::size_t at = 0; at < page.size(); ++at) {
        if (page.compare(at, 2, "\\-") == 0) ++at;
        page_text += page[at];
    }
    std::set<std::string> options;
    const std::regex option("(^|[ ,\\[])(--?[a-z][a-z0-9-]*)");
    const std::string options_part = help.out.substr(help.out.find("Options:\n"));
    for (std::sregex_iterator it(options_part.begin(), options_part.end(), option), end; it != end; ++it) {
        options.insert((*it)[2]);
    }
    for (const char* expected :
         {"--target", "--log", "--no-log", "--salvage", "-o", "--output", "--out-dir", "--help", "--version"}) {
        EXPECT_TRUE(options.count(expected)) << expected << " is not in --help";
    }
    for (const std::string& name : options) {
        EXPECT_NE(page_text.find(name), std::string::npos) << name << " is not in the manual page";
        EXPECT_NE(readme.find("`" + name), std::string::npos) << name << " is not in the README";
    }
}

}  // namespace
