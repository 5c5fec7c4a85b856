# Plays the conversation file of the README's "Writing a .dlg file" with the
# command shown there, and compares the output with the transcript shown there.
# The section's three indented blocks are, in order: the file, the command, the
# output.
#   cmake -DHOST=... -DREADME=... -DINI=... -DWORK=... -P RunReadmeConversation.cmake
file(STRINGS ${README} lines)
set(in_section FALSE)
set(block -1)
set(was_code FALSE)
foreach(i RANGE 0 2)
  set(block${i} "")
endforeach()
foreach(line IN LISTS lines)
  if(line MATCHES "^## ")
    if(line STREQUAL "## Writing a .dlg file")
      set(in_section TRUE)
    elseif(in_section)
      break()
    endif()
    continue()
  endif()
  if(NOT in_section)
    continue()
  endif()
  if(line MATCHES "^    ")
    if(NOT was_code)
      math(EXPR block "${block} + 1")
      set(was_code TRUE)
    endif()
    string(SUBSTRING "${line}" 4 -1 code)
    if(block LESS_EQUAL 2)
      string(APPEND block${block} "${code}\n")
    endif()
  elseif(line STREQUAL "")
    # A blank line inside a block belongs to it; one after it is dropped below.
    if(was_code AND block LESS_EQUAL 2)
      string(APPEND block${block} "\n")
    endif()
  else()
    set(was_code FALSE)
  endif()
endforeach()
if(NOT block EQUAL 2)
  message(FATAL_ERROR "${README}: the section \"Writing a .dlg file\" must hold three indented blocks (file, command, output); found ${block} + 1")
endif()
foreach(i RANGE 0 2)
  string(REGEX REPLACE "\n+$" "\n" block${i} "${block${i}}")
endforeach()

# The command: the program's arguments after its name.
string(REGEX MATCH "TalkrunHost ([^\n]*)" _ "${block1}")
separate_arguments(args UNIX_COMMAND "${CMAKE_MATCH_1}")
list(FIND args "--topic" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the README's command names no topic: ${block1}")
endif()
list(GET args 0 subfolder)

# The file goes where the README says: Dialog/<subfolder>/<name> beside the ini.
string(REGEX MATCH "`Dialog/${subfolder}/([^`/]+)`" _ "${lines}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "the README does not say where the file goes (Dialog/${subfolder}/...)")
endif()
# The samples ship the file where the README says, as the README shows it.
get_filename_component(_samples ${INI} DIRECTORY)
set(_shipped ${_samples}/Dialog/${subfolder}/${CMAKE_MATCH_1})
if(NOT EXISTS ${_shipped})
  message(FATAL_ERROR "the README's file is not shipped as ${_shipped}")
endif()
file(READ ${_shipped} _shipped_text)
if(NOT _shipped_text STREQUAL block0)
  message(FATAL_ERROR "${_shipped} is not the README's file:\n${_shipped_text}\nthe README shows:\n${block0}")
endif()
file(REMOVE_RECURSE ${WORK})
# Beside the ini as the samples ship them: its pawns' sections are for the
# speakers of the conversations of the whole dialog folder.
file(COPY ${_samples}/Dialog DESTINATION ${WORK})
file(MAKE_DIRECTORY ${WORK}/Dialog/${subfolder})
file(COPY ${INI} DESTINATION ${WORK})
file(WRITE ${WORK}/Dialog/${subfolder}/${CMAKE_MATCH_1} "${block0}")

execute_process(COMMAND ${HOST} ${args} WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc
                TIMEOUT 30)
if(NOT rc EQUAL 0 OR NOT out STREQUAL block2)
  message(FATAL_ERROR "the README's conversation (exit ${rc}) prints:\n${out}${err}\nthe README shows:\n${block2}")
endif()

# Every check passed: the work folder goes (a failed check stops above and keeps
# it for a look).
file(REMOVE_RECURSE ${WORK})
