# Fails unless every symbol that LIBRARY defines for others is a Rastrel_
# function, and the object and probe functions (with the save with choices)
# are among them.
cmake_policy(VERSION 3.25)
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(found)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
    set(type ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(type STREQUAL "T" AND name MATCHES "^Rastrel_")
      list(APPEND found ${name})
    else()
      message(SEND_ERROR "exported symbol that is not a Rastrel_ function: ${line}")
    endif()
  endif()
endforeach()
foreach(name IsValidImage GetImageSize GetImageFileSize CreateEmptyImageObject
    CreateImageObject CreateImageObjectByFile GetSizeOfImageObject ImageObjectLoad
    DestroyImageObject StretchImageObject GetImageObjectSubBlock SaveImageObject
    SaveImageObjectEx ImageObjectLoadStretched StretchImageObjectSmooth ImageObjectLoadForSize
    GetImageOrientation OrientImageObject CopyImageMetadata EstimateLoadMemory
    ReleaseThreadMemory GetImageHeaderSize GetLastError GetLastErrorSource GetVersion
    GetFormatCount GetFormatInfo FindFormat ImageObjectLoadSmooth SetThreadAllowance
    GetThreadAllowanceNeed SaveImageObjectAt SetImageObjectColour TranscodeLossless
    TranscodeLosslessAt)
  if(NOT "Rastrel_${name}" IN_LIST found)
    message(SEND_ERROR "Rastrel_${name} is not exported")
  endif()
endforeach()
