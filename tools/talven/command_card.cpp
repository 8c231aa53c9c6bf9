// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// talven card create FILE --atr HEX / talven card show FILE: card-image files
// for the file-backed card.
#include <array>

#include "tools/talven/atr.h"
#include "tools/talven/atr_output.h"
#include "tools/talven/card_image.h"
#include "tools/talven/command.h"
#include "tools/talven/errors.h"
#include "tools/talven/hex.h"
#include "tools/talven/regular_files.h"

namespace talven::tool {
namespace {

// With a CardImage<n> name, the reader name is printed and added to the report. Otherwise only a
// renaming hint is printed.
void PrintOpenHint(Output& output, const std::string& path) {
  const std::string name = FileCardNameFor(path);
  if (name.empty()) {
    output.Text() << "The library reads card images named CardImage<n>: rename the file to\n"
                     "open it as FILECARD<n>.\n";
  } else {
    output.Text() << "Open it as reader \"" << name << "\" from the directory it lies in.\n";
    output.Report().Set("reader", name);
  }
}

// The ATR is parsed and the image built before the file is touched. Bad hex or a length outside
// 1..100 therefore leaves no file behind.
int Create(const std::string& path, const Arguments& args, Output& output) {
  const std::optional<std::string> atrText = args.Value("atr");
  if (!atrText) throw UsageError("card create needs --atr HEX");
  const Bytes atr = ParseHex(*atrText);
  const std::vector<std::uint8_t> image = MakeCardImage(atr);
  // ATR defects are only warnings on the error stream, and the image is written anyway.
  for (const std::string& problem : BreakDownAtr(atr).problems) {
    output.Err() << "talven card: warning: the ATR is not well formed: " << problem << '\n';
  }

  // Without --force an existing file is kept. That case is an input error; any other write problem
  // is a failure.
  const FileResult written = WriteRegularFile(path, image, args.Has("force"));
  if (written.problem == FileProblem::kExists) throw InputError(DescribeFileProblem(path, written));
  if (!written.Ok()) throw Failure(DescribeFileProblem(path, written));

  output.Text() << "Wrote " << image.size() << " bytes to " << path << '\n';
  PrintAtr(output.Text(), atr);
  PrintOpenHint(output, path);
  output.Report().Set("file", path);
  // Always kCardImageSize, since MakeCardImage returns an image of that fixed size.
  output.Report().Set("size", static_cast<std::int64_t>(image.size()));
  output.Report().Set("atr", AtrJson(atr));
  return kExitOk;
}

// Reads at most the first 102 bytes (the two length bytes plus the longest ATR) and the whole file
// size, which is all CheckCardImage uses.
int Show(const std::string& path, Output& output) {
  Bytes head;
  std::uint64_t size = 0;
  const FileResult read = ReadRegularFile(path, 2 + kCardImageMaxAtr, head, size);
  if (!read.Ok()) throw Failure(DescribeFileProblem(path, read));

  const CardImageCheck check = CheckCardImage(head, size);
  output.Report().Set("file", path);
  output.Report().Set("size", static_cast<std::int64_t>(size));
  // The file, size and any ATR that could be read are set in the report before the problems end
  // the command.
  if (!check.atr.empty()) output.Report().Set("atr", AtrJson(check.atr));
  if (!check.problems.empty()) {
    std::string message = "\"" + path + "\" is not a valid card image:";
    for (const std::string& problem : check.problems) message += "\n  " + problem;
    throw Failure(message);
  }
  output.Text() << path << ": a valid card image (" << size << " bytes)\n";
  PrintAtr(output.Text(), check.atr);
  PrintOpenHint(output, path);
  return kExitOk;
}

int RunCard(const Arguments& args, Output& output) {
  const auto& words = args.Words();
  // Exactly two words: the subcommand and the file.
  if (words.size() != 2 || (words[0] != "create" && words[0] != "show")) {
    throw UsageError("card takes create FILE --atr HEX, or show FILE");
  }
  if (words[0] == "show") {
    // show rejects the create-only options rather than ignoring them.
    if (args.Has("atr") || args.Has("force")) {
      throw UsageError("--atr and --force belong to card create");
    }
    return Show(words[1], output);
  }
  // Any case left here is create, since the word check above allows only create and show.
  return Create(words[1], args, output);
}

// Both options belong to create; RunCard rejects them for show.
constexpr std::array kOptions = {OptionSpec{"atr", "HEX", "create: the card's ATR, 1 to 100 bytes"},
                                 OptionSpec{"force", "", "create: replace an existing file"}};

}  // namespace

// The ATR in the example is 15 bytes, within the 1 to 100 bytes that MakeCardImage accepts.
const Command kCardCommand = {
    "card",
    "card create|show FILE [--atr HEX]",
    "write or check a card image (file-backed card)",
    "A card image is a file of exactly 10656 bytes: the ATR's length in two bytes\n"
    "(big-endian, 1 to 100), the ATR, and zeros. The reader FILECARD<n> reads the\n"
    "image CardImage<n> in the current directory:\n"
    "\n"
    "  talven card create CardImage1 --atr \"3B 8A 80 01 54 61 6C 76 65 6E 43 61 72 64 1B\"\n"
    "  talven atr FILECARD1\n"
    "\n"
    "show checks a file as the library does when it opens it, and prints its ATR.\n",
    kOptions,
    RunCard,
};

}  // namespace talven::tool
