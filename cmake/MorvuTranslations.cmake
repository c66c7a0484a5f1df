# morvu_add_catalogues(TARGET target LANGS en ja TS_PREFIXES common gravik_tool [TS_DIR dir])
#
# Compiles, for each language, the translation sources <TS_DIR>/<prefix>_<lang>.ts
# of all prefixes into one catalogue <lang>.qm and compiles the catalogues into
# the target as the resources ":/lang/<lang>". TS_DIR defaults to resources/lang.
# In an executable the resources register themselves at start; a library
# target has to call Q_INIT_RESOURCE(<target>_catalogues) from its program.
function(morvu_add_catalogues)
  cmake_parse_arguments(C "" "TARGET;TS_DIR" "LANGS;TS_PREFIXES" ${ARGN})
  find_package(Qt5 5.15 REQUIRED COMPONENTS Core LinguistTools)
  if(NOT C_TARGET OR NOT C_LANGS OR NOT C_TS_PREFIXES)
    message(FATAL_ERROR "morvu_add_catalogues needs TARGET, LANGS and TS_PREFIXES")
  endif()
  if(NOT C_TS_DIR)
    set(C_TS_DIR ${CMAKE_SOURCE_DIR}/resources/lang)
  endif()

  set(name ${C_TARGET}_catalogues)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${name})
  file(MAKE_DIRECTORY ${out_dir})

  set(qm_files)
  set(qrc_entries)
  foreach(lang IN LISTS C_LANGS)
    set(ts_files)
    foreach(prefix IN LISTS C_TS_PREFIXES)
      set(ts ${C_TS_DIR}/${prefix}_${lang}.ts)
      if(NOT EXISTS ${ts})
        message(FATAL_ERROR "morvu_add_catalogues: missing translation source ${ts}")
      endif()
      list(APPEND ts_files ${ts})
    endforeach()
    set(qm ${out_dir}/${lang}.qm)
    add_custom_command(OUTPUT ${qm}
      COMMAND Qt5::lrelease -silent ${ts_files} -qm ${qm}
      DEPENDS ${ts_files}
      COMMENT "Compiling the ${lang} catalogue of ${C_TARGET}"
      VERBATIM)
    list(APPEND qm_files ${qm})
    string(APPEND qrc_entries "    <file alias=\"${lang}\">${lang}.qm</file>\n")
  endforeach()

  set(qrc ${out_dir}/${name}.qrc)
  file(CONFIGURE OUTPUT ${qrc}
    CONTENT "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/lang\">\n${qrc_entries}</qresource>\n</RCC>\n")

  set(cpp ${out_dir}/qrc_${name}.cpp)
  add_custom_command(OUTPUT ${cpp}
    COMMAND Qt5::rcc --name ${name} --output ${cpp} ${qrc}
    DEPENDS ${qrc} ${qm_files}
    WORKING_DIRECTORY ${out_dir}
    COMMENT "Embedding the catalogues of ${C_TARGET}"
    VERBATIM)
  set_source_files_properties(${cpp} PROPERTIES GENERATED ON SKIP_AUTOGEN ON SKIP_UNITY_BUILD_INCLUSION ON)
  target_sources(${C_TARGET} PRIVATE ${cpp})
endfunction()
