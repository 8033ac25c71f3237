# The host side's folders keep to themselves: the core includes no front-end's folder, and no
# front-end another's (the page and the recordings may use the headless runner they build on).
# Each probe includes a header of a folder its target must not see, compiled with that target's
# include directories, and passes only when the compiler says that header is not there.
set(zolk_probe_header_headless host/headless/headless_run.h)
set(zolk_probe_header_sdl host/sdl/view_geometry.h)
set(zolk_probe_header_video host/video/recorder.h)
set(zolk_probe_header_web host/web/live_run.h)
# Where each part's include directories are read: its library, or (the page is built only with
# emscripten, the window only with SDL) what its library would link.
set(zolk_probe_dirs_core "$<TARGET_PROPERTY:zolk_host_core,INCLUDE_DIRECTORIES>")
set(zolk_probe_dirs_headless "$<TARGET_PROPERTY:zolk_headless,INCLUDE_DIRECTORIES>")
set(zolk_probe_dirs_video "$<TARGET_PROPERTY:zolk_video,INCLUDE_DIRECTORIES>")
set(zolk_probe_dirs_web "$<TARGET_PROPERTY:zolk_headless,INTERFACE_INCLUDE_DIRECTORIES>"
    "$<TARGET_PROPERTY:zolk_host_web_includes,INTERFACE_INCLUDE_DIRECTORIES>")
if(TARGET zolk_sdl)
  set(zolk_probe_dirs_sdl "$<TARGET_PROPERTY:zolk_sdl,INCLUDE_DIRECTORIES>")
else()
  set(zolk_probe_dirs_sdl "$<TARGET_PROPERTY:zolk_host_core,INTERFACE_INCLUDE_DIRECTORIES>"
      "$<TARGET_PROPERTY:zolk_host_sdl_includes,INTERFACE_INCLUDE_DIRECTORIES>")
endif()
foreach(rule core:headless core:sdl core:video core:web headless:sdl headless:video headless:web
        sdl:headless sdl:video sdl:web video:sdl video:web web:sdl web:video)
  string(REPLACE ":" ";" parts ${rule})
  list(GET parts 0 from)
  list(GET parts 1 to)
  set(header ${zolk_probe_header_${to}})
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/layer_probe/host_${from}_reaches_${to}.cpp)
  file(WRITE ${probe} "#include \"${header}\"\n")
  set(name layers_host_${from}_cannot_include_host_${to})
  add_test(NAME ${name}
           COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
                   "-I$<JOIN:${zolk_probe_dirs_${from}},;-I>" ${probe}
           COMMAND_EXPAND_LISTS)
  # The probe's own include missing (GCC: "error: H: No such file", clang: "error: 'H' file not
  # found"), not one that H includes in turn.
  set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "error: '?${header}'?:? (No such file|file not found)")
endforeach()
