// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The simulated card against its reference, docs/tools.md ("The simulated
// card"): every example row of the page is sent to the card in order and its
// answer compared, and every command the page lists has an example, so that
// the page and the card cannot drift apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/simulated_card_reader.h"

namespace talven::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The cells of each table row between <!-- NAME:begin --> and <!-- NAME:end -->,
// without the heading and the rule below it.
std::vector<std::vector<std::string>> TableRows(const std::string& name) {
  std::ifstream file(TALVEN_TOOLS_DOC);
  EXPECT_TRUE(file) << "cannot read " << TALVEN_TOOLS_DOC;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  bool inside = false;
  int skipped = 0;
  while (std::getline(file, line)) {
    if (line == "<!-- " + name + ":begin -->") inside = true;
    if (line == "<!-- " + name + ":end -->") break;
    // Only lines starting with '|' between the markers count, and the post-increment drops the
    // first two of them, the heading and its rule; after that `skipped` no longer matters.
    if (!inside || !line.starts_with('|') || skipped++ < 2) continue;
    std::vector<std::string> cells;
    // Dropping the leading '|' and splitting on '|' gives one cell per column, and the trailing
    // '|' adds no empty cell: "| reader | `20 00` | `90 00` |" gives "reader", "`20 00`" and "`90
    // 00`".
    std::stringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) {
      // Only spaces are trimmed; a cell of nothing but spaces becomes "".
      const auto first = cell.find_first_not_of(' ');
      const auto last = cell.find_last_not_of(' ');
      cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    rows.push_back(std::move(cells));
  }
  EXPECT_FALSE(rows.empty()) << "no table " << name << " in " << TALVEN_TOOLS_DOC;
  return rows;
}

// The text of each `code span` in a cell.
std::vector<std::string> CodeSpans(const std::string& cell) {
  std::vector<std::string> spans;
  // Backticks pair up left to right, so "`00 84` or `00 A4`" gives two spans, and a last unmatched
  // backtick is ignored.
  for (std::size_t open = cell.find('`'); open != std::string::npos;) {
    const std::size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    spans.push_back(cell.substr(open + 1, close - open - 1));
    open = cell.find('`', close + 1);
  }
  return spans;
}

// Hex bytes separated by spaces; `xx` (any byte) as nullopt.
std::vector<std::optional<std::uint8_t>> Pattern(const std::string& text) {
  std::vector<std::optional<std::uint8_t>> bytes;
  std::stringstream words(text);
  for (std::string word; words >> word;) {
    // `xx` stands for any byte in an answer; HexBytes turns it into 0 in a command.
    if (word == "xx") {
      bytes.emplace_back();
      continue;
    }
    // A word that is not two characters fails the check but is still converted.
    EXPECT_EQ(word.size(), 2u) << "not a byte: \"" << word << "\" in \"" << text << '"';
    bytes.emplace_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
  }
  return bytes;
}

Bytes HexBytes(const std::string& text) {
  Bytes bytes;
  for (const auto& byte : Pattern(text)) bytes.push_back(byte.value_or(0));
  return bytes;
}

// Each character is cast to unsigned char before std::isxdigit, because passing a negative char to
// it is undefined.
bool IsHexByte(const std::string& word) {
  return word.size() == 2 && std::isxdigit(static_cast<unsigned char>(word[0])) &&
         std::isxdigit(static_cast<unsigned char>(word[1]));
}

// Any word other than "reader" or "card" fails the check and then goes to channel 2.
std::uint8_t Channel(const std::string& to) {
  EXPECT_TRUE(to == "reader" || to == "card") << "neither reader nor card: \"" << to << '"';
  return to == "reader" ? 1 : 2;
}

// The answer (data, SW1, SW2) through a whole frame, as a line carries it.
Bytes Exchange(SimulatedCardReader& card, std::uint8_t channel, const Bytes& command) {
  Bytes frame = {channel, 0x00, static_cast<std::uint8_t>(command.size())};
  frame.resize(3 + command.size());
  std::copy(command.begin(), command.end(), frame.begin() + 3);
  const Bytes answer = card.HandleFrame(frame);
  EXPECT_FALSE(answer.empty());
  if (answer.empty()) return {};
  // The length byte is stripped so the result is data and SW alone, as the page writes them: {02,
  // 90, 00} gives {90, 00}.
  EXPECT_EQ(answer[0], answer.size() - 1) << "the length byte counts the rest";
  return Bytes(answer.begin() + 1, answer.end());
}

