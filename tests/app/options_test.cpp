// The command line: every option with its value, and each way of getting it wrong.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "app/command_line.h"

namespace {

// Builds argv as main receives it: the program name goes first and counts towards argc, so
// parse({}) passes an argc of 1 and the first real argument sits at index 1.
Options parse(std::initializer_list<const char*> arguments) {
  std::vector<const char*> argv{"msxdump"};
  argv.insert(argv.end(), arguments);
  return parse_options(static_cast<int>(argv.size()), argv.data());
}

TEST(Options, NoArgumentDumpsWithEveryDefault) {
  const Options options = parse({});
  EXPECT_EQ(options.action, Action::dump);
  EXPECT_FALSE(options.verify);
  EXPECT_TRUE(options.output.empty());
  // 0 stands for no drive given. It cannot be mistaken for a choice, since a given drive is held
  // as its letter.
  EXPECT_EQ(options.drive, 0);
  EXPECT_FALSE(options.no_wait);
  EXPECT_TRUE(options.report.empty());
  EXPECT_FALSE(options.identify);
  EXPECT_TRUE(options.dats.empty());
}

TEST(Options, HelpAndVersionOnlyAlone) {
  for (const char* help : {"--help", "-h", "/?"}) EXPECT_EQ(parse({help}).action, Action::help) << help;
  EXPECT_EQ(parse({"--version"}).action, Action::version);
  // Standing alone holds in both directions: here the extra word follows --help, and in the next
  // check --version follows an option that is valid by itself.
  EXPECT_EQ(parse({"--help", "extra"}).action, Action::refuse);
  EXPECT_EQ(parse({"--verify", "--version"}).action, Action::refuse);
}

// A value may be the next argument or follow "=" in the same one. Either way it is taken whole, so
// the spaces in "out dir/a.rom" and "b c.dat" do not split it.
TEST(Options, ValuesSeparateOrJoined) {
  const Options options = parse({"--verify", "-o", "out dir/a.rom", "--drive=f:", "--no-wait",
                                 "--report", "r.json"});
  EXPECT_EQ(options.action, Action::dump);
  EXPECT_TRUE(options.verify);
  EXPECT_EQ(options.output, "out dir/a.rom");
  EXPECT_EQ(options.drive, 'F');
  EXPECT_TRUE(options.no_wait);
  EXPECT_EQ(options.report, "r.json");
  EXPECT_EQ(parse({"--output=x.rom"}).output, "x.rom");
  EXPECT_TRUE(parse({"--identify"}).identify);
  // Each --dat is kept, in order, and asks for the identification.
  const Options dats = parse({"--dat", "a.dat", "--dat=b c.dat"});
  // No --identify is passed here, so the flag can only have come from --dat.
  EXPECT_TRUE(dats.identify);
  EXPECT_EQ(dats.dats, (std::vector<std::string>{"a.dat", "b c.dat"}));
  EXPECT_EQ(parse({"--list", "--drive", "E:\\"}).action, Action::list);
  EXPECT_EQ(parse({"--list", "--drive", "E:\\"}).drive, 'E');
  // Names that only look like options are names.
  for (const char* name : {"./--verify", "-dash.rom", "--verify.rom", "-"}) {
    // A name is refused only when it reads as an option. "--verify.rom" merely begins like one and
    // is kept, while a bare "--verify" in this place is a mistake, as the refusal table below
    // shows.
    EXPECT_EQ(parse({"-o", name}).output, name) << name;
    EXPECT_EQ(parse({"--report", name}).report, name) << name;
  }
}

// Messages are compared in full, so rewording one in the parser means changing its row here. They
// quote the option as it was typed: -o and --output each appear under their own spelling.
TEST(Options, MistakesAreRefusedWithTheirReason) {
  struct Case {
    std::vector<const char*> arguments;
    const char* problem;
  };
  // Two kinds of absence are told apart. With nothing after --output the option "needs a value";
  // with an empty one, as in "-o" "" or "--report=", it "needs a file name".
  const Case cases[] = {
      {{"dump"}, "unexpected argument \"dump\""},
      {{"--verify", "-x"}, "unexpected argument \"-x\""},
      {{"--output"}, "option --output needs a value"},
      {{"-o", ""}, "option -o needs a file name"},
      {{"--report="}, "option --report needs a file name"},
      {{"--drive", "EF"}, "option --drive takes a drive letter such as E, not \"EF\""},
      {{"--drive", "1"}, "option --drive takes a drive letter such as E, not \"1\""},
      {{"--verify=yes"}, "option --verify takes no value"},
      {{"--help", "extra"}, "option --help stands alone"},
      {{"-o", "a.rom", "--version"}, "option --version stands alone"},
      // An option where a file name belongs is a forgotten name, not a file's.
      {{"-o", "--verify"}, "option -o takes a file name, not the option \"--verify\"; write ./--verify for a file of that name"},
      {{"--output=-o"}, "option --output takes a file name, not the option \"-o\"; write ./-o for a file of that name"},
      {{"--report", "--output=x.rom"},
       "option --report takes a file name, not the option \"--output=x.rom\"; write ./--output=x.rom for a file of that name"},
      {{"--report", "/?"}, "option --report takes a file name, not the option \"/?\"; write .//? for a file of that name"},
      {{"--dat"}, "option --dat needs a value"},
      {{"--dat="}, "option --dat needs a file name"},
      {{"--identify=yes"}, "option --identify takes no value"},
      {{"--dat", "--identify"},
       "option --dat takes a file name, not the option \"--identify\"; write ./--identify for a file of that name"},
  };
  for (const Case& c : cases) {
    // The argument vector is assembled again here because parse() accepts just an initializer
    // list, while each row holds its arguments in a vector.
    std::vector<const char*> argv{"msxdump"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const Options options = parse_options(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(options.action, Action::refuse) << c.problem;
    EXPECT_EQ(options.problem, c.problem);
  }
}

}  // namespace
