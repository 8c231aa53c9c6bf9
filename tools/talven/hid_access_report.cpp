// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
#include "tools/talven/hid_access.h"

namespace talven::tool {

void ReportNodesWithoutAccess(const HidModel& model, Json& entry, Output& output,
                              std::string_view indent) {
  // Every model shares one vendor ID; only the product ID comes from the model. With no denied
  // node, neither the text nor `entry` changes, so accessible readers carry no "access" key.
  const std::vector<std::string> nodes = NodesWithoutAccess(models::kHidVendorId, model.productId);
  if (nodes.empty()) return;
  Json denied = Json::MakeArray();
  for (const std::string& node : nodes) {
    output.Text() << indent << NoAccessMessage(node) << '\n';
    denied.Push(node);
  }
  // Set only after every denied node has been printed, and only when there was at least one.
  entry.Set("access", "permission denied");
  entry.Set("denied_nodes", std::move(denied));
}

}  // namespace talven::tool
