// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Writes the man pages talven.1 and talven-sim.1 at build time, made of the
// tools' own --help text: talven's as RunTalven prints it, command by
// command, and talven-sim's usage text. Only what no --help says (the NAME
// line of talven-sim, ENVIRONMENT, SEE ALSO) is written here.
//   make_man_pages OUTPUT_DIR VERSION
// A help text whose layout this program does not know fails the build, so
// that a page never drops part of it unnoticed.
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/man/help_roff.h"
#include "tools/sim/sim_options.h"
#include "tools/talven/command.h"

namespace talven::tool::man {
namespace {

// What talven prints for these arguments; it must succeed.
std::string TalvenHelp(std::vector<std::string> args) {
  std::ostringstream out;
  std::ostringstream err;
  if (RunTalven(args, out, err) != 0) throw std::runtime_error("talven help failed: " + err.str());
  return out.str();
}

std::string_view After(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) {
    throw std::runtime_error("help text without \"" + std::string(prefix) +
                             "\": " + std::string(text));
  }
  return text.substr(prefix.size());
}

std::string Header(std::string_view title, std::string_view version) {
  return ".TH " + std::string(title) + " 1 \"\" \"TalvenReader " + std::string(version) +
         "\" \"User Commands\"\n";
}

// The commands of talven's usage text ("  SYNOPSIS    summary") as a list.
std::string CommandList(std::string_view paragraph) {
  std::string roff = ".PP\n" + Escape(paragraph.substr(0, paragraph.find('\n'))) + "\n";
  std::istringstream rows{std::string(paragraph.substr(paragraph.find('\n') + 1))};
  for (std::string row; std::getline(rows, row);) {
    const std::string_view line = After(row, "  ");
    const std::size_t gap = line.find("  ");
    if (gap == std::string_view::npos) throw std::runtime_error("command row: " + row);
    roff += ".TP\n.B talven " + Escape(line.substr(0, gap)) + "\n" +
            Escape(line.substr(line.find_first_not_of(' ', gap))) + "\n";
  }
  return roff;
}

// The exit statuses of the whole tool, which close every command's help.
std::string ExitStatuses() {
  const std::vector<std::string> help =
      Paragraphs(TalvenHelp({"help", std::string(AllCommands().front()->name)}));
  After(help.back(), "Exit status: ");
  return help.back();
}

std::string TalvenPage(std::string_view version) {
  const std::string exitStatus = ExitStatuses();
  const std::vector<std::string> usage = Paragraphs(TalvenHelp({"--help"}));
  if (usage.size() < 3) throw std::runtime_error("talven --help: too short");
  std::string roff = Header("TALVEN", version);
  roff += ".SH NAME\ntalven \\- " + Escape(After(usage[0], "talven: ")) + "\n";
  roff += ".SH SYNOPSIS\n.B talven\n" + Escape(After(usage[1], "Usage: talven ")) + "\n";

  roff += ".SH DESCRIPTION\n";
  for (std::size_t i = 2; i < usage.size(); ++i) {
    if (usage[i].starts_with("Commands:")) {
      roff += CommandList(usage[i]);
    } else if (usage[i].starts_with(exitStatus)) {
      // What follows the exit statuses here points to each command's help.
      const std::string rest = usage[i].substr(exitStatus.size());
      if (!rest.empty()) roff += ToRoff({std::string(After(rest, "\n"))});
    } else {
      roff += ToRoff({usage[i]});
    }
  }

  roff += ".SH COMMANDS\n";
  for (const Command* command : AllCommands()) {
    std::vector<std::string> help = Paragraphs(TalvenHelp({"help", std::string(command->name)}));
    roff += ".SS \"talven " + Escape(After(help.at(0), "Usage: talven ")) + "\"\n";
    help.erase(help.begin());
    // Every command's help ends with the exit statuses of the whole tool:
    // the page says them once, below.
    if (help.empty() || help.back() != exitStatus) {
      throw std::runtime_error("talven help " + std::string(command->name) +
                               ": no exit statuses at the end");
    }
    help.pop_back();
    roff += ToRoff(help);
  }
  roff += ".SH \"EXIT STATUS\"\n" + ToRoff({std::string(After(exitStatus, "Exit status: "))});
  roff +=
      ".SH ENVIRONMENT\n"
      ".TP\n.B TALVEN_TRACE\n"
      "The library's trace, read once by the library at its first call: \\fBstderr\\fR, or the\n"
      "path of a regular file to append to; unset or empty, no trace. One line per event:\n"
      "opens and closes, every frame sent and received, deadlines, discarded input and the\n"
      "system's error codes.\n"
      ".SH \"SEE ALSO\"\n"
      ".BR talven\\-sim (1)\n";
  return roff;
}

std::string SimPage(std::string_view version) {
  const std::vector<std::string> usage = Paragraphs(kSimUsage);
  std::string roff = Header("TALVEN\\-SIM", version);
  roff += ".SH NAME\ntalven\\-sim \\- a simulated card reader on a pseudo-terminal\n";
  roff += ".SH SYNOPSIS\n.nf\n";
  std::istringstream lines{std::string(After(usage.at(0), "Usage: "))};
  for (std::string line; std::getline(lines, line);) {
    roff += Escape(line.substr(line.find_first_not_of(' '))) + "\n";
  }
  roff += ".fi\n";

  std::vector<std::string> description;
  std::string options;
  for (std::size_t i = 1; i < usage.size(); ++i) {
    if (usage[i].starts_with("Options:\n")) {
      options = ToRoff({std::string(After(usage[i], "Options:\n"))});
    } else {
      description.push_back(usage[i]);
    }
  }
  if (options.empty()) throw std::runtime_error("talven-sim --help: no options");
  roff += ".SH DESCRIPTION\n" + ToRoff(description);
  roff += ".SH OPTIONS\n" + options;
  roff += ".SH \"SEE ALSO\"\n.BR talven (1)\n";
  return roff;
}

void Write(const std::string& path, const std::string& page) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << page;
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace
}  // namespace talven::tool::man

int main(int argc, char** argv) {
  using namespace talven::tool::man;
  if (argc != 3) {
    std::cerr << "usage: make_man_pages OUTPUT_DIR VERSION\n";
    return 2;
  }
  try {
    const std::string directory = argv[1];
    Write(directory + "/talven.1", TalvenPage(argv[2]));
    Write(directory + "/talven-sim.1", SimPage(argv[2]));
  } catch (const std::exception& error) {
    std::cerr << "make_man_pages: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
