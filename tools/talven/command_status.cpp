// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// talven status NAME...: whether each reader is present, without opening it.
#include <algorithm>
#include <iomanip>

#include "talvenreader.h"
#include "tools/talven/command.h"
#include "tools/talven/errors.h"
#include "tools/talven/hid_access.h"
#include "tools/talven/interrupts.h"
#include "tools/talven/reader_names.h"

namespace talven::tool {
namespace {

// Asks GetReaderStatus about each name and never opens a reader. A name with no answer makes the
// exit status 1, but the remaining names are still asked.
int RunStatus(const Arguments& args, Output& output) {
  const auto& names = args.Words();
  if (names.empty()) throw UsageError("name at least one reader");
  std::size_t width = 0;
  // The column is the longest name plus 4: two for the quotes and at least two spaces. E.g. "COM1"
  // and "FILECARD0" give a width of 13.
  for (const std::string& name : names) width = std::max(width, name.size() + 4);

  int exitCode = kExitOk;
  // In the report from the start: a stop request leaves the readers so far.
  Json& readers = output.Report().Set("readers", Json::MakeArray());
  for (const std::string& name : names) {
    std::int32_t status = 0;
    // Checked before each library call, so a stop request between names ends the run after the
    // last finished entry.
    StopIfInterrupted();
    const std::int32_t result = GetReaderStatus(name.c_str(), &status);
    Json entry = Json::MakeObject({{"name", name}, {"result", result}});
    output.Text() << std::left << std::setw(static_cast<int>(width)) << ("\"" + name + "\"");
    // Only TALVEN_STATUS_WRITTEN means `status` was filled in; for any other result, `status`
    // stays 0 and is left out.
    if (result == TALVEN_STATUS_WRITTEN) {
      entry.Set("status", status);
      entry.Set("presence", PresenceName(status));
      output.Text() << PresenceName(status) << " (" << status << ")\n";
      // Only a name that ModelNamed finds has hidraw nodes to check. For serial ports and other
      // names it gives nullptr, and the check is skipped.
      const HidModel* model = ModelNamed(name);
      if (model != nullptr && status == TALVEN_READER_PRESENT) {
        // Indented by `width` so that the access messages line up under the presence column.
        ReportNodesWithoutAccess(*model, entry, output, std::string(width, ' '));
      }
    } else {
      exitCode = kExitFailure;
      entry.Set("error", "no reader for this name");
      output.Text() << "no reader for this name (GetReaderStatus answered " << result << ")\n";
    }
    readers.Push(std::move(entry));
  }
  return exitCode;
}

}  // namespace

const Command kStatusCommand = {
    "status",
    "status NAME...",
    "whether each reader is present (without opening it)",
    "Prints present (100), absent (200) or undetermined (500) for each name. A USB\n"
    "reader is present when it is attached, a FILECARD<n> when its card image exists;\n"
    "a serial port is always undetermined: nothing is opened to find out.\n",
    {},
    RunStatus,
};

}  // namespace talven::tool
