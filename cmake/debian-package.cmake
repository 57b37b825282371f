# The Debian packages, one per install component, from one build (cpack in the build
# folder):
#   msxdump      the tool: msxdump and msxdump-info, their manuals and documents
#   msxdump-sim  the simulated device, which mounts through FUSE 3
# Each package's dependencies are computed from its programs by dpkg-shlibdeps, and its
# programs are stripped (CPACK_STRIP_FILES, set for every package). Each carries the
# machine-readable copyright file made from LICENSE and a short changelog, both
# generated here.

set(MSXDUMP_MAINTAINER "The msxdump authors <msxdump@example.org>" CACHE STRING
    "The Maintainer field of the Debian packages: NAME <ADDRESS>")

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tool)
if(TARGET msxdump-sim)
  list(APPEND CPACK_COMPONENTS_ALL sim)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MSXDUMP_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Each component's description carries its own first line, the package's summary.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME msxdump)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "copy the ROM of an MSX cartridge from a USB dump device
msxdump reads the cartridge that sits in a USB dump device, which shows
itself to the computer only as a removable drive, and saves the 2 MiB
image as msx_dump.rom. An incomplete dump is never reported as a good
one, and a failed save leaves an earlier image as it was.
.
msxdump-info tells what an image holds: its size, CRC-32 and SHA-1, what
each 64 KiB bank holds, and which known cartridge ROMs it contains, looked
up in openMSX's software database, MAME's software lists (mame-data) and
DAT files, each graded good, alternative, modified or bad. It compares two
dumps bank by bank and can extract the ROM it found at its true size.")
# msxdump-info works without MAME's lists and says so; with them it cross-checks more.
set(CPACK_DEBIAN_TOOL_PACKAGE_SUGGESTS "openmsx-data, mame-data")
set(CPACK_DEBIAN_SIM_PACKAGE_NAME msxdump-sim)
set(CPACK_DEBIAN_SIM_PACKAGE_DEPENDS fuse3)
set(CPACK_DEBIAN_SIM_PACKAGE_SUGGESTS msxdump)
set(CPACK_DEBIAN_SIM_DESCRIPTION "simulated MSX cartridge dump device, for testing msxdump
msxdump-sim is a FUSE 3 file system that behaves as the USB dump device
that msxdump reads: it serves the device's command and data files, checks
every command sector, and serves the bank of a cartridge image that the
commands selected. Options inject faults (a device that goes away, refused
commands, a write-protected medium, slow reads) and log every command, for
tests and demonstrations without the device.")

# The copyright file in the machine-readable format, its license text taken from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n")
  message(FATAL_ERROR "LICENSE has no copyright line")
endif()
set(copyright_holder "${CMAKE_MATCH_1}")
string(FIND "${license}" "Permission is hereby granted" license_start)
string(SUBSTRING "${license}" ${license_start} -1 license_terms)
string(STRIP "${license_terms}" license_terms)
string(REGEX REPLACE "\n\n" "\n.\n" license_terms "${license_terms}")
string(REPLACE "\n" "\n " license_terms "${license_terms}")
set(package_docs ${CMAKE_BINARY_DIR}/package-docs)
file(WRITE ${package_docs}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: msxdump
Upstream-Contact: ${MSXDUMP_MAINTAINER}

Files: *
Copyright: ${copyright_holder}
License: Expat

License: Expat
 ${license_terms}
")

# A short changelog for each package, compressed at build time. Its date honours
# SOURCE_DATE_EPOCH, so that a rebuild of one version can give the same package.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(changelog_outputs)
foreach(component tool sim)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  file(WRITE ${package_docs}/${package}/changelog
"${package} (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${MSXDUMP_MAINTAINER}  ${changelog_date}
")
  add_custom_command(OUTPUT ${package_docs}/${package}/changelog.gz
    COMMAND gzip -9 -n -c ${package_docs}/${package}/changelog > ${package_docs}/${package}/changelog.gz
    DEPENDS ${package_docs}/${package}/changelog)
  list(APPEND changelog_outputs ${package_docs}/${package}/changelog.gz)
  install(FILES ${package_docs}/copyright ${package_docs}/${package}/changelog.gz
          DESTINATION share/doc/${package} COMPONENT ${component})
endforeach()
add_custom_target(package-changelogs ALL DEPENDS ${changelog_outputs})

install(FILES README.md docs/dumping.md docs/drives.md docs/info.md docs/reliability.md docs/report.md
        DESTINATION share/doc/msxdump COMPONENT tool)
install(FILES sim/README.md DESTINATION share/doc/msxdump-sim COMPONENT sim)
# Where bash-completion loads a command's completion from when it is first completed.
install(FILES completion/bash/msxdump completion/bash/msxdump-info
        DESTINATION share/bash-completion/completions COMPONENT tool)
install(FILES completion/bash/msxdump-sim DESTINATION share/bash-completion/completions COMPONENT sim)
