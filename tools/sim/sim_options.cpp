// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/sim/sim_options.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "tools/talven/arguments.h"
#include "tools/talven/errors.h"
#include "tools/talven/hex.h"

namespace talven::tool {
namespace {

// Arguments::Parse takes this table; each entry's third field is left empty.
constexpr std::array kOptions = {
    OptionSpec{"atr", "HEX", ""},      OptionSpec{"no-card", "", ""},
    OptionSpec{"delay", "MS", ""},     OptionSpec{"trace", "", ""},
    OptionSpec{"link", "PATH", ""},    OptionSpec{"help", "", ""},
    OptionSpec{"mute-after", "N", ""}, OptionSpec{"version", "", ""},
    OptionSpec{"seed", "N", ""},
};

// The reader's answer carries the ATR and a status word in at most 255 bytes.
constexpr std::size_t kMaxAtr = sim::SimulatedCardReader::kMaxData;
// Ten minutes.
constexpr std::uint32_t kMaxDelayMs = 600000;

// At most six digits keeps the value under 1000000, so std::stoul cannot throw; signs, spaces and
// an empty text are refused, while "007" reads as 7.
bool IsCount(const std::string& text) {
  return !text.empty() && text.size() <= 6 &&
         std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

std::uint32_t ParseDelay(const std::string& text) {
  if (!IsCount(text)) {
    // The message shows the allowed range, so a mistyped value can be corrected from it alone.
    throw UsageError("--delay takes milliseconds (0 to " + std::to_string(kMaxDelayMs) +
                     "), not \"" + text + "\"");
  }
  const auto delay = static_cast<std::uint32_t>(std::stoul(text));
  // "700000" passes IsCount but is refused here.
  if (delay > kMaxDelayMs) throw UsageError("--delay is at most " + std::to_string(kMaxDelayMs));
  return delay;
}

std::uint32_t ParseSeed(const std::string& text) {
  // Ten digits fit in unsigned long long, so std::stoull cannot overflow; "4294967296" passes this
  // check and is refused by the comparison below.
  const bool digits = !text.empty() && text.size() <= 10 &&
                      std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || std::stoull(text) > UINT32_MAX) {
    throw UsageError("--seed takes a number from 0 to 4294967295, not \"" + text + "\"");
  }
  return static_cast<std::uint32_t>(std::stoull(text));
}

}  // namespace

// make_man_pages builds talven-sim.1 from this text: the first paragraph must begin "Usage: " and
// one paragraph must begin "Options:", with rows as ToRoff reads them, or the build fails.
const char* const kSimUsage =
    "Usage: talven-sim [OPTIONS]                   serve until interrupted\n"
    "       talven-sim [OPTIONS] -- COMMAND ARG... run COMMAND, then stop\n"
    "\n"
    "Runs a simulated card reader on a new pseudo-terminal: a program opens the\n"
    "port as it would a serial card reader (9600 8N1), and a small card answers.\n"
    "Without a command the port's path goes to standard output and the reader\n"
    "serves until Ctrl-C. With one, every {port} in its arguments becomes the\n"
    "port's path, and talven-sim ends with the command's exit status:\n"
    "\n"
    "  talven-sim -- talven apdu {port} \"00 A4 04 00 07 A0 00 00 07 77 54 52\"\n"
    "\n"
    "The card knows SELECT (the application A0 00 00 07 77 54 52, the MF 3F00 and\n"
    "its files 2F00 and 2F01), READ BINARY, GET CHALLENGE, GET RESPONSE, ECHO and\n"
    "CHAIN. Every command with its answers, the files and what they hold, what is\n"
    "fixed and what varies: \"The simulated card\" in docs/tools.md of the\n"
    "TalvenReader source.\n"
    "\n"
    "Options:\n"
    "  --atr HEX    the card's ATR (default 3B 8A 80 01 54 61 6C 76 65 6E 43 61 72 64 1B)\n"
    "  --no-card    no card in the reader: it answers 64 00\n"
    "  --delay MS   silence before every answer (the library waits 1000 ms at most)\n"
    "  --mute-after N  answer the first N command frames, then none (a reader gone\n"
    "               silent: the line stays open, nothing comes back)\n"
    "  --seed N     GET CHALLENGE's bytes from seed N (0 to 4294967295), the same on\n"
    "               every run (without it, fresh bytes every run)\n"
    "  --trace      print every frame, in and out, with times, on standard error\n"
    "  --link PATH  also make PATH, which must not exist, a symbolic link to the port\n"
    "               (removed at the end)\n"
    "  --help       print this help\n"
    "  --version    print the version\n";

// Every option is parsed, and every check below is made, before RunSim looks at --help or
// --version, so "--help --delay x" still fails.
SimOptions ParseSimOptions(std::span<const std::string> args) {
  SimOptions options;
  // Only the first "--" splits the line, so "-- talven --help" hands --help to the command
  // untouched.
  const auto separator = std::ranges::find(args, "--");
  const Arguments parsed =
      Arguments::Parse(std::span(args.begin(), separator), std::span(kOptions));
  // No plain words are taken before "--": a command must follow the separator.
  if (!parsed.Words().empty()) {
    throw UsageError("unexpected \"" + parsed.Words()[0] + "\"; a command follows \"--\"");
  }
  if (separator != args.end()) {
    options.command.assign(separator + 1, args.end());
    // A trailing "--" with nothing after it is refused rather than read as serving until
    // interrupted.
    if (options.command.empty()) throw UsageError("no command after \"--\"");
  }
  options.help = parsed.Has("help");
  options.version = parsed.Has("version");
  options.trace = parsed.Has("trace");
  // The card is present unless --no-card is given.
  options.card.cardPresent = !parsed.Has("no-card");
  if (const auto atr = parsed.Value("atr")) {
    options.card.atr = ParseHex(*atr);
    // An empty ATR is refused as well as one longer than the reader's answer can carry.
    if (options.card.atr.empty() || options.card.atr.size() > kMaxAtr) {
      throw UsageError("--atr takes 1 to " + std::to_string(kMaxAtr) + " bytes, not " +
                       std::to_string(options.card.atr.size()));
    }
  }
  if (const auto delay = parsed.Value("delay")) options.answerDelayMs = ParseDelay(*delay);
  if (const auto count = parsed.Value("mute-after")) {
    if (!IsCount(*count)) throw UsageError("--mute-after takes a count, not \"" + *count + "\"");
    // Six digits at most, so the count is below 1000000; 0 means the reader never answers.
    options.muteAfter = std::stoul(*count);
  }
  // Without --seed, challengeSeed keeps its default from CardOptions.
  if (const auto seed = parsed.Value("seed")) options.card.challengeSeed = ParseSeed(*seed);
  if (const auto link = parsed.Value("link")) {
    // An empty value is refused here, because an empty `link` means no link at all.
    if (link->empty()) throw UsageError("--link needs a path");
    options.link = *link;
  }
  return options;
}

}  // namespace talven::tool
