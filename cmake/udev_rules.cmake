# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# 60-talvenreader.rules: access to the HID reader models' hidraw nodes without
# root, one rule per model of the table (cmake/hid_models.cmake). Made at
# configure time into the build folder, installed by cmake/install.cmake.
set(TALVEN_UDEV_RULES_FILE ${PROJECT_BINARY_DIR}/60-talvenreader.rules)
set(TALVEN_UDEV_MODEL_RULES "")
foreach(prefix product description IN ZIP_LISTS TALVEN_HID_PREFIXES TALVEN_HID_PRODUCT_IDS
                                               TALVEN_HID_DESCRIPTIONS)
  string(APPEND TALVEN_UDEV_MODEL_RULES
         "# ${prefix}: ${description}\n"
         "ATTRS{idVendor}==\"${TALVEN_HID_VENDOR_ID}\", ATTRS{idProduct}==\"${product}\", "
         "TAG+=\"uaccess\", GROUP=\"plugdev\", MODE=\"0660\"\n")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/60-talvenreader.rules.in ${TALVEN_UDEV_RULES_FILE}
               @ONLY)
