// --verify's order and its acceptance rule against devices that are late by a number of
// commands or drop commands: the command stream is built as the dump sends it, a device
// is played over it, and no bank may be accepted with another bank's bytes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/dump.h"
#include "app/verify_order.h"

namespace {

constexpr int kNone = -2;  // the state before the begin command: no bank selected

// One command of the stream: the bank it selects (the begin command selects bank 0),
// and whether a read of that bank follows it.
struct Command {
  int bank;
  bool read;
};

// The dump's stream: the begin command, the first two reads of every bank in the
// order, then `further` further reads of each bank in `needing`, each after its preamble.
std::vector<Command> stream(const std::set<std::uint32_t>& needing, std::uint32_t further) {
  std::vector<Command> commands{{0, false}};
  for (std::uint8_t bank : first_reads_order()) commands.push_back({bank, true});
  for (std::uint32_t bank : needing) {
    for (std::uint32_t n = 1; n <= further; ++n) {
      for (std::uint8_t other : further_read_preamble(bank, n)) commands.push_back({other, false});
      commands.push_back({static_cast<int>(bank), true});
    }
  }
  return commands;
}

std::set<std::uint32_t> all_banks() {
  std::set<std::uint32_t> banks;
  for (std::uint32_t bank = 0; bank < kBankCount; ++bank) banks.insert(bank);
  return banks;
}

TEST(VerifyOrder, EveryBankIsReadTwiceFarApart) {
  const auto order = first_reads_order();
  std::map<int, std::vector<std::size_t>> at;
  for (std::size_t i = 0; i < order.size(); ++i) at[order[i]].push_back(i);
  ASSERT_EQ(at.size(), kBankCount);
  for (const auto& [bank, places] : at) {
    ASSERT_EQ(places.size(), 2u) << "bank " << bank;
    EXPECT_GE(places[1] - places[0], 17u) << "bank " << bank << "'s first reads lie close together";
  }
}

// For every distance d, the bank selected d commands before a read's own selection
// differs between any two reads of the bank: within the first reads up to
// kDistinctHistory, and for every further read up to its preamble's length.
TEST(VerifyOrder, NoTwoReadsOfABankFollowTheSameSelectionAtAnyDistance) {
  const std::vector<Command> commands = stream(all_banks(), kFurtherReads);
  std::map<int, std::vector<std::size_t>> reads;  // bank -> index of its selection
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (commands[i].read) reads[commands[i].bank].push_back(i);
  }
  const auto before = [&](std::size_t at, std::uint32_t d) {
    return at >= d ? commands[at - d].bank : kNone;
  };
  for (const auto& [bank, at] : reads) {
    ASSERT_EQ(at.size(), 2 + kFurtherReads);
    for (std::size_t r = 0; r < at.size(); ++r) {
      for (std::size_t s = r + 1; s < at.size(); ++s) {
        const std::uint32_t reach = s < 2 ? kDistinctHistory : kPreamble;
        for (std::uint32_t d = 1; d <= reach; ++d) {
          EXPECT_NE(before(at[r], d), before(at[s], d))
              << "bank " << bank << ", reads " << r << " and " << s << ", distance " << d;
          if (s >= 2) {
            EXPECT_NE(before(at[s], d), bank) << "a preamble selects the bank itself";
          }
        }
        // What the order's own description gives is what the stream holds.
        const std::uint32_t d = 1;
        const std::optional<int> said = selected_before(static_cast<std::uint32_t>(bank), static_cast<std::uint32_t>(s), d);
        ASSERT_TRUE(said.has_value());
        EXPECT_EQ(*said == kBegin ? 0 : *said, before(at[s], d)) << "bank " << bank << " read " << s;
      }
    }
  }
}

// A device played over the stream: `dropped(i, commands)` says whether command i is lost;
// the bank register takes a kept selection `late` kept commands after it came.
struct Device {
  std::string name;
  std::uint32_t late = 0;
  std::function<bool(std::size_t, const std::vector<Command>&)> dropped = [](std::size_t, const std::vector<Command>&) {
    return false;
  };
};

