# Release builds get the flags that Debian's dpkg-buildflags gives with
# hardening=+all: fortified libc calls, the stack protector, format checks,
# relocations made read-only and bound at start (relro, now), and a
# position-independent program. The fuzz build leaves them out: fortified
# calls hide buffer errors from the address sanitizer.
if(NOT VELVANE_FUZZ)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  set(release "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${release}:-D_FORTIFY_SOURCE=2;-fstack-protector-strong>"
                      "$<${release}:-Wformat;-Werror=format-security>")
  add_link_options("$<${release}:LINKER:-z,relro;LINKER:-z,now>")
endif()
