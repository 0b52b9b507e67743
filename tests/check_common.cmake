# What the check scripts share: fail removes WORK and stops with why; run
# runs a command that must succeed, its output landing in `output`.
function(fail why)
  file(REMOVE_RECURSE ${WORK})
  message(FATAL_ERROR "${why}")
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    fail("failed: ${ARGN}\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()
