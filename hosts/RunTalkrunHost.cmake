# Runs TalkrunHost on the samples: the scripted conversation must print the golden
# transcript and end with 0; runs that cannot finish must say why with their code.
#   cmake -DHOST=... -DSAMPLES=... -DGOLDEN=... -DOUT=... -P RunTalkrunHost.cmake
function(run_host out_var rc_var)
  execute_process(COMMAND ${HOST} ${ARGN} WORKING_DIRECTORY ${SAMPLES} OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE rc TIMEOUT 30)
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${rc_var} "${rc}" PARENT_SCOPE)
endfunction()

run_host(out rc Tavern --topic Welcome --choose 2,1,1)
file(WRITE ${OUT} "${out}")
file(READ ${GOLDEN} golden)
if(NOT rc EQUAL 0 OR NOT out STREQUAL golden)
  message(FATAL_ERROR "transcript (exit ${rc}) differs from ${GOLDEN}; see ${OUT}:\n${out}")
endif()

# arguments | exit code | text the output must hold
set(cases
    "Tavern --topic Nowhere --choose 1|2|(no conversation found)"
    "Tavern --participants Tobel,Mara|2|(no conversation found)"
    "Tavern Cellar --topic Welcome|2|(no conversation found)"
    "Tavern Cellar --topic Cellar|0|Mara: Mind the barrels.  [Cellar\\Barrels.ogg]"
    "Tavern --topic Welcome --choose 2|2|(no choice given)"
    "Tavern --topic Welcome --participants Tobel|1|"
    "Tavern --topic Welcome --choose 0|1|")
foreach(c IN LISTS cases)
  string(FIND "${c}" "|" bar1)
  string(SUBSTRING "${c}" 0 ${bar1} args)
  math(EXPR after "${bar1} + 1")
  string(SUBSTRING "${c}" ${after} -1 rest)
  string(FIND "${rest}" "|" bar2)
  string(SUBSTRING "${rest}" 0 ${bar2} want_rc)
  math(EXPR after "${bar2} + 1")
  string(SUBSTRING "${rest}" ${after} -1 want_text)
  separate_arguments(parts UNIX_COMMAND "${args}")
  run_host(out rc ${parts})
  string(FIND "${out}" "${want_text}" at)
  if(NOT rc EQUAL want_rc OR at EQUAL -1)
    message(FATAL_ERROR "TalkrunHost ${args}: exit ${rc} (want ${want_rc}), output:\n${out}\nwanted to see: ${want_text}")
  endif()
endforeach()
