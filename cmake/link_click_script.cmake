# The link-click script as text in the program.
set(VELVANE_LINK_CLICK_CPP ${PROJECT_BINARY_DIR}/generated/link_click_script.cpp)
add_custom_command(OUTPUT ${VELVANE_LINK_CLICK_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/scripts/link-click.js
          -DOUTPUT=${VELVANE_LINK_CLICK_CPP} -DNAME=kLinkClickScript
          -DNAMESPACE=velvane::platform -P ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/link-click.js ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
  COMMENT "Embedding scripts/link-click.js")
