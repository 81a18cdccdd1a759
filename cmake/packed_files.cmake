# Build-time data of the manifest and policy layers: the web/ assets and the
# application's pictures at each size the program uses, Brotli-compressed
# into generated sources by a host tool, and the Unicode word-character
# table of the open scope.
# The build packs with the encoder; the program only decodes.
pkg_check_modules(BROTLI_ENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(BROTLI_DEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)

add_executable(pack_files build-tools/pack_files.cpp)
target_link_libraries(pack_files PRIVATE PkgConfig::BROTLI_ENC PkgConfig::GDK_PIXBUF)

set(VELVANE_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
set(VELVANE_WEB_FILES index.html main.ts inject/inject.ts)
set(asset_args "")
set(asset_inputs "")
foreach(file IN LISTS VELVANE_WEB_FILES)
  list(APPEND asset_args "/${file}=${PROJECT_SOURCE_DIR}/web/${file}")
  list(APPEND asset_inputs ${PROJECT_SOURCE_DIR}/web/${file})
endforeach()
add_custom_command(OUTPUT ${VELVANE_GENERATED_DIR}/packed_assets.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELVANE_GENERATED_DIR}
  COMMAND pack_files ${VELVANE_GENERATED_DIR}/packed_assets.cpp packed_assets ${asset_args}
  DEPENDS pack_files ${asset_inputs}
  COMMENT "Packing the web assets")
# The pictures are keyed by size, "32x32", each from the icon drawn at it.
function(picture_files sides args_var inputs_var)
  set(args "")
  set(inputs "")
  foreach(side IN LISTS sides)
    if(side EQUAL 32)
      set(file ${VELVANE_ICON_DIR}/32x32.png)
    elseif(side EQUAL 512)
      set(file ${VELVANE_ICON_DIR}/icon.png)
    else()
      set(file ${VELVANE_ICON_DIR}/sizes/${side}x${side}.png)
    endif()
    list(APPEND args ${side}x${side}=${file})
    list(APPEND inputs ${file})
  endforeach()
  set(${args_var} ${args} PARENT_SCOPE)
  set(${inputs_var} ${inputs} PARENT_SCOPE)
endfunction()
picture_files("${VELVANE_WINDOW_PICTURE_SIDES}" window_args window_inputs)
add_custom_command(OUTPUT ${VELVANE_GENERATED_DIR}/packed_pictures.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELVANE_GENERATED_DIR}
  COMMAND pack_files ${VELVANE_GENERATED_DIR}/packed_pictures.cpp packed_pictures --png
          ${window_args}
  DEPENDS pack_files velvane_icons ${window_inputs}
  COMMENT "Packing the application's pictures")
# PNG files as they are for the tray, which hands files to the panel.
picture_files("${VELVANE_TRAY_PICTURE_SIDES}" tray_args tray_inputs)
add_custom_command(OUTPUT ${VELVANE_GENERATED_DIR}/packed_tray_pictures.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELVANE_GENERATED_DIR}
  COMMAND pack_files ${VELVANE_GENERATED_DIR}/packed_tray_pictures.cpp packed_tray_pictures
          --png-files ${tray_args}
  DEPENDS pack_files velvane_icons ${tray_inputs}
  COMMENT "Packing the tray's picture files")
add_custom_command(OUTPUT ${VELVANE_GENERATED_DIR}/policy/word_ranges.inc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELVANE_GENERATED_DIR}/policy
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/build-tools/word_ranges.py
          ${VELVANE_GENERATED_DIR}/policy/word_ranges.inc
  DEPENDS ${PROJECT_SOURCE_DIR}/build-tools/word_ranges.py
  COMMENT "Listing the Unicode word characters")
set(VELVANE_PACKED_SOURCES
  ${VELVANE_GENERATED_DIR}/packed_assets.cpp
  ${VELVANE_GENERATED_DIR}/packed_pictures.cpp
  ${VELVANE_GENERATED_DIR}/packed_tray_pictures.cpp
  ${VELVANE_GENERATED_DIR}/policy/word_ranges.inc)
