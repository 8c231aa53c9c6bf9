// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The command dispatcher: finds the command, parses its options, prints help,
// and turns every failure into a message and an exit status.
#include <algorithm>
#include <array>
#include <iomanip>
#include <new>

#include "tools/talven/command.h"
#include "tools/talven/errors.h"
#include "tools/talven/interrupts.h"
#include "tools/talven/reader_names.h"
#include "tools/talven/version.h"

namespace talven::tool {
namespace {

// The exit status for failures that are not a ToolError: running out of memory and any other
// std::exception.
constexpr int kExitInternal = 70;

// These two options are accepted by every command in addition to its own, and they are listed last
// in each command's help.
constexpr OptionSpec kJsonOption = {"json", "", "print one JSON document for scripts"};
constexpr OptionSpec kHelpOption = {"help", "", "print this help"};

void PrintReaderNames(std::ostream& out) {
  out << "Reader names:";
  const char* separator = " ";
  for (const HidModel& model : kHidModels) {
    out << separator << model.prefix << "...";
    separator = ", ";
  }
  out << " are USB readers;\n"
      << kFileCardPrefix << "<n> is a card whose ATR comes from the file CardImage<n> in the\n"
      << "current directory; any other name is a serial port (/dev/ttyUSB0, COM1).\n";
}

constexpr std::string_view kExitStatuses =
    "Exit status: 0 success; 1 the library, the reader or the card reported a failure;\n"
    "2 bad command line or bad input; 128 + the signal when stopped by SIGINT (130) or\n"
    "SIGTERM (143), after closing the reader and completing the output.\n";

void PrintOption(std::ostream& out, const OptionSpec& option) {
  std::string flag = "--" + std::string(option.name);
  if (!option.valueName.empty()) flag += " " + std::string(option.valueName);
  // The flag column is padded to 14 characters. setw pads but never cuts, so a longer flag pushes
  // its help text to the right.
  out << "  " << std::left << std::setw(14) << flag << "  " << option.help << '\n';
}

void PrintCommandHelp(std::ostream& out, const Command& command) {
  out << "Usage: talven " << command.synopsis << "\n\n" << command.summary << "\n";
  if (!command.details.empty()) out << '\n' << command.details;
  out << "\nOptions:\n";
  for (const OptionSpec& option : command.options) PrintOption(out, option);
  PrintOption(out, kJsonOption);
  PrintOption(out, kHelpOption);
  out << '\n' << kExitStatuses;
}

void PrintUsage(std::ostream& out) {
  out << "talven: smart cards and card readers through the TalvenReader library\n\n"
         "Usage: talven COMMAND [ARGUMENTS] [--json] [--help]\n\nCommands:\n";
  // Commands are listed in the order AllCommands gives, with the synopsis padded to 34 characters.
  for (const Command* command : AllCommands()) {
    out << "  " << std::left << std::setw(34) << command->synopsis << "  " << command->summary
        << '\n';
  }
  out << '\n';
  PrintReaderNames(out);
  out << '\n'
      << kExitStatuses
      << "Run \"talven COMMAND --help\" for what a command prints and its options.\n"
      << "\"talven --version\" prints the version.\n";
}

// A linear, case-sensitive search for an exact name; it returns nullptr when no command has that
// name.
const Command* FindCommand(std::string_view name) {
  const auto commands = AllCommands();
  const auto found =
      std::ranges::find_if(commands, [&](const Command* command) { return command->name == name; });
  return found == commands.end() ? nullptr : *found;
}

// Reports a failure in the form the caller asked for and gives its status.
int Report(std::ostream& out, std::ostream& err, bool json, Json report, std::string_view prefix,
           const std::string& message, int exitCode) {
  // The message always goes to err. With --json, the report gathered so far also gets ok false and
  // the error text, and is printed to out as one document.
  err << prefix << ": " << message << '\n';
  if (json) {
    report.Set("ok", false);
    report.Set("error", message);
    out << report.Dump() << '\n';
  }
  out.flush();
  return exitCode;
}

}  // namespace

// The order of this array is the order of the usage listing.
std::span<const Command* const> AllCommands() {
  static const std::array<const Command*, 7> kCommands = {
      &kStatusCommand, &kListCommand, &kAtrCommand, &kApduCommand,
      &kScriptCommand, &kDesCommand,  &kCardCommand};
  return kCommands;
}

int RunTalven(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  // "--" ends the options: what follows it is never read as one.
  const auto optionsEnd = std::ranges::find(args, "--");
  // --json is found anywhere before "--", even before the command word, and it is known before
  // anything can throw, so failures during the lookup or option parsing are still reported as
  // JSON.
  const bool json = std::find(args.begin(), optionsEnd, "--json") != optionsEnd;
  std::string prefix = "talven";
  // This object is replaced by the command's own report only when a ToolError leaves the command;
  // failures before the command runs report this empty object.
  Json partial = Json::MakeObject();
  try {
    if (args.empty()) {
      PrintUsage(err);
      return kExitUsage;
    }
    // --version is honoured only on its own. With anything after it, the argument list goes on to
    // the command search, so "talven --version x" fails with an unknown command.
    if (args[0] == "--version" && args.size() == 1) {
      PrintVersion(out, "talven");
      return kExitOk;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
      // "help NAME" prints that command's help. --help or -h, with or without more words, and
      // "help" alone print the general usage.
      if (args.size() > 1 && args[0] == "help") {
        if (const Command* command = FindCommand(args[1])) {
          PrintCommandHelp(out, *command);
          return kExitOk;
        }
        throw InputError("unknown command \"" + args[1] + "\"");
      }
      PrintUsage(out);
      return kExitOk;
    }
    // The command is the first word; options may stand before it, and so
    // may the "--" that ends them.
    auto word = std::find_if(args.begin(), optionsEnd,
                             [](const std::string& arg) { return !arg.starts_with("--"); });
    // When every argument before "--" is an option, the command is the word right after "--":
    // "talven --json -- atr" runs atr. With no "--" and no word, word ends up at args.end() and
    // the next check throws.
    if (word == optionsEnd) word = optionsEnd == args.end() ? optionsEnd : optionsEnd + 1;
    if (word == args.end()) throw UsageError("no command given");
    const Command* command = FindCommand(*word);
    if (!command) throw UsageError("unknown command \"" + *word + "\"");
    prefix += " " + std::string(command->name);
    // Only the command word is removed. The options before it and any "--" go to the parser in
    // their original order.
    std::vector<std::string> rest(args.begin(), word);
    rest.insert(rest.end(), word + 1, args.end());

    // --json and --help are appended to the command's own options so that the parser accepts them
    // for every command.
    std::vector<OptionSpec> allowed(command->options.begin(), command->options.end());
    allowed.push_back(kJsonOption);
    allowed.push_back(kHelpOption);
    const Arguments parsed = Arguments::Parse(rest, allowed);
    if (parsed.Has("help")) {
      PrintCommandHelp(out, *command);
      return kExitOk;
    }

    Output output(json, parsed.Has("trace"), out, err);
    try {
      const int status = command->run(parsed, output);
      StopIfInterrupted();  // a request during the last step still ends the command so
      if (json) {
        // ok follows the status the command returned; a nonzero status without an exception still
        // prints the whole report.
        output.Report().Set("ok", status == kExitOk);
        out << output.Report().Dump() << '\n';
      }
      return status;
    } catch (const ToolError&) {
      // Keeps what the command had reported before it failed, so the JSON error document still
      // carries it.
      partial = std::move(output.Report());
      throw;
    }
  } catch (const ToolError& error) {
    std::string message = error.what();
    // Only errors that ask for it get the pointer to help, and the pointer names the command once
    // one was found, as in "talven atr --help".
    if (error.PointToHelp()) message += " (see \"" + prefix + " --help\")";
    // A failure while a stop request is pending may be its doing (a read
    // from standard input cut short): it ends as the request would.
    if (const int signal = PendingInterrupt()) {
      // The exit code comes from the pending signal, not from the error, so a failure caused by
      // the stop request ends as the stop itself would.
      partial.Set("interrupted", SignalName(signal));
      const Interrupted interrupted(signal);
      // An Interrupted error already says that it was interrupted; any other error gets the
      // interruption's text appended.
      if (!dynamic_cast<const Interrupted*>(&error))
        message += "; " + std::string(interrupted.what());
      return Report(out, err, json, std::move(partial), prefix, message, interrupted.ExitCode());
    }
    return Report(out, err, json, std::move(partial), prefix, message, error.ExitCode());
  } catch (const std::bad_alloc&) {
    // This handler must come before std::exception, since bad_alloc derives from it and would
    // otherwise be reported as an internal error.
    return Report(out, err, json, std::move(partial), prefix, "out of memory", kExitInternal);
  } catch (const std::exception& error) {
    return Report(out, err, json, std::move(partial), prefix,
                  std::string("internal error: ") + error.what(), kExitInternal);
  }
}

}  // namespace talven::tool
