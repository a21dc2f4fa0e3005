# Run at install time: writes the manual page fmSource to fmPage with the program's installed
# path (under CMAKE_INSTALL_PREFIX, the one of this install) in place of /usr/local/bin.
if(IS_ABSOLUTE "${fmBinDir}")
  set(fmBinPath "${fmBinDir}")
else()
  set(fmBinPath "${CMAKE_INSTALL_PREFIX}/${fmBinDir}")
endif()
file(READ "${fmSource}" fmText)
string(REPLACE "/usr/local/bin/fmtuner" "${fmBinPath}/fmtuner" fmText "${fmText}")
file(WRITE "${fmPage}" "${fmText}")
