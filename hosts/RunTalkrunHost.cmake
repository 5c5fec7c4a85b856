# Runs TalkrunHost on the samples: the scripted conversation must print the golden
# transcript and end with 0; runs that cannot finish must say why with their code.
#   cmake -DHOST=... -DSAMPLES=... -DGOLDEN=... -DOUT=... -P RunTalkrunHost.cmake
# out_var gets standard output, then standard error.
function(run_host out_var rc_var)
  execute_process(COMMAND ${HOST} ${ARGN} WORKING_DIRECTORY ${SAMPLES} OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE rc TIMEOUT 30)
  set(${out_var} "${out}${err}" PARENT_SCOPE)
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
    # A conversation chosen by some of its speakers is played by those alone: the
    # others are named, their lines not said.
    "Tavern --participants Tobel|0|Warning: TalkrunHost: speakers of Welcome that take no part: PLAYER{semi} their lines are not said (--topic plays it with all its speakers)^Tobel: Welcome to the Lantern, traveller.^(end of conversation)|PLAYER:"
    "Tavern --participants Tobel --check|0|(ready to play Welcome with 1 speaker{semi} 1 speaker takes no part)|"
    "Tavern --participants Tobel,PLAYER --choose 3|0|PLAYER: Goodbye.|take no part"
    "Tavern Cellar --topic Welcome|2|(no conversation found: no topic Welcome in Cellar.dlg)|"
    "Tavern Cellar --topic Cellar|0|Mara: Mind the barrels.  [Cellar\\Barrels.ogg]|"
    "Tavern --topic Welcome --choose 2|2|(no choice given)|"
    "Tavern --topic Welcome --choose 7|2|  3. Goodbye.^choice 7 is not offered{semi} choose 1 to 3|(no choice given)"
    "Tavern --topic Welcome --choose 2,4|2|choice 4 is not offered{semi} choose 1|"
    "Nowhere --topic Hello|2|(no conversation found: the folder ${SAMPLES}/Dialog/Nowhere does not exist (DialogPath=Dialog of TalkrunHost.ini))|"
    "Tavern/Tavern.dlg --topic Welcome|2|(no conversation found: ${SAMPLES}/Dialog/Tavern/Tavern.dlg is not a folder (DialogPath=Dialog of TalkrunHost.ini))|"
    "Tavern Nofile --topic Hello|2|(no conversation found: no file Nofile.dlg in ${SAMPLES}/Dialog/Tavern (it holds Cellar.dlg, Tavern.dlg))|"
    "Mistakes Disabled --topic Quiet|0|(end of conversation: no node of topic Quiet in Disabled.dlg is enabled{semi} a node needs Enabled=True to be said)|"
    "Mistakes Broken --topic Check --choose 1|0|ImportDialog: the condition of node 'Check' in 'Dialog/Mistakes/Broken.dlg' is not a condition: '1 >> 2'^EvaluateExpression: NULL node^Tobel: Something is off.\n^Tobel: Still here.\n|[.ogg]"
    "Mistakes Loop --topic Ping --choose 1|2|AudioDuration=nan of node 'Ping'^Delay=inf of node 'Ping'^PreDelay=inf of node 'Pong'^(stopped after 10000 lines: the conversation goes round Pong, Ping)|"
    "Mistakes Loop --topic Ping --choose 1 --max-lines 3|2|(stopped after 3 lines: the conversation goes round Ping, Pong)|"
    # A conversation of just as many lines as the limit ends; one more line is not said.
    "Split A --topic Start --max-lines 4|0|Mara: So we stay at home.\n^(end of conversation)|stopped after"
    "Split A --topic Start --max-lines 3|2|Mara: The ferry is gone since the flood.\n^(stopped after 3 lines: the limit came before any line was said twice)|So we stay at home."
    "Mistakes Stalled --topic Hello|1|Tobel: Hello.^(conversation stalled after 1 line: no line can start, none waits its turn and no choice is offered{semi} the nodes that wait: Secret (Priority -1))|You will never hear this."
    "Mistakes Stalled --topic Hello --check|0|Warning: Node 'Secret' in 'Dialog/Mistakes/Stalled.dlg' has Priority -1, below 0: it is never said^(ready to play Hello with 1 speaker{semi} 1 line is never said)|"
    "Mistakes Stalled --topic Hello --max-lines 5|1|the nodes that wait: Secret (Priority -1))|"
    "Mistakes Stalled --topic Patient|0|Tobel: Wait for it.\nTobel: Here it is.\n^(end of conversation)|Not this one."
    # A wait starts as the line before ends, not as the conversation starts.
    "Mistakes Stalled --topic Long|0|Tobel: A long story.\nTobel: Soon.\n^(end of conversation)|On second thought"
    "Mistakes Stalled --topic Offer --choose 1|0|  1. Speak up.\n> 1\n^PLAYER: I will speak.^(end of conversation)|Say nothing."
    "Mistakes Stalled --topic Offer --choose 2|2|choice 2 is not offered{semi} choose 1|PLAYER: ..."
    # A choice past the number keys is named, never offered.
    "Mistakes Crowded --topic Crowd --choose 9|0|Warning: TalkrunHost: choice 10 'Tenth.' is not offered: the keys 1 to 9 pick the first 9 choices of a menu^  9. Ninth.\n> 9\nPLAYER: I am the ninth.|10. Tenth."
    "Mistakes Crowded --topic Crowd --check|0|Warning: Node 'Crowd' in 'Dialog/Mistakes/Crowded.dlg' is followed by 10 lines of the player's, and a menu offers the first 9 that can be said: 'Tenth' may never be offered^(ready to play Crowd with 2 speakers{semi} 1 menu has more choices than keys)|"
    "Mistakes Stalled --topic Mute --choose 1|1|Tobel: Well?^the nodes that wait: Hush (Priority -1))|Say nothing."
    # A link into a file without a Root is followed, the whole folder loaded or
    # the file with the Root named; that file's first section is a topic too.
    # A link that cannot be followed is named, and counted by --check.
    "Split --topic Start|0|Couldn't find dialog node 'Toll' in file 'Dialog/Split/B.dlg'^Mara: Let me tell you about the river.\nMara: There is a ford past the mill.\nMara: The ferry is gone since the flood.\nMara: So we stay at home.\n^(end of conversation)|"
    "Split A --topic Start|0|Mara: Let me tell you about the river.\nMara: There is a ford past the mill.\nMara: The ferry is gone since the flood.\nMara: So we stay at home.\n^(end of conversation)|"
    "Split --topic Ford|0|Mara: There is a ford past the mill.\nMara: The ferry is gone since the flood.\nMara: So we stay at home.\n^(end of conversation)|river"
    # Several conversations with the speakers asked for: the one played is named
    # with the others.
    "Split --participants Mara|0|Warning: TalkrunHost: 2 conversations have the speaker Mara: Start, Ford{semi} Start is played, --topic names another^Mara: So we stay at home.|"
    "Split A --participants Mara|0|Mara: So we stay at home.|conversations have the speakers"
    "Split B --topic Ford|2|(a speaker has no controller: Mara)|Mara:"
    "Split --topic Start --check|0|Couldn't find dialog node 'Toll'^the link NextNode=Toll of node 'Bridge' in 'Dialog/Split/B.dlg' cannot be followed^(ready to play Start with 1 speaker{semi} 1 reference cannot be followed)|Mara:"
    "Split A --topic Start --check|0|(ready to play Start with 1 speaker{semi} 1 reference cannot be followed)|"
    # A link to a speaker's section or to Root, and a topic naming a speaker's
    # section, are not followed: each is named, and counted by --check.
    "Mistakes Links --topic Ahead|0|Tobel: Where to now?\nTobel: Onward, then.\n^(end of conversation)|speaker's section is no line"
    "Mistakes Links --topic Ahead --check|0|'Tobel' in file 'Dialog/Mistakes/Links.dlg' is a participant's section (a Controller line of Root names it), no node: a link to it is not followed^'Root' in file 'Dialog/Mistakes/Links.dlg' is the file's Root, where its participants and topics are read from, no node: a link to it is not followed^the link NextNode=Tobel of node 'Ahead' in 'Dialog/Mistakes/Links.dlg' cannot be followed^the link NextNode=Root of node 'Ahead'^{semi} 3 references cannot be followed)|Root is no line"
    "Mistakes Links --topic Tobel|2|(no conversation found: no topic Tobel in Links.dlg)|"
    # A record that enables or disables a node no loaded file has is named and counted.
    "Mistakes Enables --topic Open --check|0|Warning: DisableNode=Cellar.Gate of node 'Open' in 'Dialog/Mistakes/Enables.dlg' names no node of the loaded conversations: it disables nothing^Warning: EnableNodeOnExit=Hall of node 'Open' in 'Dialog/Mistakes/Enables.dlg' names no node of the loaded conversations: it enables nothing^(ready to play Open with 1 speaker{semi} 2 references cannot be followed)|EnableNode=Door"
    "Mistakes Enables --topic Open|0|Tobel: Let me open the door.\n^Couldn't find node for: Disabling node (Cellar.Gate)^Tobel: The door opens.\n|"
    # One topic in two files: both named, the first played, the other when named.
    "Twice --topic Start|0|Topic 'Start' is in both 'Dialog/Twice/A.dlg' and 'Dialog/Twice/B.dlg'^Tobel: This is A's start.|B's start"
    "Twice --topic Start --check|0|Topic 'Start' is in both 'Dialog/Twice/A.dlg' and 'Dialog/Twice/B.dlg'^(ready to play Start with 1 speaker{semi} 2 files hold the topic: the first is played)|"
    "Twice B --topic Start|0|Tobel: This is B's start.|is in both"
    "Mistakes Conditions --topic Ask --check|0|Condition of node 'Zero' in 'Dialog/Mistakes/Conditions.dlg' gives no bool and leaves the node sayable: '0' gives the number 0^Condition of node 'AndZero' in 'Dialog/Mistakes/Conditions.dlg' gives no bool and leaves the node sayable: '1 && 0' cannot be evaluated: an operator does not take the values it is given^Condition of node 'NotOne' in 'Dialog/Mistakes/Conditions.dlg' gives no bool and leaves the node sayable: '!1' cannot be evaluated: an operator does not take the values it is given^Condition of node 'Text' in 'Dialog/Mistakes/Conditions.dlg' gives no bool and leaves the node sayable: '\"yes\"' gives the text 'yes'^Condition of node 'Nobody' in 'Dialog/Mistakes/Conditions.dlg' gives no bool and leaves the node sayable: ''Nobody'.Health > 3' cannot be evaluated: Can't find Tagged Object 'Nobody'^Condition of node 'NoField' in 'Dialog/Mistakes/Conditions.dlg' gives no bool and leaves the node sayable: ''Tobel'.Wealth > 3' cannot be evaluated: LookupProp  Can't find field 'DialogPawn0.Wealth'^Condition of node 'Phantom' in 'Dialog/Mistakes/Conditions.dlg' gives no bool and leaves the node sayable: ''Ghost'.Health > 3' names no pawn: 'Ghost'^Condition of node 'Broken' in 'Dialog/Mistakes/Conditions.dlg' gives no bool and leaves the node sayable: '1 >> 2' does not parse^Condition of node 'Faction' in 'Dialog/Mistakes/Conditions.dlg' gives no bool and leaves the node sayable: ''Tobel'.Faction == Watch' cannot be evaluated: Object 'DialogPawn0' Property 'Faction' has unknown property type^(ready to play Ask with 1 speaker{semi} 9 conditions give no bool)|node 'Ask'"
    # Played, each of them is said: a condition that gives no bool holds nothing back.
    "Mistakes Conditions --topic Ask --max-lines 20|0|Tobel: Zero.^Tobel: One and zero.^Tobel: Not one.^Tobel: Text.^Tobel: Nobody.^Tobel: No field.^Tobel: Phantom.^Tobel: Broken.^Tobel: Faction.|"
    "Tavern --topic Welcome --participants Tobel|1||"
    "Tavern --topic Welcome --choose 0|1||"
    "Tavern --topic Welcome --max-lines 0|1||"
    "Tavern --topic Welcome --max-lines 9223372036854775807|2|(no choice given)|"
    "Tavern --topic Welcome --max-lines 9223372036854775808|1||(no choice given)"
    "Tavern --topic Welcome --max-lines 99999999999999999999|1||(no choice given)"
    # A speaker is one speaker whatever the case of the letters of its name: Tobel
    # in small letters is given the fields of [Actor.Tobel], and each of his lines,
    # his nodes' Tobel and TOBEL alike, is printed as his section spells him.
    "Mistakes Letters --topic Inn|0|Dialog: ImportDialog: Enabled=Yes of node 'Shy' in 'Dialog/Mistakes/Letters.dlg' is not True or False{semi} read as False^tobel: Welcome.\ntobel: I keep this inn.\ntobel: Mind your boots!\n^(end of conversation)|Nice weather."
    "Mistakes Letters --topic Inn|0|tobel: Mind your boots!|TOBEL"
    "Mistakes Letters --topic Inn|0|tobel: Welcome.|Tobel:"
    # A line that is not enabled and that no EnableNode line enables is never said: named, and counted.
    "Mistakes Letters --topic Inn --check|0|Warning: Node 'Shy' in 'Dialog/Mistakes/Letters.dlg' is not enabled, and no EnableNode line of the loaded conversations enables it: it is never said^(ready to play Inn with 1 speaker{semi} 1 line is never enabled)|"
    "Mistakes Disabled --topic Quiet --check|0|Node 'Quiet' in 'Dialog/Mistakes/Disabled.dlg' is not enabled^Node 'Quieter' in 'Dialog/Mistakes/Disabled.dlg' is not enabled|"
    # One that an EnableNode line enables is said once that line was.
    "Mistakes Enables --topic Open --check|0|(ready to play Open with 1 speaker{semi} 2 references cannot be followed)|never enabled"
    # A conversation whose lines name no speaker has nobody to say them.
    "Mistakes Nobody --topic Empty|2|(no speaker: no line of Empty has a Speaker= line naming who says it)|a speaker has no controller"
    # A conversation that can say nothing is named by --check, with the reason.
    "Mistakes Letters --topic Strong --check|0|(no line of Strong can be said with 1 speaker: it starts at 'Strong', which has a condition that is false)|ready to play"
    "Tavern --participants PLAYER --check|0|(no line of Welcome can be said with 1 speaker: it starts at 'Welcome', which is Tobel's, who takes no part{semi} 2 conditions give no bool{semi} 1 speaker takes no part)|ready to play"
    "Mistakes Disabled --topic Quiet --check|0|(no line of Quiet can be said with 1 speaker: it starts at 'Quiet', which is not enabled (a node needs Enabled=True to be said){semi} 2 lines are never enabled)|ready to play"
    "Mistakes Moods --topic Plums --check|0|Warning: Node 'Plums' in 'Dialog/Mistakes/Moods.dlg' has Priority -1, below 0: it is never said^(no line of Plums can be said with 1 speaker: it starts at 'Plums', which has Priority -1, below 0{semi} 1 line is never said)|ready to play"
    # A line that is never said takes no part in choosing by mood.
    "Mistakes Moods --topic Apples|0|Mara: Apples?\nMara: Fresh apples, fine apples!\n^(end of conversation)|Buy them or leave."
    # A SpokenMax below 0 is reached before the first time: the line is never said.
    "Mistakes Moods --topic Apples --check|0|Warning: Node 'Sulky' in 'Dialog/Mistakes/Moods.dlg' has Priority -1, below 0: it is never said^Warning: Node 'Grumpy' in 'Dialog/Mistakes/Moods.dlg' has SpokenMax -1, below 0: it is never said^(ready to play Apples with 1 speaker{semi} 2 lines are never said)|"
    # A Priority below 0, however close to 0, is below 0: the line is never said.
    "Mistakes Moods --topic Pears|1|Dialog: ImportDialog: Priority=-0.5 of node 'Half' in 'Dialog/Mistakes/Moods.dlg' is not a whole number{semi} read as -1^Dialog: ImportDialog: Priority=-1e-50 of node 'Tiny' in 'Dialog/Mistakes/Moods.dlg' is not a whole number{semi} read as -1^Mara: Pears?\n^the nodes that wait: Half (Priority -1), Tiny (Priority -1))|Half a pear."
    "Mistakes Moods --topic Pears --check|0|(ready to play Pears with 1 speaker{semi} 2 lines are never said)|"
    "Mistakes Loop --topic Ping --choose 1 --max-lines 1|2|(stopped after 1 line: the limit came before any line was said twice)|"
    # An ini or a dialog folder named on the command line is read, or the run is
    # refused naming it: never played with the defaults in its place.
    "--ini Nowhere.ini Tavern --topic Welcome --check|1|TalkrunHost: the ini file Nowhere.ini (--ini) does not exist|ready to play"
    "--ini Dialog Tavern --topic Welcome --check|1|TalkrunHost: the ini file Dialog (--ini) is a folder|ready to play"
    "--ini /dev/null/x.ini Tavern --topic Welcome --check|1|TalkrunHost: the ini file /dev/null/x.ini (--ini) does not exist (a folder on its way is a file)|ready to play"
    "--ini /dev/null Tavern --topic Welcome --check|1|TalkrunHost: the ini file /dev/null (--ini) is not a regular file|ready to play"
    "--ini Nowhere.ini --dialog-path Dialog Tavern --topic Welcome --check|1|TalkrunHost: the ini file Nowhere.ini (--ini) does not exist|ready to play"
    "--dialog-path Nowhere Tavern --topic Welcome --check|1|TalkrunHost: the dialog folder Nowhere (--dialog-path) does not exist|ready to play"
    "--dialog-path TalkrunHost.ini Tavern --topic Welcome --check|1|TalkrunHost: the dialog folder TalkrunHost.ini (--dialog-path) is not a folder|ready to play"
    "--dialog-path Dialog/Tavern Nowhere --topic Welcome|2|(no conversation found: the folder ${SAMPLES}/Dialog/Tavern/Nowhere does not exist (--dialog-path Dialog/Tavern))|"
    "--dialog-path Dialog/Tavern/Tavern.dlg Tavern --topic Welcome|1|TalkrunHost: the dialog folder Dialog/Tavern/Tavern.dlg (--dialog-path) is not a folder|")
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

