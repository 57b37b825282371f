# What both Linux cross builds share: Debian's multiarch libraries of the target, the
# libgcrypt and libgpg-error development files unpacked by scripts/install-deps (their
# Debian packages cannot sit beside the native ones), and a script that runs the test
# programs. The including file sets CMAKE_LIBRARY_ARCHITECTURE (the Debian triplet),
# MSXDUMP_MULTIARCH_DEV_ROOT (where the development files were unpacked) and
# MSXDUMP_MULTIARCH_RUN (the script of scripts/ that runs a test program).

# The unpacked folder first, so that gcrypt.h and the static archives come from it.
set(CMAKE_PREFIX_PATH ${MSXDUMP_MULTIARCH_DEV_ROOT}/usr)
# gcrypt.h includes gpg-error.h, which Debian keeps in the architecture's own folder.
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${MSXDUMP_MULTIARCH_DEV_ROOT}/usr/include/${CMAKE_LIBRARY_ARCHITECTURE})
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${MSXDUMP_MULTIARCH_DEV_ROOT}/usr/include/${CMAKE_LIBRARY_ARCHITECTURE})
# pkg-config answers for the target's packages only, never with the native ones.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:/usr/share/pkgconfig)

get_filename_component(_msxdump_source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_msxdump_source_dir}/scripts/${MSXDUMP_MULTIARCH_RUN}")