std::string Hex(const Bytes& bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    // The digits are uppercase and space-separated, so {0x6C, 0xFD} prints as "6C FD".
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (!text.empty()) text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

// The lengths must be equal, and an empty slot matches any byte, so "xx xx 90 00" matches any four
// bytes ending in 90 00.
bool Matches(const Bytes& answer, const std::vector<std::optional<std::uint8_t>>& pattern) {
  if (answer.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < answer.size(); ++i) {
    if (pattern[i] && *pattern[i] != answer[i]) return false;
  }
  return true;
}

TEST(SimulatedCardReference, EveryExampleOfThePageIsWhatTheCardAnswers) {
  // One card serves every row, so each row is answered in the state left by the rows above it.
  SimulatedCardReader card;
  for (const auto& row : TableRows("sim-card-examples")) {
    ASSERT_EQ(row.size(), 3u) << "an example row is To | Sent | Answer";
    const auto sent = CodeSpans(row[1]);
    const auto expected = CodeSpans(row[2]);
    ASSERT_EQ(sent.size(), 1u) << row[1];
    ASSERT_EQ(expected.size(), 1u) << row[2];
    const Bytes answer = Exchange(card, Channel(row[0]), HexBytes(sent[0]));
    EXPECT_TRUE(Matches(answer, Pattern(expected[0])))
        << row[0] << " " << sent[0] << ": the page says " << expected[0] << ", the card answers "
        << Hex(answer);
  }
}

TEST(SimulatedCardReference, EveryCommandOfThePageHasAnExample) {
  // (channel, first two bytes) of every example sent.
  std::vector<std::pair<std::uint8_t, Bytes>> examples;
  for (const auto& row : TableRows("sim-card-examples")) {
    // A row with no code span makes at() throw. Only the first two bytes are kept, because they
    // are all that a command row's Bytes cell is compared by.
    const Bytes sent = HexBytes(CodeSpans(row[1]).at(0));
    examples.emplace_back(Channel(row[0]), Bytes(sent.begin(), sent.begin() + 2));
  }
  for (const auto& row : TableRows("sim-card-commands")) {
    ASSERT_EQ(row.size(), 4u) << "a command row is Command | To | Bytes | Answer";
    std::vector<std::uint8_t> channels;
    std::stringstream to(row[1]);
    // The To cell may name both sides, comma-separated; std::ws skips the spaces after each comma.
    for (std::string word; std::getline(to >> std::ws, word, ',');)
      channels.push_back(Channel(word));
    // Each span is one form of the command, and only its first two words identify it; the words
    // after them need not be hex.
    for (const std::string& bytes : CodeSpans(row[2])) {
      std::stringstream words(bytes);
      std::string first, second;
      words >> first >> second;
      ASSERT_TRUE(IsHexByte(first) && IsHexByte(second)) << row[0] << ": " << bytes;
      const Bytes head = HexBytes(first + " " + second);
      for (const std::uint8_t channel : channels) {
        // Each side the row names must have an example sent to it with the same two leading bytes.
        EXPECT_NE(std::find(examples.begin(), examples.end(), std::pair(channel, head)),
                  examples.end())
            << row[0] << " (" << bytes << ", to the " << (channel == 1 ? "reader" : "card")
            << ") has no example";
      }
    }
  }
}

TEST(SimulatedCardReference, TheChallengeIsFreshUnlessSeeded) {
  const Bytes getChallenge = {0x00, 0x84, 0x00, 0x00, 0x08};
  SimulatedCardReader first, second;
  const Bytes a = Exchange(first, 2, getChallenge);
  // Exchange returns data and SW together, so these comparisons cover the whole answer.
  EXPECT_NE(a, Exchange(first, 2, getChallenge)) << "the same bytes twice on one card";
  EXPECT_NE(a, Exchange(second, 2, getChallenge)) << "the same bytes on two cards";

  // The same seed must repeat the sequence across three calls in a row, not just the first one.
  SimulatedCardReader seeded({.challengeSeed = 7}), again({.challengeSeed = 7});
  for (int call = 0; call < 3; ++call) {
    EXPECT_EQ(Exchange(seeded, 2, getChallenge), Exchange(again, 2, getChallenge))
        << "call " << call << " with the same seed";
  }
  SimulatedCardReader seven({.challengeSeed = 7}), eight({.challengeSeed = 8});
  EXPECT_NE(Exchange(seven, 2, getChallenge), Exchange(eight, 2, getChallenge));
}

TEST(SimulatedCardReference, WithoutACardTheCardAndItsResetAnswer6400) {
  SimulatedCardReader empty({.cardPresent = false});
  for (const Bytes& command : {Bytes{0x20, 0x00}, Bytes{0x00, 0x84, 0x00, 0x00, 0x08},
                               Bytes{0x00, 0xA4, 0x00, 0x0C, 0x02, 0x2F, 0x00}}) {
    // The two-byte commands are reader commands on channel 1; the longer ones go to the card on
    // channel 2.
    const std::uint8_t channel = command.size() == 2 ? 1 : 2;
    EXPECT_EQ(Exchange(empty, channel, command), (Bytes{0x64, 0x00})) << Hex(command);
  }
  // The reader still answers 10 00 with 90 00 when there is no card.
  EXPECT_EQ(Exchange(empty, 1, {0x10, 0x00}), (Bytes{0x90, 0x00}));
}

}  // namespace
}  // namespace talven::sim
