# The Debian package that `cpack` builds from the install tree; its dependencies are read off the
# binary by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "The quorvane developers")
set(CPACK_PACKAGE_CONTACT "The quorvane developers <quorvane@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive viewer of the three coordinate axes")
set(CPACK_PACKAGE_DESCRIPTION "quorvane opens one window and draws the x, y and z axes in perspective,
in green, red and blue, their positive halves solid and their negative halves
dotted. The keyboard turns the axes in fine and coarse steps, moves them along
their own axes, moves the camera eye and resets the view.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
