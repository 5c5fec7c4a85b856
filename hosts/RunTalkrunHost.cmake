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

# arguments | exit code | texts the output holds exactly once, split by "^" |
# a text it must not hold. "{semi}" stands for a semicolon, which would split the list.
set(cases
    "Tavern --topic Nowhere --choose 1|2|(no conversation found: no topic Nowhere in Cellar.dlg, Tavern.dlg)|"
    "Tavern --participants Tobel,Mara|2|(no conversation found: no conversation between Tobel, Mara in Cellar.dlg, Tavern.dlg)|"
    "Tavern Cellar --topic Welcome|2|(no conversation found: no topic Welcome in Cellar.dlg)|"
    "Tavern Cellar --topic Cellar|0|Mara: Mind the barrels.  [Cellar\\Barrels.ogg]|"
    "Tavern --topic Welcome --choose 2|2|(no choice given)|"
    "Tavern --topic Welcome --choose 7|2|  3. Goodbye.^choice 7 is not offered{semi} choose 1 to 3|(no choice given)"
    "Tavern --topic Welcome --choose 2,4|2|choice 4 is not offered{semi} choose 1|"
    "Nowhere --topic Hello|2|(no conversation found: the folder ${SAMPLES}/Dialog/Nowhere does not exist)|"
    "Tavern Nofile --topic Hello|2|(no conversation found: no file Nofile.dlg in ${SAMPLES}/Dialog/Tavern (it holds Cellar.dlg, Tavern.dlg))|"
    "Mistakes Disabled --topic Quiet|0|(end of conversation: no node of topic Quiet in Disabled.dlg is enabled{semi} a node needs Enabled=True to be said)|"
    "Mistakes Broken --topic Check --choose 1|0|ImportDialog: the condition of node 'Check' in 'Dialog/Mistakes/Broken.dlg' is not a condition: '1 >> 2'^EvaluateExpression: NULL node^Tobel: Something is off.\n^Tobel: Still here.\n|[.ogg]"
    "Mistakes Loop --topic Ping --choose 1|2|AudioDuration=nan of node 'Ping'^Delay=inf of node 'Ping'^PreDelay=inf of node 'Pong'^(stopped after 10000 lines: the conversation goes round Pong, Ping)|"
    "Mistakes Loop --topic Ping --choose 1 --max-lines 3|2|(stopped after 3 lines: the conversation goes round Ping, Pong)|"
    "Mistakes Stalled --topic Hello|1|Tobel: Hello.^(conversation stalled after 1 lines: no line can start, none waits its turn and no choice is offered{semi} the nodes that wait: Secret (Priority -1))|You will never hear this."
    "Mistakes Stalled --topic Hello --max-lines 5|1|the nodes that wait: Secret (Priority -1))|"
    "Mistakes Stalled --topic Patient|0|Tobel: Wait for it.\nTobel: Here it is.\n^(end of conversation)|Not this one."
    "Mistakes Stalled --topic Offer --choose 1|1|> 1^the nodes that wait: Hush (Priority -1), Speak (Priority 0))|PLAYER: ..."
    "Mistakes Stalled --topic Offer --choose 2|0|PLAYER: I will speak.^(end of conversation)|stalled"
    "Mistakes Conditions --topic Ask --check|0|Condition of node 'Zero' in 'Dialog/Mistakes/Conditions.dlg' gives no bool and leaves the node sayable: '0' gives the number 0^Condition of node 'AndZero' in 'Dialog/Mistakes/Conditions.dlg' gives no bool and leaves the node sayable: '1 && 0' cannot be evaluated: an operator does not take the values it is given^Condition of node 'NotOne' in 'Dialog/Mistakes/Conditions.dlg' gives no bool and leaves the node sayable: '!1' cannot be evaluated: an operator does not take the values it is given^Condition of node 'Text' in 'Dialog/Mistakes/Conditions.dlg' gives no bool and leaves the node sayable: '\"yes\"' gives the text 'yes'^Condition of node 'Nobody' in 'Dialog/Mistakes/Conditions.dlg' gives no bool and leaves the node sayable: ''Nobody'.Health > 3' cannot be evaluated: Can't find Tagged Object 'Nobody'^Condition of node 'NoField' in 'Dialog/Mistakes/Conditions.dlg' gives no bool and leaves the node sayable: ''Tobel'.Wealth > 3' cannot be evaluated: LookupProp  Can't find field 'DialogPawn0.Wealth'^Condition of node 'Phantom' in 'Dialog/Mistakes/Conditions.dlg' gives no bool and leaves the node sayable: ''Ghost'.Health > 3' names no pawn: 'Ghost'^Condition of node 'Broken' in 'Dialog/Mistakes/Conditions.dlg' gives no bool and leaves the node sayable: '1 >> 2' does not parse^(ready to play Ask with 1 speakers{semi} 8 conditions give no bool)|node 'Ask'"
    # Played, each of them is said: a condition that gives no bool holds nothing back.
    "Mistakes Conditions --topic Ask --max-lines 20|0|Tobel: Zero.^Tobel: One and zero.^Tobel: Not one.^Tobel: Text.^Tobel: Nobody.^Tobel: No field.^Tobel: Phantom.^Tobel: Broken.|"
    "Tavern --topic Welcome --participants Tobel|1||"
    "Tavern --topic Welcome --choose 0|1||"
    "Tavern --topic Welcome --max-lines 0|1||"
    "Tavern --topic Welcome --max-lines 9223372036854775807|2|(no choice given)|"
    "Tavern --topic Welcome --max-lines 9223372036854775808|1||(no choice given)"
    "Tavern --topic Welcome --max-lines 99999999999999999999|1||(no choice given)"
    "--ini Nowhere.ini Tavern --topic Welcome --check|2|Warning: TalkrunHost: no ini file '${SAMPLES}/Nowhere.ini' -- its settings take their defaults^DialogPath not set|")
