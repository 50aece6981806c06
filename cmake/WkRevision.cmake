# Writes OUTPUT, the header with the source revision, from git at build time,
# so that a rebuild after a commit names the new revision without a new
# configure. The file is rewritten only when the revision changed, so that
# nothing recompiles otherwise. WK_GIT_REVISION in the environment wins (a
# build from a tarball has no git).
if(DEFINED ENV{WK_GIT_REVISION} AND NOT "$ENV{WK_GIT_REVISION}" STREQUAL "")
  set(revision "$ENV{WK_GIT_REVISION}")
else()
  execute_process(COMMAND git rev-parse --short HEAD
    WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE result ERROR_QUIET)
  if(NOT result EQUAL 0 OR NOT revision)
    set(revision "unknown")
  endif()
endif()
set(content "// Generated at build time from git.\n#pragma once\n#define WK_GIT_REVISION \"${revision}\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} previous)
  if(previous STREQUAL content)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${content}")
