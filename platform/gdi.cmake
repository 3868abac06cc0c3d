# PelorinGdi: the device-context layer (memory surfaces, DIB transfers,
# BitBlt, GetDIBits). Static and position-independent, so libRastrel.so
# links it with its names hidden; the program may link it too.
add_library(PelorinGdi STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gdi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_dib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_rows.cpp)
target_link_libraries(PelorinGdi PUBLIC PlatformTypes)
set_target_properties(PelorinGdi PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
