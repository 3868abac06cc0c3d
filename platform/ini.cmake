# PelorinIni: the private profile functions (IniFile.h) over ordinary files.
add_library(PelorinIni STATIC ${CMAKE_CURRENT_LIST_DIR}/IniFile.cpp)
target_include_directories(PelorinIni PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(PelorinIni PUBLIC PlatformTypes PRIVATE PelorinAtomic)