# Errors go to standard error, the conversation before them to standard output.
# arguments | exit code | the text on standard error | a text on standard output
set(errors
    "Tavern --topic Nowhere|2|(no conversation found: no topic Nowhere in Cellar.dlg, Tavern.dlg)|"
    "Split B --topic Ford|2|(a speaker has no controller: Mara)|"
    "Tavern --topic Welcome --choose 9|2|choice 9 is not offered{semi} choose 1 to 3|  3. Goodbye."
    "Tavern --topic Welcome --choose 2|2|(no choice given)|> 2"
    "Mistakes Loop --topic Ping --choose 1 --max-lines 3|2|(stopped after 3 lines|"
    "Mistakes Stalled --topic Hello|1|(conversation stalled after 1 line|Tobel: Hello."
    "--ini Nowhere.ini Tavern --topic Welcome|1|TalkrunHost: the ini file Nowhere.ini (--ini) does not exist|"
    "--dialog-path Nowhere Tavern --topic Welcome|1|TalkrunHost: the dialog folder Nowhere (--dialog-path) does not exist|")
foreach(c IN LISTS errors)
  string(REPLACE "{semi}" ";" rest "${c}")
  next_field(rest args)
  next_field(rest want_rc)
  next_field(rest want_err)
  next_field(rest want_out)
  separate_arguments(parts UNIX_COMMAND "${args}")
  execute_process(COMMAND ${HOST} ${parts} WORKING_DIRECTORY ${SAMPLES} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc
                  TIMEOUT 30)
  string(FIND "${err}" "${want_err}" in_err)
  string(FIND "${out}" "${want_err}" in_out)
  string(FIND "${out}" "${want_out}" out_at)
  if(NOT rc EQUAL want_rc OR in_err EQUAL -1 OR NOT in_out EQUAL -1 OR out_at EQUAL -1)
    message(FATAL_ERROR "TalkrunHost ${args}: exit ${rc} (want ${want_rc}), standard output:\n${out}\nstandard error:\n${err}\n"
                        "wanted on standard error only: ${want_err}")
  endif()
