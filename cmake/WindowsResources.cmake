# add_windows_resources(target rc-template icon-svg)
# Configures the resource script with the project's version and links it into
# the target, with an .ico made at build time from the committed SVG drawing.
function(add_windows_resources target template svg)
  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  find_program(ICOTOOL icotool REQUIRED)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  set(ICON_FILE ${dir}/${target}.ico)
  set(pngs)
  foreach(size 16 32 48 256)
    list(APPEND pngs ${dir}/${target}-${size}.png)
    add_custom_command(OUTPUT ${dir}/${target}-${size}.png
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${dir}/${target}-${size}.png ${CMAKE_CURRENT_SOURCE_DIR}/${svg}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${svg} VERBATIM)
  endforeach()
  # The largest image stays PNG-compressed inside the icon.
  list(POP_BACK pngs largest)
  add_custom_command(OUTPUT ${ICON_FILE}
    COMMAND ${ICOTOOL} -c -o ${ICON_FILE} ${pngs} --raw=${largest}
    DEPENDS ${pngs} ${largest} VERBATIM)
  configure_file(${template} ${dir}/${target}.rc @ONLY)
  set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS ${ICON_FILE})
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
endfunction()
