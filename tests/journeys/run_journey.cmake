# Runs one journey script headless with an empty data folder.
file(REMOVE_RECURSE ${DATA})
file(MAKE_DIRECTORY ${DATA})
execute_process(COMMAND ${PROGRAM} --headless --script ${SCRIPT} --data-dir ${DATA} --assets ${ASSETS}
                        --log ${DATA}/run.log
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "journey ${SCRIPT} failed with status ${rc} (log: ${DATA}/run.log)")
endif()
