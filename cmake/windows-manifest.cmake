# The application manifest that both Windows programs carry as resource 1 of type 24
# (RT_MANIFEST), compiled by the toolchain's windres. long_paths is true only for a
# program whose file calls all take long paths: the wide API, not the ANSI one.
function(msxdump_add_manifest target long_paths)
  set(MSXDUMP_MANIFEST_PROGRAM ${target})
  set(MSXDUMP_MANIFEST_LONG_PATHS ${long_paths})
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/program.manifest.in ${manifest} @ONLY)
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest.rc)
  file(WRITE ${resource} "1 24 \"${manifest}\"\n")
  set_source_files_properties(${resource} PROPERTIES OBJECT_DEPENDS ${manifest})
  target_sources(${target} PRIVATE ${resource})
endfunction()
