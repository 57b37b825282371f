// What the answers of --verify's probe show at once, for devices on time, late by some
// queries, never acting, and answering without regard to the value.
#include <gtest/gtest.h>

#include "app/command_timing.h"

namespace {

// The three constants come to 0xB6F2, 0x81CD and 0x9339: all different and none of them 0, so a
// shifted row cannot look like one on time.
TEST(CommandTiming, QuickAnswersTellOnTimeFromLateAndSilent) {
  // f(v) = v ^ 0xA5A5 for the three values; 0 before any query.
  constexpr std::uint16_t a = 0x1357 ^ 0xA5A5, b = 0x2468 ^ 0xA5A5, c = 0x369C ^ 0xA5A5;
  struct Case {
    const char* name;
    std::uint16_t before;
    std::array<std::uint16_t, 6> answers;
    CommandTiming verdict;
  };
  // A late device shifts the row a, b, c, a, b, c to the right, with the value from before filling
  // the gap. In the second row the first answer equals before, so the later answers have to
  // decide. The last two rows both repeat one answer; only whether it equals before separates
  // never_acted from inconclusive.
  const Case cases[] = {
      {"on time", 0, {a, b, c, a, b, c}, CommandTiming::on_time},
      {"on time, the value's answer is what stood before", a, {a, b, c, a, b, c}, CommandTiming::on_time},
      {"one query late", 0, {0, a, b, c, a, b}, CommandTiming::lagging},
      {"two queries late", 0, {0, 0, a, b, c, a}, CommandTiming::lagging},
      {"late by time: the first answers come after three reads", 0, {0, 0, 0, a, b, c}, CommandTiming::lagging},
      {"every later query lost but one", 0, {a, a, a, a, c, c}, CommandTiming::lagging},
      {"never acts", 0x7777, {0x7777, 0x7777, 0x7777, 0x7777, 0x7777, 0x7777}, CommandTiming::never_acted},
      {"one answer whatever the value", 0, {0x4242, 0x4242, 0x4242, 0x4242, 0x4242, 0x4242},
       CommandTiming::inconclusive},
  };
  for (const Case& c : cases) EXPECT_EQ(judge_quick_answers(c.before, c.answers), c.verdict) << c.name;
}

// One finding is reused for all verdicts, so the order of the assignments matters.
TEST(CommandTiming, OnlyALateSilentOrLosingDeviceFailsAndIsNamed) {
  TimingFinding finding;
  for (CommandTiming verdict : {CommandTiming::on_time, CommandTiming::inconclusive}) {
    finding.verdict = verdict;
    EXPECT_FALSE(timing_fails(finding));
    EXPECT_EQ(timing_text(finding), "") << "the run says nothing of a device that passed or told nothing";
  }
  finding.verdict = CommandTiming::lagging;
  finding.late_ms = 103;
  EXPECT_TRUE(timing_fails(finding));
  EXPECT_NE(timing_text(finding).find("103 ms"), std::string::npos) << timing_text(finding);
  finding.verdict = CommandTiming::never_acted;
  // Clears the delay left from the lagging case, so that the silent device is described without
  // it.
  finding.late_ms.reset();
  finding.stayed = 0xBEEF;
  EXPECT_NE(timing_text(finding).find("0xBEEF"), std::string::npos) << timing_text(finding);
  finding.verdict = CommandTiming::drops_quick;
  finding.apart_ms = kApartMs;
  EXPECT_TRUE(timing_fails(finding));
  // npos here means that no line break was found.
  EXPECT_EQ(timing_text(finding).find('\n'), std::string::npos) << "one line";
}

}  // namespace