endforeach()

# An ini that is read-only, in a read-only folder, is read all the same: the host
# writes nothing.
set(read_only ${OUT}.read-only)
file(REMOVE_RECURSE ${read_only})
file(MAKE_DIRECTORY ${read_only})
file(COPY ${SAMPLES}/TalkrunHost.ini DESTINATION ${read_only} FILE_PERMISSIONS OWNER_READ)
file(CHMOD ${read_only} DIRECTORY_PERMISSIONS OWNER_READ OWNER_EXECUTE)
run_host(out rc --ini ${read_only}/TalkrunHost.ini Tavern --topic Welcome --choose 2,1,1)
file(CHMOD ${read_only} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(REMOVE_RECURSE ${read_only})
if(NOT rc EQUAL 0 OR NOT out STREQUAL golden)
  message(FATAL_ERROR "TalkrunHost with a read-only ini in a read-only folder: exit ${rc}, output:\n${out}")
endif()

# Times past the size at which a float clock stops moving by a frame (2^20
# seconds at the default frame time) run down like any other, and so does the
# largest a file may give: a line's own (AudioDuration), one chosen by the
# player, the hold after a line (Delay) and the wait before one (PreDelay). Each
# conversation ends, its last line said. The files are given by --dialog-path,
# without an ini.
set(work ${OUT}.durations)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/Dialog/Times)
foreach(where Wait:AudioDuration Wait:Delay Mine:AudioDuration Done:PreDelay)
  string(REPLACE ":" ";" where_key "${where}")
  list(GET where_key 0 node)
  list(GET where_key 1 key)
  foreach(seconds 1048575 1048577 1000000000 3.4e38)
    foreach(n Wait Mine Done)
      set(time_${n} "")
    endforeach()
    set(time_${node} "${key}=${seconds}\n")
    file(WRITE ${work}/Dialog/Times/T.dlg
         "[Root]\nController=Mara\nController=PLAYER\nConversation=Wait\n[Mara]\nSpeaker=Mara\n[PLAYER]\nSpeaker=PLAYER\n"
         "[Wait]\nSpeaker=Mara\nLongText=Wait.\nEnabled=True\n${time_Wait}NextNode=Mine\n"
         "[Mine]\nSpeaker=PLAYER\nLongText=Mine.\nEnabled=True\n${time_Mine}NextNode=Done\n"
         "[Done]\nSpeaker=Mara\nLongText=Done.\nEnabled=True\n${time_Done}")
    foreach(delta "" "--delta 0.001")
      separate_arguments(more UNIX_COMMAND "${delta}")
      execute_process(COMMAND ${HOST} --dialog-path Dialog Times --topic Wait --choose 1 --max-lines 5 ${more} WORKING_DIRECTORY ${work}
                      OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 30)
      string(FIND "${out}" "Mara: Wait.\n  1. Mine\n> 1\nPLAYER: Mine.\nMara: Done.\n" said)
      string(FIND "${out}" "(end of conversation)" ended)
      if(NOT rc EQUAL 0 OR said EQUAL -1 OR ended EQUAL -1)
        message(FATAL_ERROR "TalkrunHost with ${key}=${seconds} on ${node} ${delta}: exit ${rc}, output:\n${out}${err}")
      endif()
    endforeach()
  endforeach()
