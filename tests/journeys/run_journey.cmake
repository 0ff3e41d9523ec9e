# Runs one journey script headless with an empty data folder. A line "# run: OPTIONS" in the script adds
# command-line options (--scene 3 --set currentAssetId=12 ...); "# status: N" expects that exit status
# instead of 0 (a script or option error is 2).
file(REMOVE_RECURSE ${DATA})
file(MAKE_DIRECTORY ${DATA})
file(STRINGS ${SCRIPT} option_lines REGEX "^# run: ")
set(options "")
foreach(line ${option_lines})
  string(REGEX REPLACE "^# run: " "" line "${line}")
  separate_arguments(more UNIX_COMMAND "${line}")
  list(APPEND options ${more})
endforeach()
file(STRINGS ${SCRIPT} status_lines REGEX "^# status: [0-9]+")
set(expected 0)
if(status_lines)
  list(GET status_lines 0 line)
  string(REGEX REPLACE "^# status: ([0-9]+).*" "\\1" expected "${line}")
endif()
execute_process(COMMAND ${PROGRAM} --headless --script ${SCRIPT} --data-dir ${DATA} --assets ${ASSETS}
                        --log ${DATA}/run.log ${options}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL expected)
  message(FATAL_ERROR "journey ${SCRIPT} ended with status ${rc}, expected ${expected} (log: ${DATA}/run.log)")
endif()
