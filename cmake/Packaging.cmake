# Installation (cmake --install) and the Debian package (cpack -G DEB).
#
#   bin/ostrival
#   lib/ostrival/libostrival-qt.so   (the Qt part, which bin/ostrival loads)
#   share/applications/ostrival.desktop
#   share/icons/hicolor/32x32/apps/ostrival.png
#   share/icons/hicolor/scalable/apps/ostrival.svg

include(GNUInstallDirs)

install(TARGETS ostrival RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ostrival_qt LIBRARY DESTINATION ${OSTRIVAL_QT_LIBRARY_DESTINATION})
install(FILES ${PROJECT_SOURCE_DIR}/window/ostrival.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/window/icons/ostrival.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
install(FILES ${PROJECT_SOURCE_DIR}/window/icons/ostrival.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrival)
set(CPACK_PACKAGE_VENDOR "Ostrival")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Ostrival draws the CIE 1931 xy chromaticity diagram: every chromaticity of"
    "a 0.005 grid inside the spectral locus, in the colour that a display with"
    "EBU Tech. 3213 primaries and a D65 white point shows for it under a chosen"
    "gamma. It can leave out what the display cannot reproduce, and draw the"
    "diagram without a screen into a picture file.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # ostrival_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Ostrival developers <developers@ostrival.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program and its Qt part link come from dpkg-shlibdeps; Qt
# loads its platform plugins (xcb, offscreen) at run time, which it cannot see.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The chart's text is Liberation Sans, opened from fonts-liberation's file
# (diagram/LabelFont.h); without it, fontconfig's "Arial" is used.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")

include(CPack)
