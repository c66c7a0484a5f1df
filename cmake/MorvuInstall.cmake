# Install rules and the Debian package (cmake/MorvuLayout.cmake names the folders).
#   cmake --install <build>                  the suite under CMAKE_INSTALL_PREFIX
#   cmake --build <build> --target package   <build>/morvu_<version>_<arch>.deb
set(MORVU_WINDOWED_PROGRAMS MorvuGravikTool MorvuUSBViewer MorvuWiFiViewer)

# The programs that link pemrol find it in the package's own library folder.
set_target_properties(MorvuGravikTool MorvuUSBViewer PROPERTIES
  INSTALL_RPATH "$ORIGIN/${MORVU_LIBDIR_FROM_BINDIR}")

install(TARGETS ${MORVU_WINDOWED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS Tarnex RUNTIME DESTINATION ${MORVU_INSTALL_HELPERDIR})
install(TARGETS pemrol LIBRARY DESTINATION ${MORVU_INSTALL_LIBDIR} NAMELINK_SKIP)
# A stripping install (the package's) also drops the sections nothing reads,
# as Debian's dh_strip does.
set(MORVU_INSTALLED_BINARIES)
foreach(program IN LISTS MORVU_WINDOWED_PROGRAMS)
  list(APPEND MORVU_INSTALLED_BINARIES ${CMAKE_INSTALL_BINDIR}/${program})
endforeach()
list(APPEND MORVU_INSTALLED_BINARIES ${MORVU_INSTALL_HELPERDIR}/Tarnex
     ${MORVU_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:pemrol>)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(binary ${MORVU_INSTALLED_BINARIES})
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binary}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# "Movie1" and the program-folder "setting.ini" with the release as "PRODUCT_VER".
morvu_product_version(MORVU_PRODUCT_VER)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/package/setting.ini
  CONTENT "[General]\nPRODUCT_VER=${MORVU_PRODUCT_VER}\n" @ONLY)
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Movie1 ${CMAKE_BINARY_DIR}/package/setting.ini
        DESTINATION ${MORVU_INSTALL_DATADIR})

# A menu entry and an icon for each windowed program (the window icon).
foreach(program IN LISTS MORVU_WINDOWED_PROGRAMS)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/${program}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/common/titleIcon.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME ${program}.png)
endforeach()

# A manual page for each program on the PATH, the copyright file and the
# changelog, compressed as Debian keeps them (gzip -9n: no name, no time).
# The package's version has no Debian revision, so its changelog is
# changelog.gz.
set(MORVU_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/morvu)
function(morvu_gzip_file source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9nc \"$1\" >\"$2\"" gzip ${source} ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
set(MORVU_COMPRESSED_DOCS)
foreach(program IN LISTS MORVU_WINDOWED_PROGRAMS)
  set(MORVU_MANUAL_PAGE ${CMAKE_BINARY_DIR}/package/${program}.1.gz)
  morvu_gzip_file(${CMAKE_SOURCE_DIR}/resources/man/${program}.1 ${MORVU_MANUAL_PAGE})
  install(FILES ${MORVU_MANUAL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  list(APPEND MORVU_COMPRESSED_DOCS ${MORVU_MANUAL_PAGE})
endforeach()
morvu_gzip_file(${CMAKE_SOURCE_DIR}/resources/debian/changelog ${CMAKE_BINARY_DIR}/package/changelog.gz)
list(APPEND MORVU_COMPRESSED_DOCS ${CMAKE_BINARY_DIR}/package/changelog.gz)
add_custom_target(morvu_package_docs ALL DEPENDS ${MORVU_COMPRESSED_DOCS})
install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz ${CMAKE_SOURCE_DIR}/resources/debian/copyright
        DESTINATION ${MORVU_PACKAGE_DOC_DIR})

# The Debian package. Its dependencies come from the libraries the programs
# link (dpkg-shlibdeps); pemrol is the package's own. What the programs load
# at run time is named here: both viewers play their sound through alsa-lib,
# whose plugins (libasound2-plugins) carry it to the desktop's sound server
# (PulseAudio or PipeWire); the platform plugin (xcb) and the JPEG image
# plugin come with libqt5gui5.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop programs of the Morvu wearable network camera")
set(CPACK_PACKAGE_DESCRIPTION "The setting tool MorvuGravikTool prepares a Morvu camera attached by USB;\n\
MorvuUSBViewer shows its live picture and sound over USB and MorvuWiFiViewer\n\
over the network.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "TRALVEX <support@tralvex.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libasound2-plugins")
set(CPACK_STRIP_FILES ON)
# pemrol lies in the package's own folder, outside the loader's search path:
# no ldconfig maintainer scripts. CPack adds them for any library below
# /usr/lib unless the package brings its own; naming scripts that do not
# exist leaves the package without any (cpack warns that they are missing).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/package/no-maintainer-script/postinst
    ${CMAKE_BINARY_DIR}/package/no-maintainer-script/postrm)
# The in-app update hands a new package to apt-get through pkexec; the
# programs draw their Windows UI fonts with Liberation Sans and IPAPGothic.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, fonts-liberation2, fonts-ipafont-gothic")
include(CPack)
