# Character set tables of the ISO-8859 converters (lang.cpp). They are generated at build
# time from the C library's iconv() by tools/iconvgen, never typed in by hand.
add_executable(velmora_iconvgen ${CMAKE_SOURCE_DIR}/tools/iconvgen/iconvgen.cpp)
set_target_properties(velmora_iconvgen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

set(velmora_iconv_parts 1 2 4 5 9 10 13 14 15)
set(velmora_iconv_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(velmora_iconv_inc ${velmora_iconv_dir}/iconv_tables.inc)
add_custom_command(
  OUTPUT ${velmora_iconv_inc}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${velmora_iconv_dir}
  COMMAND velmora_iconvgen ${velmora_iconv_inc} ${velmora_iconv_parts}
  DEPENDS velmora_iconvgen
  COMMENT "Generating the ISO-8859 to Unicode tables"
  VERBATIM)
target_sources(velmora_base PRIVATE ${velmora_iconv_inc})
target_include_directories(velmora_base PRIVATE ${velmora_iconv_dir})
