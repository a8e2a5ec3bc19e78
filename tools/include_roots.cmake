# kvo_check_include_roots(<what> <folder>...): the folders go on one include
# path, so a relative name such as "files/replacement_file.h" must name a
# file under one of them only; otherwise the include order would decide
# which file a source gets. Stops the configuration when two folders hold
# the same relative path.
function(kvo_check_include_roots what)
  set(seen "")
  foreach(root IN LISTS ARGN)
    file(GLOB_RECURSE headers RELATIVE ${root} ${root}/*.h)
    foreach(header IN LISTS headers)
      if(header IN_LIST seen)
        message(FATAL_ERROR "${what}: ${header} is found under more than one "
          "of the include folders ${ARGN}; rename one of them")
      endif()
    endforeach()
    list(APPEND seen ${headers})
  endforeach()
endfunction()
