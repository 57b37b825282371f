# The Windows ZIP's texts: the README, the license, the Windows guide, the report's
# fields and the guide of msxdump-info as .txt files with CRLF line ends, so that a double-click opens them in Notepad
# with their lines intact. They are made from the sources at configure time.
# A text names the others by their names in the ZIP (tests/packaging/check_zip.py
# makes the same replacements).
set(windows_texts README.md:README.txt LICENSE:LICENSE.txt docs/windows.md:windows.txt docs/report.md:report.txt
    docs/info.md:info.txt)
set(windows_text_names docs/windows.md:windows.txt docs/report.md:report.txt docs/info.md:info.txt
    "(info.md):(info.txt)" "(report.md):(report.txt)" "(LICENSE):(LICENSE.txt)")
foreach(entry IN LISTS windows_texts)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 source)
  list(GET entry 1 name)
  file(READ ${PROJECT_SOURCE_DIR}/${source} text)
  foreach(rename IN LISTS windows_text_names)
    string(REPLACE ":" ";" rename "${rename}")
    list(GET rename 0 from)
    list(GET rename 1 to)
    string(REPLACE "${from}" "${to}" text "${text}")
  endforeach()
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${CMAKE_BINARY_DIR}/package-docs/${name} "${text}")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/${source})
  install(FILES ${CMAKE_BINARY_DIR}/package-docs/${name} DESTINATION . COMPONENT tool)
endforeach()
set(CPACK_COMPONENTS_ALL tool)
