# 32-bit Windows, the library's home: builds TalvenReader.dll (cannot run here).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TALVEN_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
