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
#include "device/dump_commands.h"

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
std::vector<Command> stream(std::uint32_t count, const std::set<std::uint32_t>& needing, std::uint32_t further) {
  std::vector<Command> commands{{0, false}};
  for (std::uint8_t bank : first_reads_order(count)) commands.push_back({bank, true});
  for (std::uint32_t bank : needing) {
    for (std::uint32_t n = 1; n <= further; ++n) {
      for (std::uint8_t other : further_read_preamble(count, bank, n)) commands.push_back({other, false});
      commands.push_back({static_cast<int>(bank), true});
    }
  }
  return commands;
}

std::set<std::uint32_t> all_banks(std::uint32_t count) {
  std::set<std::uint32_t> banks;
  for (std::uint32_t bank = 0; bank < count; ++bank) banks.insert(bank);
  return banks;
}

// Every property below is held for each bank count that verify_can_vouch accepts
// (kVouchedBankCounts), the device's 32 among them.
class VerifyOrder : public testing::TestWithParam<std::uint32_t> {};

TEST_P(VerifyOrder, EveryBankIsReadTwiceFarApart) {
  const std::uint32_t count = GetParam();
  const auto order = first_reads_order(count);
  std::map<int, std::vector<std::size_t>> at;
  for (std::size_t i = 0; i < order.size(); ++i) at[order[i]].push_back(i);
  ASSERT_EQ(at.size(), count);
  for (const auto& [bank, places] : at) {
    ASSERT_EQ(places.size(), 2u) << "bank " << bank;
    // For 32 banks: at least 17 reads apart.
    EXPECT_GT(places[1] - places[0], count / 2) << "bank " << bank << "'s first reads lie close together";
  }
}

// For every distance d, the bank selected d commands before a read's own selection
// differs between any two reads of the bank: within the first reads up to
// kDistinctHistory, and for every further read up to its preamble's length.
// The reads of each bank in the stream of an image of `count` banks: bank -> the index of
// each read's selection.
std::map<int, std::vector<std::size_t>> reads_of(const std::vector<Command>& commands) {
  std::map<int, std::vector<std::size_t>> reads;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (commands[i].read) reads[commands[i].bank].push_back(i);
  }
  return reads;
}

// Every place where two reads of a bank follow the same selection at one distance (within
// kDistinctHistory for the first two reads, within the preamble for the further ones),
// or a preamble selects the bank itself; none for an order that keeps its promise.
std::vector<std::string> shared_histories(std::uint32_t count) {
  const std::vector<Command> commands = stream(count, all_banks(count), kFurtherReads);
  const auto before = [&](std::size_t at, std::uint32_t d) {
    return at >= d ? commands[at - d].bank : kNone;
  };
  std::vector<std::string> found;
  for (const auto& [bank, at] : reads_of(commands)) {
    for (std::size_t r = 0; r < at.size(); ++r) {
      for (std::size_t s = r + 1; s < at.size(); ++s) {
        const std::uint32_t reach = s < 2 ? kDistinctHistory : kPreamble;
        for (std::uint32_t d = 1; d <= reach; ++d) {
          const auto where = [&] {
            return "bank " + std::to_string(bank) + ", reads " + std::to_string(r) + " and " + std::to_string(s) +
                   ", distance " + std::to_string(d);
          };
          if (before(at[r], d) == before(at[s], d)) found.push_back(where());
          if (s >= 2 && before(at[s], d) == bank) found.push_back(where() + ": a preamble selects the bank itself");
        }
      }
    }
  }
  return found;
}

TEST_P(VerifyOrder, NoTwoReadsOfABankFollowTheSameSelectionAtAnyDistance) {
  const std::uint32_t count = GetParam();
  EXPECT_EQ(shared_histories(count), std::vector<std::string>{});
  const std::vector<Command> commands = stream(count, all_banks(count), kFurtherReads);
  for (const auto& [bank, at] : reads_of(commands)) {
    ASSERT_EQ(at.size(), 2 + kFurtherReads);
    for (std::size_t s = 1; s < at.size(); ++s) {
      // What the order's own description gives is what the stream holds.
      const std::uint32_t d = 1;
      const std::optional<int> said =
          selected_before(count, static_cast<std::uint32_t>(bank), static_cast<std::uint32_t>(s), d);
      ASSERT_TRUE(said.has_value());
      EXPECT_EQ(*said == kBegin ? 0 : *said, commands[at[s] - d].bank) << "bank " << bank << " read " << s;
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
std::map<std::uint32_t, std::optional<int>> dump_with(std::uint32_t count, const Device& device) {
  // Which banks need further reads depends on what the device serves; the stream with
  // every further read gives the same first reads, and each bank's further reads are
  // taken from it only as far as the rule asks.
  const std::vector<Command> commands = stream(count, all_banks(count), kFurtherReads);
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

// The late and dropping devices that the order must see through, for an image of
// `count` banks.
std::vector<Device> faulty_devices(std::uint32_t count) {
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
  // every read serves bank 0 and agrees, which no reread can see. So is one that loses
  // them from within the first pass: the banks after read the same bank twice. From
  // within the second pass on the second reads disagree; for 32 banks, after command 40.)
  const std::size_t second_pass = count + 8;
  devices.push_back({"every read's own selection lost after the first " + std::to_string(second_pass), 0,
                     [=](std::size_t i, const std::vector<Command>& c) { return c[i].read && i > second_pass; }});
  return devices;
}

TEST_P(VerifyOrder, NoLateOrDroppingDeviceGetsAWrongBankAccepted) {
  const std::uint32_t count = GetParam();
  for (const Device& device : faulty_devices(count)) {
    for (const auto& [bank, accepted] : dump_with(count, device)) {
      if (accepted) {
        EXPECT_EQ(*accepted, static_cast<int>(bank)) << device.name << ": bank " << bank;
      }
    }
  }
}

TEST_P(VerifyOrder, AnOnTimeDeviceHasEveryBankAcceptedOnItsFirstTwoReads) {
  for (const auto& [bank, accepted] : dump_with(GetParam(), {"on time"})) {
    EXPECT_EQ(accepted, std::optional<int>(static_cast<int>(bank)));
  }
}

INSTANTIATE_TEST_SUITE_P(BankCounts, VerifyOrder, testing::ValuesIn(kVouchedBankCounts),
                         [](const testing::TestParamInfo<std::uint32_t>& info) {
                           return std::to_string(info.param) + "Banks";
                         });

// Below 32 banks --verify cannot vouch, and the reason is there to see: two reads of some
// bank follow the same selection at one distance (a device late by that many commands
// serves one wrong bank to both, and they agree), or some late or dropping device gets a
// wrong bank accepted.
TEST(VerifyOrderRule, BelowThirtyTwoBanksAFaultyDeviceGetsAWrongBankAccepted) {
  EXPECT_TRUE(verify_can_vouch(kBankCount));
  for (std::uint32_t count = 1; count < 32; ++count) {
    EXPECT_FALSE(verify_can_vouch(count)) << count << " banks";
    bool broken = !shared_histories(count).empty();
    for (const Device& device : faulty_devices(count)) {
      if (broken) break;
      for (const auto& [bank, accepted] : dump_with(count, device)) {
        broken = broken || (accepted && *accepted != static_cast<int>(bank));
      }
    }
    EXPECT_TRUE(broken) << count << " banks: the order keeps its promises, so the refusal needs another reason";
  }
}

TEST(VerifyOrderRule, AcceptanceRule) {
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
