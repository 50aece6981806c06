# The message catalogue: one editable text file per language, turned into the
# built-in tables at build time by wk_catalogue_gen (a small host program).
# A fault in a file fails the build with "file:line: error: ...".

set(WK_CATALOGUE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(WK_CATALOGUE_LANGUAGES en-US fr-FR de-DE nl-NL es-ES it-IT ja-JP)

add_executable(wk_catalogue_gen ${WK_CATALOGUE_DIR}/wk_catalogue_gen.cpp)
wk_warnings(wk_catalogue_gen)

set(WK_CATALOGUE_ARGS)
set(WK_CATALOGUE_INPUTS ${WK_CATALOGUE_DIR}/code_runs.tsv)
# Besides the main file of a language, part files "<lang>.<part>.tsv" (the
# texts of one area of the console, in an id range of its own) are read after
# it, in name order; ids and codes stay unique over all of them.
foreach(lang ${WK_CATALOGUE_LANGUAGES})
  file(GLOB parts CONFIGURE_DEPENDS ${WK_CATALOGUE_DIR}/${lang}.*.tsv)
  list(SORT parts)
  foreach(f ${WK_CATALOGUE_DIR}/${lang}.tsv ${parts})
    list(APPEND WK_CATALOGUE_ARGS ${lang}=${f})
    list(APPEND WK_CATALOGUE_INPUTS ${f})
  endforeach()
endforeach()

set(WK_GUI_IDS_HEADER ${CMAKE_CURRENT_BINARY_DIR}/wk_gui_ids.h)
set(WK_GUI_DATA_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/wk_gui_catalogue_data.cpp)
# The texts each language still lacks (shown in English until translated),
# rewritten with the tables; the test catalogue_translations_complete fails
# while the list is not empty.
set(WK_CATALOGUE_REPORT ${CMAKE_BINARY_DIR}/catalogue-missing-texts.txt)
add_custom_command(
  OUTPUT ${WK_GUI_IDS_HEADER} ${WK_GUI_DATA_SOURCE} ${WK_CATALOGUE_REPORT}
  COMMAND wk_catalogue_gen
          --runs ${WK_CATALOGUE_DIR}/code_runs.tsv
          --ids-header ${WK_GUI_IDS_HEADER}
          --data-source ${WK_GUI_DATA_SOURCE}
          --report ${WK_CATALOGUE_REPORT}
          ${WK_CATALOGUE_ARGS}
  DEPENDS wk_catalogue_gen ${WK_CATALOGUE_INPUTS}
  COMMENT "Generating the message catalogue"
  VERBATIM)
target_sources(wklib PRIVATE ${WK_GUI_DATA_SOURCE} ${WK_GUI_IDS_HEADER})

# The generator must refuse broken files with a message naming file and line.
if(BUILD_TESTING)
  set(fixtures ${WK_CATALOGUE_DIR}/testdata)
  # name | English file | French file (or -) | expected message (regular expression)
  set(WK_CATALOGUE_GEN_CASES
    "duplicate_id|bad_duplicate_id.tsv|-|bad_duplicate_id.tsv:4: error: duplicate message: id 128"
    "duplicate_code_other_case|bad_duplicate_case.tsv|-|bad_duplicate_case.tsv:3: error: duplicate message: id 670"
    "malformed_code|bad_malformed_code.tsv|-|bad_malformed_code.tsv:3: error: malformed code 'IZOGU00G1'"
    "code_outside_run|bad_code_run.tsv|-|bad_code_run.tsv:2: error: code IZOGU0081 does not match id 128"
    "malformed_line|bad_malformed_line.tsv|-|bad_malformed_line.tsv:3: error: malformed line: expected 4"
    "duplicate_name|bad_duplicate_name.tsv|-|bad_duplicate_name.tsv:3: error: duplicate symbolic name WK_MSG_A"
    "bad_escape|bad_escape.tsv|-|bad_escape.tsv:2: error: unknown escape"
    "bad_utf8|bad_utf8.tsv|-|bad_utf8.tsv:2: error: the text is not valid UTF-8"
    "dangling_inclusion|bad_inclusion.tsv|-|bad_inclusion.tsv: error: message IZOGU0080 includes IZOGU0081"
    "translation_duplicate_code|good_en.tsv|bad_fr_duplicate.tsv|bad_fr_duplicate.tsv:3: error: duplicate code IZOGU0080"
    "translation_malformed_code|good_en.tsv|bad_fr_malformed.tsv|bad_fr_malformed.tsv:2: error: malformed code 'IZOGU80'"
    "translation_unknown_code|good_en.tsv|bad_fr_unknown.tsv|bad_fr_unknown.tsv:2: error: code IZOGU0005 has no English text"
    "translation_placeholders|good_en.tsv|bad_fr_placeholder.tsv|bad_fr_placeholder.tsv:2: error: placeholders differ"
    "runs_gap|good_en.tsv|-|bad_runs_gap.tsv: error: ids 958..1065 have no code")
  foreach(case ${WK_CATALOGUE_GEN_CASES})
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 english)
    list(GET parts 2 french)
    list(GET parts 3 expected)
    set(runs ${WK_CATALOGUE_DIR}/code_runs.tsv)
    if(name STREQUAL "runs_gap")
      set(runs ${fixtures}/bad_runs_gap.tsv)
    endif()
    set(files "en-US=${fixtures}/${english}")
    if(NOT french STREQUAL "-")
      string(APPEND files ";fr-FR=${fixtures}/${french}")
    endif()
    add_test(NAME catalogue_generator_rejects_${name}
      COMMAND ${CMAKE_COMMAND} -DGENERATOR=$<TARGET_FILE:wk_catalogue_gen> -DRUNS=${runs}
              "-DFILES=${files}" "-DEXPECTED=${expected}"
              -P ${WK_CATALOGUE_DIR}/check_generator.cmake)
    set_tests_properties(catalogue_generator_rejects_${name} PROPERTIES LABELS "wklib")
  endforeach()
  # A text missing in one language is listed under that language, with the
  # English file it comes from, and fails the check.
  add_test(NAME catalogue_generator_lists_missing_texts
    COMMAND ${CMAKE_COMMAND} -DGENERATOR=$<TARGET_FILE:wk_catalogue_gen> -DRUNS=${WK_CATALOGUE_DIR}/code_runs.tsv
            "-DFILES=en-US=${fixtures}/good_en.tsv;fr-FR=${fixtures}/good_fr.tsv;de-DE=${fixtures}/partial_de.tsv"
            "-DOPTIONS=--require-complete"
            "-DEXPECTED=fr-FR: 0 missing.*de-DE: 1 missing.*  IZOGU0081  .good_en.tsv.  Second.*error: 1 catalogue texts are missing"
            -P ${WK_CATALOGUE_DIR}/check_generator.cmake)
  set_tests_properties(catalogue_generator_lists_missing_texts PROPERTIES LABELS "wklib")
  # The real catalogue: every message with an English text has its text in
  # every language. On failure the output lists the missing codes per
  # language, with the English part file and text of each.
  add_test(NAME catalogue_translations_complete
    COMMAND wk_catalogue_gen --runs ${WK_CATALOGUE_DIR}/code_runs.tsv --require-complete ${WK_CATALOGUE_ARGS})
  set_tests_properties(catalogue_translations_complete PROPERTIES LABELS "wklib")
  add_test(NAME catalogue_generator_accepts_good_files
    COMMAND ${CMAKE_COMMAND} -DGENERATOR=$<TARGET_FILE:wk_catalogue_gen> -DRUNS=${WK_CATALOGUE_DIR}/code_runs.tsv
            "-DFILES=en-US=${fixtures}/good_en.tsv;fr-FR=${fixtures}/good_fr.tsv" -DEXPECTED=
            -P ${WK_CATALOGUE_DIR}/check_generator.cmake)
  set_tests_properties(catalogue_generator_accepts_good_files PROPERTIES LABELS "wklib")
endif()
