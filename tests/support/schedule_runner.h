// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// Runs a fault schedule: the application's calls through the C API
// (CT_open, ICC_tsi_api, CT_close) against the schedule's device, on a
// scripted serial port or a timed HID device with a virtual clock, and no
// system call reaching the machine.
#pragma once

#include "tests/support/fault_schedule.h"
#include "tests/support/schedule_log.h"

namespace talven::testing::faultsim {

RunLog RunSchedule(const Schedule& schedule);

}  // namespace talven::testing::faultsim
