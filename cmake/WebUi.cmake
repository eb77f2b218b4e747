# Builds the web UI with Vite and turns its output into the generated asset table.
set(LQ_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
set(LQ_UI_DIST ${LQ_UI_DIR}/dist)
file(GLOB_RECURSE LQ_UI_SOURCES CONFIGURE_DEPENDS
  ${LQ_UI_DIR}/src/*
  ${LQ_UI_DIR}/public/*)
list(APPEND LQ_UI_SOURCES
  ${LQ_UI_DIR}/index.html
  ${LQ_UI_DIR}/vite.config.ts
  ${LQ_UI_DIR}/package.json
  ${LQ_UI_DIR}/tsconfig.json)

find_program(NPM_EXECUTABLE npm REQUIRED)
set(LQ_UI_STAMP ${CMAKE_BINARY_DIR}/ui-build.stamp)
add_custom_command(
  OUTPUT ${LQ_UI_STAMP}
  COMMAND ${NPM_EXECUTABLE} run --silent build
  COMMAND ${CMAKE_COMMAND} -E touch ${LQ_UI_STAMP}
  WORKING_DIRECTORY ${LQ_UI_DIR}
  DEPENDS ${LQ_UI_SOURCES}
  COMMENT "Building the web UI"
  VERBATIM)
add_custom_target(web_ui DEPENDS ${LQ_UI_STAMP})
