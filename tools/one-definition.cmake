# cmake -DROOT=... -DSTAMP=... -P one-definition.cmake: fails when two
# files define a program-wide inline variable of one name in one namespace
# (`inline constexpr std::size_t kBlockSize = 512;` here, `= 65536` there).
# The linker keeps one of them without a word, so every use of the other
# gets the wrong value; -Wodr with link-time optimisation compares types,
# not values, and does not see it. Written to STAMP when all is well.
#
# Files are read as clang-format leaves them: a namespace opens at the
# start of a line and closes with `}  // namespace`, and what it holds is
# not indented. Names in an anonymous namespace, a class or a function
# belong to their file and are not looked at.
cmake_policy(VERSION 3.20)
file(GLOB_RECURSE files ${ROOT}/src/*.h ${ROOT}/src/*.cc ${ROOT}/tests/*.h ${ROOT}/tests/*.cc
     ${ROOT}/fuzz/*.h ${ROOT}/fuzz/*.cc)
list(SORT files)
set(clashes "")
foreach(file ${files})
  file(RELATIVE_PATH shown ${ROOT} ${file})
  # Only the lines that matter; file(STRINGS) would split a line at each
  # semicolon anyway, and the name comes before the first.
  file(STRINGS ${file} lines REGEX "^(namespace|}  // namespace|inline )")
  set(scope "")
  set(line_number 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^namespace ([A-Za-z0-9_:]+) {")
      list(APPEND scope ${CMAKE_MATCH_1})
    elseif(line MATCHES "^namespace {")
      list(APPEND scope "{anonymous}")
    elseif(line MATCHES "^}  // namespace")
      if(scope)
        list(POP_BACK scope)
      endif()
    elseif(line MATCHES "^inline [^=({;]*[ *&]([A-Za-z_][A-Za-z0-9_]*)(\\[[^]]*\\])? *[={]")
      set(name ${CMAKE_MATCH_1})
      if(NOT "{anonymous}" IN_LIST scope)
        string(REPLACE ";" "::" where "${scope}")
        set(key "${where}::${name}")
        string(MAKE_C_IDENTIFIER "${key}" id)
        if(DEFINED seen_${id} AND NOT seen_${id} STREQUAL shown)
          string(APPEND clashes "  ${key}: in ${seen_${id}} and in ${shown}\n")
        else()
          set(seen_${id} ${shown})
        endif()
      endif()
    endif()
  endforeach()
endforeach()
if(clashes)
  message(FATAL_ERROR "One name, two definitions (give each its own name or scope):\n${clashes}")
endif()
file(WRITE ${STAMP} "")
