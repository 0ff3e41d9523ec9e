cmake_minimum_required(VERSION 3.25)
# Installs the build into a fresh prefix, checks what a desktop needs is there, and runs the installed program
# headless from there with no --assets: it must find its content in PREFIX/share/storywall/streaming.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install into ${PREFIX} failed: ${rc}")
endif()
foreach(f bin/storywall bin/storywall-tool share/storywall/streaming/json/titles.json
          share/applications/storywall.desktop share/icons/hicolor/256x256/apps/storywall.png
          share/icons/hicolor/64x64/apps/storywall.png)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "the install lacks ${f}")
  endif()
endforeach()
file(STRINGS ${PREFIX}/share/applications/storywall.desktop entry)
foreach(line "Exec=storywall" "Icon=storywall" "Type=Application")
  if(NOT "${line}" IN_LIST entry)
    message(FATAL_ERROR "the desktop entry lacks ${line}")
  endif()
endforeach()

# The installed program, away from the build tree and with no override of its content folder.
set(ENV{STORYWALL_ASSETS} "")
file(MAKE_DIRECTORY ${PREFIX}/data)
execute_process(COMMAND ${PREFIX}/bin/storywall --headless --until 1.5 --data-dir ${PREFIX}/data
                        --snapshot-at 1=${PREFIX}/home.json --log ${PREFIX}/run.log
                WORKING_DIRECTORY ${PREFIX} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed storywall ended with status ${rc} (log: ${PREFIX}/run.log)")
endif()
file(READ ${PREFIX}/run.log log)
file(REAL_PATH ${PREFIX}/share/storywall/streaming streaming)
string(FIND "${log}" "content from ${streaming}," at)
if(at EQUAL -1)
  message(FATAL_ERROR "the installed storywall did not read its content from ${streaming} (log: ${PREFIX}/run.log)")
endif()
file(READ ${PREFIX}/home.json snapshot)
string(JSON scene GET "${snapshot}" scene)
if(NOT scene EQUAL 0)
  message(FATAL_ERROR "the installed storywall is on scene ${scene}, not the home scene")
endif()
# A content load that failed says so in the log: the installed pack must be whole.
string(FIND "${log}" " is missing" missing)
if(NOT missing EQUAL -1)
  message(FATAL_ERROR "the installed storywall could not read some content (log: ${PREFIX}/run.log)")
endif()

# The installed maintainer tool checks the installed pack by default.
execute_process(COMMAND ${PREFIX}/bin/storywall-tool content validate --quick OUTPUT_VARIABLE out ERROR_VARIABLE err
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "${streaming} is sound")
  message(FATAL_ERROR "storywall-tool content validate from the install: status ${rc}, '${out}${err}'")
endif()

execute_process(COMMAND ${PREFIX}/bin/storywall --version OUTPUT_VARIABLE version RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT version MATCHES "^storywall [0-9]+\\.[0-9]+\\.[0-9]+")
  message(FATAL_ERROR "storywall --version printed '${version}' with status ${rc}")
endif()
file(REMOVE_RECURSE ${PREFIX})
