# GoogleTest for a cross build: Debian ships its sources in /usr/src/googletest, and
# they are compiled here with the cross toolchain. Provides the same GTest::gtest and
# GTest::gtest_main targets that find_package(GTest) gives a native build.
set(MSXDUMP_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
if(NOT EXISTS ${MSXDUMP_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${MSXDUMP_GOOGLETEST_SOURCE} "
                      "(Debian: googletest)")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(BUILD_SHARED_LIBS OFF)

# Third-party code keeps its own warning flags; our -Werror is not imposed on it.
get_directory_property(_msxdump_saved_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${MSXDUMP_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_msxdump_saved_options}")

foreach(_msxdump_target gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${_msxdump_target})
    add_library(GTest::${_msxdump_target} ALIAS ${_msxdump_target})
  endif()
endforeach()
