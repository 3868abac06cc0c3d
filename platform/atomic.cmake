# PelorinAtomic: files replaced whole or not at all (AtomicFile.h), for the
# settings file and for every picture libRastrel.so saves. Static and
# position-independent with its names hidden, so the library can link it.
add_library(PelorinAtomic STATIC ${CMAKE_CURRENT_LIST_DIR}/AtomicFile.cpp)
target_include_directories(PelorinAtomic PUBLIC ${CMAKE_CURRENT_LIST_DIR})
set_target_properties(PelorinAtomic PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
