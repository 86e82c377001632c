# skarvel-host's renders and sequences with thread creation failing after GRANTED calls: each must finish with
# status 0 and the same files as with every thread granted. A sequence starts the most threads (the render's pool,
# the encoders, the threads that make its worlds), so the counts cover failures at each of them.
file(REMOVE_RECURSE "${WORK}")
# name|output|options, the options separated by spaces.
set(runs
  "single|out.png|--threads 4 --amount 120"
  "png-sequence|f_%02d.png|--threads 4 --frames 0-5 --amount 0@0 --amount 200@5 --quality high"
  "pam-sequence|f_%02d.pam|--threads 3 --frames 0-4 --amount 40@0 --amount 230@4 --pattern ramp --size 300x200")

# The run's options are the caller's run_args; ARGN goes before the tool (the preloading env).
function(render dir name out)
  file(MAKE_DIRECTORY "${dir}/${name}")
  execute_process(
    COMMAND ${ARGN} "${TOOL}" render ${run_args} --out "${dir}/${name}/${out}"
    RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name} in ${dir}: status ${status}: ${errors}")
  endif()
endfunction()

foreach(run IN LISTS runs)
  string(REPLACE "|" ";" parts "${run}")
  list(GET parts 0 name)
  list(GET parts 1 out)
  list(GET parts 2 run_args)
  separate_arguments(run_args UNIX_COMMAND "${run_args}")
  render("${WORK}/granted" ${name} ${out})
  file(GLOB expected RELATIVE "${WORK}/granted/${name}" "${WORK}/granted/${name}/*")
  list(LENGTH expected count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${name}: the reference run wrote nothing")
  endif()
  foreach(granted 0 1 2 3 5 8)
    set(dir "${WORK}/${granted}")
    render("${dir}" ${name} ${out} ${CMAKE_COMMAND} -E env "LD_PRELOAD=${SHIM}" "SKARVEL_THREADS_GRANTED=${granted}")
    file(GLOB written RELATIVE "${dir}/${name}" "${dir}/${name}/*")
    if(NOT written STREQUAL expected)
      message(FATAL_ERROR "${name} with ${granted} threads granted wrote '${written}', not '${expected}'")
    endif()
    foreach(file IN LISTS expected)
      execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/granted/${name}/${file}" "${dir}/${name}/${file}"
                      RESULT_VARIABLE differs)
      if(NOT differs EQUAL 0)
        message(FATAL_ERROR "${name}/${file} with ${granted} threads granted differs from the one with every thread")
      endif()
    endforeach()
  endforeach()
  message(STATUS "${name}: ${count} files, the same bytes with 0, 1, 2, 3, 5 and 8 threads granted")
endforeach()
