# The editor's file as the runtime reads it: Talkwright edits and saves the sample
# conversation headless (a user script), then TalkrunHost plays the saved file,
# the new answer and the link into the other file of the folder included.
#   cmake -DEDITOR=... -DHOST=... -DSAMPLES=... -DSCRIPT=... -DWORK=... -P RunEditedConversation.cmake
set(folder ${WORK}/Dialog/Quest)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${folder})
file(GLOB samples ${SAMPLES}/*.dlg)
file(COPY ${samples} DESTINATION ${folder})
file(WRITE ${WORK}/TalkrunHost.ini "[Core.System]\nDialogPath=Dialog\nDialogExt=dlg\n\n[Actor.Vessa]\nHealth=80\n")

execute_process(COMMAND ${CMAKE_COMMAND} -E env TORVA_REGISTRY_FILE=${WORK}/registry ${EDITOR} --play ${SCRIPT} Quest.dlg
                WORKING_DIRECTORY ${folder} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Talkwright --play ${SCRIPT}: exit ${rc}\n${out}\n${err}")
endif()
file(READ ${folder}/Quest.dlg saved)
if(NOT saved MATCHES "NextNode=Story\n" OR NOT saved MATCHES "\\[Story\\]\nSpeaker=PLAYER\nShortText=Tell me a story.\n")
  message(FATAL_ERROR "the saved file lacks the new node:\n${saved}")
endif()

# choices | text the transcript must hold
set(cases
    "3|  3. Tell me a story.\n> 3\nPLAYER: Tell me a story, Tobel.  [Quest\\Story.ogg]"
    "1|Vessa: The cellar needs clearing & quickly.  [Quest\\Work.ogg]\nVessa: Bring a lamp")
foreach(c IN LISTS cases)
  string(FIND "${c}" "|" bar)
  string(SUBSTRING "${c}" 0 ${bar} choices)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${c}" ${after} -1 want)
  execute_process(COMMAND ${HOST} Quest Quest --topic Greet --choose ${choices} WORKING_DIRECTORY ${WORK}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 30)
  string(FIND "${out}" "${want}" at)
  if(NOT rc EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "TalkrunHost --choose ${choices}: exit ${rc}\n${out}${err}\nwanted to see:\n${want}")
  endif()
endforeach()

# Every check passed: the work folder goes (a failed check stops above and keeps
# it for a look).
file(REMOVE_RECURSE ${WORK})
