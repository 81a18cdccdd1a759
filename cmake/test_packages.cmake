# The tests and benchmarks are configured when asked for (-DBUILD_TESTING=ON,
# as `make test` does) or, when nobody asked, when the packages they need are
# installed. A machine with only the run packages configures the program
# alone. The guess is made afresh on every configure and never cached, so
# installing the test packages later is enough.
if(NOT DEFINED CACHE{BUILD_TESTING})
  find_package(GTest QUIET)
  pkg_check_modules(VELVANE_XTST_PROBE QUIET xtst)
  if(GTest_FOUND AND TARGET GTest::gmock AND VELVANE_XTST_PROBE_FOUND)
    set(BUILD_TESTING ON)
  else()
    set(BUILD_TESTING OFF)
    message(STATUS "Tests not configured: their packages are missing "
                   "(tools/install-deps test installs them; -DBUILD_TESTING=ON asks for them)")
  endif()
endif()
