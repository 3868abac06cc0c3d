# The Qt program. Every widget source of src/ (all but main.cpp) goes into
# the static library PelorinWidgets, which the program and the GUI tests
# link; its resources (src/resources/*.qrc) are pulled in by the main window.
# GLOBAL: the test folders use the same Qt targets.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test GLOBAL)

file(GLOB PELORIN_WIDGET_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
list(FILTER PELORIN_WIDGET_SOURCES EXCLUDE REGEX "/main\\.cpp$")
file(GLOB PELORIN_RESOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/resources/*.qrc)

if(PELORIN_WIDGET_SOURCES AND TARGET PelorinCore)
  add_library(PelorinWidgets STATIC ${PELORIN_WIDGET_SOURCES} ${PELORIN_RESOURCES})
  set_target_properties(PelorinWidgets PROPERTIES AUTOMOC ON AUTORCC ON)
  target_include_directories(PelorinWidgets PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(PelorinWidgets PUBLIC PelorinCore Qt6::Widgets)

  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
    add_executable(Pelorin ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
    target_link_libraries(Pelorin PRIVATE PelorinWidgets)
    # Pelorin loads libRastrel.so from its own directory at run time, so the
    # library is built with it though nothing links against it.
    add_dependencies(Pelorin Rastrel)
  endif()
endif()
