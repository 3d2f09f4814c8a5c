# Writes OUT: one byte array per file of FILES and a static registration of them all.
set(body "")
set(calls "")
set(i 0)
foreach(f ${FILES})
  file(READ ${f} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  get_filename_component(stem ${f} NAME_WE)
  get_filename_component(ext ${f} EXT)
  string(APPEND body "const unsigned char kData${i}[] = {${bytes} 0};\n")
  string(TOLOWER "${ext}" ext)
  string(LENGTH "${hex}" hexlen)
  math(EXPR len "${hexlen} / 2")
  if(ext STREQUAL ".bmp")
    string(TOUPPER "${stem}" name)
    string(APPEND calls "    RegisterBitmapResource(\"${name}\", std::vector<std::uint8_t>(kData${i}, kData${i} + ${len}));\n")
  else()
    string(APPEND calls "    RegisterFormResourceText(\"${stem}\", String(reinterpret_cast<const char*>(kData${i}), ${len}));\n")
  endif()
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from the resource folder; do not edit.
#include <cstdint>
#include <vector>

#include \"vcl/FormResource.h\"
#include \"vcl/Graphics.h\"

namespace {
${body}
const bool kRegistered = [] {
${calls}    return true;
}();
}  // namespace
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
