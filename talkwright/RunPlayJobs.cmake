# Runs the Talkwright program headless on its sample with the user scripts of
# samples/: the print job must make a one-page PDF (pdfinfo) holding Tobel's line
# and not his speaker's section, which is no line to say; the save job must write
# the golden file.
#   cmake -DPROGRAM=... -DSAMPLES=... -DWORK=... -P RunPlayJobs.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(GLOB samples ${SAMPLES}/*.dlg)
file(COPY ${samples} DESTINATION ${WORK})

function(play script out_var)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TORVA_REGISTRY_FILE=${WORK}/registry
                          ${PROGRAM} --play ${SAMPLES}/${script} Quest.dlg
                  WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 60)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Talkwright --play ${script}: exit ${rc}\n${out}\n${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

play(print.play out)
execute_process(COMMAND pdfinfo ${WORK}/Quest-Tobel.pdf OUTPUT_VARIABLE info RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT info MATCHES "Pages: +1\n")
  message(FATAL_ERROR "print.play: no one-page PDF (pdfinfo exit ${rc}):\n${info}")
endif()
execute_process(COMMAND pdftotext ${WORK}/Quest-Tobel.pdf - OUTPUT_VARIABLE text)
if(NOT text MATCHES "Speaker: Tobel" OR NOT text MATCHES "Welcome back, traveller.")
  message(FATAL_ERROR "print.play: the PDF lacks Tobel's line:\n${text}")
endif()
if(text MATCHES "Node Name: Tobel")
  message(FATAL_ERROR "print.play: the PDF lists Tobel's speaker's section as a line to say:\n${text}")
endif()

if(EXISTS ${SAMPLES}/save.play)
  play(save.play out)
  file(READ ${WORK}/Quest.dlg saved)
  file(READ ${SAMPLES}/Quest.saved.dlg golden)
  if(NOT saved STREQUAL golden)
    message(FATAL_ERROR "save.play: ${WORK}/Quest.dlg differs from ${SAMPLES}/Quest.saved.dlg:\n${saved}")
  endif()
endif()
