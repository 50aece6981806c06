# Runs wk_catalogue_gen on test files.
#   -DGENERATOR=path -DRUNS=runs.tsv -DFILES="en-US=a.tsv;fr-FR=b.tsv" -DEXPECTED=regex
#   [-DOPTIONS="--require-complete"]
# With EXPECTED set the run must fail and print a line matching it; with
# EXPECTED empty it must succeed.
execute_process(COMMAND ${GENERATOR} --runs ${RUNS} ${OPTIONS} ${FILES}
  RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_VARIABLE output)
if(EXPECTED STREQUAL "")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the generator refused good files (exit ${result}):\n${errors}")
  endif()
  return()
endif()
if(result EQUAL 0)
  message(FATAL_ERROR "the generator accepted a bad file; expected: ${EXPECTED}")
endif()
if(NOT errors MATCHES "${EXPECTED}")
  message(FATAL_ERROR "the generator failed without the expected message\nexpected: ${EXPECTED}\ngot:\n${errors}")
endif()
