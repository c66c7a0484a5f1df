# The installed layout: the programs on the PATH, everything else in the
# package's own folders. A program finds those folders from its own place
# (relative to its folder), so an unpacked or relocated install works too.
include(GNUInstallDirs)
set(MORVU_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/morvu)       # "Movie1", "setting.ini"
set(MORVU_INSTALL_HELPERDIR ${CMAKE_INSTALL_LIBEXECDIR}/morvu)  # Tarnex
set(MORVU_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/morvu)         # libpemrol.so
file(RELATIVE_PATH MORVU_DATADIR_FROM_BINDIR /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${MORVU_INSTALL_DATADIR})
file(RELATIVE_PATH MORVU_HELPERDIR_FROM_BINDIR /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${MORVU_INSTALL_HELPERDIR})
file(RELATIVE_PATH MORVU_LIBDIR_FROM_BINDIR /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${MORVU_INSTALL_LIBDIR})

# The release as "PRODUCT_VER" writes it: two, two and three digits.
function(morvu_product_version out)
  set(parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH})
  list(GET parts 0 major)
  list(GET parts 1 minor)
  list(GET parts 2 patch)
  foreach(width_part "2;major" "2;minor" "3;patch")
    list(GET width_part 0 width)
    list(GET width_part 1 name)
    string(LENGTH "${${name}}" length)
    while(length LESS width)
      set(${name} "0${${name}}")
      string(LENGTH "${${name}}" length)
    endwhile()
  endforeach()
  set(${out} "${major}.${minor}.${patch}" PARENT_SCOPE)
endfunction()
