# Compiles the web UI build (ui/dist, made by the web_ui target) into lumaquill_generated: every
# file as a Brotli stream in one blob pulled in with .incbin, plus the generated lookup table,
# the policy hash of the module script and the default window icon.
find_program(RSVG_CONVERT_EXECUTABLE rsvg-convert REQUIRED)

set(LQ_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(LQ_LOGO_SVG ${CMAKE_SOURCE_DIR}/ui/public/logo.svg)
set(LQ_DEFAULT_ICON_PNG ${LQ_GENERATED_DIR}/default_icon.png)
set(LQ_ASSET_BLOB ${LQ_GENERATED_DIR}/ui_assets.bin)
set(LQ_ASSET_ASM ${LQ_GENERATED_DIR}/ui_assets_blob.S)
set(LQ_ASSET_TABLE ${LQ_GENERATED_DIR}/ui_assets_table.cpp)

# Rendered from the source artwork, not from dist, so the icon does not wait for the UI build.
add_custom_command(
  OUTPUT ${LQ_DEFAULT_ICON_PNG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LQ_GENERATED_DIR}
  COMMAND ${RSVG_CONVERT_EXECUTABLE} -w 32 -h 32 -o ${LQ_DEFAULT_ICON_PNG} ${LQ_LOGO_SVG}
  DEPENDS ${LQ_LOGO_SVG}
  COMMENT "Rendering the default window icon"
  VERBATIM)

# web_ui is named as well as its stamp: the stamp's rule lives in another directory, and the
# target-level dependency orders the two for every generator.
add_custom_command(
  OUTPUT ${LQ_ASSET_BLOB} ${LQ_ASSET_ASM} ${LQ_ASSET_TABLE}
  COMMAND lumaquill_embed_assets ${LQ_UI_DIST} ${LQ_DEFAULT_ICON_PNG} ${LQ_GENERATED_DIR}
  DEPENDS lumaquill_embed_assets web_ui ${LQ_UI_STAMP} ${LQ_DEFAULT_ICON_PNG}
  COMMENT "Embedding the web UI"
  VERBATIM)

add_library(lumaquill_generated STATIC ${LQ_ASSET_ASM} ${LQ_ASSET_TABLE})
target_include_directories(lumaquill_generated PUBLIC ${CMAKE_SOURCE_DIR}/src)
# The assembler does not report .incbin inputs as dependencies.
set_source_files_properties(${LQ_ASSET_ASM} PROPERTIES OBJECT_DEPENDS ${LQ_ASSET_BLOB})
