# A conversation written from File New plays: Talkwright runs the sample job
# new.play headless with no file given, which saves new.dlg in the folder it
# runs in, then TalkrunHost checks the saved file and plays it along its choice.
#   cmake -DEDITOR=... -DHOST=... -DSCRIPT=... -DWORK=... -P RunNewConversation.cmake
set(folder ${WORK}/Dialog/New)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${folder})
file(WRITE ${WORK}/TalkrunHost.ini "[Core.System]\nDialogPath=Dialog\nDialogExt=dlg\n")

execute_process(COMMAND ${CMAKE_COMMAND} -E env TORVA_REGISTRY_FILE=${WORK}/registry ${EDITOR} --play ${SCRIPT}
                WORKING_DIRECTORY ${folder} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Talkwright --play ${SCRIPT}: exit ${rc}\n${out}\n${err}")
endif()
if(NOT EXISTS ${folder}/new.dlg)
  message(FATAL_ERROR "Talkwright --play ${SCRIPT} saved no new.dlg:\n${out}\n${err}")
endif()

# Opened again, the file shows every node as the session that made it did (the
# speakers' sections beside Root's tree) and asks nothing: a job that answers no
# box opens it and ends well.
file(WRITE ${WORK}/reopen.play "dump\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env TORVA_REGISTRY_FILE=${WORK}/registry ${EDITOR} --play ${WORK}/reopen.play new.dlg
                WORKING_DIRECTORY ${folder} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 60)
string(FIND "${out}" "  [Root]\n    [Arrival] Welcome to the inn.\n      [Thanks] Thank you.\n  [Tobel]\n  [PLAYER]\n" shown)
if(NOT rc EQUAL 0 OR shown EQUAL -1)
  message(FATAL_ERROR "Talkwright --play reopen.play new.dlg: exit ${rc}\n${out}\n${err}")
endif()

# arguments | the whole of what TalkrunHost prints
set(cases
    "--check|(ready to play Arrival with 2 speakers)\n"
    "--choose 1|Tobel: Welcome to the inn.  [new\\Arrival.ogg]\n  1. Thank you.\n> 1\nPLAYER: Thank you, it is good to be here.  [new\\Thanks.ogg]\nLog: EventTryNormalDialog\n(end of conversation)\n")
foreach(c IN LISTS cases)
  string(FIND "${c}" "|" bar)
  string(SUBSTRING "${c}" 0 ${bar} arguments)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${c}" ${after} -1 want)
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  execute_process(COMMAND ${HOST} New --topic Arrival ${arguments} WORKING_DIRECTORY ${WORK}
                  OUTPUT_VARIABLE played ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 30)
  if(NOT rc EQUAL 0 OR NOT played STREQUAL want)
    file(READ ${folder}/new.dlg saved)
    message(FATAL_ERROR "TalkrunHost New --topic Arrival ${arguments}: exit ${rc}\n${played}${err}\nwanted:\n${want}\nthe file:\n${saved}")
  endif()
endforeach()

# Every check passed: the work folder goes (a failed check stops above and keeps
# it for a look).
file(REMOVE_RECURSE ${WORK})
