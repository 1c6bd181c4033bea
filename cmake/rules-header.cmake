# Writes src/core/rules.h from lib/rules.json, the one file that holds the
# defaults, the length limits, the option keys and the variant names for both
# the C++ and the JavaScript side. The header is kept in git so that every
# build (CMake, the WebAssembly script, a user's build from the package)
# compiles without running this; a CTest check fails when it is stale.
#
#   cmake -P cmake/rules-header.cmake               rewrite src/core/rules.h
#   cmake -DCHECK=ON -P cmake/rules-header.cmake    fail when it differs
cmake_minimum_required(VERSION 3.20)

get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
file(READ "${root}/lib/rules.json" json)

function(number out group key)
  string(JSON value GET "${json}" ${group} ${key})
  if(NOT value MATCHES "^[0-9]+$")
    message(FATAL_ERROR "lib/rules.json: ${group}.${key} is not a whole number: ${value}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# "memoryCost" -> "MemoryCost"
function(capitalized out text)
  string(SUBSTRING "${text}" 0 1 first)
  string(SUBSTRING "${text}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  set(${out} "${first}${rest}" PARENT_SCOPE)
endfunction()

# Index of `wanted` in the JSON array `array`.
function(position out array wanted)
  string(JSON count LENGTH "${json}" ${array})
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON item GET "${json}" ${array} ${i})
    if(item STREQUAL wanted)
      set(${out} ${i} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "lib/rules.json: ${wanted} is not in ${array}")
endfunction()

set(text "// Generated from lib/rules.json by cmake/rules-header.cmake: edit those, not this.
#pragma once

#include <cstdint>
#include <string_view>

namespace fastargon2 {

")

string(JSON default_algorithm GET "${json}" defaultAlgorithm)
position(default_variant variants "${default_algorithm}")
string(JSON default_version GET "${json}" defaultVersion)
string(APPEND text "inline constexpr uint32_t kDefaultVariant = ${default_variant};  // ${default_algorithm}\n")
string(APPEND text "inline constexpr uint32_t kDefaultVersion = ${default_version};\n")
foreach(pair memoryCost:MemoryCost timeCost:TimeCost parallelism:Lanes outputLen:OutputLen)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 key)
  list(GET pair 1 name)
  number(value defaults ${key})
  string(APPEND text "inline constexpr uint32_t kDefault${name} = ${value};\n")
endforeach()
string(APPEND text "\n")

string(JSON limit_count LENGTH "${json}" limits)
math(EXPR last "${limit_count} - 1")
foreach(i RANGE ${last})
  string(JSON key MEMBER "${json}" limits ${i})
  number(value limits ${key})
  capitalized(name "${key}")
  string(APPEND text "inline constexpr uint32_t k${name} = ${value};\n")
endforeach()

string(APPEND text "\n// The keys of the options object, in the order every call reads them.\n")
string(JSON key_count LENGTH "${json}" optionKeys)
math(EXPR last "${key_count} - 1")
foreach(i RANGE ${last})
  string(JSON key GET "${json}" optionKeys ${i})
  capitalized(name "${key}")
  string(APPEND text "inline constexpr char kKey${name}[] = \"${key}\";\n")
endforeach()

string(APPEND text "\n// The names of the encoded string, indexed by variant code.\n")
string(APPEND text "inline constexpr std::string_view kVariantNames[] = {")
string(JSON variant_count LENGTH "${json}" variants)
math(EXPR last "${variant_count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${json}" variants ${i})
  if(i GREATER 0)
    string(APPEND text ", ")
  endif()
  string(APPEND text "\"${name}\"")
endforeach()
string(APPEND text "};\n\n// The version numbers, indexed by the exported Version member.\n")
string(APPEND text "inline constexpr uint32_t kVersionNumbers[] = {")
string(JSON version_count LENGTH "${json}" versions)
math(EXPR last "${version_count} - 1")
foreach(i RANGE ${last})
  number(value versions ${i})
  if(i GREATER 0)
    string(APPEND text ", ")
  endif()
  string(APPEND text "${value}")
endforeach()
string(APPEND text "};\n\n}  // namespace fastargon2\n")

set(header "${root}/src/core/rules.h")
if(CHECK)
  file(READ "${header}" current)
  if(NOT current STREQUAL text)
    message(FATAL_ERROR "src/core/rules.h is stale: run cmake -P cmake/rules-header.cmake")
  endif()
else()
  file(WRITE "${header}" "${text}")
endif()
