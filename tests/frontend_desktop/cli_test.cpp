// The command line as a user types it: every option in both spellings, the
// mistakes that must end with a message, and the man page agreeing with
// --help.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/desktop/cli.h"

namespace {

// Feeds argument lists to desktop_parse_args and checks the options or the message that come back,
// then compares the help text with the man page. The parsing tests go through parse(), which
// returns the verdict, the options and the error together. For the comparison, options_in() draws
// the option names out of either text with a pattern, so that the two can be compared as sets.
struct parsed_t {
    bool ok;
    desktop_options_t opt;
    std::string error;
};

// The list is taken by value because the program name is put in front, as in a real argv. No null
// pointer follows the last argument, so the parser has to go by the count.
parsed_t parse(std::vector<const char *> args) {
    args.insert(args.begin(), "vireo");
    parsed_t p;
    p.ok = desktop_parse_args(int(args.size()), args.data(), &p.opt, &p.error);
    return p;
}

TEST(DesktopCli, EveryOptionAndTheGame) {
    parsed_t p =
        parse({"--ecs", "--voice", "--fullscreen", "--scale", "2", "--fast=0", "--exec",
               "my/exec.bin", "--grom=g.bin", "--portable", "/media/stick", "games/astro.rom"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.opt.ecs);
    EXPECT_TRUE(p.opt.voice);
    EXPECT_TRUE(p.opt.fullscreen);
    EXPECT_FALSE(p.opt.help || p.opt.version);
    EXPECT_EQ(p.opt.scale, 2);
    EXPECT_EQ(p.opt.fast, 0);
    EXPECT_EQ(p.opt.exec, "my/exec.bin");
    EXPECT_EQ(p.opt.grom, "g.bin");
    EXPECT_EQ(p.opt.portable, "/media/stick");
    EXPECT_EQ(p.opt.game, "games/astro.rom");

    parsed_t none = parse({});
    ASSERT_TRUE(none.ok);
    // 0 lies outside the 1 to 6 a user may give, so it marks a scale that was not asked for.
    EXPECT_EQ(none.opt.scale, 0);
    EXPECT_EQ(none.opt.fast, 4);
    EXPECT_TRUE(none.opt.game.empty());
    EXPECT_FALSE(none.opt.ecs || none.opt.voice || none.opt.fullscreen);

    // After "--" a name beginning with "-" is the game.
    parsed_t dashed = parse({"--", "-odd.bin"});
    ASSERT_TRUE(dashed.ok) << dashed.error;
    EXPECT_EQ(dashed.opt.game, "-odd.bin");
}

TEST(DesktopCli, MistakesGiveOneLine) {
    // The text is looked for anywhere in the message. For numbers the cases take the values just
    // outside the range (0 and 7 for a scale of 1 to 6), a missing value and a number with a
    // letter after it.
    const struct {
        std::vector<const char *> args;
        const char *says;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--scale"}, "--scale needs a number from 1 to 6"},
        {{"--scale", "0"}, "--scale needs a number from 1 to 6"},
        {{"--scale=7"}, "--scale needs a number from 1 to 6"},
        {{"--scale", "2x"}, "--scale needs a number from 1 to 6"},
        {{"--fast", "-1"}, "--fast needs a number from 0 (no cap) to 100"},
        {{"--fast=4x"}, "--fast needs a number from 0 (no cap) to 100"},
        {{"--exec"}, "--exec needs a file"},
        {{"--grom="}, "--grom needs a file"},
        {{"--portable"}, "--portable needs a folder"},
        {{"--ecs=1"}, "--ecs takes no value"},
        {{"a.rom", "b.rom"}, "only one GAME"},
    };
    for (const auto &c : cases) {
        parsed_t p = parse(c.args);
        EXPECT_FALSE(p.ok) << c.args[0];
        EXPECT_NE(p.error.find(c.says), std::string::npos) << c.args[0] << ": " << p.error;
        EXPECT_EQ(p.error.find('\n'), std::string::npos) << "more than one line: " << p.error;
    }
}

// The pattern must have a group, since the first one is what gets collected. Order and repeats are
// lost in the set.
std::set<std::string> options_in(const std::string &text, const std::regex &pattern) {
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        found.insert((*it)[1]);
    return found;
}

TEST(DesktopCli, ManPageListsTheOptionsOfHelp) {
    std::ifstream in(VIREO_MAN_PAGE);
    ASSERT_TRUE(in) << VIREO_MAN_PAGE;
    std::stringstream man;
    man << in.rdbuf();
    const std::string help = desktop_help_text();

    // Help lines count as options when they are indented by exactly two spaces. The man page
    // writes each dash with a backslash, and its pattern captures the letters alone, so the dashes
    // are put back below.
    const std::set<std::string> in_help = options_in(help, std::regex(R"(\n  (--[a-z]+))"));
    const std::set<std::string> in_man =
        options_in(man.str(), std::regex(R"(\n\.BI? \\-\\-([a-z]+))"));
    std::set<std::string> man_names;
    for (const std::string &o : in_man) man_names.insert("--" + o);
    // The fixed count keeps two empty sets from passing as equal; a new option must raise it.
    EXPECT_EQ(in_help.size(), 11u);
    EXPECT_EQ(in_help, man_names);

    // Each option's line of help is its man page paragraph, word for word.
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        // For a line such as "  --scale N  text", group 1 is the option, group 2 the value's name
        // in capitals, if there is one, and group 3 the description. Other lines of the help are
        // skipped.
        if (!std::regex_match(line, m, std::regex(R"(  (--[a-z]+)( [A-Z]+)? +(.*))"))) continue;
        EXPECT_NE(man.str().find("\n" + m[3].str() + "\n"), std::string::npos)
            << m[1] << ": the man page does not say \"" << m[3] << "\"";
    }
    // Skips six characters, the length of "vireo" and a blank, to leave the version; substr throws
    // if the text is shorter.
    EXPECT_NE(man.str().find(desktop_version_text().substr(6)), std::string::npos)
        << "the man page names another version than --version";
}

} // namespace