endforeach()

# A speaker's pawn takes its fields from [Actor.<Speaker>] of the ini, whatever
# the case of the speaker's letters there, in the conversation's section or in
# the ini, and whatever the case of the fields' names and of "Actor.". Of two sections for one
# speaker the one spelt as the speaker is gives the fields, and the other is
# named; so is a line that names no field, or one not read as written.
# the speaker's section says | the ini's pawn sections | Mara is strong | texts the output holds, split by "^"
set(work ${OUT}.letters)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/Dialog/Letters)
set(pawns
    "Mara|[Actor.MARA]\nHealth=100|yes|"
    "MARA|[Actor.Mara]\nHealth=100|yes|"
    "mara|[Actor.mArA]\nhealth=100|yes|"
    "Mara|[Actor.Mara]\nHealth=40|no|"
    "Mara|[actor.Mara]\nHealth=100|yes|"
    "mara|[ACTOR.MARA]\nHealth=100|yes|"
    "Mara|[actor.mara]\nHealth=40\n[Actor.Mara]\nHealth=100|yes|the pawn of Mara takes its fields from [Actor.Mara], not from [actor.mara]"
    "Mara|[ACTOR.MARA]\nHealth=40\n[actor.Mara]\nHealth=100|yes|the pawn of Mara takes its fields from [actor.Mara], not from [ACTOR.MARA]"
    "MARA|[Actor.Mara]\nHealth=100\n[Actor.MARA]\nHealth=40|no|Warning: TalkrunHost: the pawn of MARA takes its fields from [Actor.MARA], not from [Actor.Mara]: the case of a speaker's letters does not count"
    "mara|[Actor.MARA]\nHealth=100\n[Actor.Mara]\nHealth=40|yes|the pawn of mara takes its fields from [Actor.MARA], not from [Actor.Mara]"
    "Mara|[Actor.Mara]\nHelth=100|no|Warning: TalkrunHost: Helth= of [Actor.Mara] names no field of a pawn (Health, bAlive, Morale, Title, Faction){semi} it sets nothing"
    "Mara|[Actor.Mara]\nHealth=100\nhealth=40|yes|Warning: TalkrunHost: health= of [Actor.Mara] is there before: the first sets Health"
    "Mara|[Actor.Mara]\nHealth=50.5|no|Warning: TalkrunHost: Health=50.5 of [Actor.Mara] is not a whole number{semi} read as 50"
    "Mara|[Actor.Mara]\nHealth=1e2|yes|"
    "Mara|[Actor.Mara]\nHealth=strong|no|Warning: TalkrunHost: Health=strong of [Actor.Mara] is not a number{semi} read as 0"
    "Mara|[Actor.Mara]\nHealth=100\nbAlive=true|yes|"
    "Mara|[Actor.Mara]\nHealth=100\nbAlive=alive|yes|Warning: TalkrunHost: bAlive=alive of [Actor.Mara] is not True or False{semi} read as False")
