# Runs the studio's import sample headless on files our writer makes, then checks
# what reached the disk: the mesh's and the animation's objects in Art.orb, and
# Spare.orb, which only the cut file was imported into, as it was.
#
#   cmake -DWRITER=... -DTRVED=... -DSCRIPT=... -DWORK=... -P RunStudioImport.cmake
foreach(var WRITER TRVED SCRIPT WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunStudioImport: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# The writer is given the folder as a relative path, from the folder above it: the
# workspace it writes opens from anywhere all the same.
get_filename_component(above ${WORK} DIRECTORY)
get_filename_component(name ${WORK} NAME)
execute_process(COMMAND ${WRITER} ${name} WORKING_DIRECTORY ${above} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the sample files were not written (${rc})")
endif()
file(SHA256 ${WORK}/ws/Art.orb art_before)
file(SHA256 ${WORK}/ws/Spare.orb spare_before)
file(TIMESTAMP ${WORK}/ws/Spare.orb spare_time "%s")

# Written again over its own output, untouched: every file is the sample already,
# so nothing is said and nothing changes.
execute_process(COMMAND ${WRITER} ${name} WORKING_DIRECTORY ${above} RESULT_VARIABLE rc ERROR_VARIABLE err)
file(SHA256 ${WORK}/ws/Art.orb art_again)
file(TIMESTAMP ${WORK}/ws/Spare.orb spare_time_again "%s")
if(NOT rc EQUAL 0 OR NOT err STREQUAL "" OR NOT art_again STREQUAL art_before OR NOT spare_time_again STREQUAL spare_time)
  message(FATAL_ERROR "the writer over its own untouched output: exit ${rc}, said '${err}'")
endif()

# The studio keeps its preferences in the run's own registry, and its home and
# temporary folders are the run's own, which must stay empty.
get_filename_component(hosts ${TRVED} DIRECTORY)
file(MAKE_DIRECTORY ${WORK}/home ${WORK}/tmp)
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_CONFIG_HOME --unset=TORVA_REGISTRY_FILE
                        HOME=${WORK}/home TMPDIR=${WORK}/tmp ${TRVED} --registry ${WORK}/registry --out ${WORK} --script ${SCRIPT}
                WORKING_DIRECTORY ${hosts} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "TrvEd ended with ${rc}:\n${err}")
endif()

file(GLOB_RECURSE stray LIST_DIRECTORIES true ${WORK}/home/* ${WORK}/tmp/*)
if(stray)
  message(FATAL_ERROR "the studio wrote into its home or temporary folder: ${stray}")
endif()
if(NOT EXISTS ${WORK}/registry)
  message(FATAL_ERROR "the studio kept no preferences in the run's registry ${WORK}/registry")
endif()

file(SHA256 ${WORK}/ws/Art.orb art_after)
if(art_after STREQUAL art_before)
  message(FATAL_ERROR "Art.orb was not saved")
endif()
file(STRINGS ${WORK}/ws/Art.orb art_texts)
foreach(name HeroHierarchy HeroModel HeroScripts HeroWalk)
  string(FIND "${art_texts}" "${name}" at)
  if(at LESS 0)
    message(FATAL_ERROR "Art.orb holds no ${name}")
  endif()
endforeach()

file(SHA256 ${WORK}/ws/Spare.orb spare_after)
file(TIMESTAMP ${WORK}/ws/Spare.orb spare_time_after "%s")
if(NOT spare_after STREQUAL spare_before OR NOT spare_time_after STREQUAL spare_time)
  message(FATAL_ERROR "the failed import changed Spare.orb on disk")
endif()

# Written again after the import changed Art.orb and a person edited Scene.tws:
# neither is replaced; each is named, the others are the sample still, exit 1.
file(APPEND ${WORK}/ws/Scene.tws "TexturesRoot=${WORK}/edited\r\n")
file(SHA256 ${WORK}/ws/Scene.tws scene_edited)
file(GLOB samples ${WORK}/*.psk ${WORK}/*.psa ${WORK}/ws/*)
set(before "")
foreach(f ${samples})
  file(SHA256 ${f} h)
  list(APPEND before "${f}=${h}")
endforeach()
execute_process(COMMAND ${WRITER} ${name} WORKING_DIRECTORY ${above} RESULT_VARIABLE rc ERROR_VARIABLE err)
set(after "")
foreach(f ${samples})
  file(SHA256 ${f} h)
  list(APPEND after "${f}=${h}")
endforeach()
foreach(changed Scene.tws Art.orb)
  if(NOT err MATCHES "${WORK}/ws/${changed} was left as it is: it holds something other than the sample")
    message(FATAL_ERROR "the writer over an edited ${changed} did not name it: exit ${rc}, said '${err}'")
  endif()
endforeach()
if(NOT rc EQUAL 1 OR err MATCHES "Spare.orb|Dude.psk|Walk.psa|Cut.psk|Big.psk" OR NOT before STREQUAL after)
  message(FATAL_ERROR "the writer over its edited output: exit ${rc}, said '${err}', files before ${before}, after ${after}")
endif()

# Written again over a folder where a link stands at a sample's name: the writer
# fails naming it, and what the link names is left as it is.
file(WRITE ${WORK}/victim "a file of the user's")
file(REMOVE ${WORK}/Dude.psk)
file(CREATE_LINK ${WORK}/victim ${WORK}/Dude.psk SYMBOLIC)
execute_process(COMMAND ${WRITER} ${name} WORKING_DIRECTORY ${above} RESULT_VARIABLE rc ERROR_VARIABLE err)
file(READ ${WORK}/victim victim)
if(NOT rc EQUAL 1 OR NOT err MATCHES "Dude.psk was not written: .* is a link" OR NOT victim STREQUAL "a file of the user's"
   OR NOT IS_SYMLINK ${WORK}/Dude.psk)
  message(FATAL_ERROR "the writer over a link: exit ${rc}, said '${err}', the linked file holds '${victim}'")
endif()

# A folder holding a sample's name in other letters: that is the sample's file.
# Holding something else, it is named as the disk spells it and left as it is,
# and no second file is made beside it; holding the sample, it is kept.
set(letters ${WORK}/letters)
file(MAKE_DIRECTORY ${letters}/ws)
file(WRITE ${letters}/DUDE.PSK "a mesh of the user's")
file(WRITE ${letters}/ws/scene.tws "[Workspace]\r\nRootFolder=elsewhere\r\n")
execute_process(COMMAND ${WRITER} ${letters} RESULT_VARIABLE rc ERROR_VARIABLE err)
file(READ ${letters}/DUDE.PSK dude)
if(NOT rc EQUAL 1 OR NOT err MATCHES "${letters}/DUDE.PSK was left as it is"
   OR NOT err MATCHES "${letters}/ws/scene.tws was left as it is" OR EXISTS ${letters}/Dude.psk
   OR EXISTS ${letters}/ws/Scene.tws OR NOT dude STREQUAL "a mesh of the user's")
  message(FATAL_ERROR "the writer over names in other letters: exit ${rc}, said '${err}'")
endif()
file(REMOVE ${letters}/DUDE.PSK ${letters}/ws/scene.tws)
execute_process(COMMAND ${WRITER} ${letters} RESULT_VARIABLE rc ERROR_VARIABLE err)
file(RENAME ${letters}/Walk.psa ${letters}/WALK.PSA)
execute_process(COMMAND ${WRITER} ${letters} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR EXISTS ${letters}/Walk.psa)
  message(FATAL_ERROR "the writer over its sample in other letters: exit ${rc}, said '${err}'")
endif()

# Every check passed: the work folder goes (a failed check stops above and keeps
# it for a look).
file(REMOVE_RECURSE ${WORK})
