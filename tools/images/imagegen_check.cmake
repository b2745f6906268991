# Runs imagegen on folders of one bad image each and checks that it fails, naming the file
# and the fault; then on a good folder, which must give a table.
#   cmake -DIMAGEGEN=path -DWORK=dir -P imagegen_check.cmake
set(_cases
  "wrong-header|0001.pbm|P4\n2 2\n0000\n|not a plain PBM"
  "short-data|0002.pbm|P1\n3 2\n1 0 1\n0 1\n|short pixel data"
  "too-wide|0003.pbm|P1\n256 1\n|outside 1 to 255"
  "zero-size|0004.pbm|P1\n0 4\n|outside 1 to 255"
  "bad-pixel|0005.pbm|P1\n2 1\n1 2\n|unexpected character"
  "long-data|0006.pbm|P1\n1 1\n1 1\n|more pixel data"
  "bad-name|logo.pbm|P1\n1 1\n1\n|the name must be the image id"
  "bad-mask|0007-x2.pbm|P1\n1 1\n1\n|mask must be written"
  "no-image-0|0008.pbm|P1\n1 1\n1\n|image 0")
foreach(c IN LISTS _cases)
  string(REPLACE "|" ";" _f "${c}")
  list(GET _f 0 _name)
  list(GET _f 1 _file)
  list(GET _f 2 _text)
  list(GET _f 3 _want)
  set(_dir ${WORK}/${_name})
  file(REMOVE_RECURSE ${_dir})
  file(MAKE_DIRECTORY ${_dir})
  string(REPLACE "\\n" "\n" _text "${_text}")
  if(NOT _name STREQUAL "no-image-0")
    file(WRITE ${_dir}/0000.pbm "P1\n1 1\n0\n")
  endif()
  file(WRITE ${_dir}/${_file} "${_text}")
  execute_process(COMMAND ${IMAGEGEN} ${_dir}/out.cpp ${_dir} RESULT_VARIABLE _rc ERROR_VARIABLE _err)
  if(_rc EQUAL 0)
    message(FATAL_ERROR "${_name}: imagegen accepted ${_file}")
  endif()
  if(_name STREQUAL "no-image-0")
    set(_named "${_dir}")
  else()
    set(_named "${_file}")
  endif()
  string(FIND "${_err}" "${_named}" _at_file)
  string(FIND "${_err}" "${_want}" _at_why)
  if(_at_file LESS 0 OR _at_why LESS 0)
    message(FATAL_ERROR "${_name}: the message does not name ${_named} and '${_want}': ${_err}")
  endif()
  if(EXISTS ${_dir}/out.cpp)
    message(FATAL_ERROR "${_name}: a table was written despite the error")
  endif()
endforeach()

# A good folder: image 0 and a masked variant, with comments in the header and the data.
set(_dir ${WORK}/good)
file(REMOVE_RECURSE ${_dir})
file(MAKE_DIRECTORY ${_dir})
file(WRITE ${_dir}/0000.pbm "P1\n# blank\n1 1\n0\n")
file(WRITE ${_dir}/0012-m28.pbm "P1\n2 9\n10\n01\n00\n00\n00\n00\n00\n00\n11 # last row\n")
execute_process(COMMAND ${IMAGEGEN} ${_dir}/out.cpp ${_dir} RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "good: imagegen failed: ${_err}")
endif()
file(READ ${_dir}/out.cpp _out)
# Page format: column 0 has rows 0 and 8 set, column 1 rows 1 and 8.
foreach(_want "{12, 0x28, {kPixels1, nullptr, 2, 9}}" "0x01, 0x02, 0x01, 0x01,")
  string(FIND "${_out}" "${_want}" _at)
  if(_at LESS 0)
    message(FATAL_ERROR "good: the table lacks ${_want}:\n${_out}")
  endif()
endforeach()
