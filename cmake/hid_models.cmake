# SPDX-FileCopyrightText: 2026 The TalvenReader developers
# SPDX-License-Identifier: BSD-3-Clause
# The USB HID reader models for the build, read from the one table of them,
# reader/hid_models.inc (the library's reader/reader_models.h and the reader
# classes of transport/hid_models.h are made of the same lines). Sets:
#   TALVEN_HID_VENDOR_ID     the vendor ID, four lower-case hex digits: 2b7c
#   TALVEN_HID_CLASSES       the models' reader classes, in the table's order
#   TALVEN_HID_PREFIXES      their name prefixes
#   TALVEN_HID_PRODUCT_IDS   their product IDs, four lower-case hex digits each
#   TALVEN_HID_DESCRIPTIONS  their descriptions
#   TALVEN_HID_PREFIX_TEXT   the prefixes as prose, "LINKSAFE, QBX, ...", also in
#                            the cache for scripts that read a build's cache
# A line of another form fails the configuration, so that the table and what
# is made of it here cannot drift apart; so do a prefix that no name can pick
# (it starts with the prefix of an earlier line: names are matched in the
# table's order), a prefix that would take names of file-backed cards (it
# starts with FILECARD, or FILECARD starts with it: the models are tried
# first), and a prefix, product ID or class that is there already.
set(TALVEN_HID_MODEL_TABLE ${PROJECT_SOURCE_DIR}/reader/hid_models.inc)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${TALVEN_HID_MODEL_TABLE})

# "0x2B7C" -> "2b7c"
function(talven_usb_id hex out)
  string(TOLOWER ${hex} id)
  string(REGEX REPLACE "^0x" "" id ${id})
  set(${out} ${id} PARENT_SCOPE)
endfunction()

set(TALVEN_HID_VENDOR_ID "")
set(TALVEN_HID_CLASSES "")
set(TALVEN_HID_PREFIXES "")
set(TALVEN_HID_PRODUCT_IDS "")
set(TALVEN_HID_DESCRIPTIONS "")
set(talven_hex4 "0x[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]")
file(STRINGS ${TALVEN_HID_MODEL_TABLE} talven_table_lines)
foreach(line IN LISTS talven_table_lines)
  if(line MATCHES "^//" OR line STREQUAL "")
    continue()
  elseif(line MATCHES "^TALVEN_HID_VENDOR\\((${talven_hex4})\\)$")
    talven_usb_id(${CMAKE_MATCH_1} TALVEN_HID_VENDOR_ID)
  elseif(line MATCHES "^TALVEN_HID_MODEL\\(([A-Z][A-Za-z0-9]*), \"([A-Z0-9]+)\", (${talven_hex4}), \"([^\"<>&]+)\"\\)$")
    set(class ${CMAKE_MATCH_1})
    set(prefix ${CMAKE_MATCH_2})
    set(description ${CMAKE_MATCH_4})
    talven_usb_id(${CMAKE_MATCH_3} product)
    string(FIND "FILECARD" "${prefix}" file_card_at)
    if(file_card_at EQUAL 0 OR prefix MATCHES "^FILECARD")
      message(FATAL_ERROR "${TALVEN_HID_MODEL_TABLE}: the prefix ${prefix} would take names of "
              "file-backed cards (FILECARD<n>): the models are tried first. Give it a prefix "
              "that neither starts with FILECARD nor is the start of it.")
    endif()
    foreach(earlier earlier_product earlier_class IN ZIP_LISTS TALVEN_HID_PREFIXES
                                                    TALVEN_HID_PRODUCT_IDS TALVEN_HID_CLASSES)
      string(FIND "${prefix}" "${earlier}" at)
      if(prefix STREQUAL earlier)
        message(FATAL_ERROR "${TALVEN_HID_MODEL_TABLE}: the prefix ${prefix} stands on two lines")
      elseif(at EQUAL 0)
        message(FATAL_ERROR "${TALVEN_HID_MODEL_TABLE}: the model ${prefix} can never be "
                "picked: its prefix starts with ${earlier}, the prefix of an earlier line, which "
                "takes every name that starts with ${prefix}. Put ${prefix} before ${earlier}, "
                "or give it another prefix.")
      elseif(product STREQUAL earlier_product)
        message(FATAL_ERROR "${TALVEN_HID_MODEL_TABLE}: the models ${earlier} and ${prefix} "
                "have one product ID, 0x${product}")
      elseif(class STREQUAL earlier_class)
        message(FATAL_ERROR "${TALVEN_HID_MODEL_TABLE}: the models ${earlier} and ${prefix} "
                "have one reader class, ${class}")
      endif()
    endforeach()
    list(APPEND TALVEN_HID_CLASSES ${class})
    list(APPEND TALVEN_HID_PREFIXES ${prefix})
    list(APPEND TALVEN_HID_PRODUCT_IDS ${product})
    list(APPEND TALVEN_HID_DESCRIPTIONS "${description}")
  else()
    message(FATAL_ERROR "${TALVEN_HID_MODEL_TABLE}: a line of no known form: ${line}\n"
            "A model's line is TALVEN_HID_MODEL(ClassName, \"PREFIX\", 0xPPPP, \"Description\")")
  endif()
endforeach()
if(TALVEN_HID_VENDOR_ID STREQUAL "" OR NOT TALVEN_HID_PREFIXES)
  message(FATAL_ERROR "${TALVEN_HID_MODEL_TABLE}: no vendor ID or no model")
endif()
list(LENGTH TALVEN_HID_PREFIXES TALVEN_HID_MODEL_COUNT)
list(JOIN TALVEN_HID_PREFIXES ", " TALVEN_HID_PREFIX_TEXT)
set(TALVEN_HID_PREFIX_TEXT "${TALVEN_HID_PREFIX_TEXT}" CACHE INTERNAL
    "The HID models' name prefixes, from reader/hid_models.inc")
