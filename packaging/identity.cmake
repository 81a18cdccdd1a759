# The application's identity, written once: the program takes it through
# src/manifest/identity.h.in, and packaging writes it into the desktop entry,
# the AppStream metainfo and the .deb. Name and version come from the
# project() call.
set(VELVANE_PRODUCT_NAME "Velvane for Linux")
set(VELVANE_VERSION "${PROJECT_VERSION}")
set(VELVANE_IDENTIFIER "com.brackenfold.velvane")
set(VELVANE_AUTHOR "Brackenfold")
set(VELVANE_SUMMARY "A desktop client for ChatGPT / OpenAI Chat")
set(VELVANE_DESCRIPTION "${VELVANE_PRODUCT_NAME} — ${VELVANE_SUMMARY}")
set(VELVANE_PACKAGE_NAME "${PROJECT_NAME}")
set(VELVANE_RELEASE_DATE "2026-12-21")
set(VELVANE_PROJECT_LICENSE "MIT")
# Who answers for the .deb, and where users read about the program.
set(VELVANE_MAINTAINER "${VELVANE_AUTHOR} <packages@brackenfold.com>")
set(VELVANE_HOMEPAGE "https://brackenfold.com/velvane/")

# The program names its X11 window class after the package (see
# ApplicationBuilder::build), so the desktop entry's StartupWMClass is that.
set(VELVANE_WINDOW_CLASS "${VELVANE_PACKAGE_NAME}")

set(VELVANE_DESKTOP_FILE "${PROJECT_BINARY_DIR}/packaging/${VELVANE_IDENTIFIER}.desktop")
set(VELVANE_METAINFO_FILE "${PROJECT_BINARY_DIR}/packaging/${VELVANE_IDENTIFIER}.metainfo.xml")
