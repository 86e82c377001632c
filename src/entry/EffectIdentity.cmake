# The effect's identity: the one table that global setup, registration and the resource script are made from.
set(SKARVEL_NAME "TQ Skarvel")
set(SKARVEL_MATCH_NAME "TQ Skarvel")
set(SKARVEL_CATEGORY "$$$/MediaCore/FiltersAndEffects/Category/Distort=Distort")
set(SKARVEL_ENTRY_POINT "MainEntry")
set(SKARVEL_KIND "eFKT")  # four-character code of an effect
set(SKARVEL_SUITE_NAME "Ostrello 1.9.1")
set(SKARVEL_PLATFORM "Win x64")
set(SKARVEL_COMPANY "Tern Quay Studio")
set(SKARVEL_NOTICE "Copyright 2026 ${SKARVEL_COMPANY}. All rights reserved.")
set(SKARVEL_BLURB "Opens a hole in the layer.")
set(SKARVEL_SUPPORT_URL "https://www.ternquay.example/ostrello/")
# The OpenFX bundle's identifier, reverse-domain from the support URL's domain, and its menu group, the category's
# own word.
set(SKARVEL_OFX_IDENTIFIER "example.ternquay.ostrello.Skarvel")
string(REGEX REPLACE "^.*=" "" SKARVEL_OFX_GROUPING "${SKARVEL_CATEGORY}")

set(SKARVEL_VERSION_MAJOR 1)
set(SKARVEL_VERSION_MINOR 6)
set(SKARVEL_VERSION_BUG 0)
set(SKARVEL_VERSION_STAGE 3)  # release
set(SKARVEL_VERSION_BUILD 0)

set(SKARVEL_API_MAJOR 13)
set(SKARVEL_API_MINOR 28)
set(SKARVEL_RESERVED_INFO 8)  # passed to the registration callback; the property list holds 0

set(SKARVEL_OUT_FLAGS 0x02000040)   # deep colour aware, uses the output extent
set(SKARVEL_OUT_FLAGS2 0x08000000)  # threaded rendering

# The host's packed version: major << 19 | minor << 15 | bug << 11 | stage << 9 | build.
math(EXPR SKARVEL_PACKED_VERSION
     "(${SKARVEL_VERSION_MAJOR} << 19) | (${SKARVEL_VERSION_MINOR} << 15) | (${SKARVEL_VERSION_BUG} << 11) | (${SKARVEL_VERSION_STAGE} << 9) | ${SKARVEL_VERSION_BUILD}"
     OUTPUT_FORMAT HEXADECIMAL)

# A four-character code as the host reads it: one 32-bit value, first character in the high byte.
string(HEX "${SKARVEL_KIND}" _skarvel_kind_hex)
set(SKARVEL_KIND_CODE "0x${_skarvel_kind_hex}")
