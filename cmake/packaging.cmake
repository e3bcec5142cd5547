# What is installed beside the programs (manual pages, bash completion, AppStream metainfo), the
# Debian package CPack makes of it all (cmake --build build --target package), and the tests a
# packager would run on them (label "package").
include(GNUInstallDirs)

set(VT_SCREENSHOT_URL "https://example.org/varnel-tone-generator/window.png" CACHE STRING
  "Where the AppStream metainfo says the window's screenshot (docs/window.png) is published")
set(VT_PACKAGE_MAINTAINER "Varnel Tone Generator maintainers <maintainers@varnel.invalid>" CACHE STRING
  "The Debian package's maintainer")
set(VT_HOMEPAGE_URL "https://example.org/varnel-tone-generator" CACHE STRING
  "The project's home page, for the package and the AppStream metainfo")
set(VT_DEVELOPER_NAME "The Varnel Tone Generator developers" CACHE STRING
  "Who makes the program, as the AppStream metainfo names them")

# The licence and the package's history where Debian keeps them: the copyright file in the
# machine-readable format, and the changelog compressed without a time stamp. The package is
# native (its version has no Debian revision), so the changelog is changelog.gz.
set(vt_doc_dir "${CMAKE_INSTALL_DATADIR}/doc/varnel-tone-generator")
configure_file("${PROJECT_SOURCE_DIR}/packaging/copyright.in" "${PROJECT_BINARY_DIR}/packaging/copyright" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/packaging/changelog.in" "${PROJECT_BINARY_DIR}/packaging/changelog" @ONLY)
add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/packaging/changelog.gz"
  COMMAND gzip -9nc "${PROJECT_BINARY_DIR}/packaging/changelog" > "${PROJECT_BINARY_DIR}/packaging/changelog.gz"
  DEPENDS "${PROJECT_BINARY_DIR}/packaging/changelog" "${PROJECT_SOURCE_DIR}/packaging/changelog.in"
  COMMENT "The package's changelog")
add_custom_target(vt_changelog ALL DEPENDS "${PROJECT_BINARY_DIR}/packaging/changelog.gz")
install(FILES "${PROJECT_BINARY_DIR}/packaging/copyright" "${PROJECT_BINARY_DIR}/packaging/changelog.gz"
  DESTINATION ${vt_doc_dir})

# A stripped install (the package's) also drops the compiler's .comment notes, as Debian's
# strip step does; the programs' install rules have run by now.
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program varnel-tone varnel-tone-generator)
      set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/${program}")
      if(EXISTS "${path}")
        execute_process(COMMAND objcopy --remove-section=.comment --remove-section=.note "${path}"
          COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endif()
]])

# Manual pages: the version filled in, compressed as Debian keeps them.
set(vt_man_pages varnel-tone)
if(VT_GUI)
  list(APPEND vt_man_pages varnel-tone-generator)
endif()
set(vt_man_outputs "")
foreach(page IN LISTS vt_man_pages)
  configure_file("${PROJECT_SOURCE_DIR}/man/${page}.1.in" "${PROJECT_BINARY_DIR}/man/${page}.1" @ONLY)
  add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/man/${page}.1.gz"
    COMMAND gzip -9nc "${PROJECT_BINARY_DIR}/man/${page}.1" > "${PROJECT_BINARY_DIR}/man/${page}.1.gz"
    DEPENDS "${PROJECT_BINARY_DIR}/man/${page}.1" "${PROJECT_SOURCE_DIR}/man/${page}.1.in"
    COMMENT "Manual page ${page}(1)")
  list(APPEND vt_man_outputs "${PROJECT_BINARY_DIR}/man/${page}.1.gz")
  install(FILES "${PROJECT_BINARY_DIR}/man/${page}.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(vt_man_pages ALL DEPENDS ${vt_man_outputs})

# Bash completion, where bash-completion looks for it under the prefix.
install(FILES "${PROJECT_SOURCE_DIR}/completion/varnel-tone"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

set(vt_metainfo "${PROJECT_BINARY_DIR}/packaging/org.varnel.tonegenerator.metainfo.xml")
if(VT_GUI)
  # The settings files' MIME type, which the desktop entry's MimeType= names; Debian's
  # shared-mime-info trigger compiles it when the package is installed.
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/varnel-tone-generator-mime.xml"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME varnel-tone-generator.xml)
  configure_file("${PROJECT_SOURCE_DIR}/packaging/org.varnel.tonegenerator.metainfo.xml.in" "${vt_metainfo}" @ONLY)
  install(FILES "${vt_metainfo}" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnel-tone-generator)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test-tone generator: tones, sweeps and noise")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Plays up to 16 simultaneous tones of one waveform, constant or swept, in mono\nor stereo, or white or pink noise, through a peak limiter, from a window\n(varnel-tone-generator) or the command line (varnel-tone), which also renders\nthe sound to files or a pipe.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VT_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies are the packages of the shared libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

if(VT_TESTS)
  set(vt_package_tests "${PROJECT_SOURCE_DIR}/tests/package")
  add_test(NAME package.man_pages COMMAND bash "${vt_package_tests}/man_test.sh" ${vt_man_pages}
    WORKING_DIRECTORY "${PROJECT_BINARY_DIR}/man")
  add_test(NAME package.completion COMMAND bash "${vt_package_tests}/completion_test.sh"
    "${PROJECT_SOURCE_DIR}/completion/varnel-tone" "$<TARGET_FILE:varnel-tone>")
  set(vt_package_test_names package.man_pages package.completion)
  if(VT_GUI)
    add_test(NAME package.desktop_entry
      COMMAND desktop-file-validate "${PROJECT_SOURCE_DIR}/app/varnel-tone-generator.desktop")
    add_test(NAME package.metainfo COMMAND appstreamcli validate --no-net --pedantic "${vt_metainfo}")
    add_test(NAME package.mime COMMAND bash "${vt_package_tests}/mime_test.sh"
      "${PROJECT_SOURCE_DIR}/packaging/varnel-tone-generator-mime.xml"
      "${PROJECT_SOURCE_DIR}/app/varnel-tone-generator.desktop")
    add_test(NAME package.deb COMMAND bash "${vt_package_tests}/deb_test.sh" "${PROJECT_BINARY_DIR}"
      "${CPACK_PACKAGE_NAME}" "${PROJECT_VERSION}")
    # desktop-file-validate says what it finds but exits 0 for some faults: any output fails.
    set_tests_properties(package.desktop_entry PROPERTIES FAIL_REGULAR_EXPRESSION ".")
    list(APPEND vt_package_test_names package.desktop_entry package.metainfo package.mime package.deb)
  endif()
  set_tests_properties(${vt_package_test_names} PROPERTIES LABELS "package" TIMEOUT 300)
endif()
