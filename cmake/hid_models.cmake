# The USB HID reader models for the build, read from the one table of them,
# reader/hid_models.inc (the library's reader/reader_models.h is made of the
# same lines). Sets:
#   TALVEN_HID_VENDOR_ID     the vendor ID, four lower-case hex digits: 2b7c
#   TALVEN_HID_PREFIXES      the models' name prefixes, in the table's order
#   TALVEN_HID_PRODUCT_IDS   their product IDs, four lower-case hex digits each
#   TALVEN_HID_DESCRIPTIONS  their descriptions
# A line of another form fails the configuration, so that the table and what
# is made of it here cannot drift apart.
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
set(TALVEN_HID_PREFIXES "")
set(TALVEN_HID_PRODUCT_IDS "")
set(TALVEN_HID_DESCRIPTIONS "")
file(STRINGS ${TALVEN_HID_MODEL_TABLE} talven_table_lines)
foreach(line IN LISTS talven_table_lines)
  if(line MATCHES "^//" OR line STREQUAL "")
    continue()
  elseif(line MATCHES "^TALVEN_HID_VENDOR\\((0x[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f])\\)$")
    talven_usb_id(${CMAKE_MATCH_1} TALVEN_HID_VENDOR_ID)
  elseif(line MATCHES "^TALVEN_HID_MODEL\\(\"([A-Z0-9]+)\", (0x[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]), \"([^\"<>&]+)\"\\)$")
    list(APPEND TALVEN_HID_PREFIXES ${CMAKE_MATCH_1})
    set(description ${CMAKE_MATCH_3})
    talven_usb_id(${CMAKE_MATCH_2} product)
    list(APPEND TALVEN_HID_PRODUCT_IDS ${product})
    list(APPEND TALVEN_HID_DESCRIPTIONS "${description}")
  else()
    message(FATAL_ERROR "${TALVEN_HID_MODEL_TABLE}: a line of no known form: ${line}")
  endif()
endforeach()
if(TALVEN_HID_VENDOR_ID STREQUAL "" OR NOT TALVEN_HID_PREFIXES)
  message(FATAL_ERROR "${TALVEN_HID_MODEL_TABLE}: no vendor ID or no model")
endif()
list(LENGTH TALVEN_HID_PREFIXES TALVEN_HID_MODEL_COUNT)
