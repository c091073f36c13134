# mirl_add_fuzz_test(<test name> <fuzz target> RUNS <n> SEEDS <folder>... REGRESSIONS <folder>
#                    [MAX_LEN <bytes>] [TIMEOUT <seconds>])
#
# A fuzz target as a test whose verdict does not hang on chance: a fixed seed, a fixed number of
# inputs, a corpus folder emptied first (nothing a previous run found steers this one), and no
# address-space randomisation (hash tables keyed by pointers take other paths at other
# addresses, and the coverage they give steers the mutations elsewhere). The seed folders and
# the regression folder (inputs that fuzzing found before, added once they were mended; it may
# not exist yet) are only read, and every input in them runs before any mutation.
#
# Open-ended fuzzing with fresh seeds is scripts/fuzz, which reads the manifest written here.
function(mirl_add_fuzz_test name target)
  cmake_parse_arguments(FUZZ "" "RUNS;MAX_LEN;TIMEOUT;REGRESSIONS" "SEEDS" ${ARGN})
  if(NOT FUZZ_RUNS OR NOT FUZZ_SEEDS OR NOT FUZZ_REGRESSIONS)
    message(FATAL_ERROR "mirl_add_fuzz_test(${name}): RUNS, SEEDS and REGRESSIONS are required")
  endif()
  if(NOT FUZZ_MAX_LEN)
    set(FUZZ_MAX_LEN 8192)
  endif()
  if(NOT FUZZ_TIMEOUT)
    set(FUZZ_TIMEOUT 20)
  endif()
  set(inputs ${FUZZ_SEEDS})
  if(EXISTS ${FUZZ_REGRESSIONS})
    list(APPEND inputs ${FUZZ_REGRESSIONS})
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/fuzz_${name})
  set(options -max_len=${FUZZ_MAX_LEN} -timeout=${FUZZ_TIMEOUT} -rss_limit_mb=2048 -reload=0)
  add_test(NAME ${name}
    COMMAND sh -c "rm -rf \"$0/corpus\" && mkdir -p \"$0/corpus\" && cd \"$0\" && exec \"$@\""
            ${work} setarch -R $<TARGET_FILE:${target}> -seed=1 -runs=${FUZZ_RUNS} ${options}
            -artifact_prefix=${work}/ ${work}/corpus ${inputs})
  # A hang or a runaway input fails the test instead of holding up the run.
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
  # scripts/fuzz splits these lines on spaces.
  string(JOIN " " seeds ${FUZZ_SEEDS})
  string(JOIN " " option_words ${options})
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets/${name}.txt
    CONTENT "binary=$<TARGET_FILE:${target}>\noptions=${option_words}\nseeds=${seeds}\nregressions=${FUZZ_REGRESSIONS}\n")
endfunction()