# Cuts the text before the first "|" into out_var and keeps the rest in rest_var.
# (Not a list: the texts hold brackets, which lists treat specially.)
function(next_field rest_var out_var)
  string(FIND "${${rest_var}}" "|" bar)
  if(bar EQUAL -1)
    set(${out_var} "${${rest_var}}" PARENT_SCOPE)
    set(${rest_var} "" PARENT_SCOPE)
  else()
    string(SUBSTRING "${${rest_var}}" 0 ${bar} field)
    math(EXPR after "${bar} + 1")
    string(SUBSTRING "${${rest_var}}" ${after} -1 rest)
    set(${out_var} "${field}" PARENT_SCOPE)
    set(${rest_var} "${rest}" PARENT_SCOPE)
  endif()
endfunction()

foreach(c IN LISTS cases)
  string(REPLACE "{semi}" ";" rest "${c}")
  next_field(rest args)
  next_field(rest want_rc)
  next_field(rest want_texts)
  next_field(rest unwanted)
  separate_arguments(parts UNIX_COMMAND "${args}")
  run_host(out rc ${parts})
  if(NOT rc EQUAL want_rc)
    message(FATAL_ERROR "TalkrunHost ${args}: exit ${rc} (want ${want_rc}), output:\n${out}")
  endif()
  while(NOT want_texts STREQUAL "")
    string(FIND "${want_texts}" "^" caret)
    if(caret EQUAL -1)
      set(needle "${want_texts}")
      set(want_texts "")
    else()
      string(SUBSTRING "${want_texts}" 0 ${caret} needle)
      math(EXPR after "${caret} + 1")
      string(SUBSTRING "${want_texts}" ${after} -1 want_texts)
    endif()
    string(FIND "${out}" "${needle}" first)
    string(FIND "${out}" "${needle}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
      message(FATAL_ERROR "TalkrunHost ${args}: output:\n${out}\nwanted to see once: ${needle}")
    endif()
  endwhile()
  if(NOT unwanted STREQUAL "")
    string(FIND "${out}" "${unwanted}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "TalkrunHost ${args}: output:\n${out}\nholds: ${unwanted}")
    endif()
  endif()
endforeach()

# A person at the keyboard is asked again, with the numbers on offer, until an
# offered number comes.
file(WRITE ${OUT}.input "7\nx\n99999999999999999999\n3\n")
execute_process(COMMAND ${HOST} Tavern --topic Welcome WORKING_DIRECTORY ${SAMPLES} INPUT_FILE ${OUT}.input
                OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 30)
set(want "  3. Goodbye.\n(type a number: 1 to 3)\nchoice 7 is not offered; choose 1 to 3\n(type a number: 1 to 3)\nchoice 99999999999999999999 is not offered; choose 1 to 3\n> 3\nPLAYER: Goodbye.")
string(FIND "${out}" "${want}" at)
if(NOT rc EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "TalkrunHost asked interactively: exit ${rc}, output:\n${out}\nwanted to see:\n${want}")
endif()

# Without an ini the default folder is named as this system writes paths, after
# the ini that was looked for and not found.
file(MAKE_DIRECTORY ${OUT}.noini)
execute_process(COMMAND ${HOST} Tavern --topic Welcome WORKING_DIRECTORY ${OUT}.noini OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 30)
string(FIND "${out}" "DialogPath not set -- using '../Dialog'" at)
string(FIND "${out}" "no ini file '${OUT}.noini/TalkrunHost.ini'" named)
if(NOT rc EQUAL 2 OR at EQUAL -1 OR named EQUAL -1 OR NOT named LESS at OR out MATCHES "\\\\")
  message(FATAL_ERROR "TalkrunHost without an ini: exit ${rc}, output:\n${out}")
endif()