foreach(p IN LISTS pawns)
  string(REPLACE "{semi}" ";" rest "${p}")
  next_field(rest speaker)
  next_field(rest sections)
  next_field(rest strong)
  next_field(rest want_texts)
  file(WRITE ${work}/TalkrunHost.ini "[Core.System]\nDialogPath=Dialog\n${sections}\n")
  file(WRITE ${work}/Dialog/Letters/M.dlg
       "[Root]\nController=Mara\nConversation=Hello\n[Mara]\nSpeaker=${speaker}\n"
       "[Hello]\nSpeaker=Mara\nLongText=Hello.\nEnabled=True\nNextNode=Strong\n"
       "[Strong]\nSpeaker=Mara\nLongText=I am strong.\nEnabled=True\nCondition='Mara'.Health > 50\n")
  execute_process(COMMAND ${HOST} Letters --topic Hello WORKING_DIRECTORY ${work} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc
                  TIMEOUT 30)
  # The nodes say Mara; the lines are printed as the speaker's section spells her.
  string(FIND "${out}" "${speaker}: I am strong." said)
  string(FIND "${out}" "${speaker}: Hello." greeted)
  if(NOT rc EQUAL 0 OR greeted EQUAL -1 OR (strong STREQUAL "yes" AND said EQUAL -1) OR (strong STREQUAL "no" AND NOT said EQUAL -1))
    message(FATAL_ERROR "TalkrunHost with Speaker=${speaker} and ${sections}: exit ${rc}, want Mara strong: ${strong}, output:\n${out}${err}")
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
      message(FATAL_ERROR "TalkrunHost with Speaker=${speaker} and ${sections}: output:\n${out}\nwanted to see once: ${needle}")
    endif()
  endwhile()
