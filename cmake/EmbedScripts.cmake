# embed_scripts(<target> <header> <file.js>...)
#
# Makes the interface library <target> whose generated <header> holds each
# listed JavaScript file as text: one std::string_view constant per file,
# named after it (scripts/trim-conversation.js -> kTrimConversationScript).
# The header is written when CMake runs and only when its text changes; a
# changed script makes the build re-run CMake.
function(embed_scripts target header)
  set(out_dir "${VELVANE_GENERATED_DIR}")
  set(text "#pragma once\n// Generated from the page scripts by cmake/EmbedScripts.cmake.\n\n")
  string(APPEND text "#include <string_view>\n\nnamespace velvane {\n")
  foreach(file IN LISTS ARGN)
    get_filename_component(path "${file}" ABSOLUTE)
    get_filename_component(stem "${file}" NAME_WE)
    file(READ "${path}" source)
    if(source MATCHES "\\)velvane_js\"")
      message(FATAL_ERROR "${file} holds the raw string delimiter )velvane_js\"")
    endif()
    string(REPLACE "-" ";" words "${stem}")
    set(name "k")
    foreach(word IN LISTS words)
      string(SUBSTRING "${word}" 0 1 first)
      string(SUBSTRING "${word}" 1 -1 rest)
      string(TOUPPER "${first}" first)
      string(APPEND name "${first}${rest}")
    endforeach()
    string(APPEND text "\ninline constexpr std::string_view ${name}Script = R\"velvane_js(")
    string(APPEND text "${source})velvane_js\";\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
  endforeach()
  string(APPEND text "\n}  // namespace velvane\n")

  file(WRITE "${out_dir}/${header}.new" "${text}")
  configure_file("${out_dir}/${header}.new" "${out_dir}/${header}" COPYONLY)
  file(REMOVE "${out_dir}/${header}.new")

  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE "${out_dir}")
endfunction()
