// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// talven list: the USB reader models that are present, and the serial ports
// this machine shows.
#include <algorithm>
#include <iomanip>

#include "talvenreader.h"
#include "tools/talven/command.h"
#include "tools/talven/errors.h"
#include "tools/talven/hid_access.h"
#include "tools/talven/interrupts.h"
#include "tools/talven/reader_names.h"
#include "tools/talven/serial_ports.h"

namespace talven::tool {
namespace {

// The columns of the models' names and descriptions: at least 10 and 22
// characters, and wide enough for every model of the table.
constexpr int ColumnWidth(std::string_view HidModel::*field, std::size_t least) {
  for (const HidModel& model : kHidModels) {
    least = std::max(least, (model.*field).size() + 2);
  }
  return static_cast<int>(least);
}
constexpr int kNameWidth = ColumnWidth(&HidModel::prefix, 10);
constexpr int kDescriptionWidth = ColumnWidth(&HidModel::description, 22);

int RunList(const Arguments& args, Output& output) {
  if (!args.Words().empty()) throw UsageError("list takes no arguments");
  // In the report from the start: a stop request leaves the models so far.
  Json& usb = output.Report().Set("usb", Json::MakeArray());
  output.Text() << "USB readers:\n";
  for (const HidModel& model : kHidModels) {
    const std::string name(model.prefix);
    std::int32_t status = 0;
    StopIfInterrupted();
    const std::int32_t result = GetReaderStatus(name.c_str(), &status);
    const std::string_view presence =
        result == TALVEN_STATUS_WRITTEN ? PresenceName(status) : "unknown";
    output.Text() << "  " << std::left << std::setw(kNameWidth) << name
                  << std::setw(kDescriptionWidth) << model.description << presence << '\n';
    Json entry =
        Json::MakeObject({{"name", name},
                          {"description", model.description},
                          {"status", result == TALVEN_STATUS_WRITTEN ? Json(status) : Json()},
                          {"presence", presence}});
    if (result == TALVEN_STATUS_WRITTEN && status == TALVEN_READER_PRESENT) {
      ReportNodesWithoutAccess(model, entry, output, std::string(2 + kNameWidth, ' '));
    }
    usb.Push(std::move(entry));
  }

  Json serial = Json::MakeArray();
  const std::vector<std::string> ports = ListSerialPorts(kDefaultDeviceDirectory);
  output.Text() << "Serial ports:\n";
  if (ports.empty()) output.Text() << "  none\n";
  for (const std::string& port : ports) {
    output.Text() << "  " << port << '\n';
    serial.Push(port);
  }
  output.Report().Set("serial", std::move(serial));
  return kExitOk;
}

}  // namespace

const Command kListCommand = {
    "list",
    "list",
    "USB reader models present, serial ports seen",
    "Asks GetReaderStatus for every USB model name. Lists the serial ports the system\n"
    "shows: /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM* on Linux, COM1..COM32 that open on\n"
    "Windows. Any of them can be given as a reader name.\n",
    {},
    RunList,
};

}  // namespace talven::tool