endforeach()

# A pawn's section for no speaker of the dialog folder's conversations (a name
# mistyped) is refused by name, played or checked: the speaker meant would stand
# at the defaults without a word. One for a speaker of another subfolder is the
# game's, and holds.
# the ini's pawn sections | arguments | exit code | a text the output holds once
set(work ${OUT}.actors)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/Dialog/Inn ${work}/Dialog/Market)
file(WRITE ${work}/Dialog/Inn/Inn.dlg
     "[Root]\nController=Tobel\nConversation=News\n[Tobel]\nSpeaker=Tobel\n"
     "[News]\nSpeaker=Tobel\nLongText=Any news?\nEnabled=True\nNextNode=Told\n"
     "[Told]\nSpeaker=Tobel\nLongText=The bridge is down.\nEnabled=True\nCondition='Tobel'.Health > 50\n")
file(WRITE ${work}/Dialog/Market/Market.dlg "[Root]\nController=Mara\nConversation=Stall\n[Mara]\nSpeaker=Mara\n[Stall]\nSpeaker=Mara\nLongText=Apples!\n")
set(actors
    "[Actor.Tpbel]\nHealth=80|Inn --topic News|1|TalkrunHost: [Actor.Tpbel] (line 3) of TalkrunHost.ini is for no speaker of the conversations in"
    "[Actor.Tpbel]\nHealth=80|Inn --topic News --check|1|(their speakers: Mara, Tobel): a pawn's fields would go to nobody"
    "[Actor.Tobel]\nHealth=80\n[Actor.Tpbel]\nHealth=80\n[Actor.Vessa]\n|Inn --topic News|1|[Actor.Tpbel] (line 5), [Actor.Vessa] (line 7) of TalkrunHost.ini are for no speaker"
    "[actor.tobel]\nHealth=80|Inn --topic News|0|Tobel: The bridge is down."
    "[Actor.Tobel]\nHealth=80\n[Actor.Mara]\nHealth=90|Inn --topic News --check|0|(ready to play News with 1 speaker)")
