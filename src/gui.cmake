# The Qt program. Every widget source of src/ (all but main.cpp) goes into
# the static library PelorinWidgets, which the program and the GUI tests
# link; its resources are pulled in by the main window.
# GLOBAL: the test folders use the same Qt targets.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test GLOBAL)

add_library(PelorinWidgets STATIC
  BackgroundWork.cpp BackgroundWork.h
  ClickableImage.cpp ClickableImage.h
  FirstMnemonicClick.cpp FirstMnemonicClick.h
  FormTable.cpp FormTable.h
  ImageSurface.cpp ImageSurface.h
  Logo.cpp Logo.h
  Option.cpp Option.h
  PelorinFont.cpp PelorinFont.h
  PicPanel.cpp PicPanel.h
  ProgramHelp.cpp ProgramHelp.h
  PictureListInput.cpp PictureListInput.h
  PictureListUi.cpp PictureListUi.h
  ScreenPlacement.cpp ScreenPlacement.h
  ShellOpen.cpp ShellOpen.h
  SpinEdit.cpp SpinEdit.h
  StartupArguments.cpp StartupArguments.h
  TextBuffers.cpp TextBuffers.h
  TfmMain.cpp TfmMain.h
  TfmMainBatch.cpp
  TfmMainLayout.cpp
  TfmMainOnePic.cpp
  TitleBar.cpp TitleBar.h
  UiSeam.cpp UiSeam.h
  resources/pelorin.qrc)
set_target_properties(PelorinWidgets PROPERTIES AUTOMOC ON AUTORCC ON)
target_include_directories(PelorinWidgets PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(PelorinWidgets PUBLIC PelorinCore Qt6::Widgets)
# The About box names the versions of the picture libraries from their
# headers, the ones libRastrel.so is built against; nothing is linked.
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(GIF REQUIRED)
find_package(TIFF REQUIRED)
target_include_directories(PelorinWidgets PRIVATE
  ${JPEG_INCLUDE_DIRS} ${PNG_INCLUDE_DIRS} ${GIF_INCLUDE_DIRS} ${TIFF_INCLUDE_DIRS})
set_source_files_properties(ProgramHelp.cpp PROPERTIES COMPILE_DEFINITIONS
  "PELORIN_VERSION=\"${PROJECT_VERSION}\";PELORIN_HELP_FROM_BIN=\"${PELORIN_HELP_FROM_BIN}\"")

add_executable(Pelorin main.cpp)
target_link_libraries(Pelorin PRIVATE PelorinWidgets)
# Pelorin loads libRastrel.so from its own directory at run time, so the
# library is built with it though nothing links against it.
add_dependencies(Pelorin Rastrel)
# Installed, the library is in lib/ beside bin/; the binding's plain
# dlopen("libRastrel.so") searches the program's run path.
set_target_properties(Pelorin PROPERTIES
  INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS Pelorin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