// Runs the dump's reading of every bank under the rule, against the device; returns
// for each bank the bank whose bytes it accepted, or none.
std::map<std::uint32_t, std::optional<int>> dump_with(const Device& device) {
  // Which banks need further reads depends on what the device serves; the stream with
  // every further read gives the same first reads, and each bank's further reads are
  // taken from it only as far as the rule asks.
  const std::vector<Command> commands = stream(all_banks(), kFurtherReads);
  std::vector<int> kept;  // the selections the device took, in order
  std::map<std::uint32_t, std::vector<int>> served;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (!device.dropped(i, commands)) kept.push_back(commands[i].bank);
    if (!commands[i].read) continue;
    const std::size_t acting = kept.size() > device.late ? kept.size() - device.late : 0;
    served[static_cast<std::uint32_t>(commands[i].bank)].push_back(acting == 0 ? kNone : kept[acting - 1]);
  }
  std::map<std::uint32_t, std::optional<int>> accepted;
  for (auto& [bank, banks] : served) {
    std::vector<std::size_t> same_as;
    bool changed = false;
    accepted[bank] = std::nullopt;
    for (std::size_t r = 0; r < banks.size(); ++r) {
      std::size_t first = r;
      for (std::size_t e = 0; e < r; ++e) {
        if (banks[e] == banks[r]) {
          first = same_as[e];
          break;
        }
        changed = true;  // two different banks differ wholesale
      }
      same_as.push_back(first);
      if (const auto at = accepted_read(same_as, changed)) {
        accepted[bank] = banks[*at];
        break;
      }
    }
  }
  return accepted;
}

bool after_a_selection(std::size_t i, const std::vector<Command>& commands) {
  return i > 0 && !commands[i - 1].read;
}

TEST(VerifyOrder, NoLateOrDroppingDeviceGetsAWrongBankAccepted) {
  std::vector<Device> devices;
  for (std::uint32_t late = 1; late <= 12; ++late) devices.push_back({"late by " + std::to_string(late), late});
  for (std::size_t every = 2; every <= 7; ++every) {
    for (std::size_t phase = 0; phase < every; ++phase) {
      devices.push_back({"every " + std::to_string(every) + "th command lost, phase " + std::to_string(phase), 0,
                         [=](std::size_t i, const std::vector<Command>&) { return i % every == phase; }});
    }
  }
  // Busy after each command until a read gives it time: a selection right after another is lost.
  devices.push_back({"busy: a command right after a command is lost", 0, after_a_selection});
  devices.push_back({"busy and late by 1", 1, after_a_selection});
  // (Every read's own selection lost from the start is a device that ignores selections:
  // every read serves bank 0 and agrees, which no reread can see.)
  devices.push_back({"every read's own selection lost after the first 40", 0,
                     [](std::size_t i, const std::vector<Command>& c) { return c[i].read && i > 40; }});
  for (const Device& device : devices) {
    for (const auto& [bank, accepted] : dump_with(device)) {
      if (accepted) {
        EXPECT_EQ(*accepted, static_cast<int>(bank)) << device.name << ": bank " << bank;
      }
    }
  }
}

TEST(VerifyOrder, AnOnTimeDeviceHasEveryBankAcceptedOnItsFirstTwoReads) {
  for (const auto& [bank, accepted] : dump_with({"on time"})) {
    EXPECT_EQ(accepted, std::optional<int>(static_cast<int>(bank)));
  }
}

TEST(VerifyOrder, AcceptanceRule) {
  struct Case {
    const char* name;
    std::vector<std::size_t> same_as;
    bool changed;
    std::optional<std::size_t> accepted;
  };
  const Case cases[] = {
      {"one read", {0}, false, std::nullopt},
      {"two agree", {0, 0}, false, 1},
      {"a spoiled first read, then agreement", {0, 1, 1}, false, 2},
      {"no two agree", {0, 1, 2, 3}, false, std::nullopt},
      {"after a change two agreeing are not enough", {0, 1, 1}, true, std::nullopt},
      {"after a change three agree with the second read", {0, 1, 1, 1}, true, 3},
      {"after a change three agree with the first read", {0, 1, 0, 0}, true, 3},
      {"three agree on bytes neither first read saw", {0, 1, 2, 2, 2}, true, std::nullopt},
      {"three agree but not the latest", {0, 1, 1, 1, 4}, true, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(accepted_read(c.same_as, c.changed), c.accepted) << c.name;
}

}  // namespace