foreach(a IN LISTS actors)
  set(rest "${a}")
  next_field(rest sections)
  next_field(rest arguments)
  next_field(rest want_rc)
  file(WRITE ${work}/TalkrunHost.ini "[Core.System]\nDialogPath=Dialog\n${sections}\n")
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  execute_process(COMMAND ${HOST} ${arguments} WORKING_DIRECTORY ${work} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc
                  TIMEOUT 30)
  set(out "${out}${err}")
  string(FIND "${out}" "${rest}" first)
  string(FIND "${out}" "${rest}" last REVERSE)
  if(NOT rc EQUAL want_rc OR first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "TalkrunHost ${arguments} with ${sections}: exit ${rc} (want ${want_rc}), output:\n${out}\nwanted to see once: ${rest}")
  endif()
  if(want_rc EQUAL 1)
    string(FIND "${out}" "Tobel:" said)
    string(FIND "${out}" "ready to play" ready)
    if(NOT said EQUAL -1 OR NOT ready EQUAL -1)
      message(FATAL_ERROR "TalkrunHost ${arguments} with ${sections} played or checked well past the refusal:\n${out}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE ${work})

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

# --dialog-path holds without an ini: the folder is found and played.
execute_process(COMMAND ${HOST} --dialog-path ${SAMPLES}/Dialog Tavern --topic Welcome --choose 2,1,1 WORKING_DIRECTORY ${OUT}.noini
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 30)
string(FIND "${out}" "DialogPath not set" unset)
string(FIND "${out}" "(end of conversation)" ended)
if(NOT rc EQUAL 0 OR NOT unset EQUAL -1 OR ended EQUAL -1)
  message(FATAL_ERROR "TalkrunHost --dialog-path without an ini: exit ${rc}, output:\n${out}${err}")
endif()

# Every line of the ini is read or named, and a damaged file is named: a line
# without '=', a section line without ']', a conversation file holding a NUL
# (named as not read, with why, instead of being looked in), and an ini holding a
# NUL (refused, the line shown whole). The NUL bytes are written by printf;
# "{open}" stands for a '[' without its ']', which would join list items.
# what | the ini | Tavern.dlg damaged | exit code | texts the output holds, split by "^"
set(work ${OUT}.damaged)
set(damaged
    "a line without '='|[Core.System]\\nDialogPath=Dialog\\n[Actor.Tobel]\\nHealth 80\\n|no|0|Warning: TalkrunHost: line 4 of TalkrunHost.ini (Health 80) is no key=value line: it sets nothing^(ready to play Welcome with 2 speakers{semi} 1 line of the ini sets nothing)"
    "a header without its closing bracket|[Core.System]\\nDialogPath=Dialog\\n{open}Actor.Tobel\\nHealth=80\\n|no|0|Warning: TalkrunHost: line 3 of TalkrunHost.ini ({open}Actor.Tobel) opens no section: a section line starts with '[' and ends with ']'{semi} the lines after it are read into [Core.System]^Warning: TalkrunHost: line 4 of TalkrunHost.ini (Health=80) is no setting of [Core.System] (DialogPath, DialogExt): it sets nothing^2 lines of the ini set nothing)"
    "a NUL in DialogPath|[Core.System]\\nDialogPath=Dia\\000log\\n|no|1|TalkrunHost: the ini file TalkrunHost.ini is damaged: line 2 of TalkrunHost.ini (DialogPath=Dia\\0log) holds a NUL byte: the file is no text file{semi} nothing was played"
    "a NUL in a conversation file|[Core.System]\\nDialogPath=Dialog\\n|yes|2|(no conversation found: no topic Welcome in Cellar.dlg{semi} Tavern.dlg was not read: it holds a NUL byte, which no conversation file holds)")
foreach(d IN LISTS damaged)
  string(REPLACE "{semi}" ";" rest "${d}")
  next_field(rest what)
  next_field(rest ini)
  next_field(rest nul)
  next_field(rest want_rc)
  next_field(rest want_texts)
  string(REPLACE "{open}" "[" ini "${ini}")
  string(REPLACE "{open}" "[" want_texts "${want_texts}")
  file(REMOVE_RECURSE ${work})
  file(COPY ${SAMPLES}/Dialog DESTINATION ${work})
  execute_process(COMMAND printf "${ini}" OUTPUT_FILE ${work}/TalkrunHost.ini)
  if(nul STREQUAL "yes")
    execute_process(COMMAND printf "[Root]\\nController=Tobel\\n\\000" OUTPUT_FILE ${work}/Dialog/Tavern/Tavern.dlg)
  endif()
  execute_process(COMMAND ${HOST} Tavern --topic Welcome --check WORKING_DIRECTORY ${work} OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE rc TIMEOUT 30)
  set(out "${out}${err}")
  if(NOT rc EQUAL want_rc)
    message(FATAL_ERROR "TalkrunHost with ${what}: exit ${rc} (want ${want_rc}), output:\n${out}")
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
      message(FATAL_ERROR "TalkrunHost with ${what}: output:\n${out}\nwanted to see once: ${needle}")
    endif()
  endwhile()
endforeach()
file(REMOVE_RECURSE ${work})
# Every check passed: nothing of the run is left in the build folder (a failed
# check stops above and keeps its files for a look).
file(REMOVE_RECURSE ${OUT} ${OUT}.durations ${OUT}.input ${OUT}.letters ${OUT}.noini ${OUT}.read-only)
